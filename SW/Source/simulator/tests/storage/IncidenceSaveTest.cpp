// The end of an incidence's road: its large pictures, the files it stores (pictures, XML
// description, video copy) checked with djpeg, xmllint and an XSD of the description, cmp and
// sha256sum; the picture and video chunks the central system fetches; and the sample videos,
// checked with ffprobe and against what their generator draws.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CFrame.h"
#include "CHistoricIncidences.h"
#include "CImageMsgQ.h"
#include "CImageMsgR.h"
#include "CImageVersion.h"
#include "CIncidenceRedLight.h"
#include "CIncidenceStoppedCar.h"
#include "CVideoMsgQ.h"
#include "CVideoMsgR.h"
#include "CameraFixtures.h"
#include "DetectionFixtures.h"
#include "FolderEntries.h"
#include "IncidenceFixtures.h"

namespace {

// The absolute path lets xmllint find the schema whatever folder the test is run from.
const std::string kSchema = std::string(KIT_SOURCE_DIR) + "/SW/Source/simulator/tests/storage/Incidence.xsd";
// Microseconds since the epoch for 10:05:03.076 UTC. The stored times follow from it: a picture 76
// ms later reads 10:05:03.152000, and a window opening 3 s earlier starts at 10:05:00.076000.
const int64_t kT0 = UtcSeconds(2026, 12, 18, 10, 5, 3) * 1000000LL + 76000;

struct IncidenceDeleter {
    // Gives back one reference instead of deleting, because a historic, a task or a detector may
    // hold references of its own to the same incidence.
    void operator()(CIncidence* incidence) const { incidence->Release(); }
};
// Holds the reference a test got when it made the incidence. Calls that need the plain pointer get
// it through get(), which leaves the test's reference in place.
template <class T>
using Owned = std::unique_ptr<T, IncidenceDeleter>;
using foldertest::Entries;

// Runs a command and returns its output ready to compare with a literal. The exit status is copied
// out only if the caller asks for it, so checks that look at the text alone can leave it out.
std::string Shell(const std::string& command, int* status = nullptr)
{
    int result = 0;
    std::string output = RunCommand(command, &result);
    if (status != nullptr)
        *status = result;
    // Strips every trailing line end, so a tool that prints nothing and one that prints a bare
    // newline both give an empty string. Line ends inside the output stay.
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r'))
        output.pop_back();
    return output;
}

// Evaluates one expression on a stored description. Error output is merged into the result, so a
// file that can't be parsed shows its message in the failed comparison. The string() of a missing
// element is an empty string, which is why absence is tested with count() instead.
std::string XPath(const std::string& file, const std::string& expression)
{
    return Shell("xmllint --xpath " + ShellWord(expression) + " " + ShellWord(file) + " 2>&1");
}

// Copies the list into a standard vector, so that a comparison covers order as well as content and
// gtest can print both sides.
std::vector<std::string> Names(const aList<aString>& list)
{
    std::vector<std::string> names;
    for (const aString& name : list)
        names.push_back(name.CStr());
    return names;
}

// sha256sum prints the hash and then the file name. Only the hash is kept, so files with different
// names can be compared.
std::string Sha256(const std::string& path) { return Shell("sha256sum " + ShellWord(path) + " | cut -d' ' -f1"); }

// A small JPEG the test encodes with cjpeg from a grey PGM, as a stand-in picture.
std::string SmallJpeg(const TempFolder& folder)
{
    // The PGM header announces 16 by 8 pixels of one byte each, so exactly 128 bytes of mid grey
    // must follow it.
    const std::string pgm = folder.Path() + "/small.pgm";
    const std::string jpeg = folder.Path() + "/small.jpg";
    std::ofstream(pgm, std::ios::binary) << "P5\n16 8\n255\n" << std::string(128, '\x80');
    Shell("cjpeg -quality 80 -outfile " + ShellWord(jpeg) + " " + ShellWord(pgm));
    return TempFolder::Read(jpeg);
}

// Gives each test an empty folder to save in, a captured log, and the host and rig that incidences
// are made with. Incidences are locals of the test bodies, so they are released before these
// members are destroyed.
class IncidenceSaveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed assertion here skips the test body, but TearDown still runs.
        ASSERT_TRUE(rig_.IsReady());
        // The data folder is static, shared by all incidences in the process. It is where the
        // sample videos are read from, so TearDown has to set it back for whatever runs next.
        CIncidence::SetDataFolder(SourceDataFolder().c_str());
        folder_ = temp_.Path() + "/Incidences";
        // create_directory returns false when the folder already exists, so this also proves that
        // the folder starts empty, which the exact listings below rely on.
        ASSERT_TRUE(std::filesystem::create_directory(folder_));
    }
    void TearDown() override { CIncidence::SetDataFolder("../../Data/Simulator"); }

    std::string Sample(const char* name) const { return SourceDataFolder() + "Images/" + name; }

    TempFolder temp_;
    MemoryLog log_;
    FakeDetectorHost host_;
    IncidenceImagingRig rig_;
    std::string folder_;
};

}  // namespace

