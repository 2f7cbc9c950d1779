/*
 * Holds one real-time reading of a detector and converts it to and from its 27-byte wire record.
 * Load takes the record out of a received event and passes it to FromWire, which checks it and
 * stores everything through Set. The unit id is not part of the record: it comes from the event or
 * the caller, and ToWire leaves it out.
 */
#include "CRealTimeInfoData.h"

#include <cstdio>
#include <cstring>

#include "CRealTimeInfoMsgE.h"
#include "WireCodec.h"

// Both ids start at -1, and the other values at 0 or false.
CRealTimeInfoData::CRealTimeInfoData()
    : m_unitId(-1),
      m_detectorId(-1),
      m_detectorType(0),
      m_timestamp(0),
      m_timestampUSec(0),
      m_wrongWay(false),
      m_speed(0),
      m_length(0),
      m_occupation(0),
      m_isOccupied(false)
{
}

CRealTimeInfoData::~CRealTimeInfoData() {}

void CRealTimeInfoData::Dump() const
{
    // Prints no field values, so the output is the same for every object.
    std::printf("CRealTimeInfoData::Dump() BEGIN ...\n");
    std::printf("CRealTimeInfoData::Dump() END\n\n");
}

void CRealTimeInfoData::Set(int32_t unitId, int32_t detectorId, int32_t detectorType, uint32_t timestamp,
                            uint32_t timestampUSec, bool wrongWay, int32_t speed, int32_t length, int32_t occupation,
                            bool isOccupied)
{
    m_unitId = unitId;
    m_detectorId = detectorId;
    m_detectorType = detectorType;
    m_timestamp = timestamp;
    m_timestampUSec = timestampUSec;
    m_wrongWay = wrongWay;
    m_speed = speed;
    m_length = length;
    m_occupation = occupation;
    m_isOccupied = isOccupied;
}

bool CRealTimeInfoData::FromWire(const uint8_t* record, size_t size, int32_t unitId)
{
    // Checked before Set is called, so a refused record leaves the old values in place.
    if (record == nullptr || size < kWireSize)
        return false;
    wire::Reader in(record, size);
    // The arguments follow Set's parameter order, not the wire order: the wrong-way flag (offset
    // 21) is passed before speed (13) and length (17). Several neighbours are plain integers, so
    // the compiler would not notice a swap.
    Set(unitId, in.I32(kOffsetDetectorId), in.U8(kOffsetDetectorType), in.U32(kOffsetTimestamp),
        in.U32(kOffsetTimestampUSec), in.U8(kOffsetWrongWay) != 0, in.I32(kOffsetSpeed), in.I32(kOffsetLength),
        in.I32(kOffsetOccupation), in.U8(kOffsetIsOccupied) != 0);
    return true;
}

size_t CRealTimeInfoData::ToWire(uint8_t* record, size_t size) const
{
    if (record == nullptr || size < kWireSize)
        return 0;
    wire::Writer out(record, size);
    out.I32(kOffsetDetectorId, m_detectorId);
    // The type has one byte on the wire, so only its low eight bits are written: 259 would go out
    // as 3.
    out.U8(kOffsetDetectorType, static_cast<uint8_t>(m_detectorType));
    out.U32(kOffsetTimestamp, m_timestamp);
    out.U32(kOffsetTimestampUSec, m_timestampUSec);
    out.I32(kOffsetSpeed, m_speed);
    out.I32(kOffsetLength, m_length);
    // A flag read from any non-zero byte, such as 5, is written back as 1, so a rewritten record
    // can differ from its source.
    out.U8(kOffsetWrongWay, m_wrongWay ? 1 : 0);
    out.I32(kOffsetOccupation, m_occupation);
    out.U8(kOffsetIsOccupied, m_isOccupied ? 1 : 0);
    return kWireSize;
}

bool CRealTimeInfoData::operator==(const CRealTimeInfoData& other) const
{
    // The unit id counts too, so the same record loaded for two units gives unequal objects.
    return m_unitId == other.m_unitId && m_detectorId == other.m_detectorId &&
           m_detectorType == other.m_detectorType && m_timestamp == other.m_timestamp &&
           m_timestampUSec == other.m_timestampUSec && m_wrongWay == other.m_wrongWay && m_speed == other.m_speed &&
           m_length == other.m_length && m_occupation == other.m_occupation && m_isOccupied == other.m_isOccupied;
}

bool CRealTimeInfoData::Load(const CRealTimeInfoMsgE& event)
{
    // If GetBytes yields null, the null test in FromWire turns it into false and nothing changes.
    return FromWire(event.GetBytes(CRealTimeInfoMsgE::kRecordOffset, static_cast<int32_t>(kWireSize)), kWireSize,
                    static_cast<int32_t>(event.GetUnitId()));
}
