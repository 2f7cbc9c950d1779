// The configuration server's detector and traffic-light records: the checks of wire records with
// their detail codes and order, updates that change nothing unless valid, loading from a detectors
// file written by the test, and the Dump texts. Wire records are built here byte by byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <ostream>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "CCPresenceDetector.h"
#include "CCQueueDetector.h"
#include "CCRedDetector.h"
#include "CCSpeedDetector.h"
#include "CCStoppedCarDetector.h"
#include "CConfigDetector.h"
#include "CConfigTrafficLight.h"
#include "CLogicalDetectorData.h"
#include "CTrafficLightData.h"
#include "Config.h"
#include "DetectionFixtures.h"
#include "DetectorRecordFixtures.h"
#include "aLog.h"

namespace {

using recordtest::kPresence;
using recordtest::kQueue;
using recordtest::kRed;
using recordtest::kSpeed;
using recordtest::kStopped;
using recordtest::Lamp;
using recordtest::LightRecord;
using recordtest::Put16;
using recordtest::Put32;

// Turns a detector type into the word that CreateConfigDetector and the Type key use. The word's
// place in the table is the type number, so 4 gives RED_LIGHT; slot 0 is a filler that keeps the
// two aligned. A type outside 1 to 5 gives the empty word, for which the factory returns null.
const char* Word(int32_t type)
{
    static const char* const kWords[] = {"", "SPEED", "QUEUE", "PRESENCE", "RED_LIGHT", "STOPPED_CAR"};
    return type >= 1 && type <= 5 ? kWords[type] : "";
}

// Keeps every line with its level; current while it lives.
class LevelLog : public aLog {
public:
    // The level is opened up to Debug so that a failing test can print the lower-level lines
    // through All() next to the errors.
    LevelLog() : aLog("", 0, false, false) { SetLevel(LevelDebug); }
    void Write(int32_t level, const char* text) override
    {
        std::lock_guard<std::mutex> hold(mutex_);
        lines_.emplace_back(level, text);
    }
    // Matches the level and the whole text, not a part of it. A message that gains or loses one
    // character, or is logged at another level, no longer counts, so the texts in the failure
    // tables below must be kept in step with the code that logs them.
    bool HasError(const std::string& text) const
    {
        std::lock_guard<std::mutex> hold(mutex_);
        for (const auto& line : lines_)
            if (line.first == LevelError && line.second == text)
                return true;
        return false;
    }
    // Joins the kept lines as level, blank, text, one per line. The tests stream it into their
    // assertions, so a failed load shows what was logged on the way.
    std::string All() const
    {
        std::lock_guard<std::mutex> hold(mutex_);
        std::string all;
        for (const auto& line : lines_)
            all += std::to_string(line.first) + " " + line.second + "\n";
        return all;
    }

private:
    // Mutable because HasError and All are const yet have to take the lock that Write takes.
    mutable std::mutex mutex_;
    std::vector<std::pair<int32_t, std::string>> lines_;
};

// A version-3 detector record, Id 21 unless changed.
struct Record : recordtest::Record {
    explicit Record(int32_t kind) : recordtest::Record(kind, 21) {}
};

// Creates an empty detector of the given type through the factory, so these tests go through word
// lookup as well. The caller owns the result; it is null for a type that Word does not know.
std::unique_ptr<CConfigDetector> Make(int32_t type)
{
    return std::unique_ptr<CConfigDetector>(CreateConfigDetector(Word(type)));
}

// What the record would send in a reply: its protocol record's version-3 bytes.
std::vector<uint8_t> Served(const CConfigDetector& detector)
{
    // CreateData hands over a new object, which the pointer takes and deletes here. A null result
    // becomes an empty vector, which compares unequal to any encoded record instead of crashing
    // the test.
    std::unique_ptr<CLogicalDetectorData> data(detector.CreateData());
    if (data == nullptr)
        return {};
    // The buffer starts at the full size for the kind and is then cut to the count that ToWire
    // returns. A reply that comes out too short therefore differs in length from the expected
    // bytes, rather than being hidden by trailing zeros.
    std::vector<uint8_t> wire(CConfigDetector::RecordSize(detector.GetType()));
    wire.resize(data->ToWire(wire.data(), wire.size()));
    return wire;
}

// Returns what Dump prints to standard output. The capture of googletest does not nest, so this
// must not be called while another capture is open; fetching the text also ends the capture.
std::string DumpOf(const CConfigDetector& detector)
{
    testing::internal::CaptureStdout();
    detector.Dump();
    return testing::internal::GetCapturedStdout();
}

// ---- Checks of wire records -------------------------------------------------------------------

struct CheckCase {
    // Becomes the last part of the test's name, so it must be unique in the table and made of
    // letters, digits and underscores.
    const char* name;
    // Kind of both the detector under test and the record sent to it, even where mutate then puts
    // another type byte into the record.
    int32_t type;
    // Spoils or adjusts a record that is valid before the call. It is a plain function pointer, so
    // the lambdas in the table cannot capture anything.
    void (*mutate)(Record&);
    // The detail code SetFromData has to return; 0 means the record is accepted.
    int32_t expected;
};

// Rows with Before in their name carry two faults and expect the code of the one checked first:
// IdBeforeType has id 0 and type byte 9 and must give 3, not 4. Together they fix the common order
// as region 19, id 3, type 4, real time 10, summaries enabled 7, period 5, send summaries 9,
// incidences enabled 6, send incidences 8, and then the checks of the kind. Some checks depend on
// another field: the period is tested with summaries on, distance and length with metrics on, the
// inputs with light id -1.
const CheckCase kCheckCases[] = {
    // Common part, in check order.
    {"ValidPresence", kPresence, [](Record&) {}, 0},
    {"ValidQueue", kQueue, [](Record&) {}, 0},
    {"ValidSpeed", kSpeed, [](Record&) {}, 0},
    {"ValidRed", kRed, [](Record&) {}, 0},
    {"ValidStopped", kStopped, [](Record&) {}, 0},
    {"RegionReversed", kQueue, [](Record& r) { std::swap(r.region[2], r.region[6]); std::swap(r.region[3], r.region[7]); }, 19},
    {"RegionOutsideImage", kPresence, [](Record& r) { r.region[2] = 2560; r.region[4] = 2560; }, 19},
    {"RegionBeforeId", kSpeed, [](Record& r) { r.region[0] = 300; r.id = 0; }, 19},
    {"IdZero", kRed, [](Record& r) { r.id = 0; }, 3},
    {"IdBeforeType", kPresence, [](Record& r) { r.id = 0; r.typeByte = 9; }, 3},
    {"TypeNine", kPresence, [](Record& r) { r.typeByte = 9; }, 4},
    {"TypeZero", kStopped, [](Record& r) { r.typeByte = 0; }, 4},
    {"TypeOfAnotherKind", kPresence, [](Record& r) { r.typeByte = kSpeed; }, 4},
    {"TypeBeforeFlags", kQueue, [](Record& r) { r.typeByte = 6; r.sendRealTime = 2; }, 4},
    {"SendRealTimeTwo", kQueue, [](Record& r) { r.sendRealTime = 2; }, 10},
    {"SendRealTimeBeforeSummaries", kQueue, [](Record& r) { r.sendRealTime = 2; r.areSummariesEnabled = 2; }, 10},
    {"SummariesEnabledTwo", kPresence, [](Record& r) { r.areSummariesEnabled = 2; }, 7},
    {"SummariesEnabledTwoShortPeriod", kPresence, [](Record& r) { r.areSummariesEnabled = 2; r.summariesPeriod = 4; }, 7},
    {"SummariesPeriodFour", kSpeed, [](Record& r) { r.summariesPeriod = 4; }, 5},
    {"SummariesPeriodFive", kSpeed, [](Record& r) { r.summariesPeriod = 5; }, 0},
    {"SummariesPeriodNegativeUnsigned", kQueue, [](Record& r) { r.summariesPeriod = -1; }, 0},
    {"SummariesOffShortPeriod", kQueue, [](Record& r) { r.areSummariesEnabled = 0; r.summariesPeriod = 0; }, 0},
    {"PeriodBeforeSendSummaries", kPresence, [](Record& r) { r.summariesPeriod = 4; r.sendSummaries = 2; }, 5},
    {"SendSummariesTwo", kPresence, [](Record& r) { r.sendSummaries = 2; }, 9},
    {"SendSummariesBeforeIncidences", kQueue, [](Record& r) { r.sendSummaries = 3; r.areIncidencesEnabled = 2; }, 9},
    {"IncidencesEnabledTwo", kRed, [](Record& r) { r.areIncidencesEnabled = 2; }, 6},
    {"IncidencesEnabledBeforeSend", kStopped, [](Record& r) { r.areIncidencesEnabled = 255; r.sendIncidences = 2; }, 6},
    {"SendIncidencesTwo", kStopped, [](Record& r) { r.sendIncidences = 2; }, 8},
    {"CommonBeforeKind", kRed, [](Record& r) { r.sendIncidences = 2; r.calculateMetrics = 2; }, 8},
    // Speed.
    {"SpeedNoDistance", kSpeed, [](Record& r) { r.distance = 0; }, 12},
    {"SpeedDistanceBeforeLength", kSpeed, [](Record& r) { r.distance = 0; r.length = 0; }, 12},
    {"SpeedNoLength", kSpeed, [](Record& r) { r.length = 0; }, 13},
    {"SpeedNoMetricsNoDistance", kSpeed, [](Record& r) { r.calculateMetrics = 0; r.distance = 0; r.length = 0; }, 0},
    {"SpeedMetricsTwo", kSpeed, [](Record& r) { r.calculateMetrics = 2; r.distance = 0; }, 26},
    // Red light.
    {"RedMetricsTwo", kRed, [](Record& r) { r.calculateMetrics = 2; }, 26},
    {"RedMetricsBeforeVideo", kRed, [](Record& r) { r.calculateMetrics = 2; r.isVideoEnabled = 2; }, 26},
    {"RedVideoTwo", kRed, [](Record& r) { r.isVideoEnabled = 2; }, 27},
    {"RedVideoBeforeDistance", kRed, [](Record& r) { r.isVideoEnabled = 2; r.distance = 0; }, 27},
    {"RedNoDistance", kRed, [](Record& r) { r.distance = 0; }, 12},
    {"RedNoLength", kRed, [](Record& r) { r.length = 0; }, 13},
    {"RedLengthBeforeLight", kRed, [](Record& r) { r.length = 0; r.trafficLightId = -5; }, 13},
    {"RedNoMetricsNoDistance", kRed, [](Record& r) { r.calculateMetrics = 0; r.distance = 0; r.length = 0; }, 0},
    {"RedOwnLightIgnoresInputs", kRed, [](Record& r) { r.trafficLightId = 3; r.redInput = 7; r.amberInput = 7; }, 0},
    {"RedLightBelowMinusOne", kRed, [](Record& r) { r.trafficLightId = -2; }, 25},
    {"RedInputTwo", kRed, [](Record& r) { r.trafficLightId = -1; r.redInput = 2; }, 23},
    {"RedInputMinusOne", kRed, [](Record& r) { r.trafficLightId = -1; r.redInput = -1; r.amberInput = 0; }, 23},
    {"RedAmberTwo", kRed, [](Record& r) { r.trafficLightId = -1; r.amberInput = 2; }, 23},
    {"RedAmberMinusTwo", kRed, [](Record& r) { r.trafficLightId = -1; r.amberInput = -2; }, 23},
    {"RedSameInputs", kRed, [](Record& r) { r.trafficLightId = -1; r.redInput = 1; r.amberInput = 1; }, 24},
    {"RedInputsNoAmber", kRed, [](Record& r) { r.trafficLightId = -1; r.redInput = 1; r.amberInput = -1; }, 0},
    {"RedInputsRedZeroAmberOne", kRed, [](Record& r) { r.trafficLightId = -1; r.redInput = 0; r.amberInput = 1; }, 0},
    // Stopped car.
    {"StoppedVideoTwo", kStopped, [](Record& r) { r.isVideoEnabled = 2; }, 27},
    {"StoppedVideoBeforeLight", kStopped, [](Record& r) { r.isVideoEnabled = 9; r.trafficLightId = -3; }, 27},
    {"StoppedLightBelowMinusOne", kStopped, [](Record& r) { r.trafficLightId = -2; }, 25},
    {"StoppedInputTwo", kStopped, [](Record& r) { r.trafficLightId = -1; r.redInput = 2; }, 23},
    {"StoppedInputMinusOne", kStopped, [](Record& r) { r.trafficLightId = -1; r.redInput = -1; }, 23},
    {"StoppedInputOne", kStopped, [](Record& r) { r.trafficLightId = -1; r.redInput = 1; }, 0},
    {"StoppedOwnLightIgnoresInput", kStopped, [](Record& r) { r.trafficLightId = 0; r.redInput = 9; }, 0},
};

// googletest finds this by argument-dependent lookup and prints the name in failure messages,
// where it would otherwise dump the bytes of the struct.
void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

// Carries no state of its own; it ties the table above to the test body through GetParam.
class RecordCheck : public ::testing::TestWithParam<CheckCase> {};

// A valid record is taken whole (the reply carries exactly its bytes); an invalid one returns its
// detail code and leaves every field as it was, the common ones included.
TEST_P(RecordCheck, GivesDetailCodeAndChangesNothingUnlessValid)
{
    // Declared first and so destroyed last, which keeps the log alive for as long as the detector
    // exists.
    MemoryLog log;
    const CheckCase& c = GetParam();
    std::unique_ptr<CConfigDetector> detector = Make(c.type);
    ASSERT_NE(detector, nullptr);
    // The starting record gets id 77 while the changed one keeps 21. Without that difference the
    // Valid rows would send the very same bytes twice, and an update that did nothing would pass.
    Record before(c.type);
    before.id = 77;
    const std::vector<uint8_t> first = before.Encode();
    ASSERT_EQ(detector->SetFromData(first.data(), first.size()), 0);
    // Proves that the starting record survives the round trip. The comparisons below rest on this:
    // if the reply were not exact here, an unchanged reply after a refusal would prove little.
    ASSERT_EQ(Served(*detector), first);

    Record changed(c.type);
    c.mutate(changed);
    const std::vector<uint8_t> bytes = changed.Encode();
    // The second update goes to the same, already filled detector, because a refusal on an empty
    // one could not show that earlier values are kept.
    EXPECT_EQ(detector->SetFromData(bytes.data(), bytes.size()), c.expected);
    if (c.expected == 0) {
        EXPECT_EQ(Served(*detector), bytes);
        EXPECT_EQ(detector->GetId(), 21);
    } else {
        // Compares the full reply, so a field copied before a later check failed would show. For
        // SendIncidencesTwo that covers the id, region and flags, which had already passed their
        // own checks.
        EXPECT_EQ(Served(*detector), first);
        EXPECT_EQ(detector->GetId(), 77);
    }
}

// The generator replaces the default numeric suffix with the row's name, so a test can be picked
// by name and keeps it when rows are inserted. googletest rejects duplicate names.
INSTANTIATE_TEST_SUITE_P(Cases, RecordCheck, ::testing::ValuesIn(kCheckCases),
                         [](const ::testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.name); });

