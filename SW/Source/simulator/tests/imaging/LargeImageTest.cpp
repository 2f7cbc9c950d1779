// Large incidence pictures and their overlay text: the overlay settings and lines, the comment
// segments, the per-frame and large JPEGs of the imaging tools and the annotated large picture of
// a frame, checked with djpeg, rdjpgcom and a marker walk of the test's own.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "CFSProxy.h"
#include "CFrame.h"
#include "CImageVersion.h"
#include "CImagingToolsProxy.h"
#include "CIncidenceRedLight.h"
#include "CIncidenceStoppedCar.h"
#include "COSD.h"
#include "Config.h"
#include "DSP.h"
#include "DetectionFixtures.h"
#include "EngineFixtures.h"
#include "IFrameBufferOwner.h"
#include "IImagingHost.h"
#include "InsertJpegComments.h"
#include "SCameraBuffer.h"
#include "SFrameBuffer.h"
#include "aScopedLock.h"

namespace {

// ---- settings ----

typedef std::map<std::string, std::string> Settings;
// Stands for a key that is left out of the settings file, which differs from a key with an empty
// value. WriteSettings compares it with a std::string, so the text decides and not the pointer.
const char* const kAbsent = "<absent>";

// Name endings shared by the "OSD/Order..." and "OSD/Label..." keys. The list must have
// kFieldCount entries: a shorter one would leave null pointers at its end, which BaseSettings
// would then append to a string.
const char* const kFieldNames[COSD::kFieldCount] = {
    "UnitId", "DetectorId", "IncidenceId", "UnitDescription1", "UnitDescription2", "UnitDescription3",
    "UnitDescription4", "IncidenceType", "Timestamp", "TimestampMs", "ImageIndex", "Speed",
    "DelayTime", "ElapsedTime", "AmberLightTime", "MaxStopTime", "TotalStoppedTime"};

// Every overlay key present, every field hidden, no labels.
Settings BaseSettings()
{
    // Tests start from this map and override single keys, so a read that fails can be traced to
    // the key a test changed.
    Settings settings;
    settings["Global/SystemId"] = "12";
    settings["OSD/Active"] = "1";
    settings["OSD/Position"] = "LeftTop";
    // An order of -1 hides the field. The label is written as an empty value because a label key
    // that is absent makes the read fail.
    for (const char* name : kFieldNames) {
        settings[std::string("OSD/Order") + name] = "-1";
        settings[std::string("OSD/Label") + name] = "";
    }
    return settings;
}

// Turns the flat "Section/Key" map into an ini file and returns its path. The file name is fixed,
// so a second call in the same folder overwrites the first file. The stream is closed on return,
// before the caller can open the path.
std::string WriteSettings(const TempFolder& folder, const Settings& settings)
{
    // Lines are gathered by section first, so that every section header is written once with all
    // its keys below it.
    std::map<std::string, std::vector<std::string>> sections;
    for (const auto& entry : settings) {
        if (entry.second == kAbsent)
            continue;
        // The first slash separates section from key: "OSD/OrderSpeed" with value "4" becomes the
        // line "OrderSpeed=4" under [OSD]. A key without a slash would not split properly, so
        // callers must supply one.
        size_t slash = entry.first.find('/');
        sections[entry.first.substr(0, slash)].push_back(entry.first.substr(slash + 1) + "=" + entry.second);
    }
    std::string path = folder.Path() + "/Globals.ini";
    std::ofstream out(path);
    for (const auto& section : sections) {
        out << "[" << section.first << "]\n";
        for (const std::string& line : section.second)
            out << line << "\n";
    }
    return path;
}

// ---- frames and incidences ----

class DeletingOwner : public IFrameBufferOwner {
public:
    // Matches the new in FrameOn. The frame stores a pointer to its owner, so the owner must
    // outlive the frames; the fixture keeps it as a member, which outlasts the frames local to a
    // test.
    void ReleaseBuffer(SFrameBuffer* buffer) override { delete buffer; }
};

// Builds a frame tied to camera buffer number index. The time is in microseconds and is split into
// whole seconds and a remainder: 3,076,000 gives 3 seconds and 76,000 microseconds. The caller
// takes over the returned frame and wraps it in a FramePtr.
CFrame* FrameOn(DeletingOwner& owner, int32_t index, int64_t time)
{
    SFrameBuffer* buffer = new SFrameBuffer();
    buffer->index = index;
    buffer->seconds = time / 1000000;
    buffer->microseconds = time % 1000000;
    return new CFrame(time, &owner, buffer);
}

// Lets unique_ptr give up the test's hold through Release() instead of delete. An incidence must
// not be deleted directly by a test.
struct IncidenceDeleter {
    void operator()(CIncidence* incidence) const { incidence->Release(); }
};
typedef std::unique_ptr<CIncidence, IncidenceDeleter> IncidencePtr;
// Frames end by Release() as well. A frame queued in an incidence is still read through GetFrame
// after the test's own FramePtr has gone, so a plain delete here would pull it away from the
// incidence.
struct FrameDeleter {
    void operator()(CFrame* frame) const { frame->Release(); }
};
typedef std::unique_ptr<CFrame, FrameDeleter> FramePtr;

// The fixed numbers reappear in the expected texts: unit 12, detector 7, delay time 300, elapsed
// time 1200 and amber light time 3000. Changing one here breaks the overlay and comment checks
// further down.
IncidencePtr RedLight(FakeDetectorHost& host, int32_t speed)
{
    CIncidenceRedLight* incidence = new CIncidenceRedLight();
    incidence->SetDetector(&host, 12, 7, 4);
    incidence->SetValues(speed, 300, 1200, 3000);
    return IncidencePtr(incidence);
}

// Counterpart of RedLight with the two stopped-car values: maximum stop time 60000 and total
// stopped time 75000.
IncidencePtr StoppedCar(FakeDetectorHost& host)
{
    CIncidenceStoppedCar* incidence = new CIncidenceStoppedCar();
    incidence->SetDetector(&host, 12, 9, 5);
    incidence->SetValues(60000, 75000);
    return IncidencePtr(incidence);
}

// ---- pictures ----

struct Picture {
    // An empty kind marks a failed decode, so tests check kind before they touch the pixels.
    std::string kind;  // "P5" or "P6"
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // rows from the top
    // For "P6" channel 0 is red and 2 is blue, the reverse of the byte order in a CDib row. For
    // "P5" only channel 0 exists. In a colour picture 640 wide, x 2, y 1, channel 2 reads index
    // (640 + 2) * 3 + 2 = 1928. Coordinates are not checked.
    int Channel(int x, int y, int c) const
    {
        int channels = kind == "P6" ? 3 : 1;
        return pixels[(static_cast<size_t>(y) * width + x) * channels + c];
    }
};

// Puts the bytes where the command-line tools can read them and returns the path. A name used
// again replaces the earlier file, which the loops over qualities rely on.
std::string SaveBytes(const TempFolder& folder, const std::string& name, const uint8_t* bytes, int32_t length)
{
    std::string path = folder.Path() + "/" + name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes, 1, static_cast<size_t>(length), file);
    std::fclose(file);
    return path;
}

// The picture djpeg decodes from the file; empty kind when djpeg fails or says anything.
Picture Decode(const std::string& path)
{
    Picture picture;
    int status = -1;
    // The order of the redirections matters: error output is first joined to the captured stream,
    // then standard output alone is sent to the file. Swapped, warnings would land in the .pnm
    // file and the captured text would be empty.
    std::string errors = RunCommand("djpeg -pnm '" + path + "' 2>&1 >'" + path + ".pnm'", &status);
    if (status != 0 || !errors.empty())
        return picture;
    std::ifstream in(path + ".pnm", std::ios::binary);
    int maximum = 0;
    in >> picture.kind >> picture.width >> picture.height >> maximum;
    // Exactly one whitespace byte separates the header from the samples. Left unread, it would
    // become the first sample and shift the whole picture by one byte.
    in.get();
    size_t size = static_cast<size_t>(picture.width) * picture.height * (picture.kind == "P6" ? 3 : 1);
    picture.pixels.resize(size);
    in.read(reinterpret_cast<char*>(picture.pixels.data()), static_cast<std::streamsize>(size));
    // A read that ends early sets the stream's fail state, so a truncated picture is rejected
    // here. A maximum other than 255 would mean samples on another scale than the tests compare
    // with.
    if (!in || maximum != 255)
        picture.kind.clear();
    return picture;
}