TEST_F(IncidenceSaveTest, RedLightIncidenceStoredAsNumberFortyTwo)
{
    // The maker reserves three frames for the incidence. HandleFrames must turn each into a
    // picture and give the frame back, so the reserved count goes from 3 to 0 while the picture
    // count becomes 3.
    Owned<CIncidenceRedLight> incidence(MakeRedLightIncidence(host_, rig_, 3, kT0));
    ASSERT_EQ(CFrame::GetReservedCount(), 3);
    incidence->HandleFrames(rig_);
    EXPECT_EQ(incidence->GetPicturesCount(), 3);
    EXPECT_EQ(incidence->GetFramesCount(), 0);
    EXPECT_EQ(CFrame::GetReservedCount(), 0);
    EXPECT_TRUE(log_.Contains("Incidence::HandleFrames Incidence:" + std::to_string(incidence->GetId()) + " images:3"));

    // The number passed to Save names the files, padded to eight digits. It is separate from the
    // incidence's own id, which goes inside the description.
    ASSERT_TRUE(incidence->Save(folder_.c_str(), 42));
    const std::string base = folder_ + "/00000042";
    const std::vector<std::string> expected = {base + ".avi", base + "_1.jpg", base + "_2.jpg", base + "_3.jpg",
                                               base + ".xml"};
    // The list is compared in order: video, pictures, then the description. Other tests here use
    // this order, for example to tell from a video's name that the items before it are complete.
    EXPECT_EQ(Names(incidence->GetFileNames()), expected);
    // Nothing else is left in the folder: no temporary file.
    EXPECT_EQ(Entries(folder_), (std::vector<std::string>{"00000042.avi", "00000042.xml", "00000042_1.jpg",
                                                                "00000042_2.jpg", "00000042_3.jpg"}));
    // The log line names a .txt file although the description is stored as .xml; the text is
    // matched as it is logged.
    EXPECT_TRUE(log_.Contains("Incidence " + std::to_string(incidence->GetId()) +
                              " Save 00000042.txt  (file images:3)"));

    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        const std::string picture = base + "_" + std::to_string(n) + ".jpg";
        // Starts at -1 so that a status that was not filled in can't pass for success.
        int status = -1;
        // The decoded picture starts with the lines "P6" and "2560 1920". head keeps those two and
        // tr turns their line ends into spaces, giving "P6 2560 1920 " with a space at the end.
        const std::string header = Shell("djpeg -pnm " + ShellWord(picture) + " 2>&1 | head -n 2 | tr '\\n' ' '", &status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(header, "P6 2560 1920 ");
        // File names count from 1 but GetPicture counts from 0, so file _1 belongs to picture 0.
        // Equal sizes show that nothing was cut off or added on the way to disk.
        EXPECT_EQ(TempFolder::Read(picture).size(), static_cast<size_t>(incidence->GetPicture(n - 1)->GetLength()));
    }
    const std::string xml = base + ".xml";
    int status = -1;
    EXPECT_EQ(Shell("xmllint --noout " + ShellWord(xml) + " 2>&1", &status), "");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Shell("xmllint --noout --schema " + ShellWord(kSchema) + " " + ShellWord(xml) + " 2>&1", &status),
              xml + " validates");
    EXPECT_EQ(status, 0);
    // The number the description states is checked against the Image elements really present.
    // starts-with matches Image1 to Image3 but not Number, which is a sibling of theirs.
    EXPECT_EQ(XPath(xml, "string(/Incidence/Images/Number)"), "3");
    EXPECT_EQ(XPath(xml, "count(/Incidence/Images/*[starts-with(name(), 'Image')])"), "3");
    for (int n = 1; n <= 3; ++n) {
        // Follows each file name in the description back to the folder, so a description can't
        // name a picture that was not stored.
        const std::string name = XPath(xml, "string(/Incidence/Images/Image" + std::to_string(n) + "/FileName)");
        EXPECT_TRUE(std::filesystem::exists(folder_ + "/" + name)) << name;
    }
    // The pictures' times with six digits after the point, as the video's.
    EXPECT_EQ(XPath(xml, "string(/Incidence/Images/Image2/TimeStamp/Time)"), "10:05:03.152000");
    // 76,000 microseconds of the first picture plus 76,000 to the next gives 152,000. The same
    // value must appear here and in the decimals of the formatted time.
    EXPECT_EQ(XPath(xml, "string(/Incidence/Images/Image2/TimeStamp/USeconds)"), "152000");
    EXPECT_EQ(XPath(xml, "string(/Incidence/Images/Image1/TimeStamp/Date)"), "2026-12-18");
    EXPECT_EQ(XPath(xml, "string(/Incidence/Video/FileName)"), "00000042.avi");
    // The red-light window runs from 3 s before the first picture to 2 s after it, 10:05:00.076 to
    // 10:05:05.076, which is the 5000 ms checked below.
    EXPECT_EQ(XPath(xml, "string(/Incidence/Video/IniTimeStamp/Time)"), "10:05:00.076000");
    EXPECT_EQ(XPath(xml, "string(/Incidence/Video/EndTimeStamp/Time)"), "10:05:05.076000");
    // XPath itself recomputes the duration from the two stamps: 5 seconds times 1000, plus a
    // difference of 0 microseconds, equals 5000. Division is written div because a slash is a path
    // step in XPath.
    EXPECT_EQ(XPath(xml, "(/Incidence/Video/EndTimeStamp/Seconds - /Incidence/Video/IniTimeStamp/Seconds) * 1000 + "
                         "(/Incidence/Video/EndTimeStamp/USeconds - /Incidence/Video/IniTimeStamp/USeconds) div 1000 = "
                         "/Incidence/Video/Duration"),
              "true");
    EXPECT_EQ(XPath(xml, "string(/Incidence/Video/Duration)"), "5000");
    EXPECT_EQ(XPath(xml, "string(/Incidence/Video/Framerate)"), "13");
    EXPECT_EQ(XPath(xml, "string(/Incidence/Speed)"), "55");
    EXPECT_EQ(XPath(xml, "string(/Incidence/DelayTime)"), "300");
    // cmp prints nothing when the files are equal, so empty output and status 0 together mean the
    // stored video is a byte-for-byte copy of the sample.
    EXPECT_EQ(Shell("cmp " + ShellWord(base + ".avi") + " " + ShellWord(Sample("VideoRedLight.avi")) + " 2>&1", &status), "");
    EXPECT_EQ(status, 0);
}

