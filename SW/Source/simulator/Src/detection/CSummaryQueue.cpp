/*
 * Shares the period out over level bands, charging time to a level only once its span ends.
 * Prepare sets the starting level, each queue update closes the span of the level before it, and
 * Conclude closes the last span at the current clock time. The percentages are recomputed from the
 * seconds after each of these steps, and the outputs only read them.
 */
#include "CSummaryQueue.h"

#include "CRealTimeInfoQueue.h"
#include "CSummaryData.h"
#include "DetectionMath.h"
#include "aLog.h"
#include "aScopedLock.h"
#include "platform/Clock.h"

CSummaryQueue::CSummaryQueue() : seconds_(), percentages_(), previousLevel_(-1), previousChange_(platform::NowMicroseconds())
{
}

void CSummaryQueue::Prepare(int32_t level, int64_t time)
{
    aScopedLock lock(lock_);
    previousLevel_ = level;
    previousChange_ = time;
}

// Counts whole seconds only: a span of 2.9 s adds 2. The caller must hold lock_ and call this
// before it replaces previousLevel_ or previousChange_.
void CSummaryQueue::AddElapsed(int64_t until)
{
    int64_t elapsed = (until - previousChange_) / 1000000;
    // A span that ends before it starts counts as zero, so it takes nothing away from a band.
    if (elapsed < 0)
        elapsed = 0;
    // Level -1 (before the first change) counts at level 0; a level outside -19..100 has no band.
    if (previousLevel_ < -19 || previousLevel_ > 100) {
        aLog::Warning("CSummaryQueue: level %d outside the bands, %d s not counted", previousLevel_,
                      static_cast<int32_t>(elapsed));
        return;
    }
    // Division truncates toward zero: level 45 gives 2 + 1, band 3, and levels -19 to 19 land in
    // band 1. The check above keeps the index within 1 to 6, so band 0 stays at 0.
    seconds_[previousLevel_ / 20 + 1] += static_cast<int32_t>(elapsed);
}

void CSummaryQueue::Update(const CRealTimeInfo* /*previous*/, const CRealTimeInfo* next)
{
    const CRealTimeInfoQueue* queue = dynamic_cast<const CRealTimeInfoQueue*>(next);
    if (queue == nullptr)
        return;
    aScopedLock lock(lock_);
    const int32_t t = ToSeconds(queue->GetTime());
    if (begin_ == -1)
        begin_ = t;
    end_ = t;
    AddElapsed(queue->GetTime());
    previousChange_ = queue->GetTime();
    previousLevel_ = queue->GetLevel();
    CalculatePercentValues(seconds_, kBands, percentages_);
}

void CSummaryQueue::Conclude()
{
    aScopedLock lock(lock_);
    CSummary::Conclude();
    // previousChange_ is not moved on here, so a second call would count the same span again.
    AddElapsed(platform::NowMicroseconds());
    CalculatePercentValues(seconds_, kBands, percentages_);
}

void CSummaryQueue::FillData(CSummaryData& record) const
{
    CSummary::FillData(record);
    aScopedLock lock(lock_);
    // Six limits, 0 to 100, go with seven percentages, the first of which is band 0.
    for (int32_t limit = 0; limit <= 100; limit += 20)
        record.GetOccupationsUpperLimit().AddTail(limit);
    for (int32_t band = 0; band < kBands; ++band)
        record.GetOccupationsDistribution().AddTail(percentages_[band]);
}

aString CSummaryQueue::ToString() const
{
    aScopedLock lock(lock_);
    aString text = "[";
    for (int32_t band = 0; band < kBands; ++band) {
        text += aString::Format("%d(%d%%)", seconds_[band], percentages_[band]);
        if (band < kBands - 1)
            text += aString::Format(" [%d] ", 20 * band);
    }
    text += "]";
    return text;
}

void CSummaryQueue::AppendXml(aString& xml) const
{
    xml += "\t<DistributionsOccupation>\n";
    xml += aString::Format("\t\t<Number>%d</Number>\n", 6);
    xml += aString::Format("\t\t<UnknownPercentage>%d</UnknownPercentage>\n", percentages_[0]);
    for (int32_t i = 1; i <= 6; ++i) {
        xml += aString::Format("\t\t<Range%d>\n", i);
        xml += aString::Format("\t\t\t<InferiorLimit>%d</InferiorLimit>\n", 20 * (i - 1));
        xml += aString::Format("\t\t\t<SuperiorLimit>%d</SuperiorLimit>\n", i < 6 ? 20 * i : -1);
        xml += aString::Format("\t\t\t<Percentage>%d</Percentage>\n", percentages_[i]);
        xml += aString::Format("\t\t</Range%d>\n", i);
    }
    xml += "\t</DistributionsOccupation>\n";
    xml += "</Summary>\n";
}

int32_t CSummaryQueue::GetBandSeconds(int32_t band) const
{
    aScopedLock lock(lock_);
    return band >= 0 && band < kBands ? seconds_[band] : 0;
}

int32_t CSummaryQueue::GetBandPercentage(int32_t band) const
{
    aScopedLock lock(lock_);
    return band >= 0 && band < kBands ? percentages_[band] : 0;
}
