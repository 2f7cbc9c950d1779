// The records filled from received events (real-time information, summary with its checks,
// incidence of every layout), from event frames encoded here.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "CIncidenceData.h"
#include "CIncidenceInfoMsgE.h"
#include "CRealTimeInfoData.h"
#include "CRealTimeInfoMsgE.h"
#include "CSummaryData.h"
#include "CSummaryInfoMsgE.h"
#include "TestFrame.h"
#include "TestSupport.h"

using namespace testframe;
using testsupport::CapturedLog;

namespace {

constexpr uint32_t kUnit = 0x0000002A;  // unit 42

class RecordLoadersTest : public testing::Test {
protected:
    // Loading an older event can convert it, and the versions in force are shared between tests,
    // so each test starts from the same ones.
    void SetUp() override { ResetMsgVersionsForTesting(1); }
};

// Copies the list into a vector so that it can be compared with expected values and printed when a
// comparison fails.
std::vector<int32_t> Values(const aList<int32_t>& list)
{
    std::vector<int32_t> values;
    for (int32_t v : list) values.push_back(v);
    return values;
}

// Seven places, -1 past the given values unless the caller fills them.
Payload& List(Payload& p, std::vector<int32_t> values)
{
    // Works on its own copy of the values. {5, 10, 8, 1} is written as 5, 10, 8, 1, -1, -1, -1,
    // and a longer list would be cut to seven; either way the list takes 28 bytes, which keeps the
    // following offsets fixed.
    values.resize(7, -1);
    for (int32_t v : values) p.I32(v);
    return p;
}

// A list left empty is sent as seven times -1, so a test fills in just the pairs it is about.
struct SummaryLists {
    std::vector<int32_t> speedsDistribution, speedsLimits, lengthsDistribution, lengthsLimits, occupationsDistribution,
        occupationsLimits;
};

std::vector<uint8_t> SummaryEvent(const SummaryLists& l)
{
    Payload p;
    // These scalars take 29 bytes. Behind the 17-byte header they put the first list at 46, and
    // each list moves the next by 28; the numbers beside the calls are these offsets in the frame.
    p.I32(1700000000).I32(1700000060).I32(9).U8(4).I32(31).I32(52).I32(45).I32(1900);
    List(p, l.speedsDistribution);     // 46
    List(p, l.speedsLimits);           // 74
    List(p, l.lengthsDistribution);    // 102
    List(p, l.lengthsLimits);          // 130
    List(p, l.occupationsDistribution);  // 158
    List(p, l.occupationsLimits);      // 186
    return Frame(kUnit, 2, 0, 11, p.bytes);
}

// Keeps the text of the warnings and drops lines of other levels, so unrelated log output cannot
// upset the counts.
std::vector<std::string> Warnings(const CapturedLog& log)
{
    std::vector<std::string> lines;
    for (const auto& line : log.lines)
        if (line.first == aLog::LevelWarning) lines.push_back(line.second);
    return lines;
}

}  // namespace

TEST_F(RecordLoadersTest, RealTimeEventFillsEveryFieldAndTheUnitId)
{
    // The payload order differs from the argument order of Set further down: here the wrong-way
    // byte follows speed and length, there it precedes them. The flag bytes 2 and 7 are neither 0
    // nor 1, to show that they are turned into plain true.
    const std::vector<uint8_t> f = Frame(
        kUnit, 4, 0, 3,
        Payload().I32(12).U8(3).U32(1700000001).U32(250000).I32(47).I32(420).U8(2).I32(61).U8(7).bytes);
    std::unique_ptr<CRealTimeInfoMsgE> event = Read<CRealTimeInfoMsgE>(f);
    ASSERT_TRUE(event);
    CRealTimeInfoData record;
    ASSERT_TRUE(record.Load(*event));
    // The unit id comes from the frame header, the other fields from the payload.
    EXPECT_EQ(record.GetUnitId(), 42);
    EXPECT_EQ(record.GetDetectorId(), 12);
    EXPECT_EQ(record.GetDetectorType(), 3);
    EXPECT_EQ(record.GetTimestamp(), 1700000001u);
    EXPECT_EQ(record.GetTimestampUSec(), 250000u);
    EXPECT_EQ(record.GetSpeed(), 47);
    EXPECT_EQ(record.GetLength(), 420);
    EXPECT_TRUE(record.GetWrongWay());   // any byte but 0
    EXPECT_EQ(record.GetOccupation(), 61);
    EXPECT_TRUE(record.GetIsOccupied());

    CRealTimeInfoData set;
    set.Set(42, 12, 3, 1700000001, 250000, true, 47, 420, 61, true);
    // Equality with a record filled through Set ties the two ways of filling it together,
    // including the conversion of the flag bytes.
    EXPECT_EQ(set, record);
}