// Cuts one byte off a valid record of each kind and expects code 4, the same code a wrong type
// byte gives. Both ways in are tried, and so is a null pointer with size 0, which has to be
// refused on its length before anything is read.
TEST(ConfigDetectorRecords, RecordShorterThanItsKindIsRefusedWithoutReadingPastIt)
{
    LevelLog log;
    for (int32_t type = kSpeed; type <= kStopped; ++type) {
        std::unique_ptr<CConfigDetector> detector = Make(type);
        const std::vector<uint8_t> whole = Record(type).Encode();
        // A copy exactly as long as it claims, so the sanitizer sees any read past it.
        std::vector<uint8_t> cut(whole.begin(), whole.end() - 1);
        EXPECT_EQ(detector->SetFromData(cut.data(), cut.size()), 4) << Word(type);
        EXPECT_EQ(detector->SetCommonData(cut.data(), cut.size()), 4) << Word(type);
        EXPECT_EQ(detector->SetFromData(nullptr, 0), 4) << Word(type);
        // A new detector has id 0, so this shows that none of the three refused calls stored the
        // id, although the cut record still holds a valid one.
        EXPECT_EQ(detector->GetId(), 0) << Word(type);
    }
    // The cut takes one byte, so 70 against 71 belongs to a kind whose full record is 71 bytes
    // long. The text also pins the order of the two numbers: first the size given, then the size
    // needed.
    EXPECT_TRUE(log.HasError("CConfigDetector: Detector record too short (70 bytes, 71 needed)")) << log.All();
}

