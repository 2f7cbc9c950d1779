// Summaries: updates per kind, records, log texts and the XML files, checked with xmllint on a set
// clock (UTC).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>

#include "CRealTimeInfoPresence.h"
#include "CRealTimeInfoQueue.h"
#include "CRealTimeInfoSpeed.h"
#include "CSummaryData.h"
#include "CSummaryPresence.h"
#include "CSummaryQueue.h"
#include "CSummaryRedLight.h"
#include "CSummarySpeed.h"
#include "CTrafficLight.h"
#include "DetectionFixtures.h"

namespace {

// The example period starts on a whole hour, so an offset in seconds can be read straight off the
// expected times: kBegin + 60 is 10:01:00. The value is in seconds, while the test clock and the
// infos take microseconds, which is why it is multiplied by 1000000 wherever it goes to either.
const int64_t kBegin = UtcSeconds(2026, 12, 18, 10, 0, 0);

// Values go in at the tail, so the limits reach a summary in the order they are written in the
// test. The tests give them in ascending order.
aList<int32_t> List(std::initializer_list<int32_t> values)
{
    aList<int32_t> list;
    for (int32_t v : values) list.AddTail(v);
    return list;
}

// Copies a list in its own order into a type that EXPECT_EQ can compare element by element and
// print when it fails.
std::vector<int32_t> Vector(const aList<int32_t>& list)
{
    std::vector<int32_t> out;
    for (int32_t v : list) out.push_back(v);
    return out;
}

// Takes over the reference that comes with new and gives it back at the end of the scope, also
// when an ASSERT leaves the test early. Don't copy a Ref: each copy would call Release for the
// same reference. Hand on ptr or *ref instead.
template <class T>
struct Ref {
    explicit Ref(T* p) : ptr(p) {}
    ~Ref() { if (ptr != nullptr) ptr->Release(); }
    T* operator->() const { return ptr; }
    T& operator*() const { return *ptr; }
    T* ptr;
};

// The info carries a quarter of a second on top of the given second, so the whole-second results
// in the tests also show that the fraction is dropped. Its ids are fixed to detector 21, type 1,
// even when the summary belongs to another detector; the files still show the ids given to
// Initialize. Speed or length -1 stands for not measured.
void AddVehicle(CSummary& summary, int64_t seconds, int32_t speed, int32_t length, bool wrongWay = false)
{
    Ref<CRealTimeInfoSpeed> info(new CRealTimeInfoSpeed());
    info->SetInfo(7, 21, 1, seconds * 1000000 + 250000);
    info->SetVehicleValues(wrongWay, speed, length);
    summary.Update(nullptr, info.ptr);
}

// One report of the occupied state at a whole second. A vehicle passing is therefore two calls,
// true and then false.
void AddPresence(CSummary& summary, int64_t seconds, bool occupied)
{
    Ref<CRealTimeInfoPresence> info(new CRealTimeInfoPresence());
    info->SetInfo(7, 31, 3, seconds * 1000000);
    info->SetOccupied(occupied);
    summary.Update(nullptr, info.ptr);
}

// Reports a level that starts at the given second. It holds until the next level or Conclude, so
// the time a band gets comes from the distance between two calls.
void AddLevel(CSummary& summary, int64_t seconds, int32_t level)
{
    Ref<CRealTimeInfoQueue> info(new CRealTimeInfoQueue());
    info->SetInfo(7, 41, 2, seconds * 1000000);
    info->SetLevel(level);
    summary.Update(nullptr, info.ptr);
}

// Because of string(), a path that matches nothing gives empty text with status 0, so a missing
// element shows up as a mismatch with the expected value. Error output is joined to the result,
// and a failed run gets a prefix that no expected value has. The expression stands between single
// quotes in the shell, so it must not contain one itself.
std::string XPath(const std::string& file, const std::string& expression)
{
    int status = 0;
    std::string out = RunCommand("xmllint --xpath 'string(" + expression + ")' '" + file + "' 2>&1", &status);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return status == 0 ? out : "xmllint failed: " + out;
}

// The status starts at -1, so a command that never reports a status counts as not well formed.
bool WellFormed(const std::string& file)
{
    int status = -1;
    RunCommand("xmllint --noout '" + file + "' 2>&1", &status);
    return status == 0;
}

// The path summary of the examples: limits 30, 50, 70; speeds 20, 40, 40, 90.
CSummarySpeed* ExampleSpeedSummary(TestClock& clock)
{
    // The clock has to stand at the start of the period before the summary is made, because
    // Initialize is given no time and the tests expect the begin to be exactly kBegin.
    clock.Set(kBegin * 1000000);
    CSummarySpeed* summary = new CSummarySpeed(List({30, 50, 70}), List({5000, 10000}));
    summary->Initialize(7, 21, 1);
    // Three limits make four ranges. Speed 20 is below 30 and goes to range 0, both 40s go to
    // range 1, range 2 stays empty, and 90 is past 70 and goes to range 3. Of the lengths, 4000
    // falls in range 0, 6000 and 8000 in range 1, and 12000 in range 2.
    AddVehicle(*summary, kBegin + 10, 20, 4000);
    AddVehicle(*summary, kBegin + 20, 40, 6000);
    AddVehicle(*summary, kBegin + 30, 40, 12000);
    AddVehicle(*summary, kBegin + 41, 90, 8000);
    // Conclude takes the end of the period from the clock, so the end is 60 s after the begin and
    // not the 41 s of the last vehicle. The headway still comes from the last vehicle: 41 / 4
    // gives 10, where 60 / 4 would give 15.
    clock.Set((kBegin + 60) * 1000000);
    summary->Conclude();
    return summary;
}

}  // namespace

