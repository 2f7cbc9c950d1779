/*
 * Gathers the passages of one detector into volume, averages, headway and two distributions, one
 * for speed and one for length. Update adds a vehicle and recalculates the derived figures at
 * once, so FillData, ToString and the XML methods just read them. The public methods that touch
 * the figures take the lock inherited from the base, while the XML helpers rely on Save holding
 * it.
 */
#include "CSummaryPath.h"

#include "CRealTimeInfoSpeed.h"
#include "CSummaryData.h"
#include "DetectionMath.h"
#include "aLog.h"
#include "aScopedLock.h"

// Keeps the first kMaxLimits values and drops the rest with a log line. The limits must be in
// ascending order, because Add stops at the first one above the value.
void CSummaryPath::Distribution::SetLimits(const aList<int32_t>& list, const char* what)
{
    limitCount = 0;
    for (int32_t limit : list) {
        if (limitCount == kMaxLimits) {
            aLog::Debug("ASSERT: CSummaryPath %s limits %d, only %d used", what, list.GetCount(), kMaxLimits);
            break;
        }
        limits[limitCount++] = limit;
    }
}

// Range 0 lies below the first limit, and a value equal to a limit belongs to the range above it.
// With limits 50, 80 and 120, a value of 30 goes to range 0, 80 to range 2 and 120 to range 3.
void CSummaryPath::Distribution::Add(int32_t value)
{
    int32_t range = 0;
    while (range < limitCount && limits[range] <= value)
        ++range;
    counts[range] += 1;
    // There is one range more than there are limits.
    CalculatePercentValues(counts, limitCount + 1, percentages);
}

// Alternates counts and limits, such as 1(25%) [50] 3(75%) for one limit of 50. limitFormat is
// used as a format and must hold exactly one %d.
aString CSummaryPath::Distribution::RangesText(const char* limitFormat) const
{
    aString text;
    for (int32_t i = 0; i <= limitCount; ++i) {
        text += aString::Format("%d(%d%%)", counts[i], percentages[i]);
        if (i < limitCount)
            text += aString::Format(limitFormat, limits[i]);
    }
    return text;
}

// Range 0 is written as the unknown share, and the numbered ranges start at the first limit. With
// limits 50 and 80, Range1 runs from 50 to 80 and Range2 from 80 to -1, which marks it as open at
// the top.
void CSummaryPath::Distribution::AppendXml(aString& xml, const char* element) const
{
    xml += aString::Format("\t<%s>\n", element);
    xml += aString::Format("\t\t<Number>%d</Number>\n", limitCount);
    xml += aString::Format("\t\t<UnknownPercentage>%d</UnknownPercentage>\n", percentages[0]);
    for (int32_t i = 1; i <= limitCount; ++i) {
        xml += aString::Format("\t\t<Range%d>\n", i);
        xml += aString::Format("\t\t\t<InferiorLimit>%d</InferiorLimit>\n", limits[i - 1]);
        xml += aString::Format("\t\t\t<SuperiorLimit>%d</SuperiorLimit>\n", i < limitCount ? limits[i] : -1);
        xml += aString::Format("\t\t\t<Percentage>%d</Percentage>\n", percentages[i]);
        xml += aString::Format("\t\t</Range%d>\n", i);
    }
    xml += aString::Format("\t</%s>\n", element);
}

int32_t CSummaryPath::Distribution::PercentageSum() const
{
    int32_t sum = 0;
    for (int32_t i = 0; i <= limitCount; ++i)
        sum += percentages[i];
    return sum;
}

// Before the first usable value, headway and length read -1 but speed reads 0.
CSummaryPath::CSummaryPath(const aList<int32_t>& speedLimits, const aList<int32_t>& lengthLimits)
    : volume_(0), avgHeadway_(-1), avgSpeed_(0), avgLength_(-1), speedSum_(0), speedCount_(0), lengthSum_(0),
      lengthCount_(0), closeTag_(true)
{
    speeds_.SetLimits(speedLimits, "speed");
    lengths_.SetLimits(lengthLimits, "length");
}

// The cast gives null for a null pointer and for information of another kind, and both are
// ignored. Wrong-way passages are left out of every figure, the volume included.
void CSummaryPath::Update(const CRealTimeInfo* /*previous*/, const CRealTimeInfo* next)
{
    const CRealTimeInfoSpeed* vehicle = dynamic_cast<const CRealTimeInfoSpeed*>(next);
    if (vehicle == nullptr || vehicle->IsWrongWay())
        return;
    aScopedLock lock(lock_);
    const int32_t t = ToSeconds(vehicle->GetTime());
    // Applies when the period was never opened by Initialize; the first vehicle then opens it.
    if (begin_ == -1)
        begin_ = t;
    volume_ += 1;
    end_ = t;
    // A speed of 0 or less counts in the volume and the distribution but not in the average:
    // speeds 60, 0 and 80 give a volume of 3 and an average of 70. Length is treated alike.
    if (vehicle->GetSpeed() > 0) {
        speedSum_ += vehicle->GetSpeed();
        speedCount_ += 1;
        avgSpeed_ = static_cast<int32_t>(speedSum_ / speedCount_);
    }
    if (vehicle->GetLength() > 0) {
        lengthSum_ += vehicle->GetLength();
        lengthCount_ += 1;
        avgLength_ = static_cast<int32_t>(lengthSum_ / lengthCount_);
    }
    // Whole seconds from the start of the period, divided by the vehicles so far: begin 1000 and a
    // third vehicle at 1100 give 33. The volume was raised above, so it is never zero here.
    avgHeadway_ = (t - begin_) / volume_;
    speeds_.Add(vehicle->GetSpeed());
    lengths_.Add(vehicle->GetLength());
}