// A record that is valid for its own kind must still be refused by a detector of another kind,
// because the fields that follow the common part mean something else there.
TEST(ConfigDetectorRecords, PresenceRequestCannotChangeASpeedRecord)
{
    MemoryLog log;
    CCSpeedDetector speed;
    const std::vector<uint8_t> speedRecord = Record(kSpeed).Encode();
    ASSERT_EQ(speed.SetFromData(speedRecord.data(), speedRecord.size()), 0);
    Record presence(kPresence);
    presence.id = 99;
    std::vector<uint8_t> bytes = presence.Encode();
    bytes.resize(256, 0xEE);  // as in a request buffer: whatever follows the record
    // With 256 bytes on offer the length gives no reason to refuse, so code 4 comes from the type
    // byte, as in the TypeOfAnotherKind row.
    EXPECT_EQ(speed.SetFromData(bytes.data(), bytes.size()), 4);
    EXPECT_EQ(Served(speed), speedRecord);
}

// SetCommonData runs the common checks and copies the common fields, but neither checks nor copies
// those of the kind. The second record therefore mixes new common values with kind values that
// SetFromData would refuse or store.
TEST(ConfigDetectorRecords, SetCommonDataCopiesOnlyTheCommonFields)
{
    MemoryLog log;
    CCSpeedDetector speed;
    Record first(kSpeed);
    const std::vector<uint8_t> firstBytes = first.Encode();
    ASSERT_EQ(speed.SetFromData(firstBytes.data(), firstBytes.size()), 0);

    Record second(kSpeed);
    second.id = 5;
    second.summariesPeriod = 60;
    second.calculateMetrics = 7;  // the kind's check is not run
    second.distance = 9;
    // The region is stored as x and y pairs, so index 4 is the x of the third corner, read back
    // below through GetX3.
    second.region[4] = 250;
    const std::vector<uint8_t> secondBytes = second.Encode();
    EXPECT_EQ(speed.SetCommonData(secondBytes.data(), secondBytes.size()), 0);
    EXPECT_EQ(speed.GetId(), 5);
    EXPECT_EQ(speed.GetSummariesPeriod(), 60);
    EXPECT_EQ(speed.GetCoordinates().GetX3(), 250);
    // Metrics still on and distance still 500 come from the first record; the 7 and the 9 sent in
    // the second one were ignored.
    EXPECT_TRUE(speed.GetCalculateMetrics());
    EXPECT_EQ(speed.GetDistance(), 500);

    // The common checks still apply on this path: id 0 gives code 3, and the id stays at the 5 set
    // just before.
    second.id = 0;
    const std::vector<uint8_t> zeroId = second.Encode();
    EXPECT_EQ(speed.SetCommonData(zeroId.data(), zeroId.size()), 3);
    EXPECT_EQ(speed.GetId(), 5);
}

// Gives neighbouring fields different values, so that a getter reading a wrong offset returns a
// visibly wrong number. The values must also pass the checks, since a refused record would leave
// nothing to read.
TEST(ConfigDetectorRecords, KindFieldsReadFromTheirOffsets)
{
    MemoryLog log;
    Record r(kRed);
    r.distance = 1234;
    r.length = 567;
    // A negative delay shows that the field is read as signed and is not limited by the checks.
    r.delayTime = -8;
    // With light id -1 the two inputs are checked: each has to be in range and they must differ,
    // which 1 for red and 0 for amber satisfy.
    r.trafficLightId = -1;
    r.redInput = 1;
    r.amberInput = 0;
    r.preVideo = 4000;
    r.postVideo = 6000;
    CCRedDetector red;
    std::vector<uint8_t> bytes = r.Encode();
    ASSERT_EQ(red.SetFromData(bytes.data(), bytes.size()), 0);
    EXPECT_TRUE(red.GetCalculateMetrics());
    EXPECT_TRUE(red.GetIsVideoEnabled());
    EXPECT_EQ(red.GetDistance(), 1234);
    EXPECT_EQ(red.GetLength(), 567);
    EXPECT_EQ(red.GetDelayTime(), -8);
    EXPECT_EQ(red.GetTrafficLightId(), -1);
    EXPECT_EQ(red.GetRedInput(), 1);
    EXPECT_EQ(red.GetAmberInput(), 0);
    EXPECT_EQ(red.GetPreVideoTimeMs(), 4000);
    EXPECT_EQ(red.GetPostVideoTimeMs(), 6000);
    // The red-light record has incidences on and summaries off, the other way round from speed,
    // queue and presence, as the flags in the dump test also show.
    EXPECT_TRUE(red.GetAreIncidencesEnabled());
    EXPECT_FALSE(red.GetAreSummariesEnabled());

    Record s(kStopped);
    s.maxStopTime = 90;
    s.trafficLightId = 4;
    // An input of -1 is accepted here because light id 4 is set; with light id -1 the same input
    // gives code 23, as in the StoppedInputMinusOne row.
    s.redInput = -1;
    s.isVideoEnabled = 0;
    s.preVideo = 11;
    s.postVideo = 12;
    CCStoppedCarDetector stopped;
    bytes = s.Encode();
    ASSERT_EQ(stopped.SetFromData(bytes.data(), bytes.size()), 0);
    EXPECT_EQ(stopped.GetMaxStopTime(), 90);
    EXPECT_EQ(stopped.GetTrafficLightId(), 4);
    EXPECT_EQ(stopped.GetRedInput(), -1);
    EXPECT_FALSE(stopped.GetIsVideoEnabled());
    EXPECT_EQ(stopped.GetPreVideoTimeMs(), 11);
    EXPECT_EQ(stopped.GetPostVideoTimeMs(), 12);
    EXPECT_EQ(stopped.GetType(), kStopped);
}