TEST_F(RecordLoadersTest, ATruncatedRealTimeEventLeavesTheRecordAsItWas)
{
    std::vector<uint8_t> f = Frame(kUnit, 4, 0, 3, Payload().I32(12).U8(3).Zeros(22).bytes);
    // The full frame has 46 bytes. Cutting at 30 leaves 13 payload bytes, so detector id 12 and
    // type 3 are still readable; a Load that copied fields before checking the frame would leave
    // them in the record, and the comparison with a fresh one would fail.
    f.resize(30);
    CRealTimeInfoMsgE event(f.data(), static_cast<int32_t>(f.size()));
    CRealTimeInfoData record;
    EXPECT_FALSE(record.Load(event));
    EXPECT_EQ(record, CRealTimeInfoData());
}

TEST_F(RecordLoadersTest, SummaryListPairsAreKeptOnlyWhenTheyMatch)
{
    struct Case {
        const char* name;
        std::vector<int32_t> distribution, limits;
        bool kept;
        bool warned;
    };
    // A pair is kept when both lists are empty, or when the limits number one less than the
    // distribution, as limits separate neighbouring classes: 30, 50, 70 divide four. A single
    // class without limits fits that count but is still refused. Seven and six covers a
    // distribution with no -1 to end it.
    const std::vector<Case> cases = {
        {"four and three", {5, 10, 8, 1}, {30, 50, 70}, true, false},
        {"four and four", {5, 10, 8, 1}, {30, 50, 70, 90}, false, true},
        {"one and none", {5}, {}, false, true},
        {"both empty", {}, {}, true, false},
        {"seven and six", {1, 2, 3, 4, 5, 6, 7}, {10, 20, 30, 40, 50, 60}, true, false},
    };
    for (const Case& c : cases) {
        SummaryLists lists;
        lists.speedsDistribution = c.distribution;
        lists.speedsLimits = c.limits;
        lists.lengthsDistribution = {3, 4};
        lists.lengthsLimits = {500};
        std::unique_ptr<CSummaryInfoMsgE> event = Read<CSummaryInfoMsgE>(SummaryEvent(lists));
        ASSERT_TRUE(event);
        // The capture has to exist before Load runs, and a new one for each case keeps the
        // warnings of the previous case out of the count.
        CapturedLog log;
        CSummaryData summary;
        ASSERT_TRUE(summary.Load(*event)) << c.name;
        // A refused pair loses both of its lists, while Load itself still succeeds.
        EXPECT_EQ(Values(summary.GetSpeedsDistribution()), c.kept ? c.distribution : std::vector<int32_t>()) << c.name;
        EXPECT_EQ(Values(summary.GetSpeedsUpperLimit()), c.kept ? c.limits : std::vector<int32_t>()) << c.name;
        // The other pairs are not touched by a bad speeds pair.
        EXPECT_EQ(Values(summary.GetLengthsDistribution()), (std::vector<int32_t>{3, 4})) << c.name;
        EXPECT_EQ(Values(summary.GetLengthsUpperLimit()), (std::vector<int32_t>{500})) << c.name;
        const std::vector<std::string> warnings = Warnings(log);
        if (c.warned) {
            ASSERT_EQ(warnings.size(), 1u) << c.name;
            // The text is matched as logged, spelling included, so a change to the message needs
            // the same change here. The unit comes from the header and the detector from the
            // payload.
            EXPECT_NE(warnings[0].find("Unit 42, on summary recived (detector 9): invalid speeds distribution."),
                      std::string::npos)
                << warnings[0];
        } else {
            EXPECT_TRUE(warnings.empty()) << c.name;
        }
    }
}