// Averages are cut and not rounded: 190 / 4 is 47.5 and gives 47. The lengths add up to 30000,
// which over 4 vehicles is 7500.
TEST(SummaryPath, ExampleCountsPercentagesAndAverages)
{
    TestClock clock;
    Ref<CSummarySpeed> summary(ExampleSpeedSummary(clock));
    const int32_t counts[] = {1, 2, 0, 1}, percentages[] = {25, 50, 0, 25};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(summary->GetSpeedCount(i), counts[i]) << i;
        EXPECT_EQ(summary->GetSpeedPercentage(i), percentages[i]) << i;
    }
    EXPECT_EQ(summary->GetLengthCount(0), 1);  // 4000 below 5000
    EXPECT_EQ(summary->GetLengthCount(1), 2);
    EXPECT_EQ(summary->GetLengthCount(2), 1);
    EXPECT_EQ(summary->GetVolume(), 4);
    EXPECT_EQ(summary->GetAvgSpeed(), 47);     // 190 / 4
    EXPECT_EQ(summary->GetAvgLength(), 7500);
    EXPECT_EQ(summary->GetAvgHeadway(), 10);   // (41 s - period start) / 4
    EXPECT_EQ(summary->GetBegin(), kBegin);
    EXPECT_EQ(summary->GetEnd(), kBegin + 60);
    // In the text each limit stands in brackets between the counts of the ranges it separates, so
    // there is one more count than there are limits. The uneven spaces in the length part belong
    // to the expected format.
    EXPECT_EQ(std::string(summary->ToString().CStr()),
              "Volume:4 AvgHeadway:10 (Begin:" + std::to_string(kBegin) + " End:" + std::to_string(kBegin + 60) +
                  ") AvgSpd'47' [1(25%) [30] 2(50%) [50] 0(0%) [70] 1(25%)]  AvgLen'7500' [1(25%) [5000]2(50%) "
                  "[10000]1(25%)] ");
}

// A value of -1 must stay out of the averages: taking it in would give (50 - 1) / 2 = 24 as the
// speed instead of 50. With 0 as the first limit, range 0 holds only what is below zero, which
// keeps unmeasured vehicles apart from the measured ones. The 50 is past the limit 30 and lands in
// range 2.
TEST(SummaryPath, UnmeasuredVehicleCountsInVolumeAndRangeZeroOnly)
{
    TestClock clock(kBegin * 1000000);
    Ref<CSummarySpeed> summary(new CSummarySpeed(List({0, 30}), List({0, 6000})));
    summary->Initialize(7, 21, 1);
    AddVehicle(*summary, kBegin + 5, 50, 7000);
    AddVehicle(*summary, kBegin + 9, -1, -1);
    EXPECT_EQ(summary->GetVolume(), 2);
    EXPECT_EQ(summary->GetAvgSpeed(), 50);
    EXPECT_EQ(summary->GetAvgLength(), 7000);
    EXPECT_EQ(summary->GetSpeedCount(0), 1);
    EXPECT_EQ(summary->GetLengthCount(0), 1);
    EXPECT_EQ(summary->GetSpeedCount(2), 1);
}

TEST(SummaryPath, WrongWayLeavesTheSummaryUnchanged)
{
    TestClock clock(kBegin * 1000000);
    Ref<CSummarySpeed> summary(new CSummarySpeed(List({0, 30}), List({0})));
    summary->Initialize(7, 21, 1);
    // The text holds volume, headway, begin, end, averages and distributions, so one comparison
    // shows that a wrong-way vehicle touched none of them.
    const std::string before = summary->ToString().CStr();
    AddVehicle(*summary, kBegin + 5, 50, 7000, true);
    EXPECT_EQ(summary->ToString().CStr(), before);
    EXPECT_EQ(summary->GetVolume(), 0);
}