// ---- The factory ------------------------------------------------------------------------------

TEST(ConfigDetectorRecords, CreateConfigDetectorKnowsTheFiveWordsExactly)
{
    // The word has to match in full and in case: speed, SPEEDY and RED LIGHT with a blank all give
    // null, as do the empty word and a null pointer.
    const struct {
        const char* word;
        int32_t type;  // 0: nothing
    } cases[] = {{"SPEED", kSpeed},       {"QUEUE", kQueue},        {"PRESENCE", kPresence}, {"RED_LIGHT", kRed},
                 {"STOPPED_CAR", kStopped}, {"speed", 0},           {"Red_Light", 0},        {"RED LIGHT", 0},
                 {"", 0},                 {"SPEEDY", 0},            {nullptr, 0}};
    for (const auto& c : cases) {
        std::unique_ptr<CConfigDetector> detector(CreateConfigDetector(c.word));
        if (c.type == 0) {
            // The null word is replaced before streaming, because sending a null character pointer
            // to a stream is undefined.
            EXPECT_EQ(detector, nullptr) << (c.word ? c.word : "(null)");
            continue;
        }
        ASSERT_NE(detector, nullptr) << c.word;
        EXPECT_EQ(detector->GetType(), c.type) << c.word;
    }
    // GetType alone would not show which class was built, so the class itself is checked once. The
    // temporary owner lives until the end of the full expression, so the object still exists while
    // the cast result is compared.
    EXPECT_NE(dynamic_cast<CCRedDetector*>(std::unique_ptr<CConfigDetector>(CreateConfigDetector("RED_LIGHT")).get()),
              nullptr);
}

// ---- Traffic lights ---------------------------------------------------------------------------


std::vector<uint8_t> Cut(std::vector<uint8_t> bytes, size_t size)
{
    // Works on its own copy, so the caller's record stays whole. A size larger than the record
    // would append zeros instead of cutting.
    bytes.resize(size);
    return bytes;
}

// Counterpart of the detector version for traffic lights. FillData copies the light into a
// protocol record, and the buffer is cut to the count ToWire returns, so a wrong length shows up
// in comparisons too.
std::vector<uint8_t> Served(const CConfigTrafficLight& light)
{
    CTrafficLightData data;
    light.FillData(data);
    std::vector<uint8_t> wire(CTrafficLightData::kWireSize);
    wire.resize(data.ToWire(wire.data(), wire.size()));
    return wire;
}

// The members are type, x, y and radius. Type 0 is red, 1 green, 2 amber and 3 other, an order
// that differs from the one in which lamps usually hang, so amber is 2 although it sits between
// the two.
const Lamp kRedLamp{0, 1000, 400, 60};
const Lamp kGreenLamp{1, 1000, 600, 60};
const Lamp kAmberLamp{2, 1000, 500, 60};
const Lamp kOtherLamp{3, 1200, 500, 40};

// Holds the finished bytes rather than a function that alters a record, because LightRecord can
// already build the faulty ones, including a lamp count that does not fit the lamps.
struct LightCase {
    const char* name;
    std::vector<uint8_t> record;
    int32_t expected;
};

void PrintTo(const LightCase& c, std::ostream* os) { *os << c.name; }

class TrafficLightCheck : public ::testing::TestWithParam<LightCase> {};

// Fills the light with three lamps and then sends the row's record. Either that record replaces
// all of them, or the earlier three stay; a mixture of old and new lamps would fail the
// comparison.
TEST_P(TrafficLightCheck, GivesDetailCodeAndReplacesLampsOnlyWhenValid)
{
    MemoryLog log;
    const LightCase& c = GetParam();
    CConfigTrafficLight light;
    const std::vector<uint8_t> first = LightRecord(8, {kOtherLamp, kRedLamp, kAmberLamp});
    ASSERT_EQ(light.SetFromData(first.data(), first.size()), 0);
    ASSERT_EQ(Served(light), first);

    EXPECT_EQ(light.SetFromData(c.record.data(), c.record.size()), c.expected);
    EXPECT_EQ(Served(light), c.expected == 0 ? c.record : first);
    // Byte 4 of the record is the lamp count. RedAndGreen therefore expects 2 afterwards, while a
    // refused record leaves the 3 of the first one.
    EXPECT_EQ(light.GetNumLights(), c.expected == 0 ? c.record[4] : 3);
    // The count field and the list of lamps are held separately, so this checks that they agree
    // after both an accepted and a refused update.
    EXPECT_EQ(light.GetLights().GetCount(), int32_t(light.GetNumLights()));
}

// Code 20 covers several faults: no red lamp, no lamps, a count above five and a record that is
// too short. An unknown lamp type gives 16 and wins over a missing red lamp, and id 0 gives 3
// ahead of the count. The third argument of LightRecord overrides the count byte, so SixLamps
// claims 6 while two lamps were passed. The lamps used here must be defined above, as objects in
// one source file are initialised in order.
const LightCase kLightCases[] = {
    {"RedAndGreen", LightRecord(4, {kGreenLamp, kRedLamp}), 0},
    {"FiveLamps", LightRecord(4, {kRedLamp, kAmberLamp, kGreenLamp, kOtherLamp, kOtherLamp}), 0},
    {"GreenAndAmberOnly", LightRecord(4, {kGreenLamp, kAmberLamp}), 20},
    {"NoLamps", LightRecord(4, {}), 20},
    {"LampTypeFour", LightRecord(4, {kRedLamp, Lamp{4, 1, 1, 1}}), 16},
    {"LampTypeBeforeRed", LightRecord(4, {kGreenLamp, Lamp{200, 1, 1, 1}}), 16},
    {"IdZero", LightRecord(0, {kRedLamp}), 3},
    {"IdBeforeCount", LightRecord(0, {}), 3},
    {"SixLamps", LightRecord(4, {kRedLamp, kGreenLamp}, 6), 20},
    {"CountTwoHundred", LightRecord(4, {kRedLamp, kGreenLamp}, 200), 20},
    {"ShortRecord", Cut(LightRecord(4, {kRedLamp}), 39), 20},
};