// The markers of a JPEG stream up to its first scan, each with its payload.
struct Segment {
    // The second byte of the marker, without its leading 0xFF. The payload leaves out the two
    // length bytes.
    int marker;
    std::string payload;
};
// Collects segments until the scan header or the first malformed one, and returns what it has so
// far. Data that does not start as a JPEG gives an empty list, so tests check the size before they
// index.
std::vector<Segment> WalkMarkers(const uint8_t* bytes, size_t length)
{
    std::vector<Segment> segments;
    if (length < 2 || bytes[0] != 0xFF || bytes[1] != 0xD8)
        return segments;
    // The start marker has no length field, so it is entered by hand. It takes index 0, and an
    // APP0 segment that follows it takes index 1.
    segments.push_back({0xD8, ""});
    size_t at = 2;
    while (at + 4 <= length && bytes[at] == 0xFF) {
        int marker = bytes[at + 1];
        // The length is stored high byte first and counts its own two bytes. A comment "First=1"
        // with its NUL has length 10: the payload is the 8 bytes from at + 4, and the next marker
        // lies 12 bytes on.
        size_t size = (static_cast<size_t>(bytes[at + 2]) << 8) | bytes[at + 3];
        // A length below 2 would make size - 2 wrap around to a huge value, and one past the end
        // would read outside the buffer.
        if (size < 2 || at + 2 + size > length)
            break;
        segments.push_back({marker, std::string(reinterpret_cast<const char*>(bytes + at + 4), size - 2)});
        // Compressed picture data follows the scan header without a length, so stepping on by
        // segment size no longer works from here.
        if (marker == 0xDA)
            break;
        at += 2 + size;
    }
    return segments;
}

// Returns the comments in stream order, one per printed line. An empty comment prints as the bare
// escape and comes back as an empty string, so positions in the list stay meaningful.
std::vector<std::string> ReadComments(const std::string& path)
{
    int status = -1;
    std::string output = RunCommand("rdjpgcom '" + path + "'", &status);
    std::vector<std::string> lines;
    std::istringstream in(output);
    std::string line;
    // rdjpgcom prints the whole segment, the text's NUL included, as the escape "\000".
    const std::string nul = "\\000";
    while (std::getline(in, line)) {
        // The size is tested first because the subtraction is unsigned and would wrap on a line
        // shorter than four characters.
        if (line.size() >= nul.size() && line.compare(line.size() - nul.size(), nul.size(), nul) == 0)
            line.erase(line.size() - nul.size());
        lines.push_back(line);
    }
    return lines;
}

// A smooth colour pattern in blue, green, red with every channel different.
void PaintColours(CDib& image, int shift)
{
    // On a 640 x 480 picture blue climbs from 40 to 205 down the rows and red falls from 220 to 80
    // across the columns. The shift moves the green steps sideways, which makes pictures
    // distinguishable. Green keeps only its low eight bits: with a shift of 200, step 12 gives
    // 270, stored as 14.
    for (int32_t y = 0; y < image.GetHeight(); ++y) {
        uint8_t* row = image.GetRow(y);
        for (int32_t x = 0; x < image.GetWidth(); ++x) {
            row[x * 3] = static_cast<uint8_t>(40 + (y / 40) * 15);          // blue
            row[x * 3 + 1] = static_cast<uint8_t>(30 + ((x + shift) / 64) * 20);  // green
            row[x * 3 + 2] = static_cast<uint8_t>(220 - (x / 80) * 20);     // red
        }
    }
}

// Hands the picture code its engine, overlay and quality without a running program. It owns none
// of the pointers, and either may be null: a null overlay gives a picture without lines, a null
// engine makes the picture fail.
class FakeImagingHost : public IImagingHost {
public:
    FakeImagingHost(DSP* engine, COSD* osd, int32_t quality) : engine_(engine), osd_(osd), quality_(quality) {}
    DSP* GetEngine() override { return engine_; }
    COSD* GetOsd() override { return osd_; }
    int32_t GetCompressionQuality() const override { return quality_; }

private:
    DSP* engine_;
    COSD* osd_;
    int32_t quality_;
};

// Holds a real engine on a fake camera host, plus the overlay and the arrays its lines are written
// to. The usual path is ReadOsd, then Build for overlay tests, or painting a camera buffer and
// then MakeCurrent for picture tests.
class LargeImageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        engineHost_.SetHasSimu(false);
        // The engine must be initialised before any command runs; an assertion that fails here
        // keeps the test body from running.
        ASSERT_TRUE(engine_.Initialize(0));
    }

    // Writes the settings to a file and reads them back through Config, so the parsing is tested
    // too. The same osd_ object is reused by repeated calls. The default product 3 is one that
    // needs the keys of the typed fields such as DelayTime.
    bool ReadOsd(const Settings& settings, int32_t product = 3)
    {
        Config config(WriteSettings(folder_, settings).c_str());
        return osd_.Initialize(config, product);
    }

    // Returns the number of lines filled in texts_, sets_, x_ and y_. Only entries below that
    // number belong to this call, since the arrays are shared by all the calls in a test.
    int32_t Build(const CFrame& frame, const CIncidence& incidence, int32_t number = 1, int32_t count = 3)
    {
        return osd_.BuildLines(frame, incidence, number, count, texts_, sets_, x_, y_, COSD::kMaxLines);
    }

    // Runs command 107 on the buffer so it becomes the engine's current one.
    void MakeCurrent(int32_t index)
    {
        SEngineResult result;
        // A failed assertion leaves this helper only; the test is marked as failed but its body
        // goes on.
        ASSERT_TRUE(engine_.ProcessFrame(index, result));
    }

    TempFolder folder_;
    MemoryLog log_;
    FakeEngineHost engineHost_;
    // Takes the address of engineHost_, so the host must be declared above it: members are built
    // in order of declaration and destroyed in reverse, which keeps the host alive as long as the
    // engine.
    DSP engine_{&engineHost_};
    COSD osd_;
    FakeDetectorHost detectorHost_;
    DeletingOwner owner_;
    // Four parallel arrays: entry i of each describes overlay line i, with its text, character set
    // and position.
    aString texts_[COSD::kMaxLines];
    aString sets_[COSD::kMaxLines];
    int32_t x_[COSD::kMaxLines] = {};
    int32_t y_[COSD::kMaxLines] = {};
};

// Base time in microseconds, at 10:05:03.076 UTC. The 76000 gives a fraction other than zero, so
// the formats with milliseconds and microseconds can be told from the one without.
const int64_t kT0 = UtcSeconds(2026, 12, 18, 10, 5, 3) * 1000000LL + 76000;

// ---- overlay settings ----

struct SettingsCase {
    const char* name;
    // Applied over BaseSettings; the value kAbsent removes the key from the file.
    std::map<std::string, std::string> changes;
    // Decides which keys are required: with 1 the typed fields such as DelayTime are not read,
    // with 2 or 3 a missing one is an error.
    int32_t product;
    bool succeeds;
    const char* line;  // a log line the read must write
};