// Nine limits are given and six are kept, 0 to 50, which leaves seven ranges. Speed 500 is past
// the last kept limit and must land in range 6, the last one that exists.
TEST(SummaryPath, MoreThanSixLimitsAreClampedNotOverflowed)
{
    TestClock clock(kBegin * 1000000);
    // The log is set up ahead of the summary, so a line written while the limits are taken in is
    // caught as well.
    MemoryLog log;
    Ref<CSummarySpeed> summary(new CSummarySpeed(List({0, 10, 20, 30, 40, 50, 60, 70, 80}), List({0})));
    summary->Initialize(7, 21, 1);
    AddVehicle(*summary, kBegin + 1, 500, 1000);
    EXPECT_TRUE(log.Contains("ASSERT"));
    EXPECT_EQ(summary->GetSpeedCount(6), 1) << "the last of the 7 ranges";
    EXPECT_EQ(summary->GetSpeedPercentage(6), 100);
    CSummaryData record;
    summary->FillData(record);
    EXPECT_EQ(record.GetSpeedsUpperLimit().GetCount(), 6);
    EXPECT_EQ(record.GetSpeedsDistribution().GetCount(), 7);
}

// The record takes percentages and not counts: the speeds 1, 2, 0, 1 of 4 vehicles arrive as 25,
// 50, 0, 25. Each distribution is one entry longer than its list of limits.
TEST(SummaryPath, FillDataCarriesLimitsAndPercentages)
{
    TestClock clock;
    MemoryLog log;
    Ref<CSummarySpeed> summary(ExampleSpeedSummary(clock));
    CSummaryData record;
    summary->FillData(record);
    EXPECT_EQ(record.GetUnitId(), 7);
    EXPECT_EQ(record.GetDetectorId(), 21);
    EXPECT_EQ(record.GetDetectorType(), 1);
    EXPECT_EQ(record.GetBegin(), kBegin);
    EXPECT_EQ(record.GetEnd(), kBegin + 60);
    EXPECT_EQ(record.GetVolume(), 4);
    EXPECT_EQ(record.GetAvgSpeed(), 47);
    EXPECT_EQ(record.GetAvgLength(), 7500);
    EXPECT_EQ(record.GetAvgHeadway(), 10);
    EXPECT_EQ(Vector(record.GetSpeedsUpperLimit()), (std::vector<int32_t>{30, 50, 70}));
    EXPECT_EQ(Vector(record.GetSpeedsDistribution()), (std::vector<int32_t>{25, 50, 0, 25}));
    EXPECT_EQ(Vector(record.GetLengthsUpperLimit()), (std::vector<int32_t>{5000, 10000}));
    EXPECT_EQ(Vector(record.GetLengthsDistribution()), (std::vector<int32_t>{25, 50, 25}));
    // The logged totals are the sums of the two distributions, 25 + 50 + 0 + 25 and 25 + 50 + 25.
    // The example divides evenly, so both reach exactly 100.
    EXPECT_TRUE(log.Contains("Total(Spd:'100' Len:'100')"));
}

// Pins the file byte for byte, tabs and line ends included, so a change in layout fails here even
// when the XML stays valid.
TEST(SummaryPath, SavedFileIsTheExactXml)
{
    TestClock clock;
    TempFolder folder;
    Ref<CSummarySpeed> summary(ExampleSpeedSummary(clock));
    ASSERT_TRUE(summary->Save(folder.Path().c_str(), 42));
    // The number becomes the file name, filled with zeros to eight digits.
    const std::string file = folder.Path() + "/00000042.xml";
    // Range 0 has no Range element of its own; its share is written as UnknownPercentage. Number
    // is therefore the count of limits, 3 for speed and 2 for length, and RangeN runs from limit N
    // to the next one. The last range has no upper limit and shows -1.
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Summary>\n\t<Unit>7</Unit>\n\t<Detector>21</Detector>\n"
        "\t<DetectorType>SPEED</DetectorType>\n\t<Period>\n\t\t<From>\n\t\t\t<Seconds>" + std::to_string(kBegin) +
        "</Seconds>\n\t\t\t<Date>2026-12-18</Date>\n\t\t\t<Time>10:00:00</Time>\n\t\t</From>\n\t\t<To>\n"
        "\t\t\t<Seconds>" + std::to_string(kBegin + 60) +
        "</Seconds>\n\t\t\t<Date>2026-12-18</Date>\n\t\t\t<Time>10:01:00</Time>\n\t\t</To>\n\t</Period>\n"
        "\t<Volume>4</Volume>\n\t<AvgHeadway>10</AvgHeadway>\n\t<AvgSpeed>47</AvgSpeed>\n\t<AvgLength>7500</AvgLength>\n"
        "\t<DistributionsSpeed>\n\t\t<Number>3</Number>\n\t\t<UnknownPercentage>25</UnknownPercentage>\n"
        "\t\t<Range1>\n\t\t\t<InferiorLimit>30</InferiorLimit>\n\t\t\t<SuperiorLimit>50</SuperiorLimit>\n"
        "\t\t\t<Percentage>50</Percentage>\n\t\t</Range1>\n"
        "\t\t<Range2>\n\t\t\t<InferiorLimit>50</InferiorLimit>\n\t\t\t<SuperiorLimit>70</SuperiorLimit>\n"
        "\t\t\t<Percentage>0</Percentage>\n\t\t</Range2>\n"
        "\t\t<Range3>\n\t\t\t<InferiorLimit>70</InferiorLimit>\n\t\t\t<SuperiorLimit>-1</SuperiorLimit>\n"
        "\t\t\t<Percentage>25</Percentage>\n\t\t</Range3>\n\t</DistributionsSpeed>\n"
        "\t<DistributionsLength>\n\t\t<Number>2</Number>\n\t\t<UnknownPercentage>25</UnknownPercentage>\n"
        "\t\t<Range1>\n\t\t\t<InferiorLimit>5000</InferiorLimit>\n\t\t\t<SuperiorLimit>10000</SuperiorLimit>\n"
        "\t\t\t<Percentage>50</Percentage>\n\t\t</Range1>\n"
        "\t\t<Range2>\n\t\t\t<InferiorLimit>10000</InferiorLimit>\n\t\t\t<SuperiorLimit>-1</SuperiorLimit>\n"
        "\t\t\t<Percentage>25</Percentage>\n\t\t</Range2>\n\t</DistributionsLength>\n</Summary>\n";
    EXPECT_EQ(TempFolder::Read(file), expected);
    // The count is asserted first, so the head is read only from a list that has one. The cast is
    // needed because the getter hands out a const list; nothing is changed through it.
    ASSERT_EQ(summary->GetFileNames().GetCount(), 1);
    EXPECT_STREQ(const_cast<aList<aString>&>(summary->GetFileNames()).GetHead().CStr(), file.c_str());
}