INSTANTIATE_TEST_SUITE_P(Cases, TrafficLightCheck, ::testing::ValuesIn(kLightCases),
                         [](const ::testing::TestParamInfo<LightCase>& info) { return std::string(info.param.name); });

// ---- Loading from the detectors file ----------------------------------------------------------

using Section = std::vector<std::pair<std::string, std::string>>;

// Corners of a square as x and y pairs, in the order top left, top right, bottom right, bottom
// left. LoadedOf does not set a region, so this text has to stay equal to the default region of
// the record fixture.
const char* const kSquare = "100,100,200,100,200,200,100,200";

// Gives a complete, loadable section for a detector kind as ordered key and value pairs. Values
// are text so that Changed can swap in something that is not a number. Each kind has its own id,
// and an unknown type gives an empty section.
Section SectionOf(int32_t type)
{
    switch (type) {
    case kSpeed:
        // SendSummaries is 2 on purpose: the file loader takes 1 as true and any other number
        // tried here as false, whereas a wire record with 2 in that field is refused with code 9.
        return {{"Type", "SPEED"},          {"Id", "7"},          {"Coordinates", kSquare},
                {"SummariesPeriod", "15"},  {"AreSummariesEnabled", "1"}, {"SendSummaries", "2"},
                {"SendRealTimeInfo", "1"},  {"CalculateMetrics", "1"},    {"Distance", "450"},
                {"Length", "320"}};
    case kQueue:
        return {{"Type", "QUEUE"}, {"Id", "11"}, {"Coordinates", kSquare}, {"SummariesPeriod", "5"},
                {"AreSummariesEnabled", "0"}, {"SendSummaries", "1"}, {"SendRealTimeInfo", "1"}};
    case kPresence:
        // A period of -1 is loaded as it stands and served back unchanged; it is not treated as a
        // missing value.
        return {{"Type", "PRESENCE"}, {"Id", "10"}, {"Coordinates", kSquare}, {"SummariesPeriod", "-1"},
                {"AreSummariesEnabled", "1"}, {"SendSummaries", "0"}, {"SendRealTimeInfo", "0"}};
    case kRed:
        return {{"Type", "RED_LIGHT"},     {"Id", "8"},               {"Coordinates", kSquare},
                {"AreIncidencesEnabled", "1"}, {"SendIncidences", "1"}, {"CalculateMetrics", "0"},
                {"Distance", "0"},         {"Length", "0"},           {"DelayTime", "500"},
                {"TrafficLightId", "-1"},  {"RedInput", "0"},         {"AmberInput", "1"},
                {"IsVideoEnabled", "1"},   {"PreVideoTimeMs", "2000"}, {"PostVideoTimeMs", "3000"}};
    case kStopped:
        return {{"Type", "STOPPED_CAR"},   {"Id", "9"},              {"Coordinates", kSquare},
                {"AreIncidencesEnabled", "1"}, {"SendIncidences", "0"}, {"MaxStopTime", "45"},
                {"TrafficLightId", "3"},   {"RedInput", "-1"},       {"IsVideoEnabled", "0"},
                {"PreVideoTimeMs", "0"},   {"PostVideoTimeMs", "0"}};
    default:
        return {};
    }
}

// What each section above loads to, as the reply record.
Record LoadedOf(int32_t type)
{
    // Starts from the fixture's valid record and overrides just the fields where the section
    // differs. The rest relies on the defaults: the red section's inputs 0 and 1, for example, are
    // not set below and must equal what the fixture starts with.
    Record r(type);
    switch (type) {
    case kSpeed:
        r.id = 7;
        r.summariesPeriod = 15;
        r.sendSummaries = 0;  // 2 is not 1
        r.distance = 450;
        r.length = 320;
        break;
    case kQueue:
        r.id = 11;
        r.summariesPeriod = 5;
        r.areSummariesEnabled = 0;
        break;
    case kPresence:
        r.id = 10;
        r.summariesPeriod = -1;
        r.sendSummaries = 0;
        r.sendRealTime = 0;
        break;
    case kRed:
        r.id = 8;
        r.calculateMetrics = 0;
        r.distance = 0;
        r.length = 0;
        r.delayTime = 500;
        r.trafficLightId = -1;
        r.preVideo = 2000;
        r.postVideo = 3000;
        break;
    case kStopped:
        r.id = 9;
        r.sendIncidences = 0;
        r.maxStopTime = 45;
        r.trafficLightId = 3;
        r.redInput = -1;
        r.isVideoEnabled = 0;
        r.preVideo = 0;
        r.postVideo = 0;
        break;
    }
    return r;
}

// Writes one section in INI form, keeping the order of the entries. The results can be joined
// directly because each ends with a newline.
std::string Text(const std::string& name, const Section& section)
{
    std::string text = "[" + name + "]\n";
    for (const auto& entry : section)
        text += entry.first + "=" + entry.second + "\n";
    return text;
}

// A section with one key given another value, or removed when value is null.
Section Changed(Section section, const std::string& key, const char* value)
{
    // Takes the section by value, so the caller's copy is untouched, and changes the first entry
    // with that key.
    for (auto it = section.begin(); it != section.end(); ++it) {
        if (it->first != key)
            continue;
        if (value == nullptr)
            section.erase(it);
        else
            it->second = value;
        // Must return right after the change: erase invalidates the iterator, so going on with the
        // loop would use a dead one.
        return section;
    }
    // A key that was not found is appended when it has a value. With a null value there is nothing
    // to remove and the section comes back as it was.
    if (value != nullptr)
        section.emplace_back(key, value);
    return section;
}

// Owns a detectors file in a temporary folder of its own, so tests do not share files. It has to
// outlive the Config construction that reads its path.
class DetectorsFile {
public:
    explicit DetectorsFile(const std::string& text) : path_(folder_.Path() + "/Detectors.ini")
    {
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before a Config can open it. NumDetectors stays 2 whatever sections follow; the
        // tests load sections 3 and 4 with it, so Load must not depend on that count.
        std::ofstream(path_) << "[Global]\nNumDetectors=2\n" << text;
    }
    // The pointer belongs to path_ and is valid while this object lives.
    const char* Path() const { return path_.c_str(); }

private:
    // Has to stay above path_: members are initialised in declaration order, and the path is built
    // from the folder's own.
    TempFolder folder_;
    std::string path_;
};

TEST(ConfigDetectorLoad, EachKindLoadsItsKeysFromItsOwnSection)
{
    LevelLog log;
    for (int32_t type = kSpeed; type <= kStopped; ++type) {
        // Section 3 is read, not section 1 nor a neighbour with other values.
        const DetectorsFile file(Text("Detector1", Changed(SectionOf(type), "Id", "1")) +
                                 Text("Detector3", SectionOf(type)) +
                                 Text("Detector4", Changed(SectionOf(type), "Id", "4")));
        const Config config(file.Path());
        std::unique_ptr<CConfigDetector> detector = Make(type);
        ASSERT_TRUE(detector->Load(3, config)) << Word(type) << "\n" << log.All();
        // Compares the whole reply record at once, so a key stored into the wrong field fails here
        // even when its own getter is not called.
        EXPECT_EQ(Served(*detector), LoadedOf(type).Encode()) << Word(type);
    }
}