TEST_F(RecordLoadersTest, SummaryScalarsAndOtherMeasuresAreRead)
{
    SummaryLists lists;
    lists.speedsDistribution = {1, 2};
    lists.speedsLimits = {50};
    lists.lengthsDistribution = {1, 2, 3};
    lists.lengthsLimits = {400, 800, 1200};  // one too many: emptied
    lists.occupationsDistribution = {4, 5, 6};
    lists.occupationsLimits = {20, 40};
    std::unique_ptr<CSummaryInfoMsgE> event = Read<CSummaryInfoMsgE>(SummaryEvent(lists));
    ASSERT_TRUE(event);
    CapturedLog log;
    CSummaryData summary;
    ASSERT_TRUE(summary.Load(*event));
    EXPECT_EQ(summary.GetUnitId(), 42);
    EXPECT_EQ(summary.GetBegin(), 1700000000);
    EXPECT_EQ(summary.GetEnd(), 1700000060);
    EXPECT_EQ(summary.GetDetectorId(), 9);
    EXPECT_EQ(summary.GetDetectorType(), 4);
    EXPECT_EQ(summary.GetVolume(), 31);
    EXPECT_EQ(summary.GetAvgSpeed(), 52);
    EXPECT_EQ(summary.GetAvgLength(), 45);
    EXPECT_EQ(summary.GetAvgHeadway(), 1900);
    EXPECT_EQ(Values(summary.GetSpeedsDistribution()), (std::vector<int32_t>{1, 2}));
    // Three classes with three limits break the rule, so both lengths lists are emptied. The
    // speeds (2 and 1) and occupations (3 and 2) pairs fit and stay.
    EXPECT_TRUE(summary.GetLengthsDistribution().IsEmpty());
    EXPECT_TRUE(summary.GetLengthsUpperLimit().IsEmpty());
    EXPECT_EQ(Values(summary.GetOccupationsUpperLimit()), (std::vector<int32_t>{20, 40}));
    const std::vector<std::string> warnings = Warnings(log);
    // One bad pair gives one warning, which names that pair.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("Unit 42, on summary recived (detector 9): invalid lenghts distribution."),
              std::string::npos)
        << warnings[0];
}

TEST_F(RecordLoadersTest, ANegativeValueEndsASummaryList)
{
    SummaryLists lists;
    // Third place negative: the list ends after two entries, whatever follows.
    lists.occupationsDistribution = {4, 5, -3, 7, 8, 9, 10};
    // The limits end after 20, which leaves two classes and one limit: a valid pair without a
    // warning. The lists must therefore be cut at the negative value before their sizes are
    // compared, since 7 places against 3 would not match.
    lists.occupationsLimits = {20, -1, 40};
    std::unique_ptr<CSummaryInfoMsgE> event = Read<CSummaryInfoMsgE>(SummaryEvent(lists));
    CapturedLog log;
    CSummaryData summary;
    ASSERT_TRUE(summary.Load(*event));
    EXPECT_EQ(Values(summary.GetOccupationsDistribution()), (std::vector<int32_t>{4, 5}));
    EXPECT_EQ(Values(summary.GetOccupationsUpperLimit()), (std::vector<int32_t>{20}));
    EXPECT_TRUE(Warnings(log).empty());
}