// Reads the values back through a separate XML parser, which finds them by their place in the tree
// and not by the exact text around them.
TEST(SummaryPath, XmlReadsBackWithXmllint)
{
    TestClock clock;
    TempFolder folder;
    Ref<CSummarySpeed> summary(ExampleSpeedSummary(clock));
    ASSERT_TRUE(summary->Save(folder.Path().c_str(), 1));
    const std::string file = folder.Path() + "/00000001.xml";
    ASSERT_TRUE(WellFormed(file));
    EXPECT_EQ(XPath(file, "/Summary/DistributionsSpeed/Number"), "3");
    EXPECT_EQ(XPath(file, "/Summary/DistributionsSpeed/UnknownPercentage"), "25");
    EXPECT_EQ(XPath(file, "/Summary/DistributionsSpeed/Range1/Percentage"), "50");
    EXPECT_EQ(XPath(file, "/Summary/DistributionsSpeed/Range3/InferiorLimit"), "70");
    EXPECT_EQ(XPath(file, "/Summary/DistributionsSpeed/Range3/SuperiorLimit"), "-1");
    EXPECT_EQ(XPath(file, "/Summary/Volume"), "4");
    EXPECT_EQ(XPath(file, "/Summary/Period/To/Time"), "10:01:00");
    EXPECT_EQ(XPath(file, "/Summary/DetectorType"), "SPEED");
}

// Four reports give a volume of 2, since the changes to free are not counted. They don't move the
// end either: without Conclude it stays at the last counted change, 20 s, and not at 21 s. The
// headway is 20 / 2 = 10.
TEST(SummaryPresence, CountsOnlyChangesToOccupied)
{
    TestClock clock(kBegin * 1000000);
    Ref<CSummaryPresence> summary(new CSummaryPresence());
    summary->Initialize(7, 31, 3);
    AddPresence(*summary, kBegin + 4, true);
    AddPresence(*summary, kBegin + 5, false);
    AddPresence(*summary, kBegin + 20, true);
    AddPresence(*summary, kBegin + 21, false);
    EXPECT_EQ(summary->GetVolume(), 2);
    EXPECT_EQ(summary->GetAvgHeadway(), 10);
    EXPECT_EQ(summary->GetEnd(), kBegin + 20);
    EXPECT_EQ(std::string(summary->ToString().CStr()), "(Volume:2 AvgHeadway:10)");
    CSummaryData record;
    summary->FillData(record);
    EXPECT_EQ(record.GetVolume(), 2);
    EXPECT_EQ(record.GetAvgHeadway(), 10);
    TempFolder folder;
    ASSERT_TRUE(summary->Save(folder.Path().c_str(), 3));
    const std::string file = folder.Path() + "/00000003.xml";
    ASSERT_TRUE(WellFormed(file));
    EXPECT_EQ(XPath(file, "/Summary/Volume"), "2");
    EXPECT_EQ(XPath(file, "/Summary/AvgHeadway"), "10");
    EXPECT_EQ(XPath(file, "/Summary/DetectorType"), "PRESENCE");
}