TEST(ConfigDetectorLoad, CoordinatesMayHaveBlanksAroundTheCommas)
{
    LevelLog log;
    const DetectorsFile file(Text("Detector2", Changed(SectionOf(kQueue), "Coordinates", " 100 , 100,200, 100,200,200 ,100,200")));
    const Config config(file.Path());
    CCQueueDetector queue;
    ASSERT_TRUE(queue.Load(2, config)) << log.All();
    // The same square as kSquare, which means blanks before and after a number are dropped instead
    // of making it invalid.
    EXPECT_EQ(queue.GetCoordinates(), CRegion(100, 100, 200, 100, 200, 200, 100, 200));
}

TEST(ConfigDetectorLoad, KeysOfOtherKindsAreNotNeeded)
{
    LevelLog log;
    // A red-light section has no summary keys and a presence section no incidence keys.
    const DetectorsFile file(Text("Detector1", SectionOf(kRed)) + Text("Detector2", SectionOf(kPresence)));
    const Config config(file.Path());
    CCRedDetector red;
    CCPresenceDetector presence;
    EXPECT_TRUE(red.Load(1, config)) << log.All();
    EXPECT_TRUE(presence.Load(2, config)) << log.All();
    // Fields whose keys the kind does not read stay at 0 or false, and their absence from the file
    // is not an error.
    EXPECT_EQ(red.GetSummariesPeriod(), 0);
    EXPECT_FALSE(red.GetSendRealTimeInformation());
    EXPECT_FALSE(presence.GetAreIncidencesEnabled());
}

// One key of an otherwise good section is changed or removed, so the expected error can have just
// one cause.
struct LoadFailure {
    const char* name;
    int32_t type;
    const char* key;
    const char* value;  // null: the key is missing
    const char* error;  // the Error line, with section 4
};

// A wrong Type is reported with its value, the other faults with section and key. Common keys are
// logged under CConfigDetector and the rest under the class of the kind. A trailing comma counts
// as a ninth, empty item and fails on the number of items, while an empty item between two commas
// keeps the count at eight and fails as a number. The id 4294967296 is 2 to the power 32; cut to
// 32 bits it would become 0, so it has to be refused rather than wrapped.
const LoadFailure kLoadFailures[] = {
    {"LowerCaseType", kSpeed, "Type", "speed", "CConfigDetector: Invalid parameter (speed)"},
    {"UnknownType", kPresence, "Type", "BICYCLE", "CConfigDetector: Invalid parameter (BICYCLE)"},
    {"TypeOfAnotherKind", kSpeed, "Type", "QUEUE", "CConfigDetector: Invalid parameter (QUEUE)"},
    {"MissingType", kQueue, "Type", nullptr, "CConfigDetector: Missing or wrong configuration parameter (Detector4/Type)"},
    {"MissingId", kRed, "Id", nullptr, "CConfigDetector: Missing or wrong configuration parameter (Detector4/Id)"},
    {"IdNotANumber", kStopped, "Id", "12a", "CConfigDetector: Missing or wrong configuration parameter (Detector4/Id)"},
    {"IdBeyond32Bits", kPresence, "Id", "4294967296", "CConfigDetector: Missing or wrong configuration parameter (Detector4/Id)"},
    {"SevenCoordinates", kPresence, "Coordinates", "100,100,200,100,200,200,100", "CConfigDetector: Invalid numbre of items (Detector4/Coordinates)"},
    {"NineCoordinates", kSpeed, "Coordinates", "100,100,200,100,200,200,100,200,5", "CConfigDetector: Invalid numbre of items (Detector4/Coordinates)"},
    {"TrailingComma", kQueue, "Coordinates", "100,100,200,100,200,200,100,200,", "CConfigDetector: Invalid numbre of items (Detector4/Coordinates)"},
    {"EmptyCoordinates", kQueue, "Coordinates", "", "CConfigDetector: Invalid numbre of items (Detector4/Coordinates)"},
    {"MissingCoordinates", kRed, "Coordinates", nullptr, "CConfigDetector: Missing or wrong configuration parameter (Detector4/Coordinates)"},
    {"CoordinateNotANumber", kStopped, "Coordinates", "100,100,200,1x0,200,200,100,200", "CConfigDetector: Missing or wrong configuration parameter (Detector4/Coordinates)"},
    {"EmptyCoordinate", kSpeed, "Coordinates", "100,,200,100,200,200,100,200", "CConfigDetector: Missing or wrong configuration parameter (Detector4/Coordinates)"},
    {"MissingSummariesPeriod", kPresence, "SummariesPeriod", nullptr, "CConfigDetector: Missing or wrong configuration parameter (Detector4/SummariesPeriod)"},
    {"MissingSendRealTimeInfo", kQueue, "SendRealTimeInfo", nullptr, "CConfigDetector: Missing or wrong configuration parameter (Detector4/SendRealTimeInfo)"},
    {"SendSummariesNotANumber", kSpeed, "SendSummaries", "yes", "CConfigDetector: Missing or wrong configuration parameter (Detector4/SendSummaries)"},
    {"MissingAreIncidencesEnabled", kRed, "AreIncidencesEnabled", nullptr, "CConfigDetector: Missing or wrong configuration parameter (Detector4/AreIncidencesEnabled)"},
    {"MissingSendIncidences", kStopped, "SendIncidences", nullptr, "CConfigDetector: Missing or wrong configuration parameter (Detector4/SendIncidences)"},
    {"SpeedMissingCalculateMetrics", kSpeed, "CalculateMetrics", nullptr, "CCSpeedDetector: Missing or wrong configuration parameter (Detector4/CalculateMetrics)"},
    {"SpeedLengthNotANumber", kSpeed, "Length", "ten", "CCSpeedDetector: Missing or wrong configuration parameter (Detector4/Length)"},
    {"RedMissingDelayTime", kRed, "DelayTime", nullptr, "CCRedDetector: Missing or wrong configuration parameter (Detector4/DelayTime)"},
    {"RedMissingAmberInput", kRed, "AmberInput", nullptr, "CCRedDetector: Missing or wrong configuration parameter (Detector4/AmberInput)"},
    {"RedMissingPostVideoTime", kRed, "PostVideoTimeMs", nullptr, "CCRedDetector: Missing or wrong configuration parameter (Detector4/PostVideoTimeMs)"},
    {"StoppedMissingMaxStopTime", kStopped, "MaxStopTime", nullptr, "CCStoppedCarDetector: Missing or wrong configuration parameter (Detector4/MaxStopTime)"},
    {"StoppedRedInputNotANumber", kStopped, "RedInput", "0.5", "CCStoppedCarDetector: Missing or wrong configuration parameter (Detector4/RedInput)"},
    {"StoppedMissingIsVideoEnabled", kStopped, "IsVideoEnabled", nullptr, "CCStoppedCarDetector: Missing or wrong configuration parameter (Detector4/IsVideoEnabled)"},
};

void PrintTo(const LoadFailure& c, std::ostream* os) { *os << c.name; }

class DetectorLoadFailure : public ::testing::TestWithParam<LoadFailure> {};