TEST_F(LargeImageTest, OverlaySettingsAreReadWithTheirLines)
{
    // The cases draw some fine lines. A missing Active counts as false and succeeds, while an
    // unknown word fails. An order that is not a number is reported as missing. Row 31 is accepted
    // and 32 is not, and two fields may not share a row unless both are hidden with -1.
    const SettingsCase cases[] = {
        {"active yes, any case", {{"OSD/Active", "Yes"}}, 3, true, "OSD: Active is set to \"true\""},
        {"active TRUE", {{"OSD/Active", "TRUE"}}, 3, true, "OSD: Position is set to \"LeftTop\""},
        {"active maybe", {{"OSD/Active", "maybe"}}, 3, false, "OSD: Wrong configuration parameter (OSD/Active)"},
        {"active missing", {{"OSD/Active", kAbsent}}, 3, true,
         "OSD: Missing configuration parameter (OSD/Active), assuming false"},
        {"inactive reads nothing more", {{"OSD/Active", "no"}, {"OSD/Position", kAbsent}}, 3, true,
         "OSD: Active is set to \"false\""},
        {"system id missing", {{"Global/SystemId", kAbsent}}, 3, false,
         "OSD: Missing or wrong configuration parameter (Global/SystemId)"},
        {"system id not a number", {{"Global/SystemId", "twelve"}}, 3, false,
         "OSD: Missing or wrong configuration parameter (Global/SystemId)"},
        {"position missing", {{"OSD/Position", kAbsent}}, 3, false,
         "OSD: Missing configuration parameter (OSD/Position)"},
        {"position unknown", {{"OSD/Position", "centre"}}, 3, false,
         "OSD: Wrong configuration parameter (OSD/Position)"},
        {"position right bottom", {{"OSD/Position", "RIGHTBOTTOM"}}, 3, true,
         "OSD: Position is set to \"RightBottom\""},
        {"a line used twice", {{"OSD/OrderUnitId", "3"}, {"OSD/OrderDetectorId", "3"}}, 3, false,
         "OSD: Line 3 used twice"},
        {"line 31 is the last row", {{"OSD/OrderUnitId", "31"}}, 3, true, "OSD.Initialize end"},
        {"line 32 lies outside the rows", {{"OSD/OrderUnitId", "32"}}, 3, false,
         "OSD: Invalid configuration parameter (OSD/OrderUnitId=32)"},
        {"order missing", {{"OSD/OrderImageIndex", kAbsent}}, 3, false,
         "OSD: Missing configuration parameter (OSD/OrderImageIndex)"},
        {"description order missing", {{"OSD/OrderUnitDescription3", kAbsent}}, 3, false,
         "OSD: Missing configuration parameter (OSD/OrderUnitDescription3)"},
        {"order not a number", {{"OSD/OrderSpeed", "x"}}, 3, false,
         "OSD: Missing configuration parameter (OSD/OrderSpeed)"},
        {"speed label missing", {{"OSD/LabelSpeed", kAbsent}}, 3, false,
         "OSD: Missing configuration parameter (OSD/LabelSpped)"},
        {"description label missing", {{"OSD/LabelUnitDescription2", kAbsent}}, 3, false,
         "OSD: Missing configuration parameter (OSD/LabelUnitDescription2)"},
        {"product keys not read on MRPlus",
         {{"OSD/OrderDelayTime", kAbsent}, {"OSD/LabelTotalStoppedTime", kAbsent}}, 1, true, "OSD.Initialize end"},
        {"product order needed on PX", {{"OSD/OrderDelayTime", kAbsent}}, 2, false,
         "OSD: Missing configuration parameter (OSD/OrderDelayTime)"},
        {"product label needed on PXPlus", {{"OSD/LabelTotalStoppedTime", kAbsent}}, 3, false,
         "OSD: Missing configuration parameter (OSD/LabelTotalStoppedTime)"},
        {"product line used twice", {{"OSD/OrderSpeed", "5"}, {"OSD/OrderMaxStopTime", "5"}}, 3, false,
         "OSD: Line 5 used twice"},
    };
    for (const SettingsCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from a fresh map, so changes do not carry over from the case before.
        Settings settings = BaseSettings();
        for (const auto& change : c.changes)
            settings[change.first] = change.second;
        // Without this, a message left by an earlier case could satisfy the checks below.
        log_.Clear();
        EXPECT_EQ(ReadOsd(settings, c.product), c.succeeds);
        EXPECT_TRUE(log_.Contains(c.line)) << c.line;
        EXPECT_TRUE(log_.Contains("OSD.Initialize begin"));
        // The end message is written on success alone, so its presence must equal the expected
        // result; a failing read stops before it.
        EXPECT_EQ(log_.Contains("OSD.Initialize end"), c.succeeds);
    }
}

TEST_F(LargeImageTest, SettingsGiveActivePositionLinesAndLabels)
{
    Settings settings = BaseSettings();
    settings["OSD/Active"] = "yes";
    settings["OSD/Position"] = "righttop";
    settings["OSD/OrderSpeed"] = "4";
    settings["OSD/LabelSpeed"] = "Speed km/h";
    ASSERT_TRUE(ReadOsd(settings));
    EXPECT_TRUE(osd_.IsActive());
    EXPECT_EQ(osd_.GetPosition(), COSD::kRightTop);
    EXPECT_EQ(osd_.GetLine(COSD::kSpeed), 4);
    EXPECT_EQ(osd_.GetLine(COSD::kUnitId), -1);
    EXPECT_STREQ(osd_.GetLabel(COSD::kSpeed).CStr(), "Speed km/h");

    // A second initialisation starts from cleared lines and labels.
    settings["OSD/Active"] = "0";
    // The file still says OrderSpeed=4, but an inactive overlay stops reading after Active. The -1
    // and the empty label below can therefore only come from clearing, not from a new read.
    ASSERT_TRUE(ReadOsd(settings));
    EXPECT_FALSE(osd_.IsActive());
    EXPECT_EQ(osd_.GetLine(COSD::kSpeed), -1);
    EXPECT_STREQ(osd_.GetLabel(COSD::kSpeed).CStr(), "");
}

// ---- overlay lines ----

TEST_F(LargeImageTest, RightBottomLinesAlignOnTheRight)
{
    Settings settings = BaseSettings();
    settings["OSD/Position"] = "RightBottom";
    settings["OSD/OrderUnitId"] = "0";
    settings["OSD/OrderDetectorId"] = "1";
    ASSERT_TRUE(ReadOsd(settings));
    // A frame without a camera buffer is enough here, because the overlay lines need its time and
    // no pixels.
    FramePtr frame(new CFrame(kT0));
    IncidencePtr incidence = RedLight(detectorHost_, 50);
    ASSERT_EQ(Build(*frame, *incidence), 2);
    EXPECT_STREQ(texts_[0].CStr(), "12");
    EXPECT_STREQ(texts_[1].CStr(), "7");
    // A character is 17 wide, so "12" takes 34 and starts at 2536 to end at 2570. The single "7"
    // starts at 2553 and ends at the same edge.
    EXPECT_EQ(x_[0], 2570 - 34);
    EXPECT_EQ(x_[1], 2553);
    // Two lines of 41 pixels end at 1922, so the first starts at 1922 - 82 = 1840 and the second
    // at 1881.
    EXPECT_EQ(y_[0], 1840);
    EXPECT_EQ(y_[1], 1881);
    EXPECT_STREQ(sets_[0].CStr(), "ISO8859-1");
    EXPECT_EQ(osd_.GetLineCount(), 2);
}

