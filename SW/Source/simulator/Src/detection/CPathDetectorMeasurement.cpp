// CPathDetector's vehicle measurement: the perspective values of Reserved1, the sample lists of a
// passage, speeds from pairs of samples and the length estimate over the vehicle classes.
#include <cmath>
#include <cstdlib>
#include <limits>

#include "CDetectorPathEvent.h"
#include "CPathDetector.h"
#include "DetectionMath.h"
#include "IDetectorHost.h"
#include "aLog.h"

namespace {

// Positions of the ten numbers in the Reserved1 text, and equally the indexes into perspective_.
// The order is that of the text, so moving an entry here changes which number every formula reads.
enum Perspective { CBH = 0, CFH, CH, VH, TH, CFL, CBL, VMnL, CMxL, VMxL };

// Saturates instead of wrapping, so an extreme speed or length keeps its sign when it goes into a
// list of int32 values.
int32_t ClampToInt32(int64_t value)
{
    if (value > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

// A finite double that truncates into an int.
bool FitsInt32(double value)
{
    // Both bounds are exclusive, so -2147483648.0 itself is refused. The test has to come before a
    // cast, because converting a double that is out of range or NaN to an int is undefined.
    return std::isfinite(value) && value < 2147483647.0 && value > -2147483648.0;
}

// Splits at "," into exactly ten decimal values.
bool SplitTen(const char* text, int32_t values[10])
{
    if (text == nullptr)
        return false;
    int32_t count = 0;
    const char* p = text;
    while (true) {
        const char* comma = p;
        while (*comma != '\0' && *comma != ',')
            ++comma;
        // Fields past the tenth are counted but not stored: the array stays within bounds and the
        // final test still sees that there were too many. An empty or non-numeric field reads as
        // 0, so "1,,3" gives 1, 0, 3.
        if (count < 10)
            values[count] = static_cast<int32_t>(std::strtol(p, nullptr, 10));
        ++count;
        if (*comma == '\0')
            break;
        p = comma + 1;
    }
    return count == 10;
}

int64_t Abs64(int64_t v) { return v < 0 ? -v : v; }

}  // namespace

// Turns the text into the three class lists that CalculateLengthVehicleLimits walks. The result
// depends on direction_, the host's camera height, both length scales, the distance and
// overlapLength_, so these must be set before the call. On a wrong number of values it returns
// false and leaves perspective_ and the lists as they were.
bool CPathDetector::ParseReserved1(const char* text)
{
    int32_t v[10];
    if (!SplitTen(text, v)) {
        aLog::Error("Invalid values Reserved1");
        return false;
    }
    // Has to precede FirstClassValues, which reads the car height from perspective_ and not from
    // v.
    for (int32_t i = 0; i < 10; ++i)
        perspective_[i] = v[i];
    aLog::Message("Path Detector CBH:%d CFH:%d CH:%d VH:%d TH:%d CFL:%d CBL:%d VMnL:%d CMxL:%d VMxL:%d", v[CBH], v[CFH],
                  v[CH], v[VH], v[TH], v[CFL], v[CBL], v[VMnL], v[CMxL], v[VMxL]);

    const double partHeight = direction_ ? v[CBH] : v[CFH];
    const double partLength = direction_ ? v[CBL] : v[CFL];
    const double c = host_ != nullptr ? host_->GetCameraHeight() : 0;
    const double ch = v[CH];
    const int32_t end = static_cast<int32_t>(static_cast<int64_t>(l2_.GetLengthScale()) + l1_.GetLengthScale() +
                                             GetDistance() - overlapLength_);
    // These two starting values are also the fallback: they stay in force when the perspective
    // can't be computed below.
    int32_t height = v[CH];
    int32_t extra = static_cast<int32_t>(partLength);
    // A camera at the car's height (or a perspective that puts the part at infinity) gives no
    // first-class correction: the car's own height is used.
    const double denominator = c != ch ? ch * (c - partHeight) / (c - ch) - partHeight : 0.0;
    const double cT = denominator != 0.0 ? c * partLength / denominator : 0.0;
    // With c 6000, car height 1500, part height 1000 and part length 900, the denominator is 1500
    // * 5000 / 4500 - 1000 = 666.7, cT is 6000 * 900 / 666.7 = 8100 and dPd is 8100 * (1500 / 4500
    // + 1) = 10800.
    const double dPd = c != ch ? cT * (ch / (c - ch) + 1) : 0.0;
    if (c == ch || denominator == 0.0 || !FitsInt32(cT) || !FitsInt32(dPd)) {
        aLog::Warning("Path Detector perspective not computable (camera height:%d car height:%d), car height used",
                      static_cast<int32_t>(c), v[CH]);
    } else {
        const int32_t dP = static_cast<int32_t>(dPd);
        aLog::Message("Path Detector  cT:%f dP:%d  endDetector:%d", cT, dP, end);
        FirstClassValues(c, partHeight, partLength, dP, end, height, extra);
    }

    // The lists are parallel: the entries at one position describe one vehicle class, so all three
    // must keep the same count and order. Only the first class has a corrected height and an extra
    // length; the others use their plain height and 0. Emptying them first lets a second parse
    // replace the classes instead of appending to them.
    heights_.RemoveAll();
    lengthLimits_.RemoveAll();
    extraLengths_.RemoveAll();
    heights_.AddTail(height);
    heights_.AddTail(v[VH]);
    heights_.AddTail(v[TH]);
    lengthLimits_.AddTail(v[CMxL]);
    lengthLimits_.AddTail(v[VMxL]);
    lengthLimits_.AddTail(kLastLengthLimit);
    extraLengths_.AddTail(extra);
    extraLengths_.AddTail(0);
    extraLengths_.AddTail(0);
    return true;
}

// Picks the height and extra length of the first class from where dP lies. Short of the distance,
// the car height and the full part length apply; beyond end, the part height and no extra; in
// between, a weighted mix of both. The caller must have excluded c == car height, since f divides
// by their difference.
void CPathDetector::FirstClassValues(double c, double partHeight, double partLength, int32_t dP, int32_t end,
                                     int32_t& height, int32_t& extra) const
{
    const int32_t distance = GetDistance();
    const double ch = perspective_[CH];
    if (dP < distance) {
        height = perspective_[CH];
        extra = static_cast<int32_t>(partLength);
        return;
    }
    if (end < dP) {
        height = static_cast<int32_t>(partHeight);
        extra = 0;
        return;
    }
    const double f = (c - partHeight) / (c - ch);
    const double w = static_cast<double>(end) - dP;
    // With the figures above (dP 10800), distance 5000 and end 20000, f is 1.111, w is 9200 and p
    // is 5800 * 1.111 = 6444. The height becomes (1500 * 9200 + 6444 * 1000) / 15644 = 1294 and
    // the extra length 900 * 9200 / 15644 = 529.
    const double p = (static_cast<double>(dP) - distance) * f;
    aLog::Message("(double)partWorkFactor*(double)heightCarPart):%f", p * partHeight);
    aLog::Message("(double)vehicleWorkFactor*(double)m_CarHeight):%f", ch * w);
    aLog::Message("(vehicleWorkFactor+partWorkFactor):%f", p + w);
    aLog::Message("CarHeight:%d", perspective_[CH]);
    if (p + w == 0.0) {
        // The part ends where the detector does: the car's own height.
        height = perspective_[CH];
        extra = static_cast<int32_t>(partLength);
        return;
    }
    const double hybrid = (ch * w + p * partHeight) / (p + w);
    const double extraLength = partLength * w / (p + w);
    // f is negative when the camera height lies between the part and car heights, so p + w can
    // come close to zero and the quotients can grow past an int. The car's own values are used
    // then.
    if (!FitsInt32(hybrid) || !FitsInt32(extraLength)) {
        height = perspective_[CH];
        extra = static_cast<int32_t>(partLength);
        return;
    }
    height = static_cast<int32_t>(hybrid);
    extra = static_cast<int32_t>(extraLength);
    aLog::Message("partVehicleFactor:%f  partWorkFactor:%f  vehicleWorkFactor:%f  hibridHeight:%f", f, p, w, hybrid);
}

// Appends one speed for each usable pair of samples from a single loop, in position units per
// second. Fewer than two samples add nothing.
void CPathDetector::CalculateLoopSpeeds(aList<int32_t>& out, const aList<SLoopSample>& samples, bool forward) const
{
    // Each unordered pair once.
    for (aList<SLoopSample>::Position i = samples.GetHeadPosition(); i != nullptr; i = i->GetNext()) {
        for (aList<SLoopSample>::Position j = i->GetNext(); j != nullptr; j = j->GetNext()) {
            const SLoopSample* earlier = &i->GetValue();
            const SLoopSample* later = &j->GetValue();
            // The earlier frame first; a clock that stepped back between them gives no value.
            if (later->frameId < earlier->frameId ||
                (later->frameId == earlier->frameId && later->time < earlier->time)) {
                const SLoopSample* swap = earlier;
                earlier = later;
                later = swap;
            }
            // Microseconds to milliseconds, rounded down: samples less than 1 ms apart give 0 and
            // are skipped, which also keeps the division below from dividing by zero.
            const int64_t dt = (later->time - earlier->time) / 1000;
            if (dt <= 0)
                continue;
            const int64_t moved = static_cast<int64_t>(later->position) - earlier->position;
            // Only movement in the travel direction counts; a pair that stood still or moved the
            // other way is dropped instead of pulling the mean down. 500 mm in 40 ms gives 500 *
            // 1000 / 40 = 12500 mm/s.
            if ((forward && moved > 0) || (!forward && moved < 0))
                out.AddTail(ClampToInt32(Abs64(moved) * 1000 / dt));
        }
    }
}

// Pairs every sample of one list with every sample of the other and appends to out without
// emptying it. In speed mode each pair gives a speed, and speed, height and extraLength are not
// used. Otherwise each pair gives a vehicle length: the distance travelled between the two samples
// at the given speed, corrected by their positions and by the perspective.
void CPathDetector::CalculateCrossLoopValues(aList<int32_t>& out, const aList<SLoopSample>& a,
                                             const aList<SLoopSample>& b, bool speedMode, int32_t speed,
                                             int32_t height, int32_t extraLength, bool forward) const
{
    const aList<SLoopSample>& outer = forward ? a : b;
    const aList<SLoopSample>& inner = forward ? b : a;
    const int64_t camera = host_ != nullptr ? host_->GetCameraHeight() : 0;
    // The camera height is a divisor in the perspective term, which only exists for a positive
    // height, so speed mode and height 0 can go on without it.
    if (!speedMode && height > 0 && camera <= 0) {
        aLog::Warning("%s CalculateCrossLoopValues: no camera height, no length values", name_.CStr());
        return;
    }
    // Kept across all pairs: in speed mode, a pair less than 1 ms apart appends the speed of the
    // pair before it again, or 0 if none has been computed yet.
    int64_t last = 0;
    for (const SLoopSample& r : outer) {
        for (const SLoopSample& s : inner) {
            const int64_t dt = Abs64((s.time - r.time) / 1000);
            if (speedMode) {
                if (!((forward && s.position > r.position) || (!forward && s.position < r.position)))
                    continue;
                if (dt > 0)
                    last = Abs64(static_cast<int64_t>(s.position) - r.position) * 1000 / dt;
                out.AddTail(ClampToInt32(last));
                continue;
            }
            // Distance covered between the samples: 12500 mm/s over 320 ms is 4000 mm.
            const int64_t l = static_cast<int64_t>(speed) * dt / 1000;
            int64_t value;
            if (height <= 0) {
                value = l + r.position - s.position;
            } else if (direction_) {
                // Distance from the sample s to the far end of the two loops. With l 4000, height
                // 1500, along 8000, camera 6000, an angle percentage of 50, r at 300, s at 1000
                // and extra 900, the value is 4000 + 2000 * 50 / 100 + 300 + 900 - 1000 = 5200.
                // The integer divisions run left to right, each one truncating.
                const int64_t along = static_cast<int64_t>(l2_.GetLengthScale()) + GetDistance() +
                                      l1_.GetLengthScale() - overlapLength_ - s.position;
                value = l + static_cast<int64_t>(height) * along / camera * anglePercentage_ / 100 + r.position +
                        extraLength - s.position;
            } else {
                // Here the perspective distance is taken from r, and the two positions enter with
                // the opposite signs to the branch above.
                const int64_t along = static_cast<int64_t>(r.position) + GetDistance();
                value = l + static_cast<int64_t>(height) * along / camera * anglePercentage_ / 100 + s.position +
                        extraLength - r.position;
            }
            out.AddTail(ClampToInt32(value));
        }
    }
}

// Tries the classes in order and returns the first mean length that lies below its class limit. It
// returns -1 when a mean is under the VMnL minimum or when no class fits. error is written only
// when there are values, so the caller has to initialise it.
int32_t CPathDetector::CalculateLengthVehicleLimits(const aList<SLoopSample>& frontL1,
                                                    const aList<SLoopSample>& frontL2,
                                                    const aList<SLoopSample>& backL1,
                                                    const aList<SLoopSample>& backL2, int32_t speed,
                                                    int32_t& error) const
{
    // One list serves every class; it is not emptied between them.
    aList<int32_t> values;
    // Limit and mean of the class tried before, needed for the choice between two neighbouring
    // classes below.
    int32_t previousLimit = 0;
    int32_t previousLength = 0;
    aList<int32_t>::Position h = heights_.GetHeadPosition();
    aList<int32_t>::Position lim = lengthLimits_.GetHeadPosition();
    aList<int32_t>::Position ex = extraLengths_.GetHeadPosition();
    while (h != nullptr && lim != nullptr && ex != nullptr) {
        const int32_t height = heights_.GetNext(h);
        const int32_t limit = lengthLimits_.GetNext(lim);
        const int32_t extra = extraLengths_.GetNext(ex);
        aLog::Message("CalculateLengthVehicleLimits Height:%d limit:%d extraLen:%d", height, limit, extra);
        // A front is paired with the back seen on the other loop if there is one, and with the
        // back on its own loop otherwise. The last argument is true for both travel directions, so
        // the front sample is r and the back sample is s in every pair.
        if (!frontL1.IsEmpty()) {
            if (!backL2.IsEmpty())
                CalculateCrossLoopValues(values, frontL1, backL2, false, speed, height, extra, true);
            else if (!backL1.IsEmpty())
                CalculateCrossLoopValues(values, frontL1, backL1, false, speed, height, extra, true);
        }
        if (!frontL2.IsEmpty()) {
            if (!backL1.IsEmpty())
                CalculateCrossLoopValues(values, frontL2, backL1, false, speed, height, extra, true);
            else if (!backL2.IsEmpty())
                CalculateCrossLoopValues(values, frontL2, backL2, false, speed, height, extra, true);
        }
        int32_t length = 0;
        if (values.IsEmpty()) {
            aLog::Message("NO HAVE VALUES TO CALCULATE LENGTH (PERSPECTIVE) > length=0");
        } else {
            length = FilteredMean(values);
            error = StdError(values);
        }
        if (length < perspective_[VMnL])
            return -1;
        if (length < limit) {
            // The previous mean was at or over its limit, yet this one falls below that same
            // limit, so neither class fits cleanly and the mean nearer the limit wins. With limit
            // 6000 and previous mean 6200, a new mean of 5700 is 300 away against 200, so 6200 is
            // returned; a new mean of 5900 is returned itself.
            if (length < previousLimit && static_cast<int64_t>(previousLimit) - length >
                                              static_cast<int64_t>(previousLength) - previousLimit)
                return previousLength;
            return length;
        }
        previousLimit = limit;
        previousLength = length;
    }
    return -1;
}

namespace {

// The newest sample of the loop whose frame id is below the frame (frames may have been dropped, so
// frame - 1 need not exist); -1 when there is none.
int32_t NewestBefore(const CLoop& loop, int32_t frameId)
{
    // Searching from the tail finds the newest match first, which relies on the history being kept
    // in order with the newest sample last.
    const aList<CLoopInfo*>& history = loop.GetHistory();
    for (aList<CLoopInfo*>::Position p = history.GetTailPosition(); p != nullptr; p = p->GetPrev()) {
        if (p->GetValue()->frameId < frameId)
            return p->GetValue()->frameId;
    }
    return -1;
}

}  // namespace

// Fills a front and a back list for each loop. With the traffic, the front is followed from the on
// frame and the back from the off frame; against it, the two swap roles.
void CPathDetector::CollectSamples(const CDetectorPathEvent* event, aList<SLoopSample>& frontL1,
                                   aList<SLoopSample>& frontL2, aList<SLoopSample>& backL1,
                                   aList<SLoopSample>& backL2)
{
    const bool forward = !event->IsWrongWay();
    int32_t l1Off = event->GetL1OffFrame();
    int32_t l2Off = event->GetL2OffFrame();
    if (!forward) {
        // Against the way the edge that leaves last is the front: an unset off frame is taken
        // from the other loop's.
        if (l1Off < 0 && l2Off >= 0) {
            // An off frame of 120 on the other loop gives 121 here. If both are unset, both stay
            // -1 and the lists are read up to the newest sample.
            l1Off = l2Off + 1;
            aLog::Message("CalculateValues L1OffIdFrame no capturet, set L2OffFrame");
        }
        if (l2Off < 0 && l1Off >= 0) {
            l2Off = l1Off + 1;
            aLog::Message("CalculateValues L2OffIdFrame no capturet, set L1OffFrame");
        }
    }
    struct Edge {
        CLoop* loop;
        int32_t onFrame;
        int32_t offFrame;
        aList<SLoopSample>* front;
        aList<SLoopSample>* back;
        const char* noOffLog;
    };
    const Edge edges[2] = {
        {&l1_, event->GetL1OnFrame(), l1Off, &frontL1, &backL1,
         "CalculateValues L1OffIdFrame no capturet, from last frame"},
        {&l2_, event->GetL2OnFrame(), l2Off, &frontL2, &backL2,
         "CalculateValues L2OffIdFrame no capturet, from last frame"},
    };
    for (const Edge& edge : edges) {
        const int32_t last = edge.offFrame >= 0 ? edge.offFrame - 1 : -1;
        // The edge measured from the off frame starts at the newest sample before it, or at the
        // newest sample when the loop never went free.
        int32_t fromOff = -1;
        if (edge.offFrame < 0) {
            aLog::Message("%s", edge.noOffLog);
        } else {
            fromOff = NewestBefore(*edge.loop, edge.offFrame);
            // No sample precedes the off frame, so this loop contributes neither a front nor a
            // back.
            if (fromOff < 0)
                continue;
        }
        if (forward) {
            edge.loop->GetPositions(last, edge.onFrame, *edge.front, 2, true, edge.onFrame);
            edge.loop->GetPositions(last, fromOff, *edge.back, 3, true, edge.onFrame);
        } else {
            edge.loop->GetPositions(last, fromOff, *edge.front, 2, false, edge.onFrame);
            edge.loop->GetPositions(last, edge.onFrame, *edge.back, 3, false, edge.onFrame);
        }
    }
}

// Prefers pairs across the two loops and falls back to pairs within one loop, which need at least
// two samples. label only names the chosen source for the log.
void CPathDetector::CollectSpeedSamples(const aList<SLoopSample>& l1, const aList<SLoopSample>& l2,
                                        const char* pairLabel, const char* l1Label, const char* l2Label,
                                        bool forward, aList<int32_t>& samples, aString& label) const
{
    if (!l1.IsEmpty() && !l2.IsEmpty()) {
        label = pairLabel;
        CalculateCrossLoopValues(samples, l1, l2, true, 0, 0, 0, forward);
    } else if (!l1.IsEmpty() && l1.GetCount() >= 2) {
        label = l1Label;
        CalculateLoopSpeeds(samples, l1, forward);
    } else if (l1.IsEmpty() && l2.GetCount() >= 2) {
        label = l2Label;
        CalculateLoopSpeeds(samples, l2, forward);
    } else {
        aLog::Message("CalculateVehicleValues NO HAVE ENOUGHT INFO TO CALCULATE SPEED");
    }
}

// Collects the edge samples, derives the speed from them and then uses that speed for the length
// estimate, so the order is fixed. If either loop has no length scale, the event is left
// untouched.
void CPathDetector::CalculateVehicleValues(CDetectorPathEvent* event)
{
    if (event == nullptr)
        return;
    if (l1_.GetLengthScale() <= 0 || l2_.GetLengthScale() <= 0) {
        aLog::Message("CalculateVehicleValues Detectors Length 0");
        return;
    }
    aLog::Message("CalculateVehicleValues Loop:%s WrngWay:%s (frame L1On:%d L1Off:%d, L2On:%d L2Off:%d)",
                  direction_ ? "FRONT" : "BACK", event->IsWrongWay() ? "YES" : "NO", event->GetL1OnFrame(),
                  event->GetL1OffFrame(), event->GetL2OnFrame(), event->GetL2OffFrame());
    aList<SLoopSample> frontL1, frontL2, backL1, backL2;
    CollectSamples(event, frontL1, frontL2, backL1, backL2);

    aList<int32_t> samples;
    aString label;
    const bool forward = !event->IsWrongWay();
    // The speed comes from the front edges when direction_ is set and from the back edges
    // otherwise, while the length needs both.
    if (direction_)
        CollectSpeedSamples(frontL1, frontL2, "Val f1 & f2", "Val f1", "Val f2", forward, samples, label);
    else
        CollectSpeedSamples(backL1, backL2, "Val b1 & b2", "Val b1", "Val b2", forward, samples, label);

    int32_t speed = -1;
    if (!samples.IsEmpty())
        speed = FilteredMean(samples);
    else
        aLog::Message("Calculate speed NO HAVE VALUES (cal.val:'%s')", label.CStr());

    // Covers the -1 of an empty list as well as a mean of 0: in both cases the event's speed is
    // not set here.
    if (speed > 0) {
        if (host_ == nullptr || host_->GetCameraHeight() <= 0) {
            aLog::Message("%s length estimate skipped: no camera height", name_.CStr());
        } else {
            int32_t error = 0;
            const int32_t length = CalculateLengthVehicleLimits(frontL1, frontL2, backL1, backL2, speed, error);
            // error stays 0 when no length value was found, so such a result is not taken. The
            // length stored here is provisional, as the host's vehicle length replaces it below.
            if (length >= perspective_[VMnL] && error > 0)
                event->SetLength(length);
        }
        // mm/s to km/h, rounded down: 12500 * 36 / 10000 = 45. The product is formed in 64 bits
        // because a large speed times 36 would overflow an int.
        event->SetSpeed(static_cast<int32_t>(static_cast<int64_t>(speed) * 36 / 10000));
    } else {
        aLog::Message("Can't calculate Length vehicle (null speed value)");
    }
    // The simulated engine knows the vehicle it placed: its length is the one reported.
    event->SetLength(host_ != nullptr ? host_->GetVehicleLength(l1_.GetEnginePosition()) : -1);
    aLog::Message("%s VehicleValues Speed:%d (km/h) Length:%d (mm) 'F1:%d F2:%d B1:%d B2:%d'", name_.CStr(),
                  event->GetSpeed(), event->GetLength(), frontL1.GetCount(), frontL2.GetCount(), backL1.GetCount(),
                  backL2.GetCount());
    aLog::Message("==============================================================================================");
}