// A bad section is refused with its Error line and leaves the record as an earlier load made it.
TEST_P(DetectorLoadFailure, LogsTheKeyAndKeepsTheRecord)
{
    LevelLog log;
    const LoadFailure& c = GetParam();
    // Section 3 is good and section 4 holds the fault. Loading both into one detector gives the
    // failed load real values that it could damage.
    const DetectorsFile file(Text("Detector3", SectionOf(c.type)) + Text("Detector4", Changed(SectionOf(c.type), c.key, c.value)));
    const Config config(file.Path());
    std::unique_ptr<CConfigDetector> detector = Make(c.type);
    ASSERT_TRUE(detector->Load(3, config)) << log.All();
    const std::vector<uint8_t> before = Served(*detector);
    // The dump is kept beside the reply bytes as a second view of the record, taken straight from
    // the detector instead of through its protocol data.
    const std::string dumpBefore = DumpOf(*detector);

    // A late key such as PostVideoTimeMs fails after many others have been read well, so the
    // values read must not reach the record until the whole section has proved good.
    EXPECT_FALSE(detector->Load(4, config));
    EXPECT_TRUE(log.HasError(c.error)) << log.All();
    EXPECT_EQ(Served(*detector), before);
    EXPECT_EQ(DumpOf(*detector), dumpBefore);
}

INSTANTIATE_TEST_SUITE_P(Cases, DetectorLoadFailure, ::testing::ValuesIn(kLoadFailures),
                         [](const ::testing::TestParamInfo<LoadFailure>& info) { return std::string(info.param.name); });

// Both Id and Distance are missing. Id belongs to the common part, which is read before the keys
// of the kind, and loading stops there, so Distance must not be reported as well.
TEST(ConfigDetectorLoad, FirstBadKeyIsTheOneReported)
{
    LevelLog log;
    const DetectorsFile file(Text("Detector1", Changed(Changed(SectionOf(kRed), "Id", nullptr), "Distance", nullptr)));
    const Config config(file.Path());
    CCRedDetector red;
    EXPECT_FALSE(red.Load(1, config));
    EXPECT_TRUE(log.HasError("CConfigDetector: Missing or wrong configuration parameter (Detector1/Id)")) << log.All();
    EXPECT_FALSE(log.HasError("CCRedDetector: Missing or wrong configuration parameter (Detector1/Distance)"));
}

// A Config for a file that does not exist can still be constructed. The failure shows up when Load
// asks for Type, its first key, and is reported in the same way as a missing key.
TEST(ConfigDetectorLoad, MissingFileLoadsNothing)
{
    LevelLog log;
    const Config config("/tmp/no-such-folder-s3/Detectors.ini");
    CCPresenceDetector presence;
    EXPECT_FALSE(presence.Load(1, config));
    EXPECT_TRUE(log.HasError("CConfigDetector: Missing or wrong configuration parameter (Detector1/Type)")) << log.All();
}

// Builds a traffic-light section and its lamp sections. The id is 30 plus k, and lamps are
// numbered from 1: k = 2 with three lamps gives id 32 and the sections Light2_1 to Light2_3. The
// count is passed as separate text, so a test can claim more lamps than it writes, or something
// that is not a number.
std::string LightSection(int k, const std::string& numLights, const std::vector<Section>& lamps)
{
    std::string text = "[TrafficLight" + std::to_string(k) + "]\nId=" + std::to_string(30 + k) +
                       "\nNumLights=" + numLights + "\n";
    for (size_t j = 0; j < lamps.size(); ++j)
        text += Text("Light" + std::to_string(k) + "_" + std::to_string(j + 1), lamps[j]);
    return text;
}

// Takes the numbers as text, so that a bad value such as 1.5 can be written to the file.
Section LampOf(const char* word, const char* x, const char* y, const char* radius)
{
    return {{"Type", word}, {"X", x}, {"Y", y}, {"Radius", radius}};
}

// The green radius of 259 does not fit in a byte, where it would turn into 3, so a loader that
// narrowed it would be caught. This must be defined before kLightLoadFailures, whose initialiser
// copies these lamps.
const std::vector<Section> kThreeLamps = {LampOf("RED", "1000", "400", "64"), LampOf("AMBER", "1000", "500", "64"),
                                          LampOf("GREEN", "1000", "600", "259")};

TEST(ConfigTrafficLightLoad, LoadsLampsAtFullScaleFromTheirSections)
{
    LevelLog log;
    const DetectorsFile file(LightSection(1, "1", {LampOf("OTHER", "1", "2", "3")}) + LightSection(2, "3", kThreeLamps));
    const Config config(file.Path());
    CConfigTrafficLight light;
    ASSERT_TRUE(light.Load(2, config)) << log.All();
    EXPECT_EQ(light.GetId(), 32);
    EXPECT_EQ(light.GetNumLights(), 3);
    // Lamps are indexed from 0 here although their sections count from 1, so index 2 is Light2_3.
    // The first index past the end gives null.
    ASSERT_NE(light.GetLight(2), nullptr);
    EXPECT_EQ(light.GetLight(2)->GetRadius(), 259);
    EXPECT_EQ(light.GetLight(3), nullptr);
    // The lamps keep the order of their sections, and the words become the wire types: RED 0,
    // AMBER 2, GREEN 1.
    EXPECT_EQ(Served(light), LightRecord(32, {{0, 1000, 400, 64}, {2, 1000, 500, 64}, {1, 1000, 600, 259}}));
}

// The file may define a light without lamps, unlike a wire record, where the NoLamps row expects
// code 20. The need for a red lamp is thus a check of SetFromData and not of Load.
TEST(ConfigTrafficLightLoad, NoLampsLoads)
{
    LevelLog log;
    const DetectorsFile file(LightSection(1, "0", {}));
    const Config config(file.Path());
    CConfigTrafficLight light;
    ASSERT_TRUE(light.Load(1, config)) << log.All();
    EXPECT_EQ(light.GetNumLights(), 0);
    EXPECT_EQ(light.GetLights().GetCount(), 0);
}

// The section is kept as finished text because the faults sit in different places: the light
// itself, its count, or one of its lamps.
struct LightLoadFailure {
    const char* name;
    std::string section;  // section 2 of the file
    const char* error;
};