TEST_F(LargeImageTest, CornersPlaceTheBlockOfLines)
{
    // Expected place of the first line and x of the second; the second line's y is always 41 below
    // y0. Rows 2 and 5 have a gap between them, which must not show in the result.
    struct Corner {
        const char* position;
        int32_t x0, y0, x1;
    };
    // Lines "Unit 12" (W = 17 x 7 + 23 = 142) on row 2 and "7" on row 5.
    const Corner corners[] = {
        {"LeftTop", 20, 20, 20},
        {"RightTop", 2570 - 142, 20, 2570 - 142 + 142 - 17},
        {"LeftBottom", 20, 1922 - 82, 20},
        {"RightBottom", 2570 - 142, 1922 - 82, 2570 - 142 + 142 - 17},
    };
    for (const Corner& corner : corners) {
        SCOPED_TRACE(corner.position);
        Settings settings = BaseSettings();
        settings["OSD/Position"] = corner.position;
        settings["OSD/OrderUnitId"] = "2";
        settings["OSD/LabelUnitId"] = "Unit";
        settings["OSD/OrderDetectorId"] = "5";
        ASSERT_TRUE(ReadOsd(settings));
        FramePtr frame(new CFrame(kT0));
        IncidencePtr incidence = RedLight(detectorHost_, 50);
        ASSERT_EQ(Build(*frame, *incidence), 2);
        EXPECT_STREQ(texts_[0].CStr(), "Unit 12");
        // The right-hand x counts 24 per blank, the width 23.
        EXPECT_EQ(x_[0], corner.x0 - (corner.x0 == 20 ? 0 : 1));
        EXPECT_EQ(y_[0], corner.y0);
        // The second line is set against the width of 142: 2570 - 142 + 142 - 17 = 2553. It
        // therefore does not share the one-pixel difference of the first line.
        EXPECT_EQ(x_[1], corner.x1);
        EXPECT_EQ(y_[1], corner.y0 + 41);
    }
}

TEST_F(LargeImageTest, FieldTextsFollowTheirFormats)
{
    Settings settings = BaseSettings();
    // Fourteen of the seventeen fields. The second and third descriptions and the total stopped
    // time stay hidden and must not turn up among the lines.
    const char* const order[] = {"UnitId", "DetectorId", "IncidenceId", "UnitDescription1", "UnitDescription4",
                                 "IncidenceType", "Timestamp", "TimestampMs", "ImageIndex", "Speed",
                                 "DelayTime", "ElapsedTime", "AmberLightTime", "MaxStopTime"};
    // Fields go on the even rows 0 to 26, all within the limit of 31, so the test also shows that
    // unused rows leave no gaps.
    int line = 0;
    for (const char* name : order)
        settings[std::string("OSD/Order") + name] = std::to_string(line++ * 2);
    settings["OSD/LabelImageIndex"] = "Image";
    settings["OSD/LabelTimestamp"] = "At";
    ASSERT_TRUE(ReadOsd(settings));
    // Adding 5000 microseconds turns .076000 into .081000, which only the TimestampMs text shows.
    FramePtr frame(new CFrame(kT0 + 5000));
    // A speed of 0 is printed as "---" instead of a number.
    IncidencePtr incidence = RedLight(detectorHost_, 0);
    ASSERT_EQ(Build(*frame, *incidence, 2, 3), 13);  // the stopped-car field stays empty
    const std::vector<std::string> expected = {
        "12", "7", std::to_string(incidence->GetId()), "Description 1", "Description 4", "Red light violation",
        "At 2026-12-18 10:05:03", "2026-12-18 10:05:03.081000", "Image 2/3", "---", "300", "1200", "3000"};
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(std::string(texts_[i].CStr()), expected[i]) << i;
    // Rows skip the empty ones: one line every 41 pixels.
    EXPECT_EQ(y_[12], 20 + 12 * 41);

    IncidencePtr stopped = StoppedCar(detectorHost_);
    // The stopped car has no speed, delay, elapsed or amber light time, so four of the fourteen
    // fields drop out and the maximum stop time moves up to index 9.
    ASSERT_EQ(Build(*frame, *stopped), 10);
    EXPECT_STREQ(texts_[5].CStr(), "Stopped car violation");
    EXPECT_STREQ(texts_[9].CStr(), "60000");
}

TEST_F(LargeImageTest, SpeedAboveZeroIsPrintedAndEmptyTextsBecomeABlank)
{
    Settings settings = BaseSettings();
    settings["OSD/OrderSpeed"] = "0";
    settings["OSD/OrderUnitDescription2"] = "1";
    ASSERT_TRUE(ReadOsd(settings));
    FramePtr frame(new CFrame(kT0));
    // The concrete pointer is kept to call SetValues, while hold owns the object and releases it
    // at the end.
    CIncidenceRedLight* incidence = new CIncidenceRedLight();
    IncidencePtr hold(incidence);
    incidence->SetDetector(nullptr, 12, 7, 4);  // no descriptions
    incidence->SetValues(64, 1, 2, 3);
    ASSERT_EQ(Build(*frame, *incidence), 2);
    EXPECT_STREQ(texts_[0].CStr(), "64");
    // A description that is shown but has no text still takes a line and becomes one blank, unlike
    // a field that does not apply to the incidence, which takes no line at all.
    EXPECT_STREQ(texts_[1].CStr(), " ");
}

TEST_F(LargeImageTest, InactiveOverlayGivesNoLine)
{
    Settings settings = BaseSettings();
    settings["OSD/Active"] = "false";
    // The field is given a row so that the result of 0 comes from the inactive switch and not from
    // having nothing to show.
    settings["OSD/OrderUnitId"] = "0";
    ASSERT_TRUE(ReadOsd(settings));
    FramePtr frame(new CFrame(kT0));
    IncidencePtr incidence = RedLight(detectorHost_, 50);
    EXPECT_EQ(Build(*frame, *incidence), 0);
}

TEST_F(LargeImageTest, SeventeenFieldsFillSixteenLinesAndTheRestIsDropped)
{
    Settings settings = BaseSettings();
    // Each field's index serves as its row, 0 to 16, so the order of kFieldNames is also the order
    // of the lines.
    for (int field = 0; field < COSD::kFieldCount; ++field)
        settings[std::string("OSD/Order") + kFieldNames[field]] = std::to_string(field);
    ASSERT_TRUE(ReadOsd(settings));
    FramePtr frame(new CFrame(kT0));
    IncidencePtr incidence = RedLight(detectorHost_, 50);
    // A red-light incidence fills 15 fields: all fit.
    EXPECT_EQ(Build(*frame, *incidence), 15);

    // Arrays smaller than the lines keep the first rows and log each line dropped.
    log_.Clear();
    // With room for 4 lines, rows 0 to 3 are kept: unit, detector, incidence and first
    // description. The remaining 15 - 4 = 11 are logged as dropped, beginning with "Description
    // 2".
    EXPECT_EQ(osd_.BuildLines(*frame, *incidence, 1, 1, texts_, sets_, x_, y_, 4), 4);
    EXPECT_EQ(log_.Count("OSD: Line \"Description 2\" dropped: the overlay holds 4 lines"), 1);
    EXPECT_EQ(log_.Count("dropped: the overlay holds 4 lines"), 11);
    EXPECT_STREQ(texts_[3].CStr(), "Description 1");
}

TEST_F(LargeImageTest, UnknownIncidenceTypeFillsNoTypedField)
{
    // A type number the overlay does not know, used to reach its fallback branch.
    class OddIncidence : public CIncidence {
    public:
        OddIncidence() : CIncidence(9) {}
    };
    Settings settings = BaseSettings();
    settings["OSD/OrderSpeed"] = "0";
    settings["OSD/OrderIncidenceType"] = "1";
    ASSERT_TRUE(ReadOsd(settings));
    FramePtr frame(new CFrame(kT0));
    OddIncidence* odd = new OddIncidence();
    IncidencePtr hold(odd);
    // Speed has row 0 but gets no text from an unknown type, so "Unknown" from row 1 becomes the
    // first line. The assertion is only logged, and the call still returns its result.
    ASSERT_EQ(Build(*frame, *odd), 1);
    EXPECT_STREQ(texts_[0].CStr(), "Unknown");
    EXPECT_TRUE(log_.Contains("ASSERT:.\\Src\\OSD("));
}

