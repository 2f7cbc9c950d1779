// The historic's item files: incidences and summaries saved to and loaded from their text files, the
// pictures and the downloaded video beside them, the bytes held against texts written here, damaged
// files refused with their log line, and round trips through the real historics.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "CFilter.h"
#include "CHistoricIncidences.h"
#include "CHistoricSummaries.h"
#include "CIncidence.h"
#include "CSummary.h"
#include "CapturedLog.h"
#include "FakeUnit.h"
#include "aLog.h"

namespace {

namespace fs = std::filesystem;

using fake::CapturedLog;

// Lets unique_ptr give the object back through Release instead of delete. A failed ASSERT returns
// from the test at once, and the object is still let go on that path.
struct IncidenceRelease {
    void operator()(CIncidence* incidence) const { incidence->Release(); }
};
struct SummaryRelease {
    void operator()(CSummary* summary) const { summary->Release(); }
};
using IncidencePtr = std::unique_ptr<CIncidence, IncidenceRelease>;
using SummaryPtr = std::unique_ptr<CSummary, SummaryRelease>;

// Makes a heap copy for AddImage, without a terminating zero. No test deletes the array after
// handing it over, so do not pass a buffer that something else frees. The length is given
// separately and must equal the text's size.
uint8_t* Bytes(const std::string& text)
{
    uint8_t* buffer = new uint8_t[text.size()];
    std::copy(text.begin(), text.end(), buffer);
    return buffer;
}

// Directory order is unspecified, so the names are sorted to make whole-folder comparisons stable.
// Subfolders are listed as well, which matters where a test puts a folder in the way of a file.
std::vector<std::string> List(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Ends each line, the last included, with a line break. An empty string therefore becomes a blank
// line, the stored form of an empty summary list.
std::string Lines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

std::vector<int32_t> Values(const aList<int32_t>& list)
{
    std::vector<int32_t> values;
    for (int32_t value : list) values.push_back(value);
    return values;
}

// Empties the list first, so a list that already holds values can be filled again.
void Fill(aList<int32_t>& list, const std::vector<int32_t>& values)
{
    list.RemoveAll();
    for (int32_t value : values) list.AddTail(value);
}

// Each test gets its own fixture object, and with it a new temporary folder and a new captured
// log. Files and log lines of one test cannot reach another, but cases looped over inside one test
// share both.
class HistoricItemFiles : public ::testing::Test {
protected:
    // The trailing slash is needed: the library puts the folder and the file name together as they
    // stand, so "f/" and item 42 give "f/00000042.txt".
    std::string Folder() const { return dir_.Path() + "/"; }
    std::string Path(const char* name) const { return Folder() + name; }

    // Red-light violation 17 of unit 3, detector 8, two pictures.
    static IncidencePtr RedLight()
    {
        IncidencePtr incidence(new CIncidence());
        incidence->SetId(17);
        incidence->SetUnitId(3);
        incidence->SetDetectorId(8);
        incidence->SetDetectorType(4);
        incidence->SetType(CIncidenceData::kTypeRedLight);
        incidence->SetImagesCount(2);
        incidence->SetImageTimestamp(0, 1700000000, 125);
        incidence->SetImageTimestamp(1, 1700000001, 999999);
        incidence->SetSpeed(54);
        incidence->SetElapsedTime(1200);
        incidence->SetDelayTime(300);
        incidence->SetAmberLightTime(3000);
        // The order of the calls sets the picture numbers: this one is stored as _1.jpg and the
        // next as _2.jpg. The sizes 13 and 6 are the lengths of the texts.
        incidence->AddImage(Bytes("first picture"), 13);
        incidence->AddImage(Bytes("second"), 6);
        return incidence;
    }

    // Stopped-car violation 5 of unit 3, detector 9, one picture and a video.
    static IncidencePtr StoppedCar()
    {
        IncidencePtr incidence(new CIncidence());
        incidence->SetId(5);
        incidence->SetUnitId(3);
        incidence->SetDetectorId(9);
        incidence->SetDetectorType(5);
        incidence->SetType(CIncidenceData::kTypeStoppedCar);
        incidence->SetImagesCount(1);
        // Chosen above 2147483647, the largest signed 32-bit value, so that the tests see how such
        // a time is written and read back.
        incidence->SetImageTimestamp(0, 3000000000u, 7);
        incidence->SetTotalStoppedTime(45000);
        incidence->SetMaxStopTime(30000);
        // This is a copy. Changes to it reach the incidence only through SetVideoInfo below.
        SVideoInfo video = incidence->GetVideoInfo();
        video.Width = 640;
        video.Height = 480;
        video.Duration = 12;
        video.Framerate = 13;
        video.StartSeconds = 3000000000u;
        video.StartMicroseconds = 1;
        video.EndSeconds = 3000000012u;
        video.EndMicroseconds = 2;
        incidence->SetVideoInfo(video);
        incidence->AddImage(Bytes("jpeg"), 4);
        return incidence;
    }

    fake::TempDir dir_;
    CapturedLog log_;
};

// Eight digits are a minimum and not a limit: 42 is padded to 00000042, while the nine digits of
// 123456789 are kept. The last argument shows up in the picture name alone.
TEST_F(HistoricItemFiles, FileNamesHaveEightDigitNumbers)
{
    EXPECT_EQ(std::string(CItem::GetFileName("f/", 42, CItem::kTextFile, 0).CStr()), "f/00000042.txt");
    EXPECT_EQ(std::string(CItem::GetFileName("f/", 42, CItem::kPictureFile, 2).CStr()), "f/00000042_2.jpg");
    EXPECT_EQ(std::string(CItem::GetFileName("f/", 42, CItem::kVideoFile, 0).CStr()), "f/00000042.avi");
    EXPECT_EQ(std::string(CItem::GetFileName("f/", 123456789, CItem::kTextFile, 0).CStr()), "f/123456789.txt");
}

TEST_F(HistoricItemFiles, RedLightIncidenceWritesItsFourteenLinesAndPicturesAndReadsBack)
{
    IncidencePtr saved = RedLight();
    // The item number 4 differs from the incidence id 17 on purpose: the number names the files,
    // and the id is the first line of the text.
    ASSERT_TRUE(saved->Save(Folder().c_str(), 4)) << log_.All();
    // Fourteen lines: five for the ids and the two type words, one for the picture count, two for
    // each of the two time stamps and four red-light values. A change of this order makes files
    // already stored unreadable.
    EXPECT_EQ(fake::ReadFile(Path("00000004.txt")),
              Lines({"17", "3", "8", "RED_LIGHT", "RED_LIGHT_VIOLATION", "2", "1700000000", "125", "1700000001",
                     "999999", "54", "1200", "300", "3000"}));
    EXPECT_EQ(fake::ReadFile(Path("00000004_1.jpg")), "first picture");
    EXPECT_EQ(fake::ReadFile(Path("00000004_2.jpg")), "second");
    EXPECT_EQ(List(dir_.Path()), (std::vector<std::string>{"00000004.txt", "00000004_1.jpg", "00000004_2.jpg"}));
    // Number and folder belong to an item that was loaded. Save leaves both as they were, so the
    // same object can be saved again under another number.
    EXPECT_EQ(saved->GetNumber(), 0) << "saving does not number the object";
    EXPECT_TRUE(saved->GetFolder().IsEmpty());

    IncidencePtr loaded(new CIncidence());
    static_cast<CItem*>(loaded.get())->Load(Folder().c_str(), 4);
    // Load reports its result through IsLoaded, so this is checked before any loaded value is
    // compared.
    ASSERT_TRUE(loaded->IsLoaded()) << log_.All();
    EXPECT_EQ(loaded->GetNumber(), 4);
    EXPECT_EQ(std::string(loaded->GetFolder().CStr()), Folder());
    EXPECT_EQ(loaded->GetId(), 17);
    EXPECT_EQ(loaded->GetUnitId(), 3);
    EXPECT_EQ(loaded->GetDetectorId(), 8);
    EXPECT_EQ(loaded->GetDetectorType(), 4);
    EXPECT_EQ(loaded->GetType(), 1);
    EXPECT_EQ(loaded->GetImagesCount(), 2);
    EXPECT_EQ(loaded->GetSpeed(), 54);
    EXPECT_EQ(loaded->GetElapsedTime(), 1200);
    EXPECT_EQ(loaded->GetDelayTime(), 300);
    EXPECT_EQ(loaded->GetAmberLightTime(), 3000);
    uint32_t seconds = 0;
    uint32_t microseconds = 0;
    loaded->GetImageTimestamp(1, seconds, microseconds);
    EXPECT_EQ(seconds, 1700000001u);
    EXPECT_EQ(microseconds, 999999u);
    EXPECT_TRUE(loaded->GetVideoLocation().IsEmpty());
    // The text had no video lines, and -1 marks a width and height that were not given.
    EXPECT_EQ(loaded->GetVideoInfo().Width, -1);
    EXPECT_EQ(loaded->GetVideoInfo().Height, -1);
    EXPECT_EQ(loaded->GetImagesHeld(), 0) << "pictures are read when first asked for";
    // The casts limit the comparison to the data part. The item number already differs, 4 in the
    // loaded object against 0 in the saved one.
    EXPECT_TRUE(static_cast<const CIncidenceData&>(*loaded) == static_cast<const CIncidenceData&>(*saved));
}

TEST_F(HistoricItemFiles, StoppedCarIncidenceTakesItsDownloadedVideoUnderTheItemsNumber)
{
    IncidencePtr saved = StoppedCar();
    const aString download = CIncidence::MakeVideoDownloadName(Folder().c_str(), saved->GetId());
    fake::WriteFile(download.CStr(), "RIFF video bytes");
    // Save takes a video only when it has been told of the download. The file is then moved to the
    // item number 9, not to the incidence id 5.
    saved->SetVideoDownload(download);
    ASSERT_TRUE(saved->Save(Folder().c_str(), 9)) << log_.All();
    // Eighteen lines: five, the picture count, one time stamp in two lines, two stop times and
    // eight video lines. Times are written as signed 32-bit numbers: 3000000000 - 4294967296 =
    // -1294967296, and the end, twelve seconds later, is -1294967284.
    EXPECT_EQ(fake::ReadFile(Path("00000009.txt")),
              Lines({"5", "3", "9", "STOPPED_CAR", "STOPPED_CAR_VIOLATION", "1", "-1294967296", "7", "45000", "30000",
                     "640", "480", "12", "13", "-1294967296", "1", "-1294967284", "2"}));
    EXPECT_EQ(fake::ReadFile(Path("00000009.avi")), "RIFF video bytes");
    EXPECT_EQ(std::string(saved->GetVideoLocation().CStr()), Path("00000009.avi"));
    // The download name is gone from the folder: the video was moved, not copied.
    EXPECT_EQ(List(dir_.Path()), (std::vector<std::string>{"00000009.avi", "00000009.txt", "00000009_1.jpg"}));

    IncidencePtr loaded(new CIncidence());
    static_cast<CItem*>(loaded.get())->Load(Folder().c_str(), 9);
    ASSERT_TRUE(loaded->IsLoaded()) << log_.All();
    EXPECT_EQ(loaded->GetTotalStoppedTime(), 45000);
    EXPECT_EQ(loaded->GetMaxStopTime(), 30000);
    SVideoInfo video = loaded->GetVideoInfo();
    EXPECT_EQ(video.Width, 640);
    EXPECT_EQ(video.Height, 480);
    EXPECT_EQ(video.Duration, 12u);
    EXPECT_EQ(video.Framerate, 13);
    // The negative number in the file has the same 32 bits, so read as unsigned it is 3000000000
    // again.
    EXPECT_EQ(video.StartSeconds, 3000000000u);
    EXPECT_EQ(video.EndSeconds, 3000000012u);
    EXPECT_EQ(video.EndMicroseconds, 2u);
    EXPECT_EQ(std::string(loaded->GetVideoLocation().CStr()), Path("00000009.avi"));
    EXPECT_TRUE(static_cast<const CIncidenceData&>(*loaded) == static_cast<const CIncidenceData&>(*saved));
}

// The unit's incidence number is no item number: a stored item of that number keeps its video, and an
// incidence whose download did not complete claims no video.
TEST_F(HistoricItemFiles, AnIncidenceWithoutADownloadLeavesTheVideoOfTheItemNamedLikeItsId)
{
    // This video belongs to item 5, whose number happens to equal the id of the incidence saved
    // below as item 9.
    fake::WriteFile(Path("00000005.avi"), "item 5's own video");
    IncidencePtr saved = StoppedCar();
    ASSERT_TRUE(saved->Save(Folder().c_str(), 9));
    EXPECT_EQ(fake::ReadFile(Path("00000005.avi")), "item 5's own video");
    EXPECT_FALSE(fs::exists(Path("00000009.avi")));
    EXPECT_TRUE(saved->GetVideoLocation().IsEmpty());
    // Ten lines, although StoppedCar() fills in the video info: without a download the eight video
    // lines are left out.
    EXPECT_EQ(fake::ReadFile(Path("00000009.txt")),
              Lines({"5", "3", "9", "STOPPED_CAR", "STOPPED_CAR_VIOLATION", "1", "-1294967296", "7", "45000",
                     "30000"}));
    IncidencePtr loaded(new CIncidence());
    static_cast<CItem*>(loaded.get())->Load(Folder().c_str(), 9);
    EXPECT_TRUE(loaded->IsLoaded());
    EXPECT_TRUE(loaded->GetVideoLocation().IsEmpty());
}

// A store of number 9 that a crash cut short left its pictures and video under their names but no text
// file; the next store of number 9 keeps none of what it does not have itself.
TEST_F(HistoricItemFiles, FilesLeftUnderTheNumberByAnUnfinishedStoreGo)
{
    // Covers the video and all three picture places, including two that the incidence saved below
    // has nothing to put into.
    for (const char* name : {"00000009_1.jpg", "00000009_2.jpg", "00000009_3.jpg", "00000009.avi"})
        fake::WriteFile(Path(name), std::string("left by the crash: ") + name);
    fake::WriteFile(Path("00000005.avi"), "item 5's own video");
    IncidencePtr saved = StoppedCar();  // one picture, no download
    ASSERT_TRUE(saved->Save(Folder().c_str(), 9));
    EXPECT_EQ(fake::ReadFile(Path("00000009_1.jpg")), "jpeg");
    // A later load must not find another incidence's video or pictures under number 9, so places
    // that the new item does not fill are cleared.
    for (const char* name : {"00000009_2.jpg", "00000009_3.jpg", "00000009.avi"})
        EXPECT_FALSE(fs::exists(Path(name))) << name;
    EXPECT_EQ(fake::ReadFile(Path("00000005.avi")), "item 5's own video");
    EXPECT_TRUE(log_.Has(aLog::LevelWarning, "Unit 3, Incidence 5: removing " + Folder() + "00000009.avi, left by an unfinished store"))
        << log_.All();

    // With its video and two pictures, a store keeps both and clears only the third place.
    fake::WriteFile(Path("00000011_3.jpg"), "left");
    const std::string download = Path("download-17.avi.tmp");
    fake::WriteFile(download, "video bytes");
    IncidencePtr red = RedLight();
    SVideoInfo video = red->GetVideoInfo();
    // RedLight() sets no video info, so the frame size is given here to go with the download.
    video.Width = 640;
    video.Height = 480;
    red->SetVideoInfo(video);
    red->SetVideoDownload(download.c_str());
    ASSERT_TRUE(red->Save(Folder().c_str(), 11));
    EXPECT_EQ(fake::ReadFile(Path("00000011.avi")), "video bytes");
    EXPECT_EQ(fake::ReadFile(Path("00000011_2.jpg")), "second");
    // Two pictures are held, so places 1 and 2 are written and place 3 is a leftover.
    EXPECT_FALSE(fs::exists(Path("00000011_3.jpg")));
}

// A video that cannot be moved under the item's number stays where it was downloaded; the item is stored
// without claiming a video.
TEST_F(HistoricItemFiles, AVideoThatCannotBeRenamedIsNotClaimed)
{
    // A file cannot be renamed onto a folder, and one with content cannot be removed by a plain
    // delete either. Unlike a change of permissions, this also blocks a test run as root.
    fs::create_directory(Path("00000009.avi"));
    fake::WriteFile(Path("00000009.avi/keep"), "x");
    IncidencePtr saved = StoppedCar();
    const aString download = CIncidence::MakeVideoDownloadName(Folder().c_str(), saved->GetId());
    fake::WriteFile(download.CStr(), "video");
    saved->SetVideoDownload(download);
    ASSERT_TRUE(saved->Save(Folder().c_str(), 9));
    EXPECT_TRUE(log_.HasPart(aLog::LevelError, "Unit 3, Incidence 5 Can't rename video")) << log_.All();
    EXPECT_EQ(fake::ReadFile(download.CStr()), "video");
    EXPECT_TRUE(saved->GetVideoLocation().IsEmpty());
    // 640 is the video width. Its absence shows that the text was written without the video lines
    // after the rename had failed.
    EXPECT_EQ(fake::ReadFile(Path("00000009.txt")).find("640"), std::string::npos);
}

// Only three pictures have time stamps in the record; more are not stored.
TEST_F(HistoricItemFiles, AtMostThreePicturesAreStored)
{
    IncidencePtr incidence = RedLight();
    // RedLight() already holds two pictures, so these two make four, one more than there are
    // places.
    incidence->AddImage(Bytes("3"), 1);
    incidence->AddImage(Bytes("4"), 1);
    ASSERT_TRUE(incidence->Save(Folder().c_str(), 1));
    EXPECT_TRUE(log_.HasPart(aLog::LevelWarning, "Unit 3, Incidence 17: 4 pictures held, the first 3 stored"));
    EXPECT_EQ(List(dir_.Path()),
              (std::vector<std::string>{"00000001.txt", "00000001_1.jpg", "00000001_2.jpg", "00000001_3.jpg"}));
    IncidencePtr loaded(new CIncidence());
    static_cast<CItem*>(loaded.get())->Load(Folder().c_str(), 1);
    ASSERT_TRUE(loaded->IsLoaded()) << log_.All();
    // The stored count is 3, neither the 2 set by RedLight() nor the 4 held. Load refuses a count
    // of 4, so writing that number would make the item unreadable.
    EXPECT_EQ(loaded->GetImagesCount(), 3);
}

TEST_F(HistoricItemFiles, DownloadNamesAreNoStoredItemsNames)
{
    // Two downloads for the same folder and incidence id must get different names, or one would
    // write into the file of the other.
    aString first = CIncidence::MakeVideoDownloadName("f/", 5);
    aString second = CIncidence::MakeVideoDownloadName("f/", 5);
    EXPECT_NE(std::string(first.CStr()), std::string(second.CStr()));
    for (const aString& name : {first, second}) {
        std::string text = name.CStr();
        EXPECT_EQ(text.rfind("f/", 0), 0u);
        // The ending is what lets the historic recognise an abandoned download and remove it when
        // it starts.
        EXPECT_EQ(text.substr(text.size() - 4), ".tmp") << text;
        EXPECT_NE(text, "f/00000005.avi");
    }
}

// One refused pair of detector type and incidence type, with the log line it must cause.
struct RefusedIncidence {
    const char* name;
    int32_t detectorType;
    int32_t type;
    const char* line;
};

TEST_F(HistoricItemFiles, SaveRefusesIncidencesThatNoHistoricStores)
{
    // The first three rows hold known types that do not belong together; the last three hold a
    // type outside the known values and get a different line. Each expected line is unique in the
    // table, so a line logged for one row cannot satisfy another.
    const RefusedIncidence cases[] = {
        {"speed detector", 1, 1, "Unit 3, Incidence.Save Invalid incidence (detectorType 1 incidenceType 1)"},
        {"red light with a stopped-car violation", 4, 2,
         "Unit 3, Incidence.Save Invalid incidence (detectorType 4 incidenceType 2)"},
        {"stopped car with a red-light violation", 5, 1,
         "Unit 3, Incidence.Save Invalid incidence (detectorType 5 incidenceType 1)"},
        {"detector type 0", 0, 1, "Unit 3, Incidence 17 invalid detector type 0"},
        {"detector type 6", 6, 1, "Unit 3, Incidence 17 invalid detector type 6"},
        {"incidence type 3", 4, 3, "Unit 3, Incidence 17 invalid incidence type 3"},
    };
    for (const RefusedIncidence& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from an incidence that can be stored, so the types set next are the sole reason
        // for the refusal.
        IncidencePtr incidence = RedLight();
        incidence->SetDetectorType(c.detectorType);
        incidence->SetType(c.type);
        EXPECT_FALSE(incidence->Save(Folder().c_str(), 1));
        EXPECT_TRUE(log_.HasPart(aLog::LevelError, c.line)) << log_.All();
        // The refusal has to come before any writing: not even the first picture may appear.
        EXPECT_TRUE(List(dir_.Path()).empty());
    }
}

// A picture that cannot be written: nothing of the number is left and an older text file stays.
TEST_F(HistoricItemFiles, AFailedPictureLeavesNoFilesAndTheOldTextFile)
{
    // The folder stands where the second picture should go, so the first picture is written and
    // the second fails. The store then has something to take back.
    fs::create_directory(Path("00000003_2.jpg"));
    fake::WriteFile(Path("00000003.txt"), "older text\n");
    IncidencePtr incidence = RedLight();
    EXPECT_FALSE(incidence->Save(Folder().c_str(), 3));
    EXPECT_TRUE(log_.HasPart(aLog::LevelError, "Unit 3, Incidence 17 can't save file " + Path("00000003_2.jpg")))
        << log_.All();
    // 00000003_2.jpg is the folder made above. The first picture has been removed again.
    EXPECT_EQ(List(dir_.Path()), (std::vector<std::string>{"00000003.txt", "00000003_2.jpg"}));
    // The text may be replaced only once the pictures are in place. Otherwise a failed store would
    // destroy a text that was there before.
    EXPECT_EQ(fake::ReadFile(Path("00000003.txt")), "older text\n");
}

// A text file that cannot be written: the pictures go and the downloaded video is handed back.
TEST_F(HistoricItemFiles, AFailedTextFileRemovesThePicturesAndGivesTheVideoBack)
{
    // Blocks the last step: by the time the text fails, the picture is written and the video
    // already has its stored name, so both must be undone.
    fs::create_directory(Path("00000009.txt"));
    IncidencePtr incidence = StoppedCar();
    const aString download = CIncidence::MakeVideoDownloadName(Folder().c_str(), 5);
    fake::WriteFile(download.CStr(), "video");
    incidence->SetVideoDownload(download);
    EXPECT_FALSE(incidence->Save(Folder().c_str(), 9));
    EXPECT_TRUE(log_.HasPart(aLog::LevelError, "Unit 3, Incidence 5 can't save file " + Path("00000009.txt")))
        << log_.All();
    // The video is back under its download name, and 00000009.avi is absent from the listing
    // below, so the received bytes are not lost with the failed store.
    EXPECT_EQ(fake::ReadFile(download.CStr()), "video");
    EXPECT_EQ(List(dir_.Path()), (std::vector<std::string>{"00000009.txt",
                                                            fs::path(download.CStr()).filename().string()}));
    EXPECT_TRUE(incidence->GetVideoLocation().IsEmpty());
}

TEST_F(HistoricItemFiles, AFolderThatIsNotThereFailsTheSave)
{
    IncidencePtr incidence = RedLight();
    EXPECT_FALSE(incidence->Save((Folder() + "missing/").c_str(), 1));
    // The line names the first picture because pictures are written before the text. A summary has
    // no pictures, so its line below names the text file.
    EXPECT_TRUE(log_.HasPart(aLog::LevelError, "can't save file " + Folder() + "missing/00000001_1.jpg"));
    SummaryPtr summary(new CSummary());
    summary->SetUnitId(3);
    summary->SetDetectorId(2);
    // Type 3 is one that summaries are stored for. Without a valid type the save would be refused
    // before it reached the folder.
    summary->SetDetectorType(3);
    EXPECT_FALSE(summary->Save((Folder() + "missing/").c_str(), 1));
    EXPECT_TRUE(log_.HasPart(aLog::LevelError,
                             "Unit 3, Summary (detector 2): can't save file " + Folder() + "missing/00000001.txt"));
}

// One damaged text file, with a part of the log line it must cause.
struct DamagedIncidence {
    const char* name;
    std::string text;  // null-free; "-" for no file at all
    const char* line;
};

TEST_F(HistoricItemFiles, DamagedIncidenceFilesAreRefusedWithTheirLine)
{
    // Incidence id 7, unit 3, detector 8. The unit number in the expected lines comes from the
    // second line of the file, so rows that fail before it is read expect no unit.
    const std::string head = "7\n3\n8\n";
    const std::string redLight = head + "RED_LIGHT\nRED_LIGHT_VIOLATION\n";
    // Most rows break one thing and are otherwise long enough. The row with four pictures has all
    // its time stamps and values, so the count alone is at fault. The absurd count has nothing
    // after it and must still be reported as a bad count, so the count is checked before time
    // stamps are read. In the last row no video lines at all would be valid, but three of the
    // eight are not.
    const DamagedIncidence cases[] = {
        {"no file", "-", "Incidence::Load: can't open file"},
        {"empty file", "", "Incidence::Load: file"},
        {"ends after the detector id", head, "ends early"},
        {"unknown detector word", head + "SPEEDY\nRED_LIGHT_VIOLATION\n0\n1\n2\n3\n4\n",
         "Unit 3, Incidence::Load: Invalid detector type SPEEDY"},
        {"lower-case detector word", head + "red_light\nRED_LIGHT_VIOLATION\n0\n1\n2\n3\n4\n",
         "Unit 3, Incidence::Load: Invalid detector type red_light"},
        {"unknown incidence word", head + "RED_LIGHT\nSPEEDING\n0\n1\n2\n3\n4\n",
         "Unit 3, Incidence::Load: Invalid incidence type SPEEDING"},
        {"pair no detector makes", head + "QUEUE\nRED_LIGHT_VIOLATION\n0\n1\n2\n3\n4\n",
         "Unit 3, Incidence::Load: Invalid incidence (detectorType 2 incidenceType 1)"},
        {"four pictures", redLight + "4\n1\n1\n2\n2\n3\n3\n4\n4\n1\n2\n3\n4\n",
         "Unit 3, Incidence::Load: Invalid images count 4"},
        {"absurd picture count", redLight + "2147483647\n", "Invalid images count 2147483647"},
        {"negative picture count", redLight + "-1\n1\n2\n3\n4\n", "Invalid images count -1"},
        {"time stamps cut", redLight + "2\n1\n2\n3\n", "ends early"},
        {"red-light values cut", redLight + "0\n1\n2\n", "ends early"},
        {"video lines cut", redLight + "0\n1\n2\n3\n4\n640\n480\n12\n", "ends early"},
    };
    for (const DamagedIncidence& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the file of the previous row, so a row marked "-" really finds none.
        fs::remove(Path("00000001.txt"));
        if (c.text != "-") fake::WriteFile(Path("00000001.txt"), c.text);
        IncidencePtr incidence(new CIncidence());
        static_cast<CItem*>(incidence.get())->Load(Folder().c_str(), 1);
        EXPECT_FALSE(incidence->IsLoaded());
        EXPECT_TRUE(log_.HasPart(aLog::LevelError, c.line)) << log_.All();
        EXPECT_TRUE(incidence->GetVideoLocation().IsEmpty());
        CHistoricIncidences historic;
        historic.Initialize(Folder().c_str(), 10);
        // The same file through the historic: a text that Load refuses must come out as a null
        // pointer and not as a half-filled item.
        EXPECT_EQ(historic.LoadItem(historic.GetFolder(), 1), nullptr) << "a damaged item is no item";
        historic.Terminate();
    }
}

// Files written with carriage returns, blanks and trailing text read like the clean ones.
TEST_F(HistoricItemFiles, NumbersReadLikeAtolAndLinesMayEndInCarriageReturns)
{
    // A leading blank or plus sign is accepted, reading stops at the first character that is no
    // digit, and text without digits is 0: " 3" gives 3, "+8" gives 8, "12abc" gives 12 and "x"
    // gives 0. The carriage returns must be dropped, or the two type words would not be
    // recognised.
    fake::WriteFile(Path("00000002.txt"),
                    "17\r\n 3\r\n+8\r\nRED_LIGHT\r\nRED_LIGHT_VIOLATION\r\n1\r\n12abc\r\n-5\r\nx\r\n-7\r\n9\r\n3000\r\n");
    IncidencePtr incidence(new CIncidence());
    static_cast<CItem*>(incidence.get())->Load(Folder().c_str(), 2);
    ASSERT_TRUE(incidence->IsLoaded()) << log_.All();
    EXPECT_EQ(incidence->GetId(), 17);
    EXPECT_EQ(incidence->GetUnitId(), 3);
    EXPECT_EQ(incidence->GetDetectorId(), 8);
    uint32_t seconds = 0;
    uint32_t microseconds = 0;
    incidence->GetImageTimestamp(0, seconds, microseconds);
    EXPECT_EQ(seconds, 12u);
    // The field is unsigned, so -5 is held as 4294967291; the cast brings the number of the file
    // back.
    EXPECT_EQ(static_cast<int32_t>(microseconds), -5);
    EXPECT_EQ(incidence->GetSpeed(), 0);
    EXPECT_EQ(incidence->GetElapsedTime(), -7);
    EXPECT_EQ(incidence->GetDelayTime(), 9);
    EXPECT_EQ(incidence->GetAmberLightTime(), 3000);
}

TEST_F(HistoricItemFiles, MatchTakesMinusOneForAnyTypeOrId)
{
    struct Case {
        int32_t type;
        int32_t id;
        bool matches;
    };
    // Type and id must both fit, and -1 fits any value. The objects have type 4 and id 8, so {4,
    // 9} fails on the id although the type fits.
    const Case cases[] = {{-1, -1, true}, {4, -1, true}, {5, -1, false}, {-1, 8, true},
                          {-1, 9, false}, {4, 8, true},  {4, 9, false}};
    IncidencePtr incidence = RedLight();
    SummaryPtr summary(new CSummary());
    // The same type and id as RedLight(), so one table of expected results serves both classes.
    summary->SetDetectorType(4);
    summary->SetDetectorId(8);
    for (const Case& c : cases) {
        CFilter filter;
        filter.SetDetectorType(c.type);
        filter.SetDetectorId(c.id);
        EXPECT_EQ(incidence->Match(&filter), c.matches) << c.type << " " << c.id;
        EXPECT_EQ(summary->Match(&filter), c.matches) << c.type << " " << c.id;
    }
    // Without a filter there is no match, which is not the same as a filter of two -1 values,
    // which matches everything.
    EXPECT_FALSE(incidence->Match(nullptr));
}

TEST_F(HistoricItemFiles, GetImageNeedsABufferTheSizeOfThePicture)
{
    IncidencePtr incidence = RedLight();
    char buffer[32] = {};
    // The buffer really has 32 bytes; what counts is the size passed in. At 12 for a picture of 13
    // bytes nothing is cut short, the call fails with -1. Places count from 0 here, while the file
    // names count from 1.
    EXPECT_EQ(incidence->GetImage(0, buffer, 12), -1);
    EXPECT_TRUE(log_.HasPart(aLog::LevelWarning, "Unit 3, Incidence GetImage imgSize 13 greater buffer size 12"));
    EXPECT_EQ(incidence->GetImage(0, buffer, 13), 13);
    // The picture is raw bytes without a terminating zero, so the length has to be given.
    EXPECT_EQ(std::string(buffer, 13), "first picture");
    EXPECT_EQ(incidence->GetImage(-1, buffer, 32), -1) << "no picture has a negative place";
    EXPECT_EQ(incidence->GetImage(1, buffer, 32), 6);
    EXPECT_EQ(incidence->GetImage(2, buffer, 32), -1);
    EXPECT_EQ(incidence->GetImage(1, nullptr, 32), -1);
}

// A picture that could not be had keeps its slot: the next one keeps its number and time stamp.
TEST_F(HistoricItemFiles, AMissingPictureKeepsItsSlot)
{
    // Built by hand because RedLight() already holds two pictures, and this test needs an empty
    // place between two filled ones.
    IncidencePtr incidence(new CIncidence());
    incidence->SetId(1);
    incidence->SetUnitId(3);
    incidence->SetDetectorId(8);
    incidence->SetDetectorType(4);
    incidence->SetType(1);
    incidence->SetImagesCount(3);
    for (int32_t i = 0; i < 3; ++i) incidence->SetImageTimestamp(i, 100 + i, 0);
    incidence->AddImage(Bytes("one"), 3);
    // Takes the second place without any data. If it were left out, "three" would move to place 1
    // and be stored as _2.jpg with the time stamp 101 of the lost picture.
    incidence->AddMissingImage();
    incidence->AddImage(Bytes("three"), 5);
    char buffer[8];
    EXPECT_EQ(incidence->GetImage(1, buffer, 8), -1);
    EXPECT_EQ(incidence->GetImage(2, buffer, 8), 5);
    ASSERT_TRUE(incidence->Save(Folder().c_str(), 6));
    EXPECT_EQ(List(dir_.Path()), (std::vector<std::string>{"00000006.txt", "00000006_1.jpg", "00000006_3.jpg"}));
    EXPECT_EQ(fake::ReadFile(Path("00000006_3.jpg")), "three");
    // The count stays 3 and the stamp 101 of the missing picture is kept, so the third picture
    // still goes with 102. The last four lines are the defaults of values that were never set: -1
    // for the speed and 0 for the others.
    EXPECT_EQ(fake::ReadFile(Path("00000006.txt")),
              Lines({"1", "3", "8", "RED_LIGHT", "RED_LIGHT_VIOLATION", "3", "100", "0", "101", "0", "102", "0", "-1",
                     "0", "0", "0"}));
}

// ---- summaries ----

SummaryPtr Speed()
{
    // A speed summary whose lists hold negative values at different places, to show where writing
    // stops.
    SummaryPtr summary(new CSummary());
    summary->SetUnitId(3);
    summary->SetDetectorId(2);
    summary->SetDetectorType(1);
    // Above the signed range: the field holds -294967296, while the file must show 4000000000.
    summary->SetBegin(static_cast<int32_t>(4000000000u));
    summary->SetEnd(1700000060);
    summary->SetVolume(31);
    summary->SetAvgHeadway(4);
    summary->SetAvgSpeed(77);
    summary->SetAvgLength(450);
    Fill(summary->GetSpeedsUpperLimit(), {10, 20, -1, 30});
    Fill(summary->GetSpeedsDistribution(), {1, 2, 3});
    Fill(summary->GetLengthsUpperLimit(), {-5, 6});
    Fill(summary->GetLengthsDistribution(), {7});
    return summary;
}

TEST_F(HistoricItemFiles, SpeedSummaryListsStopAtTheFirstNegativeValue)
{
    SummaryPtr saved = Speed();
    ASSERT_TRUE(saved->Save(Folder().c_str(), 12)) << log_.All();
    // A negative value ends a list: {10, 20, -1, 30} is written as 10,20 and the 30 is lost, and
    // {-5, 6} gives a blank line. The blank line must still be there, because the lists are told
    // apart by their position. Begin is written unsigned, unlike the times of an incidence.
    EXPECT_EQ(fake::ReadFile(Path("00000012.txt")),
              Lines({"3", "2", "SPEED", "4000000000", "1700000060", "31", "4", "77", "450", "10,20", "1,2,3", "", "7"}));
    SummaryPtr loaded(new CSummary());
    static_cast<CItem*>(loaded.get())->Load(Folder().c_str(), 12);
    ASSERT_TRUE(loaded->IsLoaded()) << log_.All();
    EXPECT_EQ(loaded->GetNumber(), 12);
    EXPECT_EQ(loaded->GetUnitId(), 3);
    EXPECT_EQ(loaded->GetDetectorId(), 2);
    EXPECT_EQ(loaded->GetDetectorType(), 1);
    EXPECT_EQ(static_cast<uint32_t>(loaded->GetBegin()), 4000000000u);
    EXPECT_EQ(loaded->GetEnd(), 1700000060);
    EXPECT_EQ(loaded->GetVolume(), 31);
    EXPECT_EQ(loaded->GetAvgHeadway(), 4);
    EXPECT_EQ(loaded->GetAvgSpeed(), 77);
    EXPECT_EQ(loaded->GetAvgLength(), 450);
    EXPECT_EQ(Values(loaded->GetSpeedsUpperLimit()), (std::vector<int32_t>{10, 20}));
    EXPECT_EQ(Values(loaded->GetSpeedsDistribution()), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(Values(loaded->GetLengthsUpperLimit()), (std::vector<int32_t>{0})) << "an empty line reads as 0";
    EXPECT_EQ(Values(loaded->GetLengthsDistribution()), (std::vector<int32_t>{7}));
}

TEST_F(HistoricItemFiles, QueueAndPresenceSummariesWriteTheirOwnLines)
{
    SummaryPtr queue(new CSummary());
    queue->SetUnitId(3);
    queue->SetDetectorId(4);
    queue->SetDetectorType(2);
    queue->SetBegin(100);
    queue->SetEnd(160);
    queue->SetVolume(99);  // no queue line holds it
    ASSERT_TRUE(queue->Save(Folder().c_str(), 1));
    // Both lists are empty but keep their lines, so the queue layout has seven lines whatever the
    // lists hold.
    EXPECT_EQ(fake::ReadFile(Path("00000001.txt")), Lines({"3", "4", "QUEUE", "100", "160", "", ""}));
    SummaryPtr loaded(new CSummary());
    static_cast<CItem*>(loaded.get())->Load(Folder().c_str(), 1);
    ASSERT_TRUE(loaded->IsLoaded());
    // An empty list does not survive the round trip: its blank line is read as the single value 0.
    EXPECT_EQ(Values(loaded->GetOccupationsUpperLimit()), (std::vector<int32_t>{0}));
    EXPECT_EQ(Values(loaded->GetOccupationsDistribution()), (std::vector<int32_t>{0}));
    // The 99 was never written, so the loaded object has the default 0.
    EXPECT_EQ(loaded->GetVolume(), 0);

    Fill(queue->GetOccupationsUpperLimit(), {25, 50});
    Fill(queue->GetOccupationsDistribution(), {5, 6, 7});
    ASSERT_TRUE(queue->Save(Folder().c_str(), 1)) << "an existing text file is replaced";
    EXPECT_EQ(fake::ReadFile(Path("00000001.txt")), Lines({"3", "4", "QUEUE", "100", "160", "25,50", "5,6,7"}));

    SummaryPtr presence(new CSummary());
    presence->SetUnitId(3);
    presence->SetDetectorId(5);
    presence->SetDetectorType(3);
    presence->SetBegin(-1);
    presence->SetEnd(0);
    presence->SetVolume(8);
    presence->SetAvgHeadway(-2);
    ASSERT_TRUE(presence->Save(Folder().c_str(), 2));
    // Begin is written unsigned, so -1 becomes 4294967295, while the headway keeps its sign as -2.
    EXPECT_EQ(fake::ReadFile(Path("00000002.txt")), Lines({"3", "5", "PRESENCE", "4294967295", "0", "8", "-2"}));
    SummaryPtr back(new CSummary());
    static_cast<CItem*>(back.get())->Load(Folder().c_str(), 2);
    ASSERT_TRUE(back->IsLoaded());
    EXPECT_EQ(back->GetBegin(), -1);
    EXPECT_EQ(back->GetVolume(), 8);
    EXPECT_EQ(back->GetAvgHeadway(), -2);
    EXPECT_EQ(List(dir_.Path()), (std::vector<std::string>{"00000001.txt", "00000002.txt"}));
}

// ParseList replaces what the list held, or the 1, 2, 3 of the first call would show up again in
// the second. A run of commas separates like a single one, and each piece is read up to its first
// character that is no digit: "4x, 5" gives 4 and 5. A line of nothing but commas counts as one
// value, 0.
TEST_F(HistoricItemFiles, SummaryListLinesSplitAtRunsOfCommas)
{
    aList<int32_t> list;
    CSummary::ParseList("1,,2,3", list);
    EXPECT_EQ(Values(list), (std::vector<int32_t>{1, 2, 3}));
    CSummary::ParseList(",,", list);
    EXPECT_EQ(Values(list), (std::vector<int32_t>{0}));
    CSummary::ParseList("4x, 5", list);
    EXPECT_EQ(Values(list), (std::vector<int32_t>{4, 5}));
    // The negative value comes first, so nothing is written and the 3 after it is dropped.
    Fill(list, {-1, 3});
    EXPECT_EQ(std::string(CSummary::FormatList(list).CStr()), "");
}

TEST_F(HistoricItemFiles, SummariesOfRedLightAndStoppedCarDetectorsAreNotSaved)
{
    // Types 4 and 5 are known detectors that no summary is stored for; 0 and 7 are no detector
    // types at all and get a different line.
    const std::pair<int32_t, const char*> cases[] = {
        {4, "Unit 3, Summary::Save: Invalid summary (can't handle summaries from detectorType 4)"},
        {5, "Unit 3, Summary::Save: Invalid summary (can't handle summaries from detectorType 5)"},
        {0, "Unit 3, Summary (detector 2): invalid detector type 0."},
        {7, "Unit 3, Summary (detector 2): invalid detector type 7."},
    };
    for (const auto& c : cases) {
        // A fresh summary that can be stored as it is, so the detector type alone causes the
        // refusal.
        SummaryPtr summary = Speed();
        summary->SetDetectorType(c.first);
        EXPECT_FALSE(summary->Save(Folder().c_str(), 1));
        EXPECT_TRUE(log_.HasPart(aLog::LevelError, c.second)) << log_.All();
    }
    EXPECT_TRUE(List(dir_.Path()).empty());
}

TEST_F(HistoricItemFiles, ARedLightSummaryFileReadsWithTheSpeedLayout)
{
    // Save refuses this detector type, yet Load accepts it. The thirteen lines follow the speed
    // layout: after the times come volume 1, headway 2, speed 3 and length 4, then the four lists.
    fake::WriteFile(Path("00000003.txt"), Lines({"3", "2", "RED_LIGHT", "10", "20", "1", "2", "3", "4", "5,6", "7",
                                                 "8", "9,10"}));
    SummaryPtr summary(new CSummary());
    static_cast<CItem*>(summary.get())->Load(Folder().c_str(), 3);
    ASSERT_TRUE(summary->IsLoaded()) << log_.All();
    EXPECT_EQ(summary->GetDetectorType(), 4);
    EXPECT_EQ(summary->GetAvgLength(), 4);
    EXPECT_EQ(Values(summary->GetSpeedsUpperLimit()), (std::vector<int32_t>{5, 6}));
    EXPECT_EQ(Values(summary->GetLengthsDistribution()), (std::vector<int32_t>{9, 10}));
}

TEST_F(HistoricItemFiles, DamagedSummaryFilesAreRefusedWithTheirLine)
{
    // The level belongs to the expectation: a stopped-car file is refused like the others, but
    // with a verbose line instead of an error.
    const struct {
        const char* name;
        std::string text;
        int32_t level;
        const char* line;
    } cases[] = {
        {"no file", "-", aLog::LevelError, "Summary::Load: can't open file"},
        {"empty", "", aLog::LevelError, "Summary::Load: file"},
        {"unknown word", Lines({"3", "2", "Speed", "1", "2"}), aLog::LevelError,
         "Unit 3, Summary::Load: unkown detector type Speed"},
        {"stopped car", Lines({"3", "2", "STOPPED_CAR", "1", "2"}), aLog::LevelVerbose,
         "Unit 3, Summary load: summaries are not enabled on Stopped car detectors."},
        {"no end", Lines({"3", "2", "PRESENCE", "1"}), aLog::LevelError, "ends early"},
        {"speed lists cut", Lines({"3", "2", "SPEED", "1", "2", "1", "2", "3", "4", "5", "6"}), aLog::LevelError,
         "ends early"},
        {"queue list cut", Lines({"3", "2", "QUEUE", "1", "2", "5"}), aLog::LevelError, "ends early"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(Path("00000001.txt"));
        if (c.text != "-") fake::WriteFile(Path("00000001.txt"), c.text);
        SummaryPtr summary(new CSummary());
        static_cast<CItem*>(summary.get())->Load(Folder().c_str(), 1);
        // This holds for the stopped-car row as well: a quieter log line does not make the item
        // usable.
        EXPECT_FALSE(summary->IsLoaded());
        EXPECT_TRUE(log_.HasPart(c.level, c.line)) << log_.All();
        CHistoricSummaries historic;
        historic.Initialize(Folder().c_str(), 10);
        EXPECT_EQ(historic.LoadItem(historic.GetFolder(), 1), nullptr);
        historic.Terminate();
    }
}

// ---- through the historics ----

TEST_F(HistoricItemFiles, IncidencesRoundTripThroughTheIncidenceHistoric)
{
    CHistoricIncidences historic;
    // The 2 is the number of items kept, so the third Add below pushes out the oldest.
    historic.Initialize(Folder().c_str(), 2, 3);
    IncidencePtr first = RedLight();
    IncidencePtr second = StoppedCar();
    const aString download = CIncidence::MakeVideoDownloadName(historic.GetFolder(), second->GetId());
    fake::WriteFile(download.CStr(), "video of 5");
    second->SetVideoDownload(download);
    IncidencePtr third = RedLight();
    third->SetId(18);
    // Numbers are given in the order of adding: the stopped car becomes item 1, and the red-light
    // incidences 17 and 18 become items 2 and 3. Item 1 is the one with a video, so its eviction
    // also tests that the video is removed.
    ASSERT_TRUE(historic.Add(second.get())) << log_.All();
    ASSERT_TRUE(historic.Add(first.get()));
    ASSERT_TRUE(historic.Add(third.get()));
    EXPECT_EQ(List(dir_.Path()), (std::vector<std::string>{"00000002.txt", "00000002_1.jpg", "00000002_2.jpg",
                                                            "00000003.txt", "00000003_1.jpg", "00000003_2.jpg",
                                                            "cache.dat"}))
        << "the evicted item 1 took its picture and video along";
    // The first and the last number still stored; the first moved from 1 to 2 with the eviction.
    EXPECT_EQ(fake::ReadFile(Path("cache.dat")), "2\n3\n");

    // Both remaining items are of detector type 4 and detector 8, so the walk has to visit the two
    // of them and then end.
    historic.SetFilter(4, 8);
    historic.MoveFirst();
    CItem* item = historic.GetCurrent();
    ASSERT_NE(item, nullptr);
    CIncidence* incidence = dynamic_cast<CIncidence*>(item);
    ASSERT_NE(incidence, nullptr);
    EXPECT_EQ(incidence->GetNumber(), 2);
    EXPECT_EQ(incidence->GetId(), 17);
    EXPECT_TRUE(static_cast<const CIncidenceData&>(*incidence) == static_cast<const CIncidenceData&>(*first));
    // GetCurrent hands out a reference that the caller must give back once for each call.
    item->Release();
    EXPECT_TRUE(historic.MoveNext());
    item = historic.GetCurrent();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(dynamic_cast<CIncidence*>(item)->GetId(), 18);
    item->Release();
    EXPECT_FALSE(historic.MoveNext());

    // A garbled item in the middle is stepped over.
    fake::WriteFile(Path("00000002.txt"), "garbage\n");
    // With this filter every item matches, so item 2 can be skipped only because its text no
    // longer loads. The walk must go on to item 3 and not end there.
    historic.SetFilter(-1, -1);
    historic.MoveFirst();
    item = historic.GetCurrent();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetNumber(), 3);
    item->Release();
    historic.Terminate();
}

// What a crash left under a temporary name goes when the historic starts; stored items stay.
TEST_F(HistoricItemFiles, TheHistoricRemovesLeftoverTemporaryFilesAtStart)
{
    // The three kinds of temporary file: a text being staged, a picture being staged and a video
    // download. They share the ending .tmp and carry different beginnings.
    const std::vector<std::string> leftovers{"00000004.txt.12-0.tmp", "00000004_1.jpg.12-1.tmp",
                                             "download-5.12-2.avi.tmp"};
    for (const std::string& name : leftovers) fake::WriteFile(Path(name.c_str()), "x");
    IncidencePtr stored = RedLight();
    // Saved directly and not through a historic, so the folder has a whole item but no cache.dat.
    ASSERT_TRUE(stored->Save(Folder().c_str(), 3));
    CHistoricIncidences historic;
    historic.Initialize(Folder().c_str(), 10, 3);
    EXPECT_EQ(List(dir_.Path()), (std::vector<std::string>{"00000003.txt", "00000003_1.jpg", "00000003_2.jpg"}));
    // Without a cache.dat the last number can only come from the stored files themselves. The next
    // item would overwrite number 3 if it were not found.
    EXPECT_EQ(historic.GetLast(), 3);
    historic.Terminate();
}

TEST_F(HistoricItemFiles, SummariesRoundTripThroughTheSummaryHistoric)
{
    CHistoricSummaries historic;
    historic.Initialize(Folder().c_str(), 5, 3);
    SummaryPtr speed = Speed();
    SummaryPtr redLight = Speed();
    // Otherwise the same as the first summary, so the detector type is the reason for the refusal
    // below.
    redLight->SetDetectorType(4);
    ASSERT_TRUE(historic.Add(speed.get()));
    EXPECT_FALSE(historic.Add(redLight.get())) << "a red-light summary is not stored";
    // The refused summary must not have become the last item: this lands on number 1.
    historic.MoveLast();
    CItem* item = historic.GetCurrent();
    ASSERT_NE(item, nullptr);
    CSummary* summary = dynamic_cast<CSummary*>(item);
    ASSERT_NE(summary, nullptr);
    EXPECT_EQ(summary->GetNumber(), 1);
    EXPECT_EQ(summary->GetAvgSpeed(), 77);
    EXPECT_EQ(Values(summary->GetSpeedsUpperLimit()), (std::vector<int32_t>{10, 20}));
    item->Release();
    // The failed Add has left nothing behind, neither a file of number 2 nor a temporary one.
    EXPECT_EQ(List(dir_.Path()), (std::vector<std::string>{"00000001.txt", "cache.dat"}));
    historic.Terminate();
}

}  // namespace