// The count is checked as a full number before it is narrowed: 256 cut to a byte would be 0 and
// load as a light without lamps, and -1 would be 255. SixLamps writes all six sections, so the
// limit of five is what refuses it. MissingLamp claims four but writes three, which fails at the
// first key of Light2_4.
const LightLoadFailure kLightLoadFailures[] = {
    {"SixLamps", LightSection(2, "6", {kThreeLamps[0], kThreeLamps[1], kThreeLamps[2], kThreeLamps[0], kThreeLamps[1], kThreeLamps[2]}),
     "CConfigTrafficLight: Invalid configuration parameter (TrafficLight2/NumLights=6), at most 5 lamps"},
    {"CountOfAByteAndMore", LightSection(2, "256", kThreeLamps),
     "CConfigTrafficLight: Invalid configuration parameter (TrafficLight2/NumLights=256), at most 5 lamps"},
    {"NegativeCount", LightSection(2, "-1", kThreeLamps),
     "CConfigTrafficLight: Invalid configuration parameter (TrafficLight2/NumLights=-1), at most 5 lamps"},
    {"CountNotANumber", LightSection(2, "three", kThreeLamps),
     "CConfigTrafficLight: Missing or wrong configuration parameter (TrafficLight2/NumLights)"},
    {"MissingId", "[TrafficLight2]\nNumLights=1\n" + Text("Light2_1", kThreeLamps[0]),
     "CConfigTrafficLight: Missing or wrong configuration parameter (TrafficLight2/Id)"},
    {"MissingLamp", LightSection(2, "4", kThreeLamps),
     "CConfigTrafficLight: Missing or wrong configuration parameter (Light2_4/Type)"},
    {"LowerCaseLampWord", LightSection(2, "3", {kThreeLamps[0], LampOf("amber", "1", "1", "9"), kThreeLamps[2]}),
     "CConfigTrafficLight: Missing or wrong configuration parameter (Light2_2/Type)"},
    {"UnknownLampWord", LightSection(2, "1", {LampOf("BLUE", "1", "1", "9")}),
     "CConfigTrafficLight: Missing or wrong configuration parameter (Light2_1/Type)"},
    {"MissingRadius", LightSection(2, "3", {kThreeLamps[0], kThreeLamps[1], Changed(kThreeLamps[2], "Radius", nullptr)}),
     "CConfigTrafficLight: Missing or wrong configuration parameter (Light2_3/Radius)"},
    {"FractionalX", LightSection(2, "1", {LampOf("RED", "1.5", "1", "9")}),
     "CConfigTrafficLight: Missing or wrong configuration parameter (Light2_1/X)"},
};

void PrintTo(const LightLoadFailure& c, std::ostream* os) { *os << c.name; }

class TrafficLightLoadFailure : public ::testing::TestWithParam<LightLoadFailure> {};

// Section 1 loads two lamps, then the faulty section 2 is loaded into the same light.
// MissingRadius fails at the third lamp, after two good ones, so lamps already read must not have
// replaced the old ones.
TEST_P(TrafficLightLoadFailure, LogsTheKeyAndKeepsTheRecord)
{
    LevelLog log;
    const LightLoadFailure& c = GetParam();
    const DetectorsFile file(LightSection(1, "2", {kThreeLamps[2], kThreeLamps[0]}) + c.section);
    const Config config(file.Path());
    CConfigTrafficLight light;
    ASSERT_TRUE(light.Load(1, config)) << log.All();
    const std::vector<uint8_t> before = Served(light);
    EXPECT_FALSE(light.Load(2, config));
    EXPECT_TRUE(log.HasError(c.error)) << log.All();
    EXPECT_EQ(Served(light), before);
    EXPECT_EQ(light.GetNumLights(), 2);
}

INSTANTIATE_TEST_SUITE_P(Cases, TrafficLightLoadFailure, ::testing::ValuesIn(kLightLoadFailures),
                         [](const ::testing::TestParamInfo<LightLoadFailure>& info) { return std::string(info.param.name); });

// ---- Dump -------------------------------------------------------------------------------------

const char* const kRegionDump =
    "CRegion::Dump() BEGIN ...\n"
    "X1=100;Y1=100\n"
    "X2=200;Y2=100\n"
    "X3=200;Y3=200\n"
    "X4=100;Y4=200\n"
    "CRegion::Dump() END\n\n";

// Builds the common block that each kind prints inside its own frame. The flags are in printing
// order: summaries enabled, send summaries, incidences enabled, send incidences, real time; the
// period is printed between the second and the third. The typeLine brings its own newline, and the
// region text follows Coordinates: on the same line.
std::string CommonDump(const char* typeLine, const char* flags[6], int period)
{
    return std::string("CConfigDetector::Dump() BEGIN ...\nId=21\n") + typeLine +
           "AreSumEnabled   = " + flags[0] + "\n" + "SendSummaries   = " + flags[1] + "\n" +
           "SummariesPeriod = " + std::to_string(period) + "\n" + "AreIncEnabled   = " + flags[2] + "\n" +
           "SendIncidences  = " + flags[3] + "\n" + "SendRTInfo      = " + flags[4] + "\n" + "Coordinates:" +
           kRegionDump + "CConfigDetector::Dump() END\n";
}

TEST(ConfigDetectorDump, EachKindFramesTheCommonPart)
{
    MemoryLog log;
    // Speed, queue and presence records have the summary flags and real time on and the incidence
    // flags off; the next array is the reverse, for red-light and stopped-car records.
    const char* summaryFlags[6] = {"true", "true", "false", "false", "true", ""};
    const char* incidenceFlags[6] = {"false", "false", "true", "true", "false", ""};
    const struct {
        int32_t type;
        const char* kind;
        const char* typeLine;
        // Lines the kind prints before the common block. Only speed has any; the other four print
        // nothing of their own, so their metrics, inputs and video times do not appear in a dump.
        std::string own;
    } cases[] = {
        {kSpeed, "CCSpeedDetector", "type=Speed\n",
         "CalculateMetrics = true\nDistance         = 500\nLength           = 300\n"},
        {kQueue, "CCQueueDetector", "type=Queue\n", ""},
        {kPresence, "CCPresenceDetector", "type=Presence\n", ""},
        {kRed, "CCRedDetector", "type=Red\n", ""},
        {kStopped, "CCStoppedCarDetector", "type=StoppedCar\n", ""},
    };
    for (const auto& c : cases) {
        std::unique_ptr<CConfigDetector> detector = Make(c.type);
        const std::vector<uint8_t> bytes = Record(c.type).Encode();
        ASSERT_EQ(detector->SetFromData(bytes.data(), bytes.size()), 0);
        // Kinds that report incidences print a period of 0, the others the 15 of the fixture's
        // record.
        const bool incidences = c.type == kRed || c.type == kStopped;
        const std::string expected = std::string(c.kind) + "::Dump() BEGIN ...\n" + c.own +
                                     CommonDump(c.typeLine, incidences ? incidenceFlags : summaryFlags,
                                                incidences ? 0 : 15) +
                                     c.kind + "::Dump() END\n\n";
        EXPECT_EQ(DumpOf(*detector), expected) << c.kind;
    }
}

TEST(ConfigTrafficLightDump, PrintsItsLampsAndNoEndLine)
{
    MemoryLog log;
    CConfigTrafficLight light;
    const std::vector<uint8_t> bytes = LightRecord(12, {kRedLamp, kGreenLamp});
    ASSERT_EQ(light.SetFromData(bytes.data(), bytes.size()), 0);
    // Capture starts after the record has been set, so the compared text holds nothing but the
    // output of Dump.
    testing::internal::CaptureStdout();
    light.Dump();
    // The lamps follow in record order, with their types printed as words. Each lamp block ends
    // with a blank line, and after the last one the light adds no closing line, unlike the
    // detectors, so a reader of this output cannot wait for one.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "CConfigTrafficLight::Dump() BEGIN ...\n"
              "Id=12\n"
              "NumLights = 2\n"
              "States:\n"
              "CLight::Dump() BEGIN ...\nType = RED\nPosition-> X=1000;Y=400;Radius=60\nCLight::Dump() END\n\n"
              "CLight::Dump() BEGIN ...\nType = GREEN\nPosition-> X=1000;Y=600;Radius=60\nCLight::Dump() END\n\n");
}

}  // namespace