// Prepare gives the level that holds from the start, so a queue with no report at all still fills
// its whole period: 300 of 300 seconds is 100%. Level 0 belongs to band 1; band 0 lies below it
// and stays empty.
TEST(SummaryQueue, LevelZeroFromTheStartIsAllInBandOne)
{
    TestClock clock(kBegin * 1000000);
    Ref<CSummaryQueue> summary(new CSummaryQueue());
    summary->Initialize(7, 41, 2);
    summary->Prepare(0, kBegin * 1000000);
    clock.Set((kBegin + 300) * 1000000);
    summary->Conclude();
    EXPECT_EQ(summary->GetBandSeconds(1), 300);
    EXPECT_EQ(summary->GetBandPercentage(1), 100);
    EXPECT_EQ(summary->GetBandPercentage(0), 0);
}

// Level 0 holds for the first 30 s and goes to band 1. Level 40 holds from there until Conclude at
// 60 s and goes to band 3, because a level equal to a limit belongs to the band that starts there.
// Band 2, from 20 up to 40, gets nothing.
TEST(SummaryQueue, HalfAtZeroHalfAtFortyAndTheRecordLayout)
{
    TestClock clock(kBegin * 1000000);
    Ref<CSummaryQueue> summary(new CSummaryQueue());
    summary->Initialize(7, 41, 2);
    summary->Prepare(0, kBegin * 1000000);
    AddLevel(*summary, kBegin + 30, 40);
    clock.Set((kBegin + 60) * 1000000);
    summary->Conclude();
    EXPECT_EQ(summary->GetBandSeconds(1), 30);
    EXPECT_EQ(summary->GetBandSeconds(3), 30);
    EXPECT_EQ(summary->GetBandPercentage(1), 50);
    EXPECT_EQ(summary->GetBandPercentage(3), 50);
    EXPECT_EQ(std::string(summary->ToString().CStr()), "[0(0%) [0] 30(50%) [20] 0(0%) [40] 30(50%) [60] 0(0%) [80] 0(0%) [100] 0(0%)]");
    CSummaryData record;
    summary->FillData(record);
    EXPECT_EQ(Vector(record.GetOccupationsUpperLimit()), (std::vector<int32_t>{0, 20, 40, 60, 80, 100}));
    EXPECT_EQ(Vector(record.GetOccupationsDistribution()), (std::vector<int32_t>{0, 50, 0, 50, 0, 0, 0}));
    // On the wire the limits take 7 places, the last -1.
    uint8_t wire[CSummaryData::kWireSize] = {};
    ASSERT_EQ(record.ToWire(wire, sizeof(wire)), CSummaryData::kWireSize);
    // Skips six entries of four bytes each to reach the seventh place of the limits.
    const size_t last = CSummaryData::kOffsetOccupationsUpperLimit + 6 * 4;
    // The bytes are put together lowest first. All four must be 0xFF to give -1.
    EXPECT_EQ(wire[last] | wire[last + 1] << 8 | wire[last + 2] << 16 | wire[last + 3] << 24, -1);
    TempFolder folder;
    ASSERT_TRUE(summary->Save(folder.Path().c_str(), 5));
    const std::string file = folder.Path() + "/00000005.xml";
    ASSERT_TRUE(WellFormed(file));
    EXPECT_EQ(XPath(file, "/Summary/DistributionsOccupation/Number"), "6");
    // Range numbers match band numbers here: Range1 is band 1 with level 0, and Range3 starts at
    // 40. Band 0 is left to UnknownPercentage.
    EXPECT_EQ(XPath(file, "/Summary/DistributionsOccupation/Range1/Percentage"), "50");
    EXPECT_EQ(XPath(file, "/Summary/DistributionsOccupation/Range3/InferiorLimit"), "40");
    EXPECT_EQ(XPath(file, "/Summary/DistributionsOccupation/Range6/SuperiorLimit"), "-1");
    EXPECT_EQ(XPath(file, "/Summary/DetectorType"), "QUEUE");
}

// Level 0 holds for the first 10 s, and that is all band 1 may get. Levels 200 and -40 fill the
// next 20 s, each logs one line, and neither adds its time to band 1.
TEST(SummaryQueue, LevelOutsideTheBandsIsGuarded)
{
    TestClock clock(kBegin * 1000000);
    MemoryLog log;
    Ref<CSummaryQueue> summary(new CSummaryQueue());
    summary->Initialize(7, 41, 2);
    summary->Prepare(0, kBegin * 1000000);
    AddLevel(*summary, kBegin + 10, 200);
    AddLevel(*summary, kBegin + 20, -40);
    AddLevel(*summary, kBegin + 30, 20);
    EXPECT_EQ(log.Count("outside the bands"), 2);
    EXPECT_EQ(summary->GetBandSeconds(1), 10);
}