TEST_F(IncidenceSaveTest, StoppedCarDescriptionLineByLine)
{
    // Descriptions count from 0 here and from 1 in the XML, so this empties Description2. Its line
    // must be absent from the expected text, which goes from Description1 straight to
    // Description3.
    host_.descriptions[1] = "";
    Owned<CIncidenceStoppedCar> incidence(MakeStoppedCarIncidence(host_, rig_, 0, kT0));
    const std::string jpeg = SmallJpeg(temp_);
    const std::vector<uint8_t> picture(jpeg.begin(), jpeg.end());
    // Makes sure cjpeg really produced something. Without it a missing tool would show up later as
    // a puzzling failure of the save.
    ASSERT_GT(picture.size(), 100u);
    // The picture's time is 5000 microseconds after the start: 76,000 + 5,000 gives the 81000 and
    // the 10:05:03.081000 in the expected text.
    incidence->AddPicture(new CImageVersion(picture.data(), static_cast<int32_t>(picture.size()), kT0 + 5000));
    ASSERT_TRUE(incidence->Save(folder_.c_str(), 7));
    // The id comes from a counter shared by all incidences, so its value depends on which tests
    // ran earlier and can't be written into the text.
    const std::string id = std::to_string(incidence->GetId());
    // No frames were reserved: the video window stays unset.
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<Incidence>\n"
        "\t<Id>" + id + "</Id>\n"
        "\t<Type>STOPPED_CAR_VIOLATION</Type>\n"
        "\t<Unit>7</Unit>\n"
        "\t<Description1>Description 1</Description1>\n"
        "\t<Description3>Description 3</Description3>\n"
        "\t<Description4>Description 4</Description4>\n"
        "\t<Detector>22</Detector>\n"
        "\t<DetectorType>STOPPED_CAR</DetectorType>\n"
        "\t<Images>\n"
        "\t\t<Number>1</Number>\n"
        "\t\t<Image1>\n"
        "\t\t\t<FileName>00000007_1.jpg</FileName>\n"
        "\t\t\t<TimeStamp>\n"
        "\t\t\t\t<Seconds>" + std::to_string(kT0 / 1000000) + "</Seconds>\n"
        "\t\t\t\t<USeconds>81000</USeconds>\n"
        "\t\t\t\t<Date>2026-12-18</Date>\n"
        "\t\t\t\t<Time>10:05:03.081000</Time>\n"
        "\t\t\t</TimeStamp>\n"
        "\t\t</Image1>\n"
        "\t</Images>\n"
        "\t<Video>\n"
        "\t\t<FileName>00000007.avi</FileName>\n"
        "\t\t<IniTimeStamp>\n"
        "\t\t\t<Seconds>-1</Seconds>\n"
        "\t\t\t<USeconds>-1</USeconds>\n"
        "\t\t\t<Date>1969-12-31</Date>\n"
        "\t\t\t<Time>23:59:59.000000</Time>\n"
        "\t\t</IniTimeStamp>\n"
        "\t\t<EndTimeStamp>\n"
        "\t\t\t<Seconds>-1</Seconds>\n"
        "\t\t\t<USeconds>-1</USeconds>\n"
        "\t\t\t<Date>1969-12-31</Date>\n"
        "\t\t\t<Time>23:59:59.000000</Time>\n"
        "\t\t</EndTimeStamp>\n"
        "\t\t<Duration>0</Duration>\n"
        "\t\t<Width>640</Width>\n"
        "\t\t<Height>480</Height>\n"
        "\t\t<Framerate>1</Framerate>\n"
        "\t</Video>\n"
        "\t<MaxStopTime>60000</MaxStopTime>\n"
        "\t<TotalStoppedTime>75000</TotalStoppedTime>\n"
        "</Incidence>\n";
    // Comparing the whole file fixes the element order, tabs and line ends too. An unset time is
    // stored as -1, which formats as the second before the epoch, 1969-12-31 23:59:59, with zero
    // decimals, and the duration is then 0.
    EXPECT_EQ(TempFolder::Read(folder_ + "/00000007.xml"), expected);
    int status = -1;
    EXPECT_EQ(Shell("xmllint --noout --schema " + ShellWord(kSchema) + " " + ShellWord(folder_ + "/00000007.xml") + " 2>&1",
                    &status),
              folder_ + "/00000007.xml validates");
    // The order of the redirections matters: errors go to the captured output first, then the
    // decoded picture is thrown away. The other way round, the errors would be thrown away as
    // well.
    EXPECT_EQ(Shell("djpeg " + ShellWord(folder_ + "/00000007_1.jpg") + " 2>&1 >/dev/null", &status), "");
    EXPECT_EQ(status, 0);
    // The sample is chosen by the type of incidence, so a stopped car must get its own video and
    // not the red-light one.
    EXPECT_EQ(Shell("cmp " + ShellWord(folder_ + "/00000007.avi") + " " + ShellWord(Sample("VideoStoppedCar.avi")) + " 2>&1",
                    &status),
              "");
    EXPECT_EQ(status, 0);
}

