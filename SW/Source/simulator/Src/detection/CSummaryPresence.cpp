/*
 * Counts changes to occupied and derives the average headway from the time span they cover.
 * Updates write the counters under lock_, and the getters and the record output take the same lock
 * to read them.
 */
#include "CSummaryPresence.h"

#include "CRealTimeInfoPresence.h"
#include "CSummaryData.h"
#include "aScopedLock.h"

CSummaryPresence::CSummaryPresence() : volume_(0), avgHeadway_(0) {}

void CSummaryPresence::Update(const CRealTimeInfo* /*previous*/, const CRealTimeInfo* next)
{
    const CRealTimeInfoPresence* presence = dynamic_cast<const CRealTimeInfoPresence*>(next);
    if (presence == nullptr || !presence->IsOccupied())
        return;
    aScopedLock lock(lock_);
    const int32_t t = ToSeconds(presence->GetTime());
    if (begin_ == -1)
        begin_ = t;
    volume_ += 1;
    end_ = t;
    // The divisor already includes this vehicle, so it is at least 1; a vehicle that has just set
    // begin_ gives 0.
    avgHeadway_ = (t - begin_) / volume_;
}

void CSummaryPresence::FillData(CSummaryData& record) const
{
    CSummary::FillData(record);
    aScopedLock lock(lock_);
    record.SetVolume(volume_);
    record.SetAvgHeadway(avgHeadway_);
}

aString CSummaryPresence::ToString() const
{
    aScopedLock lock(lock_);
    return aString::Format("(Volume:%d AvgHeadway:%d)", volume_, avgHeadway_);
}

void CSummaryPresence::AppendXml(aString& xml) const
{
    xml += aString::Format("\t<Volume>%d</Volume>\n", volume_);
    xml += aString::Format("\t<AvgHeadway>%d</AvgHeadway>\n", avgHeadway_);
    // Closes an element that is not opened here, so nothing of the summary may follow.
    xml += "</Summary>\n";
}

int32_t CSummaryPresence::GetVolume() const
{
    aScopedLock lock(lock_);
    return volume_;
}

int32_t CSummaryPresence::GetAvgHeadway() const
{
    aScopedLock lock(lock_);
    return avgHeadway_;
}
