/*
 * Converts a detector's traffic summary between memory and a fixed-size record, and prints and
 * compares it. Besides plain numbers a summary has three pairs of lists, each pairing upper limits
 * with a distribution. Load takes the bytes out of an event and passes them to FromWire, which
 * checks each pair on its own and empties a pair that does not fit together while keeping the
 * rest. The unit id is not written to the record, so the reader has to supply it.
 */
#include "CSummaryData.h"

#include <cstdio>

#include "CSummaryInfoMsgE.h"
#include "WireCodec.h"
#include "aLog.h"

namespace {

void WriteList(wire::Writer& out, size_t offset, const aList<int32_t>& list)
{
    aList<int32_t>::Position position = list.GetHeadPosition();
    for (int32_t place = 0; place < CSummaryData::kListPlaces; ++place) {
        // Places after the end of the list are filled with -1, which is where ReadList stops. The
        // values 10, 20, 30 are followed by four times -1; an eighth value would be dropped.
        const int32_t value = position != nullptr ? list.GetNext(position) : -1;
        out.I32(offset + 4 * static_cast<size_t>(place), value);
    }
}

// Appends the list's values up to its first negative one, at most seven.
void ReadList(wire::Reader& in, size_t offset, aList<int32_t>& list)
{
    // Without this, reading into a used object would append to the old values.
    list.RemoveAll();
    for (int32_t place = 0; place < CSummaryData::kListPlaces; ++place) {
        const int32_t value = in.I32(offset + 4 * static_cast<size_t>(place));
        // Anything behind the first negative value is ignored: 5, -1, 8 gives a list with just 5.
        if (value < 0)
            break;
        list.AddTail(value);
    }
}

void DumpList(const char* label, const aList<int32_t>& list)
{
    int32_t index = 0;
    // Numbers the values from 0 and adds no separator, so the output runs on in one line.
    for (int32_t value : list)
        std::printf("%s%d = %d", label, index++, value);
}

}  // namespace

CSummaryData::CSummaryData()
    : m_unitId(-1),
      m_detectorId(-1),
      m_detectorType(0),
      m_begin(0),
      m_end(0),
      m_volume(0),
      m_avgSpeed(-1),
      m_avgLength(-1),
      m_avgHeadway(0)
{
}

CSummaryData::~CSummaryData() {}

void CSummaryData::Dump() const
{
    std::printf("CSummaryData::Dump() BEGIN ...\n");
    std::printf("Begin =  %d", m_begin);
    std::printf("End =  %d", m_end);
    std::printf("Volume =  %d", m_volume);
    std::printf("AvgSpeed =  %d", m_avgSpeed);
    std::printf("AvgLength =  %d", m_avgLength);
    std::printf("AvgHeadway =  %d", m_avgHeadway);
    DumpList("SpeedsDistribution_", m_speedsDistribution);
    DumpList("LengthsDistribution_", m_lengthsDistribution);
    DumpList("OccupationsDistribution", m_occupationsDistribution);
    DumpList("SpeedsUpperLimit_", m_speedsUpperLimit);
    DumpList("LengthsUpperLimit_", m_lengthsUpperLimit);
    DumpList("OccupationsUpperLimit", m_occupationsUpperLimit);
    std::printf("DetectorId =  %d", m_detectorId);
    std::printf("DetectorType =  %d", m_detectorType);
    std::printf("CSummaryData::Dump() END\n\n");
}

size_t CSummaryData::ToWire(uint8_t* record, size_t size) const
{
    // Nothing is written and 0 is returned unless the whole record fits.
    if (record == nullptr || size < kWireSize)
        return 0;
    wire::Writer out(record, size);
    out.I32(kOffsetBegin, m_begin);
    out.I32(kOffsetEnd, m_end);
    out.I32(kOffsetDetectorId, m_detectorId);
    // The record has one byte for the type, so only values 0 to 255 survive a round trip.
    out.U8(kOffsetDetectorType, static_cast<uint8_t>(m_detectorType));
    out.I32(kOffsetVolume, m_volume);
    out.I32(kOffsetAvgSpeed, m_avgSpeed);
    out.I32(kOffsetAvgLength, m_avgLength);
    out.I32(kOffsetAvgHeadway, m_avgHeadway);
    WriteList(out, kOffsetSpeedsDistribution, m_speedsDistribution);
    WriteList(out, kOffsetSpeedsUpperLimit, m_speedsUpperLimit);
    WriteList(out, kOffsetLengthsDistribution, m_lengthsDistribution);
    WriteList(out, kOffsetLengthsUpperLimit, m_lengthsUpperLimit);
    WriteList(out, kOffsetOccupationsDistribution, m_occupationsDistribution);
    WriteList(out, kOffsetOccupationsUpperLimit, m_occupationsUpperLimit);
    return kWireSize;
}