TEST_F(IncidenceSaveTest, StoppedCarVideoWindowAtOneFramePerSecond)
{
    // One frame is enough to set the video window, which the test before this one leaves unset by
    // reserving none.
    Owned<CIncidenceStoppedCar> incidence(MakeStoppedCarIncidence(host_, rig_, 1, kT0));
    incidence->HandleFrames(rig_);
    ASSERT_TRUE(incidence->Save(folder_.c_str(), 8));
    const std::string xml = folder_ + "/00000008.xml";
    EXPECT_EQ(Shell("xmllint --noout --schema " + ShellWord(kSchema) + " " + ShellWord(xml) + " 2>&1"), xml + " validates");
    EXPECT_EQ(XPath(xml, "string(/Incidence/Video/Framerate)"), "1");
    // The window is 15 s long and opens 10 s before the frame: 10:05:03.076 less 10 s is
    // 10:04:53.076. It therefore closes at 10:05:08.076.
    EXPECT_EQ(XPath(xml, "string(/Incidence/Video/Duration)"), "15000");
    EXPECT_EQ(XPath(xml, "string(/Incidence/Video/IniTimeStamp/Time)"), "10:04:53.076000");
    // The stored video says what the description says.
    EXPECT_EQ(Shell("ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,width,height,r_frame_rate "
                    "-of csv=p=0 " + ShellWord(folder_ + "/00000008.avi")),
              "mjpeg,640,480,1/1");
}

TEST_F(IncidenceSaveTest, DescriptionsStayWellFormed)
{
    // Pairs the raw bytes given as a description with the UTF-8 text that must come back. The two
    // differ where the text is converted or characters are dropped.
    struct Case {
        const char* description;
        const char* read;  // what an XML reader sees; null for no line at all
    };
    // Covers markup characters, a Latin-1 byte that becomes two UTF-8 bytes (E9 to C3 A9), a
    // control character that XML 1.0 doesn't allow and is dropped while the tab stays, and an
    // empty description.
    const Case cases[] = {
        {"A&B<C>", "A&B<C>"},
        {"Caf\xe9 \"quoted\" 100%", "Caf\xc3\xa9 \"quoted\" 100%"},
        {"tab\there\x01", "tab\there"},
        {"", nullptr},
    };
    // Raised before each save, so the first case is stored as 101. The check of the escaped text
    // at the end reads that file by name.
    int32_t number = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        host_.descriptions[0] = c.description;
        Owned<CIncidenceRedLight> incidence(MakeRedLightIncidence(host_, rig_, 0, kT0));
        ASSERT_TRUE(incidence->Save(folder_.c_str(), ++number));
        const std::string xml = folder_ + "/" + std::string(aString::Format("%.8d.xml", number).CStr());
        int status = -1;
        EXPECT_EQ(Shell("xmllint --noout --schema " + ShellWord(kSchema) + " " + ShellWord(xml) + " 2>&1", &status),
                  xml + " validates");
        // An empty description must leave out its element altogether, not write an empty one.
        // There is then no text node to read back, so the rest of the loop is skipped.
        if (c.read == nullptr) {
            EXPECT_EQ(XPath(xml, "count(/Incidence/Description1)"), "0");
            continue;
        }
        // Read back with a reader of the test's own choosing.
        const std::string script = "import sys, xml.dom.minidom as m; "
                                   "d = m.parse(sys.argv[1]).getElementsByTagName('Description1')[0]; "
                                   "sys.stdout.buffer.write(d.firstChild.data.encode('utf-8'))";
        // A second parser guards against trusting xmllint alone. The script writes encoded bytes
        // straight to the output buffer, so the result doesn't depend on the locale, and it adds
        // no line end for Shell to strip.
        EXPECT_EQ(Shell(std::string(KIT_PYTHON) + " -c " + ShellWord(script) + " " + ShellWord(xml)), c.read);
    }
    // The escaping itself, as the file holds it.
    EXPECT_NE(TempFolder::Read(folder_ + "/00000101.xml").find("<Description1>A&#38;B&#60;C&#62;</Description1>"),
              std::string::npos);
}