TEST(SummaryQueue, OnlyLevelsFromMinusNineteenToHundredAreCounted)
{
    struct Case {
        int32_t level;
        int32_t band;  // -1: not counted
    };
    // For the counted levels the band is level / 20 + 1, with the division cut toward zero: 99
    // gives 4 + 1 = 5, and 100 gives 6. The same cut puts -19 to -1 in band 1 together with 0. The
    // cases stand on both sides of each end of the counted span: -20 and -19, 100 and 101.
    const Case cases[] = {{-40, -1}, {-39, -1}, {-20, -1}, {-19, 1}, {-1, 1}, {0, 1},    {19, 1},
                          {20, 2},   {99, 5},   {100, 6},  {101, -1}, {119, -1}, {120, -1}};
    for (const Case& c : cases) {
        // Clock, log and summary are new for each case, so neither seconds nor log lines carry
        // over from the one before.
        TestClock clock(kBegin * 1000000);
        MemoryLog log;
        Ref<CSummaryQueue> summary(new CSummaryQueue());
        summary->Initialize(7, 41, 2);
        summary->Prepare(c.level, kBegin * 1000000);
        clock.Set((kBegin + 10) * 1000000);
        summary->Conclude();
        // The sum over all bands shows that an uncounted level did not slip into some other band,
        // and that a counted one went into a single band.
        int32_t total = 0;
        for (int32_t band = 0; band < CSummaryQueue::kBands; ++band)
            total += summary->GetBandSeconds(band);
        if (c.band < 0) {
            EXPECT_EQ(total, 0) << "level " << c.level;
            EXPECT_EQ(log.Count("outside the bands"), 1) << "level " << c.level;
        } else {
            EXPECT_EQ(summary->GetBandSeconds(c.band), 10) << "level " << c.level;
            EXPECT_EQ(total, 10) << "level " << c.level;
            EXPECT_EQ(log.Count("outside the bands"), 0) << "level " << c.level;
        }
    }
}

// The first red lasts 12 s. The second starts at 12 s with the clock unmoved and is still on at 20
// s, so Conclude has to add the open 8 s to reach 20.
TEST(SummaryRedLight, RedTimeIsKeptAndTheFileIsClosedOnce)
{
    TestClock clock(kBegin * 1000000);
    Ref<CSummaryRedLight> summary(new CSummaryRedLight(List({0, 50}), List({0})));
    summary->Initialize(7, 51, 4);
    summary->UpdateLight(1);
    clock.Set((kBegin + 12) * 1000000);
    summary->UpdateLight(2);
    EXPECT_EQ(summary->GetRedTotal(), 12);
    summary->UpdateLight(1);
    clock.Set((kBegin + 20) * 1000000);
    summary->Conclude();
    EXPECT_EQ(summary->GetRedTotal(), 20);
    // This vehicle comes after Conclude and is still counted. It is the only one, and 60 is past
    // the limit 50, so Range2 shows 100%.
    AddVehicle(*summary, kBegin + 21, 60, 6000);
    TempFolder folder;
    ASSERT_TRUE(summary->Save(folder.Path().c_str(), 9));
    const std::string file = folder.Path() + "/00000009.xml";
    ASSERT_TRUE(WellFormed(file));
    const std::string text = TempFolder::Read(file);
    // The first and the last match are at the same place only if the closing tag stands there
    // once. That it is there at all follows from the file being well formed.
    EXPECT_EQ(text.find("</Summary>"), text.rfind("</Summary>"));
    EXPECT_EQ(XPath(file, "/Summary/DetectorType"), "RED_LIGHT");
    EXPECT_EQ(XPath(file, "/Summary/DistributionsSpeed/Range2/Percentage"), "100");
}

namespace {

// A light whose colour the test sets.
class ShownLight : public CTrafficLight {
public:
    bool IsIO() const override { return false; }
    // Sets the colour directly and not through a light's own update, so the summary learns of it
    // only when the test passes the light to it.
    void Show(int32_t colour) { colour_ = colour; }

protected:
    // With a protected destructor the light can't stand on the stack or be deleted from outside;
    // it goes away through Release, which Ref calls.
    ~ShownLight() override = default;
};

}  // namespace

TEST(SummaryRedLight, UpdateFromTheTrafficLightTimesTheRed)
{
    TestClock clock(kBegin * 1000000);
    MemoryLog log;
    Ref<CSummaryRedLight> summary(new CSummaryRedLight(List({0}), List({0})));
    summary->Initialize(7, 51, 4);
    Ref<ShownLight> light(new ShownLight());
    struct Step {
        int32_t at, colour, redTotal;
    };
    // The total moves only when a red ends. Red from 5 to 17 s gives 12; amber at 30 s and the new
    // red at 33 s leave it there, and green at 40 s adds 7 to make 19.
    const Step steps[] = {{5, CTrafficLight::kColourRed, 0},   {17, CTrafficLight::kColourGreen, 12},
                          {30, CTrafficLight::kColourAmber, 12}, {33, CTrafficLight::kColourRed, 12},
                          {40, CTrafficLight::kColourGreen, 19}};
    for (const Step& s : steps) {
        // The clock is moved before the update, as the summary gets only the light and no time
        // with it.
        clock.Set((kBegin + s.at) * 1000000);
        light->Show(s.colour);
        summary->Update(*light.ptr);
        EXPECT_EQ(summary->GetRedTotal(), s.redTotal) << "at " << s.at;
    }
    EXPECT_EQ(log.Count("CSummaryRedLight Update."), 5);
    EXPECT_EQ(summary->GetVolume(), 0) << "a light change counts no vehicle";
}