namespace {

// The incidence fields, written in each layout here.
struct IncidenceFields {
    // The four bytes differ, so a wrong byte order or a shifted read cannot give the same number.
    // The detector id is chosen in the same way.
    int32_t id = 0x11223344;
    uint8_t type = 1;
    uint16_t images = 2;
    // Three pairs of seconds and microseconds, one for each image place. The third pair is 0
    // because there are two images.
    uint32_t stamps[6] = {1700000000, 11, 1700000001, 22, 0, 0};
    int16_t width = 640, height = 480;
    // The first value is read back as the start seconds and the last as the duration.
    uint32_t video[5] = {1000, 2000, 3000, 4000, 5000};
    uint8_t framerate = 13;
    int32_t detectorId = 0x01020304;
    uint8_t detectorType = 4;
    int32_t speed = 57, delay = 1200, elapsed = 3400, amber = 3000, maxStop = 60, totalStopped = 75;
};

std::vector<uint8_t> IncidenceEvent(const IncidenceFields& f, uint16_t version)
{
    Payload p;
    // This part, 31 bytes, is common to the three layouts. After it version 0 adds 17 bytes and
    // version 1 adds 46, so with 19 bytes of framing the lengths are 67 and 96; version 2 appends
    // two more 4-byte values for 104.
    p.I32(f.id).U8(f.type).U16(f.images);
    for (uint32_t s : f.stamps) p.U32(s);
    if (version == 0) {
        p.I32(f.detectorId).U8(f.detectorType).I32(f.speed).I32(f.delay).I32(f.elapsed);
    } else {
        // Versions 1 and 2 insert the picture size, the video values and the frame rate ahead of
        // the detector id, which moves from byte 48 to byte 73. A reader therefore cannot use the
        // version 0 positions for them.
        p.U16(static_cast<uint16_t>(f.width)).U16(static_cast<uint16_t>(f.height));
        for (uint32_t v : f.video) p.U32(v);
        p.U8(f.framerate).I32(f.detectorId).U8(f.detectorType).I32(f.speed).I32(f.delay).I32(f.elapsed).I32(f.amber);
        if (version == 2) p.I32(f.maxStop).I32(f.totalStopped);
    }
    return Frame(kUnit, 3, version, 0x99, p.bytes);
}

}  // namespace

TEST_F(RecordLoadersTest, IncidenceEventsOfEveryVersionLoadTheVersionTwoFields)
{
    const IncidenceFields full;
    // The expectations are built downwards: version 1 lacks the two stop times, and version 0 also
    // lacks the picture size, the video values, the frame rate and the amber time. What a layout
    // lacks must load as 0.
    IncidenceFields v1Fields = full;
    v1Fields.maxStop = 0;
    v1Fields.totalStopped = 0;
    IncidenceFields v0Fields = v1Fields;
    v0Fields.width = 0;
    v0Fields.height = 0;
    for (uint32_t& v : v0Fields.video) v = 0;
    v0Fields.framerate = 0;
    v0Fields.amber = 0;
    // Both arrays are indexed by the version.
    const IncidenceFields* expected[] = {&v0Fields, &v1Fields, &full};
    const size_t lengths[] = {67, 96, 104};

    for (uint16_t version = 0; version <= 2; ++version) {
        // The source is always the full set of fields; the version alone decides which of them are
        // written.
        const std::vector<uint8_t> frame = IncidenceEvent(full, version);
        ASSERT_EQ(frame.size(), lengths[version]);
        std::unique_ptr<CIncidenceInfoMsgE> event = Read<CIncidenceInfoMsgE>(frame);
        ASSERT_TRUE(event);
        ASSERT_TRUE(event->IsFrameOk()) << version;
        CIncidenceData record;
        // Load raises an older event to version 2 inside the event itself and then reads from
        // there, so the event passed in is changed.
        ASSERT_TRUE(record.Load(*event)) << version;
        // The event now holds version 2: the fields the older layout lacks are 0.
        EXPECT_EQ(Bytes(*event), WithId(IncidenceEvent(*expected[version], 2), 0x99)) << version;
        const IncidenceFields& e = *expected[version];
        EXPECT_EQ(record.GetUnitId(), 42);
        EXPECT_EQ(record.GetId(), e.id);
        EXPECT_EQ(record.GetType(), 1);
        EXPECT_EQ(record.GetImagesCount(), 2);
        EXPECT_EQ(record.GetDetectorId(), e.detectorId);
        EXPECT_EQ(record.GetDetectorType(), 4);
        EXPECT_EQ(record.GetSpeed(), 57);
        EXPECT_EQ(record.GetDelayTime(), 1200);
        EXPECT_EQ(record.GetElapsedTime(), 3400);
        EXPECT_EQ(record.GetAmberLightTime(), e.amber) << version;
        EXPECT_EQ(record.GetMaxStopTime(), e.maxStop) << version;
        EXPECT_EQ(record.GetTotalStoppedTime(), e.totalStopped) << version;
        const SVideoInfo video = record.GetVideoInfo();
        EXPECT_EQ(video.Width, e.width) << version;
        EXPECT_EQ(video.Height, e.height) << version;
        EXPECT_EQ(video.StartSeconds, e.video[0]) << version;
        EXPECT_EQ(video.Duration, e.video[4]) << version;
        EXPECT_EQ(video.Framerate, e.framerate) << version;
        // The preset 9 is neither an expected stamp nor 0, so a call that leaves its arguments
        // alone is noticed.
        uint32_t seconds = 9, microseconds = 9;
        // Image 1 is the second pair, stamps[2] and stamps[3]: 1700000001 and 22.
        record.GetImageTimestamp(1, seconds, microseconds);
        EXPECT_EQ(seconds, 1700000001u);
        EXPECT_EQ(microseconds, 22u);
        // There are places for images 0 to 2. Just past either end the result is 0 and 0, not the
        // value the caller had before.
        for (int32_t n : {3, -1}) {
            seconds = microseconds = 9;
            record.GetImageTimestamp(n, seconds, microseconds);
            EXPECT_EQ(seconds, 0u) << n;
            EXPECT_EQ(microseconds, 0u) << n;
        }
        // A second load converts nothing and reads the same.
        CIncidenceData again;
        ASSERT_TRUE(again.Load(*event));
        EXPECT_EQ(again, record);
    }
}