// Makes each step of a save fail in turn and checks three things each time: the result is false,
// the file list names only what was really stored, and the folder holds nothing more.
TEST_F(IncidenceSaveTest, FailedWritesAreFailedSavesAndLeaveNoTemporaryFile)
{
    Owned<CIncidenceRedLight> incidence(MakeRedLightIncidence(host_, rig_, 3, kT0));
    incidence->HandleFrames(rig_);
    ASSERT_EQ(incidence->GetPicturesCount(), 3);

    // A folder below a regular file cannot be written, even by root.
    const std::string plain = temp_.Path() + "/plain";
    // The temporary stream is closed at the end of the statement, so the file exists before the
    // save tries to use it as a folder.
    std::ofstream(plain) << "x";
    // Both the video and the first picture are reported below, which shows that the save goes on
    // to the pictures after the video failed and still returns false at the end.
    EXPECT_FALSE(incidence->Save((plain + "/Incidences").c_str(), 1));
    EXPECT_TRUE(incidence->GetFileNames().IsEmpty());
    EXPECT_TRUE(log_.Contains("Can't write " + plain + "/Incidences/00000001.avi video file"));
    EXPECT_TRUE(log_.Contains("Incidence.Save: Can't create file '" + plain + "/Incidences/00000001_1.jpg'"));
    EXPECT_TRUE(log_.Contains("IncidenceRedLight can't save incidence base"));

    // A second picture whose name is taken by a folder: written, but not renamed into place.
    ASSERT_TRUE(std::filesystem::create_directories(folder_ + "/00000002_2.jpg/inside"));
    // The first picture is stored, the second can't take its name, and the save stops there: no
    // third picture and no description. The 00000002_2.jpg in the listing is the blocking folder,
    // which is why the file list leaves it out.
    EXPECT_FALSE(incidence->Save(folder_.c_str(), 2));
    EXPECT_EQ(Names(incidence->GetFileNames()),
              (std::vector<std::string>{folder_ + "/00000002.avi", folder_ + "/00000002_1.jpg"}));
    EXPECT_EQ(Entries(folder_), (std::vector<std::string>{"00000002.avi", "00000002_1.jpg", "00000002_2.jpg"}));

    // The same for the description: no half-written XML under its name or another.
    Owned<CIncidenceRedLight> other(MakeRedLightIncidence(host_, rig_, 0, kT0));
    // The blocking folder holds another folder, so it can't be removed the way an empty one could
    // to make room for the file.
    ASSERT_TRUE(std::filesystem::create_directories(folder_ + "/00000003.xml/inside"));
    EXPECT_FALSE(other->Save(folder_.c_str(), 3));
    EXPECT_TRUE(log_.Contains("CAN'T CREATE FILE " + folder_ + "/00000003.xml (fopen return null)"));
    EXPECT_EQ(Names(other->GetFileNames()), (std::vector<std::string>{folder_ + "/00000003.avi"}));
    EXPECT_EQ(Entries(folder_), (std::vector<std::string>{"00000002.avi", "00000002_1.jpg", "00000002_2.jpg",
                                                                "00000003.avi", "00000003.xml"}));
}

TEST_F(IncidenceSaveTest, AVideoThatCannotBeStoredFailsTheSaveAndLeavesNoDescription)
{
    Owned<CIncidenceRedLight> incidence(MakeRedLightIncidence(host_, rig_, 3, kT0));
    incidence->HandleFrames(rig_);
    ASSERT_EQ(incidence->GetPicturesCount(), 3);
    // The video's name taken by a folder: the copy is written but cannot take its name, as when
    // the disk is full.
    ASSERT_TRUE(std::filesystem::create_directories(folder_ + "/00000009.avi/inside"));
    // Unlike a failed picture, a failed video doesn't stop the pictures from being stored. It does
    // keep the description from being written, since that would name a video that isn't there.
    EXPECT_FALSE(incidence->Save(folder_.c_str(), 9));
    EXPECT_TRUE(log_.Contains("Can't write " + folder_ + "/00000009.avi video file"));
    EXPECT_TRUE(log_.Contains("IncidenceRedLight can't save incidence base"));
    EXPECT_FALSE(std::filesystem::exists(folder_ + "/00000009.xml")) << "a description naming a missing video";
    // The 00000009.avi seen here is the blocking folder. The temporary copy of the video must be
    // gone, and the file list below names the three pictures alone.
    EXPECT_EQ(Entries(folder_), (std::vector<std::string>{"00000009.avi", "00000009_1.jpg", "00000009_2.jpg",
                                                                "00000009_3.jpg"}));
    const std::string base = folder_ + "/00000009";
    EXPECT_EQ(Names(incidence->GetFileNames()),
              (std::vector<std::string>{base + "_1.jpg", base + "_2.jpg", base + "_3.jpg"}));
}

TEST_F(IncidenceSaveTest, ProcessKilledWhileSavingLeavesOnlyWholeFilesUnderStoredNames)
{
    Owned<CIncidenceRedLight> incidence(MakeRedLightIncidence(host_, rig_, 3, kT0));
    incidence->HandleFrames(rig_);
    ASSERT_EQ(incidence->GetPicturesCount(), 3);
    // The child gets its own copy of the incidence with its pictures already made, so its loop
    // does nothing but write files. The parent shares only the folder with it.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        for (int32_t number = 1; number < 100000; ++number)
            incidence->Save(folder_.c_str(), number);
        // Ends the child without running destructors or exit handlers, which would act on the
        // parent's fixture and test report.
        _exit(0);
    }
    // Killed in the middle of its writing, once a few items are stored.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The video is the first file stored for an item, so once 00000004.avi exists, items 1 to 3
    // are complete. The deadline keeps a child that stores nothing from hanging the test.
    while (!std::filesystem::exists(folder_ + "/00000004.avi") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // SIGKILL can't be caught, so the child has no chance to tidy up. The status is then checked
    // to prove that it died by the signal and did not finish its loop first.
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));

    int checked = 0;
    for (const std::string& name : Entries(folder_)) {
        // Files still being written carry a name that starts with a dot and take their final name
        // when they are complete. A file under a stored name must therefore be whole.
        if (name[0] == '.')
            continue;  // an unfinished file, which the historic removes at start-up
        SCOPED_TRACE(name);
        const std::string path = folder_ + "/" + name;
        int result = -1;
        // Each kind of file is judged by a tool that would notice a cut-off end: the schema for
        // descriptions, a full decode for pictures, and a comparison with the sample for videos.
        if (name.find(".xml") != std::string::npos)
            EXPECT_EQ(Shell("xmllint --noout --schema " + ShellWord(kSchema) + " " + ShellWord(path) + " 2>&1", &result),
                      path + " validates");
        else if (name.find(".jpg") != std::string::npos)
            EXPECT_EQ(Shell("djpeg " + ShellWord(path) + " 2>&1 >/dev/null", &result), "");
        else
            EXPECT_EQ(Shell("cmp " + ShellWord(path) + " " + ShellWord(Sample("VideoRedLight.avi")) + " 2>&1", &result), "");
        EXPECT_EQ(result, 0);
        ++checked;
    }
    // An item is one video, three pictures and one description, so three items make 15 files and
    // the fourth video makes 16. The child may have got further before it was killed, hence at
    // least.
    EXPECT_GE(checked, 3 * 5 + 1);  // items 1 to 3 whole, and the video of item 4
}