// Save must not create the folder. It has to fail, log the full path it tried and keep the list of
// file names empty, whichever kind of summary writes.
TEST(Summary, SavingIntoAMissingFolderFailsForEveryKind)
{
    TestClock clock(kBegin * 1000000);
    TempFolder folder;
    const std::string missing = folder.Path() + "/missing";
    const std::vector<std::pair<CSummary*, int32_t>> summaries = {{new CSummarySpeed(List({0}), List({0})), 1},
                                                                  {new CSummaryRedLight(List({0}), List({0})), 4},
                                                                  {new CSummaryPresence(), 3},
                                                                  {new CSummaryQueue(), 2}};
    // These are plain pointers, released at the end of each turn. The checks in the loop are
    // EXPECT and not ASSERT, so a failed one still reaches Release.
    for (const auto& [summary, type] : summaries) {
        MemoryLog log;
        summary->Initialize(7, 60 + type, type);
        EXPECT_FALSE(summary->Save(missing.c_str(), 12)) << "type " << type;
        EXPECT_TRUE(log.Contains("Summary Save can't create file '" + missing + "/00000012.xml'")) << type;
        EXPECT_EQ(summary->GetFileNames().GetCount(), 0);
        EXPECT_FALSE(std::filesystem::exists(missing)) << type;
        summary->Release();
    }
}

TEST(Summary, FailedWriteLeavesNoFileAndReportsFailure)
{
    TestClock clock(kBegin * 1000000);
    TempFolder folder;
    // The final name is taken by a folder: the rename over it fails after the write succeeded.
    ASSERT_TRUE(std::filesystem::create_directory(folder.Path() + "/00000013.xml"));
    MemoryLog log;
    Ref<CSummaryPresence> summary(new CSummaryPresence());
    summary->Initialize(7, 31, 3);
    EXPECT_FALSE(summary->Save(folder.Path().c_str(), 13));
    EXPECT_TRUE(log.Contains("Summary::Save Can't write file"));
    // The -A option also lists names that start with a dot, so a temporary file left under a
    // hidden name would be found too.
    EXPECT_FALSE(RunCommand("ls -A '" + folder.Path() + "'").find(".tmp") != std::string::npos);
    EXPECT_EQ(summary->GetFileNames().GetCount(), 0);
}

namespace {

// The common head of a summary file for a period within 10:00-10:59 of the example day (UTC).
std::string ExpectedHead(int32_t detector, const std::string& typeLine, int32_t fromOffset, int32_t toOffset)
{
    // Gives the three lines of one moment from its offset to kBegin: 60 becomes 10:01:00 and 21
    // becomes 10:00:21. The hour is fixed text, so offsets must stay below 3600.
    auto moment = [](int32_t offset) {
        char time[32];
        std::snprintf(time, sizeof(time), "10:%.2d:%.2d", offset / 60, offset % 60);
        return "\t\t\t<Seconds>" + std::to_string(kBegin + offset) + "</Seconds>\n\t\t\t<Date>2026-12-18</Date>\n" +
               "\t\t\t<Time>" + time + "</Time>\n";
    };
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Summary>\n\t<Unit>7</Unit>\n\t<Detector>" +
           std::to_string(detector) + "</Detector>\n" + typeLine + "\t<Period>\n\t\t<From>\n" + moment(fromOffset) +
           "\t\t</From>\n\t\t<To>\n" + moment(toOffset) + "\t\t</To>\n\t</Period>\n";
}

// Range i as the files write it, starting from 1. The caller passes -1 as superior for the last
// range, which has no upper limit.
std::string ExpectedRange(int32_t i, int32_t inferior, int32_t superior, int32_t percentage)
{
    const std::string n = std::to_string(i);
    return "\t\t<Range" + n + ">\n\t\t\t<InferiorLimit>" + std::to_string(inferior) + "</InferiorLimit>\n" +
           "\t\t\t<SuperiorLimit>" + std::to_string(superior) + "</SuperiorLimit>\n\t\t\t<Percentage>" +
           std::to_string(percentage) + "</Percentage>\n\t\t</Range" + n + ">\n";
}

}  // namespace