// ---- comment segments ----

// A real JPEG of a small picture, with the JFIF header libjpeg writes.
std::vector<uint8_t> SmallJpeg()
{
    CDib picture;
    // Create takes rows before columns, so this is 16 rows of 24 pixels with 24 bits each.
    picture.Create(16, 24, 24);
    PaintColours(picture, 0);
    std::unique_ptr<uint8_t[]> bytes;
    int32_t length = 0;
    picture.EncodeJpeg(80, bytes, length);
    // Copied into a vector because the encoder's buffer is freed when this function returns.
    return std::vector<uint8_t>(bytes.get(), bytes.get() + length);
}

TEST_F(LargeImageTest, CommentsFollowTheApp0SegmentInOrder)
{
    std::vector<uint8_t> jpeg = SmallJpeg();
    ASSERT_GT(jpeg.size(), 20u);
    // The offsets used below rest on APP0 being the first segment: bytes 0 and 1 are the start
    // marker, 2 and 3 the APP0 marker, 4 and 5 its length.
    ASSERT_EQ(jpeg[3], 0xE0);  // the JFIF segment
    aList<aString> texts;
    texts.AddTail("First=1");
    // An empty text must still produce a segment, holding just the NUL.
    texts.AddTail("");
    texts.AddTail("Third comment");
    std::unique_ptr<uint8_t[]> out;
    int32_t length = 0;
    ASSERT_TRUE(InsertJpegComments(jpeg.data(), static_cast<int32_t>(jpeg.size()), texts, out, length));
    // A comment adds 5 bytes to its text: two for the marker, two for the length and one for the
    // NUL. The three here add 12 + 5 + 18 = 35.
    EXPECT_EQ(length, static_cast<int32_t>(jpeg.size()) + (7 + 5) + (0 + 5) + (13 + 5));
    std::vector<Segment> segments = WalkMarkers(out.get(), static_cast<size_t>(length));
    ASSERT_GE(segments.size(), 6u);
    EXPECT_EQ(segments[1].marker, 0xE0);
    EXPECT_EQ(segments[2].marker, 0xFE);
    // The explicit length of 8 takes in the literal's own NUL; without it the string would stop at
    // 7 characters.
    EXPECT_EQ(segments[2].payload, std::string("First=1", 8));  // the text and its NUL
    EXPECT_EQ(segments[3].payload, std::string("", 1));
    EXPECT_EQ(segments[4].payload, std::string("Third comment", 14));
    EXPECT_NE(segments[5].marker, 0xFE);
    // Everything after the comments is the original stream.
    const size_t head = 4 + ((jpeg[4] << 8) | jpeg[5]);
    // The head is the start marker, the APP0 marker and the APP0 length: for the usual JFIF length
    // of 16 that is 20 bytes. The rest of the stream must reappear unchanged, 35 bytes further on.
    EXPECT_EQ(0, std::memcmp(out.get() + head + 12 + 5 + 18, jpeg.data() + head, jpeg.size() - head));
    std::string path = SaveBytes(folder_, "commented.jpg", out.get(), length);
    EXPECT_EQ(Decode(path).kind, "P6");
    EXPECT_EQ(ReadComments(path), (std::vector<std::string>{"First=1", "", "Third comment"}));
}

TEST_F(LargeImageTest, CommentsWithoutAnAppSegmentGoRightAfterTheStart)
{
    std::vector<uint8_t> jpeg = SmallJpeg();
    const size_t app = 4 + ((jpeg[4] << 8) | jpeg[5]);
    std::vector<uint8_t> bare(jpeg.begin(), jpeg.begin() + 2);
    // Joins the two-byte start marker directly to what followed APP0, so the stream begins with a
    // quantisation table (0xDB) and the comment has to go in between.
    bare.insert(bare.end(), jpeg.begin() + static_cast<long>(app), jpeg.end());
    aList<aString> texts;
    texts.AddTail("Only");
    std::unique_ptr<uint8_t[]> out;
    int32_t length = 0;
    ASSERT_TRUE(InsertJpegComments(bare.data(), static_cast<int32_t>(bare.size()), texts, out, length));
    std::vector<Segment> segments = WalkMarkers(out.get(), static_cast<size_t>(length));
    ASSERT_GE(segments.size(), 3u);
    EXPECT_EQ(segments[1].marker, 0xFE);
    EXPECT_EQ(segments[2].marker, 0xDB);
    EXPECT_EQ(Decode(SaveBytes(folder_, "bare.jpg", out.get(), length)).kind, "P6");
}

TEST_F(LargeImageTest, CommentsRefuseBadInput)
{
    std::vector<uint8_t> jpeg = SmallJpeg();
    aList<aString> texts;
    texts.AddTail("x");
    std::unique_ptr<uint8_t[]> out;
    // Starts at a value other than zero so that the reset to 0 on failure can be seen.
    int32_t length = 7;
    const uint8_t notJpeg[] = {'G', 'I', 'F', '8', '9', 'a'};
    EXPECT_FALSE(InsertJpegComments(notJpeg, 6, texts, out, length));
    EXPECT_FALSE(out);
    EXPECT_EQ(length, 0);
    EXPECT_FALSE(InsertJpegComments(nullptr, 10, texts, out, length));
    // An APP0 length that runs past the stream.
    std::vector<uint8_t> cut(jpeg.begin(), jpeg.begin() + 10);
    // The stream ends after 10 bytes, while an APP0 segment of the usual length 16 would reach to
    // byte 20.
    EXPECT_FALSE(InsertJpegComments(cut.data(), static_cast<int32_t>(cut.size()), texts, out, length));
    EXPECT_TRUE(log_.Contains("runs past the 10-byte stream"));
    // A text that does not fit a segment's 16-bit length.
    aList<aString> longTexts;
    // The 16-bit length counts text, NUL and its own two bytes: 65533 + 1 + 2 = 65536 is one too
    // many. The 65532 characters tried next give 65535, the largest value that fits.
    longTexts.AddTail(aString(std::string(65533, 'a').c_str()));
    EXPECT_FALSE(InsertJpegComments(jpeg.data(), static_cast<int32_t>(jpeg.size()), longTexts, out, length));
    aList<aString> longest;
    longest.AddTail(aString(std::string(65532, 'a').c_str()));
    ASSERT_TRUE(InsertJpegComments(jpeg.data(), static_cast<int32_t>(jpeg.size()), longest, out, length));
    std::vector<Segment> segments = WalkMarkers(out.get(), static_cast<size_t>(length));
    ASSERT_GE(segments.size(), 3u);
    EXPECT_EQ(segments[2].payload.size(), 65533u);
}

// ---- per-frame and large JPEGs ----

TEST_F(LargeImageTest, FrameJpegNeedsACurrentBuffer)
{
    CImagingToolsProxy tools(engine_);
    std::unique_ptr<uint8_t[]> jpeg;
    // Without a current buffer the result is -1, which is distinct from the 0 for a picture that
    // cannot be made.
    EXPECT_EQ(tools.GetJpegImage(75, jpeg), -1);
    EXPECT_EQ(tools.GetLargeJpegImage(75, jpeg), 0);  // nothing enlarged yet
    EXPECT_FALSE(jpeg);
}