// The base method takes and releases the lock before it is taken here. ToString below takes it
// again while it is held, so the lock must allow re-entry by the same thread.
void CSummaryPath::FillData(CSummaryData& record) const
{
    CSummary::FillData(record);
    aScopedLock lock(lock_);
    record.SetVolume(volume_);
    record.SetAvgSpeed(avgSpeed_);
    record.SetAvgLength(avgLength_);
    record.SetAvgHeadway(avgHeadway_);
    // Values are appended, so the record's lists should arrive empty. Each distribution list ends
    // up one entry longer than its list of limits.
    for (int32_t i = 0; i < speeds_.limitCount; ++i)
        record.GetSpeedsUpperLimit().AddTail(speeds_.limits[i]);
    for (int32_t i = 0; i <= speeds_.limitCount; ++i)
        record.GetSpeedsDistribution().AddTail(speeds_.percentages[i]);
    for (int32_t i = 0; i < lengths_.limitCount; ++i)
        record.GetLengthsUpperLimit().AddTail(lengths_.limits[i]);
    for (int32_t i = 0; i <= lengths_.limitCount; ++i)
        record.GetLengthsDistribution().AddTail(lengths_.percentages[i]);
    aLog::Message("SummPath FillData [%s] Total(Spd:'%d' Len:'%d')", ToString().CStr(), speeds_.PercentageSum(),
                  lengths_.PercentageSum());
}

void CSummaryPath::Conclude()
{
    aLog::Message("CSummaryPath::Conclude()");
    CSummary::Conclude();
}

aString CSummaryPath::ToString() const
{
    aScopedLock lock(lock_);
    return aString::Format("Volume:%d AvgHeadway:%d (Begin:%d End:%d) AvgSpd'%d' [%s]  AvgLen'%d' [%s] ", volume_,
                           avgHeadway_, begin_, end_, avgSpeed_, speeds_.RangesText(" [%d] ").CStr(), avgLength_,
                           lengths_.RangesText(" [%d]").CStr());
}

// Takes no lock, as it runs inside Save.
void CSummaryPath::AppendPathXml(aString& xml) const
{
    xml += aString::Format("\t<Volume>%d</Volume>\n", volume_);
    xml += aString::Format("\t<AvgHeadway>%d</AvgHeadway>\n", avgHeadway_);
    xml += aString::Format("\t<AvgSpeed>%d</AvgSpeed>\n", avgSpeed_);
    xml += aString::Format("\t<AvgLength>%d</AvgLength>\n", avgLength_);
    speeds_.AppendXml(xml, "DistributionsSpeed");
    lengths_.AppendXml(xml, "DistributionsLength");
}

// Closes the element that AppendHead opened, unless closeTag_ is cleared; then the closing tag has
// to come from elsewhere.
void CSummaryPath::AppendXml(aString& xml) const
{
    AppendPathXml(xml);
    if (closeTag_)
        xml += "</Summary>\n";
}

// The name argument carries the parameter list too, so a getter with a range can use it in the
// expression, which is evaluated under the lock.
#define SUMMARY_PATH_GETTER(name, expression) \
    int32_t CSummaryPath::name const          \
    {                                         \
        aScopedLock lock(lock_);              \
        return expression;                    \
    }

// A range outside 0 to kMaxRanges - 1 gives 0 instead of reading past the arrays.
SUMMARY_PATH_GETTER(GetVolume(), volume_)
SUMMARY_PATH_GETTER(GetAvgSpeed(), avgSpeed_)
SUMMARY_PATH_GETTER(GetAvgLength(), avgLength_)
SUMMARY_PATH_GETTER(GetAvgHeadway(), avgHeadway_)
SUMMARY_PATH_GETTER(GetSpeedCount(int32_t range), range >= 0 && range < kMaxRanges ? speeds_.counts[range] : 0)
SUMMARY_PATH_GETTER(GetSpeedPercentage(int32_t range), range >= 0 && range < kMaxRanges ? speeds_.percentages[range] : 0)
SUMMARY_PATH_GETTER(GetLengthCount(int32_t range), range >= 0 && range < kMaxRanges ? lengths_.counts[range] : 0)
SUMMARY_PATH_GETTER(GetLengthPercentage(int32_t range), range >= 0 && range < kMaxRanges ? lengths_.percentages[range] : 0)