bool CSummaryData::FromWire(const uint8_t* record, size_t size, int32_t unitId)
{
    if (record == nullptr || size < kWireSize)
        return false;
    wire::Reader in(record, size);
    m_begin = in.I32(kOffsetBegin);
    m_end = in.I32(kOffsetEnd);
    m_volume = in.I32(kOffsetVolume);
    m_avgSpeed = in.I32(kOffsetAvgSpeed);
    m_avgLength = in.I32(kOffsetAvgLength);
    m_avgHeadway = in.I32(kOffsetAvgHeadway);

    // Ties together the offsets and member lists of one measure, so that a single loop reads and
    // checks all three in the same way.
    struct Measure {
        size_t limitsOffset;
        size_t distributionOffset;
        aList<int32_t>* limits;
        aList<int32_t>* distribution;
        const char* name;
    };
    const Measure measures[] = {
        {kOffsetSpeedsUpperLimit, kOffsetSpeedsDistribution, &m_speedsUpperLimit, &m_speedsDistribution, "speeds"},
        {kOffsetLengthsUpperLimit, kOffsetLengthsDistribution, &m_lengthsUpperLimit, &m_lengthsDistribution,
         "lenghts"},
        {kOffsetOccupationsUpperLimit, kOffsetOccupationsDistribution, &m_occupationsUpperLimit,
         &m_occupationsDistribution, "occupations"},
    };
    // Read ahead of the loop because the warning inside it names the detector.
    const int32_t detectorId = in.I32(kOffsetDetectorId);
    for (const Measure& measure : measures) {
        ReadList(in, measure.limitsOffset, *measure.limits);
        ReadList(in, measure.distributionOffset, *measure.distribution);
        const int32_t limits = measure.limits->GetCount();
        const int32_t parts = measure.distribution->GetCount();
        // Limits are the borders between parts, so there is one part more than limits: 40, 60, 80
        // need four parts. Both lists empty means no distribution. A single part without limits is
        // refused by parts >= 2. Since a list has seven places, six limits with seven parts is the
        // largest valid pair.
        const bool valid = (limits == 0 && parts == 0) || (parts >= 2 && parts == limits + 1);
        if (!valid) {
            // Both lists are emptied together, so no reader finds limits without their parts. The
            // summary is still accepted and the function goes on to return true.
            measure.limits->RemoveAll();
            measure.distribution->RemoveAll();
            aLog::Warning("Unit %d, on summary recived (detector %d): invalid %s distribution.", unitId, detectorId,
                          measure.name);
        }
    }
    m_unitId = unitId;
    m_detectorId = detectorId;
    m_detectorType = in.U8(kOffsetDetectorType);
    return true;
}

bool CSummaryData::operator==(const CSummaryData& other) const
{
    auto same = [](const aList<int32_t>& a, const aList<int32_t>& b) {
        // With equal counts both positions reach the end together, so the loop below compares
        // every value.
        if (a.GetCount() != b.GetCount())
            return false;
        aList<int32_t>::Position pa = a.GetHeadPosition();
        aList<int32_t>::Position pb = b.GetHeadPosition();
        while (pa != nullptr && pb != nullptr) {
            if (a.GetNext(pa) != b.GetNext(pb))
                return false;
        }
        return true;
    };
    // The unit id takes part, so the same record read for two different units gives unequal
    // summaries.
    return m_unitId == other.m_unitId && m_detectorId == other.m_detectorId &&
           m_detectorType == other.m_detectorType && m_begin == other.m_begin && m_end == other.m_end &&
           m_volume == other.m_volume && m_avgSpeed == other.m_avgSpeed && m_avgLength == other.m_avgLength &&
           m_avgHeadway == other.m_avgHeadway && same(m_speedsDistribution, other.m_speedsDistribution) &&
           same(m_speedsUpperLimit, other.m_speedsUpperLimit) &&
           same(m_lengthsDistribution, other.m_lengthsDistribution) &&
           same(m_lengthsUpperLimit, other.m_lengthsUpperLimit) &&
           same(m_occupationsDistribution, other.m_occupationsDistribution) &&
           same(m_occupationsUpperLimit, other.m_occupationsUpperLimit);
}

bool CSummaryData::Load(const CSummaryInfoMsgE& event)
{
    // Asks for exactly one record's length and passes the same length on. If the returned pointer
    // is null, FromWire refuses it and this summary stays as it was.
    return FromWire(event.GetBytes(CSummaryInfoMsgE::kRecordOffset, static_cast<int32_t>(kWireSize)), kWireSize,
                    static_cast<int32_t>(event.GetUnitId()));
}