TEST_F(LargeImageTest, GreyFrameJpegIsTheMeanOfTheColours)
{
    PaintColours(engineHost_.GetCameraBuffer(1)->image, 0);
    MakeCurrent(1);
    CImagingToolsProxy tools(engine_);
    // The sign of the quality must make no difference to the decoded picture, so both values go
    // through the same checks.
    for (int32_t quality : {75, -75}) {
        SCOPED_TRACE(quality);
        std::unique_ptr<uint8_t[]> jpeg;
        int32_t length = tools.GetJpegImage(quality, jpeg);
        ASSERT_GT(length, 0);
        Picture picture = Decode(SaveBytes(folder_, "grey.jpg", jpeg.get(), length));
        ASSERT_EQ(picture.kind, "P5");
        ASSERT_EQ(picture.width, 640);
        ASSERT_EQ(picture.height, 480);
        const CDib& frame = engineHost_.GetCameraBuffer(1)->image;
        int worst = 0;
        // A step of 7 has no common factor with the 8-pixel JPEG blocks, so the samples fall on
        // varying places inside them.
        for (int y = 2; y < 480; y += 7) {
            const uint8_t* row = frame.GetRow(y);
            for (int x = 2; x < 640; x += 7) {
                // The plain average without weights, in whole numbers: at the first sample 40, 30
                // and 220 give 290 / 3 = 96.
                int mean = (row[x * 3] + row[x * 3 + 1] + row[x * 3 + 2]) / 3;
                worst = std::max(worst, std::abs(picture.Channel(x, y, 0) - mean));
            }
        }
        // Leaves room for the loss of JPEG compression, which is strongest at the steps of the
        // pattern.
        EXPECT_LE(worst, 12);
    }
}

TEST_F(LargeImageTest, EngineFrameJpegIsTheToolsGreyJpeg)
{
    PaintColours(engineHost_.GetCameraBuffer(1)->image, 30);
    MakeCurrent(1);
    std::unique_ptr<uint8_t[]> fromEngine;
    int32_t engineLength = 0;
    ASSERT_TRUE(engine_.CopyJpeg(fromEngine, engineLength));
    CImagingToolsProxy tools(engine_);
    std::unique_ptr<uint8_t[]> fromTools;
    const int32_t toolsLength = tools.GetJpegImage(engineHost_.GetCompressionQuality(), fromTools);
    // Lengths are compared first and the test stops if they differ, so memcmp cannot read past the
    // shorter picture.
    ASSERT_EQ(toolsLength, engineLength);
    EXPECT_EQ(0, std::memcmp(fromEngine.get(), fromTools.get(), static_cast<size_t>(engineLength)));
}

TEST_F(LargeImageTest, FrameJpegOfAHeldBufferIgnoresTheCurrentOne)
{
    engineHost_.Paint(0, [](int32_t, int32_t) { return 30; });
    engineHost_.Paint(2, [](int32_t, int32_t) { return 200; });
    MakeCurrent(0);
    CImagingToolsProxy tools(engine_);
    std::unique_ptr<uint8_t[]> jpeg;
    // Buffer 0 is current at this point, yet an explicit null gives -1: the overload with a buffer
    // argument does not fall back on the current one.
    EXPECT_EQ(tools.GetJpegImage(75, jpeg, nullptr), -1);
    int32_t length = tools.GetJpegImage(75, jpeg, engineHost_.GetCameraBuffer(2));
    ASSERT_GT(length, 0);
    Picture picture = Decode(SaveBytes(folder_, "held.jpg", jpeg.get(), length));
    ASSERT_EQ(picture.kind, "P5");
    // Buffer 0 is painted 30 and buffer 2 is painted 200, so the value shows which one was
    // encoded.
    EXPECT_NEAR(picture.Channel(320, 240, 0), 200, 2);
}

TEST_F(LargeImageTest, QualityThousandGivesTheColourFrame)
{
    PaintColours(engineHost_.GetCameraBuffer(2)->image, 0);
    MakeCurrent(2);
    CImagingToolsProxy tools(engine_);
    // The value 1000 selects the colour picture instead of the grey one, with either sign.
    for (int32_t quality : {1000, -1000}) {
        SCOPED_TRACE(quality);
        std::unique_ptr<uint8_t[]> jpeg;
        int32_t length = tools.GetJpegImage(quality, jpeg);
        ASSERT_GT(length, 0);
        Picture picture = Decode(SaveBytes(folder_, "colour.jpg", jpeg.get(), length));
        ASSERT_EQ(picture.kind, "P6");
        const CDib& frame = engineHost_.GetCameraBuffer(2)->image;
        int worst = 0;
        for (int y = 4; y < 480; y += 9) {
            const uint8_t* row = frame.GetRow(y);
            for (int x = 4; x < 640; x += 9) {
                // The decoded picture is in red, green, blue order and the camera row in blue,
                // green, red, so channel 0 is compared with byte 2 and channel 2 with byte 0.
                worst = std::max(worst, std::abs(picture.Channel(x, y, 0) - row[x * 3 + 2]));  // red
                worst = std::max(worst, std::abs(picture.Channel(x, y, 2) - row[x * 3]));      // blue
            }
        }
        EXPECT_LE(worst, 16);
    }
}

TEST_F(LargeImageTest, ZoomedFrameJpegEnlargesTheLiveWindow)
{
    // Grey value by position, distinct per 4-pixel cell of the window.
    engineHost_.Paint(0, [](int32_t x, int32_t y) { return (x / 8) * 8 % 256 ^ (y / 8) * 16 % 256; });
    {
        // The command buffer is shared, so the lock covers both filling it and running the
        // command. The inner scope releases it before MakeCurrent calls the engine again.
        aScopedLock lock(engine_.GetLock());
        DSP::SLiveImageBlock block = {};
        // A window of 160 x 120 pixels, a quarter of the frame in each direction, so that it fills
        // 640 x 480 at four times the size.
        block.x1 = 200;
        block.x2 = 360;
        block.y1 = 100;
        block.y2 = 220;
        block.zoom = 1;
        std::memcpy(engine_.GetCommandBuffer(), &block, sizeof(block));
        ASSERT_TRUE(engine_.ExecCommand(DSP::kLiveImage, sizeof(block), sizeof(block), 0));
    }
    MakeCurrent(0);
    ASSERT_TRUE(engine_.IsZoom());
    int32_t left = 0, right = 0, top = 0, bottom = 0;
    // The comparison uses the window the engine reports instead of the one requested, so it
    // follows the window actually in force.
    engine_.GetLiveWindow(left, right, top, bottom);
    CImagingToolsProxy tools(engine_);
    std::unique_ptr<uint8_t[]> jpeg;
    int32_t length = tools.GetJpegImage(90, jpeg);
    ASSERT_GT(length, 0);
    Picture picture = Decode(SaveBytes(folder_, "zoom.jpg", jpeg.get(), length));
    ASSERT_EQ(picture.kind, "P5");
    const CDib& frame = engineHost_.GetCameraBuffer(0)->image;
    // Memory rows count from the bottom: output memory row r shows source memory row top + r / 4.
    int worst = 0;
    int compared = 0;
    for (int y = 1; y < 480; y += 11) {
        for (int x = 1; x < 640; x += 13) {
            // The decoded picture counts rows from the top and memory from the bottom: y = 1 is
            // memory row 478, and 478 / 4 = 119 makes it source row top + 119.
            const int memoryRow = 479 - y;
            const int sourceMemoryRow = top + memoryRow / 4;
            const uint8_t* row = frame.GetPixels() + static_cast<size_t>(sourceMemoryRow) * frame.GetStride();
            // The painted pattern is grey, so the first byte of the pixel stands for all three
            // channels.
            const int expected = row[(left + x / 4) * 3];
            // Skip samples at an edge of the pattern, where JPEG rings.
            if (((left + x / 4) % 8) < 2 || ((479 - sourceMemoryRow) % 8) < 2)
                continue;
            worst = std::max(worst, std::abs(picture.Channel(x, y, 0) - expected));
            ++compared;
        }
    }
    // Samples near the pattern's edges are skipped, so this guards against a test that passes
    // because nothing was compared.
    EXPECT_GT(compared, 50);
    EXPECT_LE(worst, 24);
}