TEST_F(IncidenceSaveTest, MissingSampleVideoIsLoggedAndNotListed)
{
    // The temporary folder has no Images folder in it, so the sample video can't be found.
    CIncidence::SetDataFolder(temp_.Path().c_str());
    Owned<CIncidenceRedLight> incidence(MakeRedLightIncidence(host_, rig_, 0, kT0));
    const std::string sample = temp_.Path() + "/Images/VideoRedLight.avi";
    // A missing sample is logged but doesn't fail the save, whereas a sample that can't be stored
    // does. The description is still written, and the file list leaves the video out.
    ASSERT_TRUE(incidence->Save(folder_.c_str(), 5));
    EXPECT_TRUE(log_.Contains("Can't rename " + sample + " to " + folder_ + "/00000005.avi"));
    EXPECT_TRUE(log_.Contains("Can't write " + folder_ + "/00000005.avi video file"));
    EXPECT_EQ(Names(incidence->GetFileNames()), (std::vector<std::string>{folder_ + "/00000005.xml"}));
    EXPECT_EQ(Entries(folder_), (std::vector<std::string>{"00000005.xml"}));

    CVideoMsgQ query(7, static_cast<uint32_t>(incidence->GetId()), 0, 5000);
    // The central system's video requests are answered from the sample and not from the stored
    // copy, as the path in the log shows. Without the sample there is no response at all, not an
    // empty chunk.
    EXPECT_EQ(incidence->GetVideoMsg(64000, query), nullptr);
    EXPECT_TRUE(log_.Contains("Incidence " + std::to_string(incidence->GetId()) + ", video file not found '" + sample +
                              "'"));
}

TEST_F(IncidenceSaveTest, IdsContinueFromTheHistoricAndMatchItsNumbers)
{
    // Two lines, the oldest and the newest stored number. After the two saves below it must read
    // 40 and 43.
    std::ofstream(folder_ + "/cache.dat") << "40\n41\n";
    std::ofstream(folder_ + "/00000040.xml") << "<Incidence/>\n";
    std::ofstream(folder_ + "/00000041.xml") << "<Incidence/>\n";
    const std::string globals = temp_.Path() + "/Globals.ini";
    std::ofstream(globals) << "[Global]\nDiskIncidenceSize=50\n";
    // The folder path is static and is set back to empty as soon as Initialize has run. The later
    // saves still land in the folder, so the historic keeps the path for itself.
    CHistoricIncidences::SetFolderPath(folder_.c_str());
    CHistoricIncidences historic;
    ASSERT_TRUE(historic.Initialize(globals.c_str()));
    CHistoricIncidences::SetFolderPath("");
    ASSERT_EQ(historic.GetNewest(), 41);
    // The next id is then 42, the same number that the historic gives to its next item. An
    // incidence's id and its file number agree as long as both counters move together.
    CIncidence::SetLastId(historic.GetNewest());

    // Two detectors' incidences take ids in the order of their values.
    Owned<CIncidenceStoppedCar> first(MakeStoppedCarIncidence(host_, rig_, 0, kT0));
    Owned<CIncidenceRedLight> second(MakeRedLightIncidence(host_, rig_, 0, kT0));
    EXPECT_EQ(first->GetId(), 42);
    EXPECT_EQ(second->GetId(), 43);
    ASSERT_TRUE(historic.Save(first.get()));
    EXPECT_EQ(XPath(folder_ + "/00000042.xml", "string(/Incidence/Id)"), "42");

    // A failed item save is a failed save for the historic too.
    ASSERT_TRUE(std::filesystem::create_directories(folder_ + "/00000043.xml/inside"));
    // The failed save still uses up number 43, in memory and in cache.dat. That keeps the numbers
    // in step with the ids, since id 43 has been taken as well.
    EXPECT_FALSE(historic.Save(second.get()));
    EXPECT_TRUE(log_.Contains("Can't save item."));
    EXPECT_EQ(historic.GetNewest(), 43);
    EXPECT_EQ(TempFolder::Read(folder_ + "/cache.dat"), "40\n43\n");
}

// ---- chunks ----