TEST_F(RecordLoadersTest, AnIncidenceCountAboveThreeKeepsThreeTimeStamps)
{
    IncidenceFields f;
    // The count is larger than the three pairs a frame can carry. The third pair is filled so that
    // the last valid place can be told from an empty one.
    f.images = 9;
    f.stamps[4] = 1700000002;
    f.stamps[5] = 33;
    std::unique_ptr<CIncidenceInfoMsgE> event = Read<CIncidenceInfoMsgE>(IncidenceEvent(f, 2));
    ASSERT_TRUE(event);
    CIncidenceData record;
    ASSERT_TRUE(record.Load(*event));
    // Since the count is not limited to three, it cannot serve by itself as the bound for reading
    // time stamps.
    EXPECT_EQ(record.GetImagesCount(), 9);  // as received
    uint32_t seconds = 0, microseconds = 0;
    record.GetImageTimestamp(2, seconds, microseconds);
    EXPECT_EQ(seconds, 1700000002u);
    EXPECT_EQ(microseconds, 33u);
}

TEST_F(RecordLoadersTest, AnIncidenceEventOfTheWrongLengthIsRefused)
{
    std::vector<uint8_t> f = IncidenceEvent(IncidenceFields(), 1);
    f[11] = 2;  // 96 bytes labelled version 2
    // The check byte is renewed after the version change, so the length is the one thing wrong: 96
    // bytes where version 2 needs 104.
    f[f.size() - 2] = Xor(f, f.size() - 2);
    std::unique_ptr<CIncidenceInfoMsgE> event = Read<CIncidenceInfoMsgE>(f);
    ASSERT_TRUE(event);
    EXPECT_FALSE(event->IsFrameOk());
    CIncidenceData record;
    EXPECT_FALSE(record.Load(*event));
    // A refusal leaves both sides as they were: the record equals a fresh one, and the event keeps
    // its bytes because no conversion was begun.
    EXPECT_EQ(record, CIncidenceData());
    EXPECT_EQ(Bytes(*event), f);
}