TEST_F(LargeImageTest, FrameJpegOfTheWrongSizeOrWithoutPixelsGivesNothing)
{
    CImagingToolsProxy tools(engine_);
    MakeCurrent(3);
    std::unique_ptr<uint8_t[]> jpeg;
    // Shrunk only after MakeCurrent, so the engine has already accepted the buffer and the size
    // check of the tools is what refuses it. The arguments are rows, then columns, hence "320 x
    // 240" in the message.
    engineHost_.GetCameraBuffer(3)->image.Create(240, 320, 24);
    EXPECT_EQ(tools.GetJpegImage(75, jpeg), 0);
    EXPECT_TRUE(log_.Contains("ImagingToolsProxy: The camera picture is 320 x 240 pixels of 24 bits"));
    CDib empty;
    empty.Clone(engineHost_.GetCameraBuffer(3)->image);
    engineHost_.GetCameraBuffer(3)->image.Create(0, 0, 24);  // refused: no pixels left
    EXPECT_FALSE(engineHost_.GetCameraBuffer(3)->image.HasPixels());
    // The result is 0 and not -1 because a current buffer exists; it just holds no picture.
    EXPECT_EQ(tools.GetJpegImage(75, jpeg), 0);
    EXPECT_FALSE(jpeg);
}

TEST_F(LargeImageTest, JpegThatOutgrowsItsBufferIsRefused)
{
    // Noise at quality 100 does not fit 307,200 bytes.
    uint32_t seed = 12345;
    // The seed is captured by reference so the sequence runs on from pixel to pixel. Its fixed
    // start gives the same noise in every run.
    engineHost_.Paint(0, [&seed](int32_t, int32_t) {
        seed = seed * 1103515245u + 12345u;
        // Takes bits 16 to 23, since the low bits of such a generator repeat after few steps.
        return static_cast<int32_t>((seed >> 16) & 0xFF);
    });
    MakeCurrent(0);
    CImagingToolsProxy tools(engine_);
    std::unique_ptr<uint8_t[]> jpeg;
    // The limit of 307,200 bytes equals 640 * 480, one byte per pixel. A picture over it is
    // refused as a whole, with no partial data returned.
    EXPECT_EQ(tools.GetJpegImage(100, jpeg), 0);
    EXPECT_FALSE(jpeg);
    EXPECT_TRUE(log_.Contains("does not fit its 307200-byte buffer"));
}

TEST_F(LargeImageTest, OverlayBlockHoldsTheLinesInTheirSlots)
{
    aString texts[COSD::kMaxLines];
    aString sets[COSD::kMaxLines];
    int32_t x[COSD::kMaxLines] = {};
    int32_t y[COSD::kMaxLines] = {};
    texts[0] = "Unit 12";
    // Longer than a slot of 255 bytes, to show that a text is cut to 254 characters and keeps its
    // closing NUL.
    texts[1] = aString(std::string(300, 'w').c_str());
    sets[0] = sets[1] = "ISO8859-1";
    x[0] = 20;
    y[0] = 61;
    // A negative position must reach the block unchanged.
    x[1] = -5;
    y[1] = 1881;
    CImagingToolsProxy tools(engine_);
    ASSERT_TRUE(tools.AddOsdInfo(texts, sets, x, y, 2));
    aScopedLock lock(engine_.GetLock());
    const uint8_t* block = engine_.GetCommandBuffer();
    // Copies the four bytes out instead of casting the pointer, which avoids any demand on
    // alignment.
    auto wordAt = [block](int offset) {
        int32_t value;
        std::memcpy(&value, block + offset, 4);
        return value;
    };
    EXPECT_EQ(wordAt(0), engine_.GetEngineWord());
    EXPECT_STREQ(reinterpret_cast<const char*>(block + 4), "Unit 12");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block + 4 + 255)), std::string(254, 'w'));
    EXPECT_EQ(block[4 + 2 * 255], 0);  // no third line
    EXPECT_STREQ(reinterpret_cast<const char*>(block + 4084), "ISO8859-1");
    EXPECT_STREQ(reinterpret_cast<const char*>(block + 4084 + 255), "ISO8859-1");
    EXPECT_EQ(wordAt(8164), 20);
    EXPECT_EQ(wordAt(8168), -5);
    EXPECT_EQ(wordAt(8228), 61);
    EXPECT_EQ(wordAt(8232), 1881);

    DSP stopped(&engineHost_);  // never initialised: the command fails
    CImagingToolsProxy refused(stopped);
    EXPECT_FALSE(refused.AddOsdInfo(texts, sets, x, y, 2));
    EXPECT_TRUE(log_.Contains("ImagingToolsProxy: Error adding osd info"));
}

TEST_F(LargeImageTest, FileSystemProxyOnlyLogs)
{
    CFSProxy proxy;
    EXPECT_TRUE(proxy.Initialize());
    EXPECT_TRUE(log_.Contains("FSProxy.Initialize()"));
    EXPECT_TRUE(log_.Contains("FSProxy.Initialize() end"));
}

TEST_F(LargeImageTest, ImageVersionCopiesTheBytesWithANul)
{
    const uint8_t bytes[] = {0xFF, 0xD8, 0x41, 0xFF, 0xD9};
    CImageVersion picture(bytes, 5, kT0);
    ASSERT_EQ(picture.GetLength(), 5);
    EXPECT_EQ(0, std::memcmp(picture.GetBytes(), bytes, 5));
    // The extra byte lies just past the reported length, so reading index 5 of a 5-byte picture is
    // valid.
    EXPECT_EQ(picture.GetBytes()[5], 0);
    EXPECT_EQ(picture.GetTime(), kT0);
    EXPECT_EQ(picture.GetVersion(), -1);
    // A null source gives an empty picture whatever length is passed; a negative length is treated
    // the same way below.
    CImageVersion empty(nullptr, 10, 0, 3);
    EXPECT_EQ(empty.GetLength(), 0);
    EXPECT_EQ(empty.GetBytes(), nullptr);
    CImageVersion negative(bytes, -1, 0);
    EXPECT_EQ(negative.GetLength(), 0);
}

// ---- large pictures ----