namespace {

// One response as read: the size of the whole picture or video, and the bytes of this part. A
// failed read leaves it at size 0 with no bytes.
struct Chunk {
    uint32_t size = 0;
    std::string bytes;
};

// Reads the response back from its datagram, as the central system does.
template <class Response>
bool ReadChunk(const Response* response, uint32_t queryId, Chunk& chunk)
{
    if (response == nullptr)
        return false;
    // The datagram has 17 bytes of header, the whole size at 17, the chunk length at 21, the data
    // from 25, and two closing bytes. A 10-byte chunk therefore makes a datagram of 27 + 10 = 37
    // bytes.
    std::vector<uint8_t> datagram(response->GetFrame(), response->GetFrame() + response->GetFrameLength());
    EXPECT_EQ(ReadU32(datagram, 1), 7u);        // unit id
    EXPECT_EQ(ReadU32(datagram, 13), queryId);  // message id of the query
    chunk.size = ReadU32(datagram, 17);
    const uint32_t length = ReadU32(datagram, 21);
    EXPECT_EQ(datagram.size(), 27u + length);
    // The length expectation above doesn't stop the function, so the copy is limited to the bytes
    // the datagram really has.
    chunk.bytes.assign(datagram.begin() + 25, datagram.begin() + 25 + std::min<size_t>(length, datagram.size() - 25));
    // The response belongs to whoever asked for it. It is deleted once its bytes are copied, so
    // callers must not touch it after a successful read.
    delete response;
    return true;
}

// The maximum is the limit set by the caller on the unit's side, while index, offset and length
// come from the query. The index counts from 0.
Chunk ImageChunk(const CIncidence& incidence, int32_t maximum, uint16_t index, uint32_t offset, uint32_t length)
{
    CImageMsgQ query(7, static_cast<uint32_t>(incidence.GetId()), index, offset, length);
    Chunk chunk;
    EXPECT_TRUE(ReadChunk(incidence.GetImageMsg(maximum, query), query.GetId(), chunk));
    return chunk;
}

Chunk VideoChunk(const CIncidence& incidence, int32_t maximum, uint32_t offset, uint32_t length)
{
    CVideoMsgQ query(7, static_cast<uint32_t>(incidence.GetId()), offset, length);
    Chunk chunk;
    // The query's own message id is passed along, so that the response can be checked to name the
    // query it answers.
    EXPECT_TRUE(ReadChunk(incidence.GetVideoMsg(maximum, query), query.GetId(), chunk));
    return chunk;
}

// Fetches everything in steps of step bytes and writes what came to path.
template <class Fetch>
void Reassemble(Fetch fetch, uint32_t step, const std::string& path)
{
    std::string whole;
    uint32_t size = 0;
    // The whole size is known only from a response, so at least one fetch has to come before the
    // first test of the condition.
    do {
        // The next offset is the number of bytes received so far, not a multiple of step. A chunk
        // shorter than asked for therefore leaves no gap.
        Chunk chunk = fetch(static_cast<uint32_t>(whole.size()), step);
        size = chunk.size;
        // An empty chunk before the end would repeat the same offset forever. The assertion leaves
        // the function, which gtest allows only in functions that return void.
        ASSERT_FALSE(chunk.bytes.empty()) << "at " << whole.size() << " of " << size;
        ASSERT_LE(chunk.bytes.size(), step);
        whole += chunk.bytes;
    } while (whole.size() < size);
    std::ofstream(path, std::ios::binary) << whole;
}

}  // namespace

TEST_F(IncidenceSaveTest, PicturesAndVideoReassembleFromTheirChunks)
{
    Owned<CIncidenceRedLight> incidence(MakeRedLightIncidence(host_, rig_, 3, kT0));
    incidence->HandleFrames(rig_);
    ASSERT_TRUE(incidence->Save(folder_.c_str(), 42));
    const std::string base = folder_ + "/00000042";
    // The small step needs many chunks, and the large one equals the biggest chunk that is given.
    // Both must rebuild the same file, whose last chunk is normally shorter than the step.
    for (uint32_t step : {5000u, 64000u}) {
        SCOPED_TRACE(step);
        for (uint16_t index = 0; index < 3; ++index) {
            const std::string path = temp_.Path() + "/fetched.jpg";
            Reassemble([&](uint32_t offset, uint32_t length) { return ImageChunk(*incidence, 64000, index, offset, length); },
                       step, path);
            // Fetched pictures are compared with the stored files, so memory and disk have to hold
            // the same bytes. The index counts from 0 and the file names from 1.
            EXPECT_EQ(Sha256(path), Sha256(base + "_" + std::to_string(index + 1) + ".jpg")) << index;
        }
        const std::string path = temp_.Path() + "/fetched.avi";
        Reassemble([&](uint32_t offset, uint32_t length) { return VideoChunk(*incidence, 64000, offset, length); }, step,
                   path);
        EXPECT_EQ(Sha256(path), Sha256(Sample("VideoRedLight.avi")));
        EXPECT_EQ(Sha256(path), Sha256(base + ".avi"));
    }
}