// Each case makes its summary through a function and not in the table itself, because the clock
// has to be set to kBegin first and the function may then move it on.
TEST(Summary, EveryKindWritesItsExactXml)
{
    struct Case {
        const char* name;
        std::function<CSummary*(TestClock&)> make;
        std::string expected;
    };
    // Six ranges of 20 each, built from their index: Range1 is 0 to 20, Range3 is 40 to 60, and
    // Range6 starts at 100 with -1 as its end. Ranges 1 and 3 hold the two halves of the queue
    // case.
    const std::string occupation = [] {
        std::string text = "\t<DistributionsOccupation>\n\t\t<Number>6</Number>\n\t\t<UnknownPercentage>0</UnknownPercentage>\n";
        const int32_t percentages[] = {50, 0, 50, 0, 0, 0};
        for (int32_t i = 1; i <= 6; ++i)
            text += ExpectedRange(i, 20 * (i - 1), i < 6 ? 20 * i : -1, percentages[i - 1]);
        return text + "\t</DistributionsOccupation>\n</Summary>\n";
    }();
    const Case cases[] = {
        {"presence",
         [](TestClock& clock) -> CSummary* {
             // Changes to occupied at 4 and 20 s give volume 2 and headway 20 / 2 = 10. Conclude
             // moves the end to 60 s and leaves the headway alone.
             CSummaryPresence* summary = new CSummaryPresence();
             summary->Initialize(7, 31, 3);
             AddPresence(*summary, kBegin + 4, true);
             AddPresence(*summary, kBegin + 5, false);
             AddPresence(*summary, kBegin + 20, true);
             clock.Set((kBegin + 60) * 1000000);
             summary->Conclude();
             return summary;
         },
         ExpectedHead(31, "\t<DetectorType>PRESENCE</DetectorType>\n", 0, 60) +
             "\t<Volume>2</Volume>\n\t<AvgHeadway>10</AvgHeadway>\n</Summary>\n"},
        {"queue",
         [](TestClock& clock) -> CSummary* {
             // Zero for 30 s and then 40 for 30 s. A queue file goes from the period straight to
             // the occupation ranges, with no volume or headway.
             CSummaryQueue* summary = new CSummaryQueue();
             summary->Initialize(7, 41, 2);
             summary->Prepare(0, kBegin * 1000000);
             AddLevel(*summary, kBegin + 30, 40);
             clock.Set((kBegin + 60) * 1000000);
             summary->Conclude();
             return summary;
         },
         ExpectedHead(41, "\t<DetectorType>QUEUE</DetectorType>\n", 0, 60) + occupation},
        {"red light (never concluded)",
         [](TestClock&) -> CSummary* {
             // Without Conclude the end is the second of the last vehicle, 21, with its quarter
             // second dropped. Its headway is 21 / 1, and speed 60 is past 50, so Range2 gets
             // 100%.
             CSummaryRedLight* summary = new CSummaryRedLight(List({0, 50}), List({0}));
             summary->Initialize(7, 51, 4);
             AddVehicle(*summary, kBegin + 21, 60, 6000);
             return summary;
         },
         ExpectedHead(51, "\t<DetectorType>RED_LIGHT</DetectorType>\n", 0, 21) +
             "\t<Volume>1</Volume>\n\t<AvgHeadway>21</AvgHeadway>\n\t<AvgSpeed>60</AvgSpeed>\n"
             "\t<AvgLength>6000</AvgLength>\n\t<DistributionsSpeed>\n\t\t<Number>2</Number>\n"
             "\t\t<UnknownPercentage>0</UnknownPercentage>\n" +
             ExpectedRange(1, 0, 50, 0) + ExpectedRange(2, 50, -1, 100) +
             "\t</DistributionsSpeed>\n\t<DistributionsLength>\n\t\t<Number>1</Number>\n"
             "\t\t<UnknownPercentage>0</UnknownPercentage>\n" +
             ExpectedRange(1, 0, -1, 100) + "\t</DistributionsLength>\n</Summary>\n"},
        {"type outside 1..5 has no type line",
         [](TestClock&) -> CSummary* {
             // With no report the end stays at the begin, and both volume and headway are 0, so
             // the average has to cope with a volume of zero.
             CSummaryPresence* summary = new CSummaryPresence();
             summary->Initialize(7, 32, 6);
             return summary;
         },
         ExpectedHead(32, "", 0, 0) + "\t<Volume>0</Volume>\n\t<AvgHeadway>0</AvgHeadway>\n</Summary>\n"},
    };
    // Starts at three digits, so that the five zeros put in front below make up the eight digits
    // of the file name.
    int32_t number = 100;
    for (const Case& c : cases) {
        TestClock clock(kBegin * 1000000);
        TempFolder folder;
        Ref<CSummary> summary(c.make(clock));
        ASSERT_TRUE(summary->Save(folder.Path().c_str(), number)) << c.name;
        const std::string file = folder.Path() + "/00000" + std::to_string(number) + ".xml";
        EXPECT_EQ(TempFolder::Read(file), c.expected) << c.name;
        EXPECT_TRUE(WellFormed(file)) << c.name;
        ++number;
    }
}