TEST_F(LargeImageTest, LargePicturesCarryTheFrameAndTheirComments)
{
    Settings settings = BaseSettings();
    settings["OSD/OrderUnitId"] = "0";
    settings["OSD/LabelUnitId"] = "Unit";
    settings["OSD/OrderImageIndex"] = "1";
    ASSERT_TRUE(ReadOsd(settings));
    FakeImagingHost host(&engine_, &osd_, 90);
    IncidencePtr incidence = RedLight(detectorHost_, 55);
    for (int32_t i = 0; i < 3; ++i) {
        // Shifts of 0, 100 and 200 give the three frames different pictures, so a mix-up of
        // buffers would show in the pixel comparison.
        PaintColours(engineHost_.GetCameraBuffer(i)->image, i * 100);
        FramePtr frame(FrameOn(owner_, i, kT0 + i * 76000));
        // The incidence must keep the frame alive by itself, because the test's FramePtr releases
        // it at the end of this pass and the next loop still reads it.
        ASSERT_TRUE(incidence->Enqueue(frame.get()));
    }
    const std::vector<std::string> infoLines = {
        "Id:" + std::to_string(incidence->GetId()), "Type:RED_LIGHT_VIOLATION", "Unit:12", "Detector:7",
        "DetectorType:RED_LIGHT", "Speed:55", "ElapsedTime:1200", "AmberLightTime:3000", "DelayTime:300"};
    for (int32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // The index passed is zero-based, while the overlay and the Image comment show it counted
        // from one: i = 0 gives "1/3".
        std::unique_ptr<CImageVersion> picture(incidence->GetFrame(i)->CreateLargeImage(incidence.get(), i, 3, host));
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->GetTime(), kT0 + i * 76000);
        EXPECT_EQ(picture->GetVersion(), -1);

        // Segments: SOI, APP0, then the comments, then the tables.
        std::vector<Segment> segments = WalkMarkers(picture->GetBytes(), static_cast<size_t>(picture->GetLength()));
        // Start marker, APP0, 3 leading comments, 9 information lines and the first table make 2 +
        // 12 + 1 = 15 segments, so index 14 is the table checked below.
        ASSERT_GE(segments.size(), 15u);
        EXPECT_EQ(segments[1].marker, 0xE0);
        for (size_t s = 2; s < 2 + 3 + infoLines.size(); ++s)
            EXPECT_EQ(segments[s].marker, 0xFE) << s;
        EXPECT_EQ(segments[2 + 3 + infoLines.size()].marker, 0xDB);

        std::string path = SaveBytes(folder_, "large" + std::to_string(i) + ".jpg", picture->GetBytes(),
                                     picture->GetLength());
        // The Timestamp comment is the same for all three pictures, the time of the incidence's
        // first frame, while GetTime above moves on by 76 ms per frame.
        std::vector<std::string> expected = {"SIG=" + std::string(512, '0'),
                                             "Image=" + std::to_string(i + 1) + "/3",
                                             "Timestamp=2026-12-18 10:05:03.076"};
        expected.insert(expected.end(), infoLines.begin(), infoLines.end());
        EXPECT_EQ(ReadComments(path), expected);

        // The overlay lines went to the engine's block.
        {
            // The command buffer is reused, so the lines are read under the lock before the next
            // picture is made.
            aScopedLock lock(engine_.GetLock());
            const char* slots = reinterpret_cast<const char*>(engine_.GetCommandBuffer());
            EXPECT_STREQ(slots + 4, "Unit 12");
            EXPECT_EQ(std::string(slots + 4 + 255), std::to_string(i + 1) + "/3");
        }

        // Every 4 x 4 block shows its frame pixel.
        Picture large = Decode(path);
        ASSERT_EQ(large.kind, "P6");
        ASSERT_EQ(large.width, 2560);
        ASSERT_EQ(large.height, 1920);
        const CDib& frame = engineHost_.GetCameraBuffer(i)->image;
        int worst = 0;
        // The odd steps 37 and 41 make the samples visit every offset inside the 4 x 4 blocks, not
        // just their corners.
        for (int y = 1; y < 1920; y += 37) {
            // 2560 x 1920 is four times 640 x 480, so dividing by 4 leads back to the frame pixel:
            // x = 43 belongs to pixel 10.
            const uint8_t* row = frame.GetRow(y / 4);
            for (int x = 2; x < 2560; x += 41) {
                const uint8_t* pixel = row + (x / 4) * 3;
                worst = std::max(worst, std::abs(large.Channel(x, y, 0) - pixel[2]));
                worst = std::max(worst, std::abs(large.Channel(x, y, 1) - pixel[1]));
                worst = std::max(worst, std::abs(large.Channel(x, y, 2) - pixel[0]));
            }
        }
        EXPECT_LE(worst, 16);
    }
}

TEST_F(LargeImageTest, LargePictureOfAStoppedCarWithoutOverlay)
{
    FakeImagingHost host(&engine_, nullptr, 40);
    IncidencePtr incidence = StoppedCar(detectorHost_);
    PaintColours(engineHost_.GetCameraBuffer(0)->image, 0);
    // 76,000 + 999,999 microseconds carry into the next second and leave 75,999. The comment must
    // show .075, so milliseconds are cut off and not rounded up to .076.
    FramePtr frame(FrameOn(owner_, 0, kT0 + 999999));
    ASSERT_TRUE(incidence->Enqueue(frame.get()));
    std::unique_ptr<CImageVersion> picture(frame->CreateLargeImage(incidence.get(), 0, 1, host));
    ASSERT_TRUE(picture);
    std::string path = SaveBytes(folder_, "stopped.jpg", picture->GetBytes(), picture->GetLength());
    std::vector<std::string> comments = ReadComments(path);
    // Three leading comments and seven information lines: a stopped car has two typed values where
    // a red light has four.
    ASSERT_EQ(comments.size(), 10u);
    EXPECT_EQ(comments[1], "Image=1/1");
    EXPECT_EQ(comments[2], "Timestamp=2026-12-18 10:05:04.075");
    EXPECT_EQ(comments[4], "Type:STOPPED_CAR_VIOLATION");
    EXPECT_EQ(comments[7], "DetectorType:STOPPED_CAR");
    EXPECT_EQ(comments[8], "MaxStopTime:60000");
    EXPECT_EQ(comments[9], "TotalStoppedTime:75000");
    EXPECT_EQ(Decode(path).kind, "P6");
}

TEST_F(LargeImageTest, IncidenceWithoutReservedFramesHasNoPlaceOrTime)
{
    FakeImagingHost host(&engine_, nullptr, 50);
    IncidencePtr incidence = RedLight(detectorHost_, 10);
    // The frame is never queued in the incidence, and the count passed below is 0.
    FramePtr frame(FrameOn(owner_, 1, kT0));
    std::unique_ptr<CImageVersion> picture(frame->CreateLargeImage(incidence.get(), 0, 0, host));
    ASSERT_TRUE(picture);
    std::vector<std::string> comments =
        ReadComments(SaveBytes(folder_, "alone.jpg", picture->GetBytes(), picture->GetLength()));
    // SIG and the nine red-light lines remain. The Image and Timestamp comments are left out, so
    // "Id:" moves up to index 1.
    ASSERT_EQ(comments.size(), 10u);
    EXPECT_EQ(comments[0], "SIG=" + std::string(512, '0'));
    EXPECT_EQ(comments[1].substr(0, 3), "Id:");
}

TEST_F(LargeImageTest, LargePictureIsRefusedWithoutItsParts)
{
    IncidencePtr incidence = RedLight(detectorHost_, 10);
    FakeImagingHost host(&engine_, nullptr, 50);
    FakeImagingHost noEngine(nullptr, nullptr, 50);

    FramePtr bare(new CFrame(kT0));  // no camera buffer
    EXPECT_EQ(bare->CreateLargeImage(incidence.get(), 0, 1, host), nullptr);
    FramePtr frame(FrameOn(owner_, 1, kT0));
    EXPECT_EQ(frame->CreateLargeImage(nullptr, 0, 1, host), nullptr);
    // A null engine is refused before any picture is made, even though frame and incidence are
    // valid.
    EXPECT_EQ(frame->CreateLargeImage(incidence.get(), 0, 1, noEngine), nullptr);
    // No process-wide host yet.
    EXPECT_EQ(frame->CreateLargeImage(incidence.get(), 0, 1), nullptr);
    IImagingHost::SetCurrent(&host);
    std::unique_ptr<CImageVersion> made(frame->CreateLargeImage(incidence.get(), 0, 1));
    // Reset before the result is checked, because the host is local to this test and later tests
    // must not find a pointer to it.
    IImagingHost::SetCurrent(nullptr);
    EXPECT_TRUE(made);

    // A buffer outside the pool, or a picture of the wrong size, is not enlarged: no stale picture.
    FramePtr outside(FrameOn(owner_, 9, kT0));
    // A picture was made successfully just before, so a null here also shows that the earlier
    // enlarged picture is not handed out again.
    EXPECT_EQ(outside->CreateLargeImage(incidence.get(), 0, 1, host), nullptr);
    // The buffer index is valid this time, and only the size of 320 x 240 stands in the way.
    engineHost_.GetCameraBuffer(2)->image.Create(240, 320, 24);
    FramePtr small(FrameOn(owner_, 2, kT0));
    EXPECT_EQ(small->CreateLargeImage(incidence.get(), 0, 1, host), nullptr);
    EXPECT_TRUE(log_.Contains("DSP: Can't enlarge camera buffer 2"));
}

}  // namespace