TEST_F(IncidenceSaveTest, ChunksFromNetworkOffsetsAndLengthsStayInside)
{
    Owned<CIncidenceRedLight> incidence(MakeRedLightIncidence(host_, rig_, 1, kT0));
    incidence->HandleFrames(rig_);
    ASSERT_EQ(incidence->GetPicturesCount(), 1);
    const uint32_t picture = static_cast<uint32_t>(incidence->GetPicture(0)->GetLength());
    const uint32_t video = static_cast<uint32_t>(TempFolder::Read(Sample("VideoRedLight.avi")).size());
    // Both must be longer than the 75,000 bytes asked for below. Otherwise the end of the data
    // could shorten a chunk where the case means to test a limit.
    ASSERT_GT(picture, 75000u);
    ASSERT_GT(video, 75000u);
    const std::string pictureBytes(reinterpret_cast<const char*>(incidence->GetPicture(0)->GetBytes()), picture);
    const std::string videoBytes = TempFolder::Read(Sample("VideoRedLight.avi"));

    struct Case {
        const char* name;
        int32_t maximum;
        bool fromEnd;     // the offset counts back from the end (negative: past it)
        int64_t offset;
        uint32_t length;
        int64_t expected;  // chunk length
    };
    // The length given is the smallest of three: the length asked for capped at 64,000, the
    // caller's maximum, and what is left after the offset. With the largest offset and length,
    // their sum would wrap around in 32 bits, and the result must still be empty.
    const Case cases[] = {
        {"a request of 75,000 gets 64,000", 100000, false, 0, 75000, 64000},
        {"the caller's maximum cuts", 473, false, 100, 75000, 473},
        {"cut at the end", 64000, true, 10, 5000, 10},
        {"offset at the end: empty", 64000, true, 0, 5000, 0},
        {"offset 1,000 past the end: empty", 64000, true, -1000, 5000, 0},
        {"largest offset and length: empty", 64000, false, 0xFFFFFFFFLL, 0xFFFFFFFFu, 0},
        {"largest length from 0 gets 64,000", 64000, false, 0, 0xFFFFFFFFu, 64000},
        {"no maximum: empty", 0, false, 0, 5000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool isVideo : {false, true}) {
            SCOPED_TRACE(isVideo ? "video" : "picture");
            const uint32_t size = isVideo ? video : picture;
            // Offsets from the end depend on the size, which differs for picture and video: 10
            // means ten bytes before the end, and -1000 means 1,000 past it. The sum is done in 64
            // bits and then narrowed to the query's 32.
            const uint32_t offset = static_cast<uint32_t>(c.fromEnd ? size - c.offset : c.offset);
            const Chunk chunk = isVideo ? VideoChunk(*incidence, c.maximum, offset, c.length)
                                        : ImageChunk(*incidence, c.maximum, 0, offset, c.length);
            // Even an empty chunk states the whole size, so the central system can tell that it
            // asked past the end.
            EXPECT_EQ(chunk.size, size);
            ASSERT_EQ(static_cast<int64_t>(chunk.bytes.size()), c.expected);
            const std::string& whole = isVideo ? videoBytes : pictureBytes;
            // substr throws for an offset beyond the end, so content is compared only when bytes
            // are expected.
            if (c.expected > 0) {
                EXPECT_EQ(chunk.bytes, whole.substr(offset, chunk.bytes.size()));
            }
        }
    }
    EXPECT_TRUE(log_.Contains("image 0: offset " + std::to_string(picture) + " at or past its end"));
    EXPECT_TRUE(log_.Contains("video offset " + std::to_string(video) + " at or past its end"));

    // Picture 1 of an incidence with one picture (index from 0) does not exist.
    CImageMsgQ query(7, static_cast<uint32_t>(incidence->GetId()), 1, 0, 5000);
    EXPECT_EQ(incidence->GetImageMsg(64000, query), nullptr);
    EXPECT_TRUE(log_.Contains("Incidence " + std::to_string(incidence->GetId()) + " image 1 not found"));
    // The largest index that fits the query's 16 bits must also be turned down and not reach past
    // the pictures.
    CImageMsgQ far(7, static_cast<uint32_t>(incidence->GetId()), 65535, 0, 5000);
    EXPECT_EQ(incidence->GetImageMsg(64000, far), nullptr);
}

// ---- the sample videos ----

TEST(SampleVideos, MotionJpegAtTheirFrameRatesAndDrawnByTheirGenerator)
{
    TempFolder temp;
    int status = -1;
    // Draws both videos again into the temporary folder, under the same names as the samples, for
    // the comparison at the end of the loop.
    Shell(std::string(KIT_VIDEOS_TOOL_PATH) + " " + ShellWord(SourceDataFolder() + "Images") + " " + ShellWord(temp.Path()) +
              " 2>&1",
          &status);
    ASSERT_EQ(status, 0);
    struct Case {
        const char* name;
        const char* stream;
        uint32_t microsecondsPerFrame;
    };
    // The frame time in the file header is a whole number of microseconds: 1,000,000 / 13 is
    // 76,923.07 and is stored as 76923, while one frame per second gives exactly 1,000,000.
    const Case cases[] = {
        {"VideoRedLight.avi", "mjpeg,640,480,13/1", 76923},
        {"VideoStoppedCar.avi", "mjpeg,640,480,1/1", 1000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string sample = SourceDataFolder() + "Images/" + c.name;
        EXPECT_EQ(Shell("ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,width,height,r_frame_rate "
                        "-of csv=p=0 " + ShellWord(sample) + " 2>&1"),
                  c.stream);
        // Every frame decodes.
        EXPECT_EQ(Shell("ffmpeg -v error -i " + ShellWord(sample) + " -f null - 2>&1", &status), "");
        EXPECT_EQ(status, 0);
        const std::string bytes = TempFolder::Read(sample);
        const std::vector<uint8_t> file(bytes.begin(), bytes.end());
        // Longer than 64,000 bytes, so fetching a sample takes more than one chunk.
        EXPECT_GT(file.size(), 64000u);
        EXPECT_LT(file.size(), 4u * 1024 * 1024);
        EXPECT_EQ(bytes.substr(0, 4), "RIFF");
        EXPECT_EQ(bytes.substr(8, 4), "AVI ");
        // The RIFF size counts what follows the first eight bytes, so a file that was cut short or
        // added to would not match.
        EXPECT_EQ(ReadU32(file, 4), file.size() - 8);
        EXPECT_EQ(bytes.substr(24, 4), "avih");
        EXPECT_EQ(ReadU32(file, 32), c.microsecondsPerFrame);
        // 00dc marks the compressed frames of the first stream and idx1 the index that players use
        // to seek.
        EXPECT_NE(bytes.find("00dc"), std::string::npos);
        EXPECT_NE(bytes.find("idx1"), std::string::npos);
        // The committed file is what the generator draws.
        EXPECT_EQ(Shell("cmp " + ShellWord(sample) + " " + ShellWord(temp.Path() + "/" + c.name) + " 2>&1", &status), "");
    }
}
