// The unit's historics: numbering, the cache.dat index, the start-up scan with missing, garbled or
// stale indexes, the size limit and the files of each kind, in a temporary folder. Sizes on disk are
// checked against the cluster size reported by stat(1).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "CHistoric.h"
#include "CHistoricIncidences.h"
#include "CHistoricSummaries.h"
#include "CSummaryPresence.h"
#include "Deadline.h"
#include "DetectionFixtures.h"
#include "FolderEntries.h"
#include "IItem.h"

namespace fs = std::filesystem;

namespace {

// The historic keeps its size as whole megabytes of 1048576 bytes and a remainder below that; the
// tests join the two with this factor.
const int64_t kMegabyte = 1048576;

// Writes whole blocks of 4096 and then the rest, so 5000 bytes are one block and 904 more. A
// length of zero leaves an empty file, and a file already there is cut first.
void WriteBytes(const std::string& path, int64_t bytes, char fill = 'x')
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const std::string block(4096, fill);
    for (int64_t left = bytes; left > 0; left -= 4096)
        out.write(block.data(), static_cast<std::streamsize>(left < 4096 ? left : 4096));
}

// Binary mode puts the text on disk byte for byte, which the index cases with CRLF or a missing
// last line need.
void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// The names in the folder other than the index, sorted.
std::vector<std::string> StoredNames(const std::string& folder)
{
    // Removing the index keeps the order of the other names, so the result can be compared
    // directly with a sorted list of expected names.
    std::vector<std::string> names = foldertest::Entries(folder);
    names.erase(std::remove(names.begin(), names.end(), "cache.dat"), names.end());
    return names;
}

// One file of a fake item: its extension, picture number (jpg only) and length.
struct FakeFile {
    const char* extension;
    int32_t picture;
    int64_t bytes;
};

// An item writing files of chosen lengths; with failAfter >= 0 it writes that many and fails.
class FakeItem : public IItem {
public:
    // The default of -1 can't equal the count of written files, so such an item writes them all
    // and succeeds.
    explicit FakeItem(std::vector<FakeFile> files, int failAfter = -1, char fill = 'x')
        : files_(std::move(files)), failAfter_(failAfter), fill_(fill)
    {
    }
    // Writes the files in the order given and records each name after its file exists, so a
    // failing item still lists what it left on disk. With failAfter 1 and the files jpg and xml,
    // the jpg is written and listed, and the xml is not.
    bool Save(const aString& folder, int32_t number) override
    {
        int written = 0;
        for (const FakeFile& file : files_) {
            // Checked before each file, so exactly failAfter files exist when the save fails; zero
            // would fail without writing anything.
            if (written == failAfter_)
                return false;
            const aString name = MakeFileName(folder, number, file.extension, file.picture);
            WriteBytes(name.CStr(), file.bytes, fill_);
            AddFileName(name);
            ++written;
        }
        // A failAfter equal to or above the number of files still ends in failure, after all of
        // them were written.
        return failAfter_ < 0;
    }

private:
    std::vector<FakeFile> files_;
    int failAfter_;
    char fill_;
};

// A kind of its own, so the size arithmetic can be driven directly.
class SizeHistoric : public CHistoric {
public:
    // These two overrides just make the class usable as an object; the size test calls AddSize and
    // SubtractSize, which the using lines make public.
    bool Initialize(const aString&) override { return false; }
    void GetFiles(int32_t, aList<aString>&) const override {}
    using CHistoric::AddSize;
    using CHistoric::SubtractSize;
};

// Gives each test its own folder and points both kinds of historic at it. The folder paths are
// static in the classes, so SetUp must set them before a historic is initialized and TearDown
// clears them for whatever runs next. The two historic folders themselves are not created here:
// start-up makes them, and some tests put something else at that path first.
class HistoricTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root_ = temp_.Path() + "/persist";
        fs::create_directory(root_);
        incidences_ = root_ + "/Incidences";
        summaries_ = root_ + "/Summaries";
        CHistoricIncidences::SetFolderPath(incidences_.c_str());
        CHistoricSummaries::SetFolderPath(summaries_.c_str());
        // The size of a block is asked of the file system that holds the test folder, since
        // expected sizes depend on it. The folder must exist by now for stat to answer.
        cluster_ = std::stoll(RunCommand("stat -f -c %s " + root_));
        ASSERT_GT(cluster_, 0);
    }
    void TearDown() override
    {
        CHistoricIncidences::SetFolderPath("");
        CHistoricSummaries::SetFolderPath("");
    }

    // Writes the settings file anew on each call. A value of "-" leaves the key out, while an
    // empty string writes the key with nothing after the equals sign; the two are separate cases.
    std::string Globals(const std::string& incidenceSize, const std::string& summarySize = "10")
    {
        const std::string path = temp_.Path() + "/Globals.ini";
        std::string text = "[Global]\n";
        if (incidenceSize != "-")
            text += "DiskIncidenceSize=" + incidenceSize + "\n";
        if (summarySize != "-")
            text += "DiskSummarySize=" + summarySize + "\n";
        WriteText(path, text);
        return path;
    }
    bool Open(CHistoric& historic, const std::string& incidenceSize, const std::string& summarySize = "10")
    {
        return historic.Initialize(Globals(incidenceSize, summarySize).c_str());
    }
    // Rounds up to whole clusters, as a file occupies them: with clusters of 4096, 300 bytes count
    // as 4096 and 5000 as 8192, while an empty file counts as nothing.
    int64_t OnDisk(int64_t bytes) const { return (bytes + cluster_ - 1) / cluster_ * cluster_; }
    // Size on disk of the files in the folder other than cache.dat, from the file system.
    int64_t FolderSize(const std::string& folder) const
    {
        // Counts strangers as well as items and leaves out the index, because that is how the
        // historic itself counts. Comparing the two shows whether its running total still matches
        // the disk.
        int64_t total = 0;
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.is_regular_file() && entry.path().filename() != "cache.dat")
                total += OnDisk(static_cast<int64_t>(entry.file_size()));
        return total;
    }
    // Widened to 64 bits before multiplying, so a large number of megabytes can't overflow.
    static int64_t Counted(const CHistoric& historic)
    {
        return int64_t{historic.GetSizeMegabytes()} * kMegabyte + historic.GetSizeBytes();
    }
    static std::string Index(const std::string& folder) { return TempFolder::Read(folder + "/cache.dat"); }
    // Pads to at least eight digits, as the stored files are named: 2 and "_1.jpg" give
    // 00000002_1.jpg. Longer numbers are not cut.
    static std::string Item(int number, const char* suffix)
    {
        char name[64];
        std::snprintf(name, sizeof(name), "%.8d%s", number, suffix);
        return name;
    }

    TempFolder temp_;
    MemoryLog log_;
    std::string root_;
    std::string incidences_;
    std::string summaries_;
    int64_t cluster_ = 0;
};

TEST_F(HistoricTest, FirstSaveIntoEmptyFolderIsNumberOneAndIndexFollows)
{
    CHistoricIncidences historic;
    ASSERT_TRUE(Open(historic, "10"));
    EXPECT_TRUE(log_.Contains("HistoricIncidences initialize..."));
    EXPECT_TRUE(log_.Contains("Historic: Empty folder, initialize complete"));
    EXPECT_TRUE(fs::is_directory(incidences_));
    // Zero stands for no item stored; the first save then takes number 1.
    EXPECT_EQ(0, historic.GetNewest());
    EXPECT_EQ(aString(incidences_.c_str()), historic.GetFolder());

    // One file of each extension, with lengths that are not whole clusters, so a total made of
    // plain lengths would differ from the one expected below.
    FakeItem first({{"xml", 0, 300}, {"jpg", 1, 5000}, {"avi", 0, 7000}});
    ASSERT_TRUE(historic.Save(&first));
    EXPECT_TRUE(fs::exists(incidences_ + "/00000001.xml"));
    EXPECT_TRUE(fs::exists(incidences_ + "/00000001_1.jpg"));
    EXPECT_TRUE(fs::exists(incidences_ + "/00000001.avi"));
    // The index is two lines, the oldest number and the newest; with one item they are the same.
    EXPECT_EQ("1\n1\n", Index(incidences_));
    EXPECT_TRUE(log_.Contains("Save pItem->Files:3"));
    EXPECT_EQ(OnDisk(300) + OnDisk(5000) + OnDisk(7000), Counted(historic));

    FakeItem second({{"xml", 0, 300}});
    ASSERT_TRUE(historic.Save(&second));
    EXPECT_EQ("1\n2\n", Index(incidences_));
    EXPECT_EQ(2, historic.GetNewest());
    EXPECT_EQ(1, historic.GetOldest());
    // The index is written under this temporary name and then renamed over the old one, so nothing
    // of it may remain after a save that succeeded.
    EXPECT_FALSE(fs::exists(incidences_ + "/.cache.dat.tmp"));
}

// One setting for one kind of historic: whether start-up accepts it and which line it logs.
struct SettingCase {
    bool incidences;
    const char* value;  // "-" for a missing key
    bool ok;
    const char* line;
};

TEST_F(HistoricTest, SettingsOfBothKindsAreCheckedWithTheirLines)
{
    // A missing, empty or not fully numeric value is "missing or wrong", so 12x is refused
    // although it begins with digits. A negative number is read but reported as invalid. Zero is
    // accepted for incidences and has a meaning of its own as a maximum.
    const SettingCase cases[] = {
        {true, "-", false, "CHistoricIncidences: Missing or wrong configuration parameter (Global/DiskIncidenceSize)"},
        {true, "abc", false, "CHistoricIncidences: Missing or wrong configuration parameter (Global/DiskIncidenceSize)"},
        {true, "12x", false, "CHistoricIncidences: Missing or wrong configuration parameter (Global/DiskIncidenceSize)"},
        {true, "-1", false, "CHistoricIncidences: Invalid configuration parameter (Global/DiskIncidenceSize=-1)"},
        {true, "0", true, "HistoricIncidences initialize..."},
        {true, "250", true, "HistoricIncidences initialize..."},
        {false, "-", false, "CHistoricSummaries: Missing or wrong configuration parameter (Global/DiskSummarySize)"},
        {false, "", false, "CHistoricSummaries: Missing or wrong configuration parameter (Global/DiskSummarySize)"},
        {false, "-7", false, "CHistoricSummaries: Invalid configuration parameter (Global/DiskSummarySize=-7)"},
        {false, "3", true, "HistoricSummaries initialize..."},
    };
    for (const SettingCase& c : cases) {
        SCOPED_TRACE(std::string(c.incidences ? "incidences " : "summaries ") + c.value);
        // Several rows expect the same line, so one left over from an earlier row would hide a
        // missing one.
        log_.Clear();
        CHistoricIncidences incidences;
        CHistoricSummaries summaries;
        // The cast gives both branches the common base type; the two derived classes do not
        // convert to each other.
        CHistoric& historic = c.incidences ? static_cast<CHistoric&>(incidences) : summaries;
        // The setting of the other kind is kept valid at 1, so a refusal must come from the value
        // under test.
        const bool ok = c.incidences ? Open(historic, c.value, "1") : Open(historic, "1", c.value);
        EXPECT_EQ(c.ok, ok);
        EXPECT_TRUE(log_.Contains(c.line));
        if (ok) {
            // Read just on success, since std::stoi would throw on the rows with "-" or "abc".
            EXPECT_EQ(std::stoi(c.value), historic.GetMaximumSize());
        }
    }
}

TEST_F(HistoricTest, MissingGlobalsFileOrUnsetFolderFailsCleanly)
{
    CHistoricSummaries historic;
    // A file that can't be read looks like one without the key, so the line is the same as for a
    // missing setting.
    EXPECT_FALSE(historic.Initialize((temp_.Path() + "/none.ini").c_str()));
    EXPECT_TRUE(log_.Contains("CHistoricSummaries: Missing or wrong configuration parameter (Global/DiskSummarySize)"));

    // The setting is valid this time, so start-up gets past it and fails on the empty path, with a
    // line of its own.
    CHistoricSummaries::SetFolderPath("");
    CHistoricSummaries unset;
    EXPECT_FALSE(Open(unset, "1", "1"));
    EXPECT_TRUE(log_.Contains("CHistoricSummaries: No folder set for the historic"));
}

TEST_F(HistoricTest, FolderThatCannotBeListedFails)
{
    // SetUp leaves this path free, so a plain file can stand where start-up expects to create or
    // list a folder.
    WriteText(summaries_, "a plain file where the folder should be");
    CHistoricSummaries historic;
    EXPECT_FALSE(Open(historic, "1", "1"));
    EXPECT_TRUE(log_.Contains("Historic can't open folder '" + summaries_ + "'"));
}

TEST_F(HistoricTest, SecondItemReachingTheMaximumRemovesTheFirst)
{
    CHistoricIncidences historic;
    ASSERT_TRUE(Open(historic, "1"));
    // Each picture is 614400 bytes. One item stays below the maximum of 1048576, but two pictures
    // alone make 1228800, so the second save has to remove the first item.
    FakeItem first({{"xml", 0, 1000}, {"jpg", 1, 600 * 1024}});
    FakeItem second({{"xml", 0, 1000}, {"jpg", 1, 600 * 1024}});
    ASSERT_TRUE(historic.Save(&first));
    EXPECT_TRUE(fs::exists(incidences_ + "/00000001_1.jpg"));
    ASSERT_TRUE(historic.Save(&second));
    EXPECT_FALSE(fs::exists(incidences_ + "/00000001_1.jpg"));
    EXPECT_FALSE(fs::exists(incidences_ + "/00000001.xml"));
    EXPECT_TRUE(fs::exists(incidences_ + "/00000002_1.jpg"));
    EXPECT_EQ("2\n2\n", Index(incidences_));
    EXPECT_EQ(2, historic.GetOldest());
    // The size of both removed files must have been taken off again, in whole clusters, for the
    // total to match the folder.
    EXPECT_EQ(FolderSize(incidences_), Counted(historic));
    EXPECT_TRUE(log_.Contains("AdjustHistoricSize maxSize:1  currentSize:1."));
}

TEST_F(HistoricTest, NewestItemStaysWhateverItsSize)
{
    CHistoricSummaries historic;
    ASSERT_TRUE(Open(historic, "1", "1"));
    // One item of three times the maximum. It is the newest, so the save succeeds and it stays;
    // the odd 10 bytes end up in the remainder and leave the megabytes at 3.
    FakeItem big({{"xml", 0, 3 * kMegabyte + 10}});
    ASSERT_TRUE(historic.Save(&big));
    EXPECT_TRUE(fs::exists(summaries_ + "/00000001.xml"));
    EXPECT_EQ("1\n1\n", Index(summaries_));
    EXPECT_EQ(3, historic.GetSizeMegabytes());

    // As soon as a newer item exists the large one can go, and the total falls back to the size of
    // the small file.
    FakeItem next({{"xml", 0, 100}});
    ASSERT_TRUE(historic.Save(&next));
    EXPECT_FALSE(fs::exists(summaries_ + "/00000001.xml"));
    EXPECT_EQ("2\n2\n", Index(summaries_));
    EXPECT_EQ(OnDisk(100), Counted(historic));
}

TEST_F(HistoricTest, MaximumZeroStoresNothingAndKeepsOnlyTheNewestAtStartUp)
{
    {
        // The first historic lives in its own block, so the second one below starts from the files
        // and the index alone.
        CHistoricSummaries historic;
        ASSERT_TRUE(Open(historic, "1", "0"));
        FakeItem item({{"xml", 0, 100}});
        // With a maximum of zero a save reports success without doing anything: no number is
        // taken, no file is written and no index is made.
        EXPECT_TRUE(historic.Save(&item));
        EXPECT_EQ(0, historic.GetNewest());
        EXPECT_TRUE(item.GetFileNames().IsEmpty());
        EXPECT_FALSE(fs::exists(summaries_ + "/cache.dat"));
    }
    // Items 1 to 3 are put there by hand, as if stored under a larger maximum, for a start-up with
    // zero to reduce.
    for (int n = 1; n <= 3; ++n)
        WriteBytes(summaries_ + "/" + Item(n, ".xml"), 200);
    WriteText(summaries_ + "/cache.dat", "1\n3\n");
    CHistoricSummaries historic;
    // Any size at all reaches a maximum of zero, so start-up removes items 1 and 2 and stops at
    // the newest, rewriting the index as 3 and 3.
    ASSERT_TRUE(Open(historic, "1", "0"));
    EXPECT_FALSE(fs::exists(summaries_ + "/00000001.xml"));
    EXPECT_FALSE(fs::exists(summaries_ + "/00000002.xml"));
    EXPECT_TRUE(fs::exists(summaries_ + "/00000003.xml"));
    EXPECT_EQ("3\n3\n", Index(summaries_));
    // The logged size is the one after the removal: the clusters of a single file of 200 bytes.
    EXPECT_TRUE(log_.Contains("Historic Initialized (size:[M:0 B:" + std::to_string(OnDisk(200)) +
                              "] maxSize:0) (id's min:3 max:3)"));
}

// Items on disk (number and length of its xml), the index (null: none) and what start-up makes of them.
struct StartUpCase {
    const char* name;
    std::vector<std::pair<int, int64_t>> items;
    // Null means that no index file exists, while an empty string makes an empty file; the first
    // is reported as missing and the second as garbled.
    const char* index;
    bool ok;
    int oldest;
    int newest;
    // A part of the expected log line. The test also reads from it whether the index should have
    // been rewritten.
    const char* line;
};

TEST_F(HistoricTest, StartUpTakesOrRebuildsTheRangeWithoutOverwritingStoredItems)
{
    // Two such items pass 1 MB but stay well under the maximum of 10, so the rebuilt range is 7 to
    // 8 with nothing removed.
    const int64_t k600 = 600 * 1024;
    // The index can disagree with the folder in three ways. One that can't be read as an ordered
    // pair of numbers is garbled, and the range comes from the folder. One that reaches past the
    // items does not fit and is rebuilt: 3..9 with item 3 alone becomes 3..3. One that falls short
    // is widened: 1..2 with items 1 to 4 becomes 1..4, so the next save can't take number 3 and
    // overwrite it.
    const StartUpCase cases[] = {
        {"empty folder", {}, nullptr, true, 0, 0, "Historic: Empty folder, initialize complete"},
        {"index only", {}, "4\n9\n", true, 0, 0,
         "Historic: cache.dat range 4..9 does not fit the stored items, range rebuilt from the folder (id's min:0 "
         "max:0)"},
        {"valid index", {{3, 100}, {4, 100}, {5, 100}}, "3\n5\n", true, 3, 5, "(id's min:3 max:5)"},
        {"items lost after the index", {{3, 100}}, "3\n9\n", true, 3, 3,
         "Historic: cache.dat range 3..9 does not fit the stored items, range rebuilt from the folder (id's min:3 "
         "max:3)"},
        {"missing, small", {{1, 100}, {2, 100}, {3, 100}}, nullptr, true, 1, 3,
         "Historic: cache.dat missing, range rebuilt from the folder (id's min:1 max:3)"},
        {"missing, 1 MB or more", {{7, k600}, {8, k600}}, nullptr, true, 7, 8,
         "Historic: cache.dat missing, range rebuilt from the folder (id's min:7 max:8)"},
        {"garbled words", {{5, 100}, {6, 100}, {7, 100}}, "abc\nxyz\n", true, 5, 7,
         "Historic: cache.dat garbled, range rebuilt from the folder (id's min:5 max:7)"},
        {"one line", {{2, 100}, {4, 100}}, "2\n", true, 2, 4, "cache.dat garbled"},
        {"empty file", {{1, 100}, {2, 100}}, "", true, 1, 2, "cache.dat garbled"},
        {"negative", {{1, 100}, {4, 100}}, "-3\n4\n", true, 1, 4, "cache.dat garbled"},
        {"inverted", {{2, 100}, {3, 100}, {4, 100}}, "9\n2\n", true, 2, 4, "cache.dat garbled"},
        {"trailing text", {{1, 100}, {2, 100}}, "1x\n2\n", true, 1, 2, "cache.dat garbled"},
        {"too large", {{1, 100}}, "1\n99999999999\n", true, 1, 1, "cache.dat garbled"},
        {"stale index", {{1, 100}, {2, 100}, {3, 100}, {4, 100}}, "1\n2\n", true, 1, 4,
         "Historic: cache.dat widened to the stored items (id's min:1 max:4)"},
        {"index of nothing", {{6, 100}}, "0\n0\n", true, 6, 6, "cache.dat widened"},
        {"CRLF index", {{1, 100}, {2, 100}}, "1\r\n2\r\n", true, 1, 2, "(id's min:1 max:2)"},
    };
    for (const StartUpCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one path, so each begins with an empty folder and an empty log.
        fs::remove_all(incidences_);
        fs::create_directory(incidences_);
        log_.Clear();
        // Stored items are filled with 'a' and the item saved later with 'n', which makes an
        // overwritten file recognizable by its content.
        for (const auto& item : c.items)
            WriteBytes(incidences_ + "/" + Item(item.first, ".xml"), item.second, 'a');
        if (c.index != nullptr)
            WriteText(incidences_ + "/cache.dat", c.index);
        CHistoricIncidences historic;
        ASSERT_EQ(c.ok, Open(historic, "10"));
        EXPECT_TRUE(log_.Contains(c.line));
        EXPECT_EQ(c.oldest, historic.GetOldest());
        EXPECT_EQ(c.newest, historic.GetNewest());
        EXPECT_EQ(FolderSize(incidences_), Counted(historic));
        const std::string line = c.line;
        // These three words mark the cases where start-up corrects the range, and then the index
        // on disk must hold the corrected numbers at once, before any save.
        const bool rewritten = line.find("rebuilt") != std::string::npos || line.find("garbled") != std::string::npos ||
                               line.find("widened") != std::string::npos;
        if (rewritten) {
            EXPECT_EQ(std::to_string(c.oldest) + "\n" + std::to_string(c.newest) + "\n", Index(incidences_));
        } else if (c.index != nullptr) {
            // An index that fits is left byte for byte as it was, its CRLF line ends included.
            EXPECT_EQ(c.index, Index(incidences_));
        }

        // Saving one more item shows where the numbering goes on: after 3..9 was rebuilt to 3..3,
        // the next number is 4 and not 10.
        FakeItem next({{"xml", 0, 50}}, -1, 'n');
        ASSERT_TRUE(historic.Save(&next));
        EXPECT_EQ(c.newest + 1, historic.GetNewest());
        // With nothing stored the oldest is zero, and the first save becomes both ends of the
        // range: 0..0 turns into 1..1. Otherwise the oldest stays and just the newest moves.
        EXPECT_EQ(std::to_string(c.oldest != 0 ? c.oldest : c.newest + 1) + "\n" + std::to_string(c.newest + 1) + "\n",
                  Index(incidences_));
        for (const auto& item : c.items) {  // every stored item is as it was
            const std::string text = TempFolder::Read(incidences_ + "/" + Item(item.first, ".xml"));
            EXPECT_EQ(static_cast<size_t>(item.second), text.size());
            EXPECT_EQ(std::string::npos, text.find('n'));
        }
    }
}

// Items 3 to 7 on disk (5 missing where noted) and an index that is well formed but may reach past them.
struct FitCase {
    // Used as the trace text, so a failure names its case.
    const char* name;
    std::vector<int> items;
    const char* index;
    int oldest;  // after start-up
    int newest;
    // Also decides what the index must hold after start-up: the numbers of the stored items, or
    // the given text unchanged.
    bool rebuilt;  // the index was rewritten with a "does not fit" line
};

// A range that reaches past the stored items is rebuilt from them, so the numbering goes on after the
// newest stored item and never runs out on a far last number.
TEST_F(HistoricTest, IndexThatDoesNotFitTheStoredItemsIsRebuiltFromThem)
{
    // Each end of the range is judged by itself: a first number below the lowest item or a last
    // number above the newest is enough to rebuild. A number missing in between is not, so 3..7
    // without item 5 is kept as it stands.
    const FitCase cases[] = {
        {"last far above the newest", {3, 4, 5, 6, 7}, "1\n2147483646\n", 3, 7, true},
        {"first below the lowest", {3, 4, 5, 6, 7}, "1\n7\n", 3, 7, true},
        {"last above the newest", {3, 4, 5, 6, 7}, "3\n9\n", 3, 7, true},
        {"fitting, with a gap", {3, 4, 6, 7}, "3\n7\n", 3, 7, false},
        {"empty folder, wide index", {}, "1\n2147483646\n", 0, 0, true},
    };
    // Bounds the time of all cases together. Stepping through the numbers up to 2147483646 to find
    // the few stored items would not do.
    Deadline deadline(std::chrono::seconds(60));
    for (const FitCase& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(incidences_);
        fs::create_directory(incidences_);
        log_.Clear();
        for (int number : c.items)
            WriteBytes(incidences_ + "/" + Item(number, ".xml"), 100, 'a');
        WriteText(incidences_ + "/cache.dat", c.index);
        CHistoricIncidences historic;
        ASSERT_TRUE(Open(historic, "10"));
        EXPECT_EQ(c.oldest, historic.GetOldest());
        EXPECT_EQ(c.newest, historic.GetNewest());
        EXPECT_EQ(c.rebuilt, log_.Contains("does not fit the stored items, range rebuilt from the folder"));
        EXPECT_EQ(c.rebuilt ? std::to_string(c.oldest) + "\n" + std::to_string(c.newest) + "\n" : c.index,
                  Index(incidences_));

        FakeItem next({{"xml", 0, 50}}, -1, 'n');
        // After the rebuild from 1..2147483646 to 3..7 this save takes number 8; continuing from
        // the old index would have used up the last number an int32_t can hold.
        ASSERT_TRUE(historic.Save(&next));
        EXPECT_EQ(c.newest + 1, historic.GetNewest());
        EXPECT_TRUE(fs::exists(incidences_ + "/" + Item(c.newest + 1, ".xml")));
        // The empty folder starts again at 1, so there the new item is the oldest as well.
        const int oldest = c.oldest != 0 ? c.oldest : c.newest + 1;
        EXPECT_EQ(std::to_string(oldest) + "\n" + std::to_string(c.newest + 1) + "\n", Index(incidences_));
        for (int number : c.items)
            EXPECT_EQ(std::string(100, 'a'), TempFolder::Read(incidences_ + "/" + Item(number, ".xml")));

        // The rebuilt index stands at the next start.
        CHistoricIncidences reopened;
        // The first start-up of this case logged the line that must not appear again.
        log_.Clear();
        ASSERT_TRUE(Open(reopened, "10"));
        EXPECT_EQ(oldest, reopened.GetOldest());
        EXPECT_EQ(c.newest + 1, reopened.GetNewest());
        EXPECT_FALSE(log_.Contains("does not fit"));
    }
}

// A folder with its files and index, the range expected after start-up and the names that survive
// it.
struct WideRangeCase {
    const char* name;
    std::vector<std::pair<std::string, int64_t>> files;  // name, length
    const char* index;                                   // null: none
    int oldest;                                          // after start-up
    int newest;
    // In sorted order, since it is compared as a whole with StoredNames.
    std::vector<std::string> kept;  // the files left after start-up
};

// An index far wider than the items, or stray names that look like numbers, cost what the stored items
// cost. A stranger of 2 MB keeps the size above the 1 MB maximum, so every eviction runs to its end.
TEST_F(HistoricTest, WideRangesAndStrayNamesCostOnlyTheStoredItems)
{
    // The large file is no item and can't be evicted, so the size remains above 1 MB however many
    // items go. Start-up therefore removes all items but the newest.
    const int64_t k2 = 2 * kMegabyte;
    // Each case has a trap in its names or its index. 20240101_notes.txt begins with eight digits
    // and even yields an item number, yet it must not become the newest item: a name counts when
    // it is also one of the forms the historic writes. That excludes _01.jpg, _x.jpg and the
    // extension XML as well, and the newest item stays 2 or 3.
    const WideRangeCase cases[] = {
        {"index up to the largest number",
         {{Item(1, ".xml"), 100}, {Item(2, "_1.jpg"), 100}, {Item(3, ".avi"), 100}, {"notes.bin", k2}},
         "1\n2147483646\n", 3, 3, {Item(3, ".avi"), "notes.bin"}},
        {"a dated note beside an item",
         {{Item(1, ".xml"), 100}, {Item(2, ".xml"), 100}, {"20240101_notes.txt", k2}}, nullptr, 2, 2,
         {Item(2, ".xml"), "20240101_notes.txt"}},
        {"fourteen digits",
         {{Item(1, ".xml"), 100}, {Item(2, ".xml"), 100}, {"00000002000022.xml", k2}}, nullptr, 2, 2,
         {Item(2, ".xml"), "00000002000022.xml"}},
        {"pictures of another form",
         {{Item(1, ".xml"), 100}, {Item(2, "_1.jpg"), 100}, {"00000009_01.jpg", k2}, {"00000010_x.jpg", 10},
          {"00000011.XML", 10}},
         nullptr, 2, 2, {Item(2, "_1.jpg"), "00000009_01.jpg", "00000010_x.jpg", "00000011.XML"}},
    };
    // The first case would run far past this limit if eviction tried each number from 1 to
    // 2147483646.
    Deadline deadline(std::chrono::seconds(60));
    for (const WideRangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(incidences_);
        fs::create_directory(incidences_);
        for (const auto& file : c.files)
            WriteBytes(incidences_ + "/" + file.first, file.second);
        if (c.index != nullptr)
            WriteText(incidences_ + "/cache.dat", c.index);
        CHistoricIncidences historic;
        ASSERT_TRUE(Open(historic, "1"));
        EXPECT_EQ(c.oldest, historic.GetOldest());
        EXPECT_EQ(c.newest, historic.GetNewest());
        // Compares whole lists, so a stranger removed by mistake shows up just as an item left
        // behind does.
        EXPECT_EQ(c.kept, StoredNames(incidences_));
        EXPECT_EQ(FolderSize(incidences_), Counted(historic));

        // The new item gets the number after the newest stored one, not after a number read from a
        // stranger's name.
        FakeItem next({{"xml", 0, 50}});
        ASSERT_TRUE(historic.Save(&next));
        EXPECT_EQ(c.newest + 1, historic.GetNewest());
        EXPECT_TRUE(fs::exists(incidences_ + "/" + Item(c.newest + 1, ".xml")));
        // The size stays above the maximum: the item that was newest goes too.
        EXPECT_FALSE(fs::exists(incidences_ + "/" + Item(c.newest, ".xml")));
        EXPECT_FALSE(fs::exists(incidences_ + "/" + Item(c.newest, "_1.jpg")));
        EXPECT_EQ(FolderSize(incidences_), Counted(historic));
    }
}

TEST_F(HistoricTest, ScanCountsEveryFileButTheIndexAndDropsUnfinishedOnes)
{
    // A folder whose path holds "cache.dat" still counts its items.
    const std::string folder = temp_.Path() + "/cache.dat.d";
    // The parent folder carries the name of the index inside its own, so a scan that looked for
    // "cache.dat" anywhere in the path would skip all files.
    fs::create_directory(folder);
    // Replaces the path set by SetUp and has to come before Initialize; TearDown clears it like
    // the other.
    CHistoricSummaries::SetFolderPath((folder + "/Summaries").c_str());
    const std::string summaries = folder + "/Summaries";
    fs::create_directory(summaries);
    WriteBytes(summaries + "/00000001.xml", 5000);
    WriteBytes(summaries + "/00000002.xml", 7000);
    WriteBytes(summaries + "/notes.txt", 300);
    // The padding makes the index itself 2 MB. If its size were counted, the total would pass the
    // maximum of 1 MB and item 1 would be evicted. The spaces after the second number do not make
    // it garbled.
    WriteText(summaries + "/cache.dat", "1\n2\n" + std::string(2 * kMegabyte, ' '));
    // Both leftovers are also larger than the maximum, so counting either before it is removed
    // would evict item 1 too.
    WriteBytes(summaries + "/.cache.dat.tmp", 2 * kMegabyte);
    WriteBytes(summaries + "/.00000003.xml.tmp", 2 * kMegabyte);

    CHistoricSummaries historic;
    ASSERT_TRUE(Open(historic, "1", "1"));
    // The note is counted although it is no item; with clusters of 4096 the three files make 8192
    // + 8192 + 4096 = 20480.
    EXPECT_EQ(OnDisk(5000) + OnDisk(7000) + OnDisk(300), Counted(historic));
    EXPECT_FALSE(fs::exists(summaries + "/.cache.dat.tmp"));
    EXPECT_FALSE(fs::exists(summaries + "/.00000003.xml.tmp"));
    EXPECT_TRUE(log_.Contains("Historic: Removing unfinished file '" + summaries + "/.00000003.xml.tmp'"));
    // Item 1 is still the oldest, which shows that none of the 2 MB files entered the total.
    EXPECT_EQ(1, historic.GetOldest());
    EXPECT_EQ(2, historic.GetNewest());
}

TEST_F(HistoricTest, StrangersOnlyStartFromOne)
{
    fs::create_directory(summaries_);
    WriteBytes(summaries_ + "/notes.bin", 2 * kMegabyte);
    WriteBytes(summaries_ + "/1234.xml", 100);  // fewer than eight digits: not an item
    CHistoricSummaries historic;
    // The maximum is 10 here, so the 2 MB of strangers are counted without causing an eviction.
    ASSERT_TRUE(Open(historic, "10", "10"));
    EXPECT_EQ(0, historic.GetNewest());
    EXPECT_EQ(2, historic.GetSizeMegabytes());
    FakeItem item({{"xml", 0, 100}});
    ASSERT_TRUE(historic.Save(&item));
    // Neither name gives a number, so the folder counts as holding no items and numbering begins
    // at 1.
    EXPECT_EQ("1\n1\n", Index(summaries_));
    EXPECT_TRUE(fs::exists(summaries_ + "/notes.bin"));
}

TEST_F(HistoricTest, IndexThatCannotBeWrittenFailsTheSaveAndKeepsTheOldIndex)
{
    CHistoricSummaries historic;
    ASSERT_TRUE(Open(historic, "1", "10"));
    FakeItem first({{"xml", 0, 100}});
    ASSERT_TRUE(historic.Save(&first));
    // A directory under the temporary name makes opening it as a file fail, which also works for a
    // user whom file permissions would not stop.
    fs::create_directory(summaries_ + "/.cache.dat.tmp");  // the temporary index cannot be made

    FakeItem second({{"xml", 0, 100}});
    // The index is written before the files of the item. When that fails, the item is not asked to
    // save, so it has no file names and nothing of number 2 is on disk.
    EXPECT_FALSE(historic.Save(&second));
    EXPECT_TRUE(log_.Contains("Historic.Save can't open file '" + summaries_ + "/cache.dat'"));
    EXPECT_TRUE(second.GetFileNames().IsEmpty());
    EXPECT_FALSE(fs::exists(summaries_ + "/00000002.xml"));
    EXPECT_EQ("1\n1\n", Index(summaries_));
    EXPECT_EQ(2, historic.GetNewest());  // the number is spent

    // With the obstacle gone the next save succeeds under number 3. The index then reads 1 and 3,
    // and the gap at 2 is accepted.
    fs::remove(summaries_ + "/.cache.dat.tmp");
    FakeItem third({{"xml", 0, 100}});
    ASSERT_TRUE(historic.Save(&third));
    EXPECT_TRUE(fs::exists(summaries_ + "/00000003.xml"));
    EXPECT_EQ("1\n3\n", Index(summaries_));
}

TEST_F(HistoricTest, IndexThatCannotBeReplacedIsAFailure)
{
    CHistoricSummaries historic;
    ASSERT_TRUE(Open(historic, "1", "10"));
    // Made after start-up, which would otherwise have met it. The temporary file can be written
    // this time and the failure comes at the rename, so the logged line differs from the one for a
    // file that can't be opened.
    fs::create_directory(summaries_ + "/cache.dat");
    WriteText(summaries_ + "/cache.dat/keep", "x");  // rename cannot replace a full folder
    FakeItem item({{"xml", 0, 100}});
    EXPECT_FALSE(historic.Save(&item));
    EXPECT_TRUE(log_.Contains("Historic.Save can't write file '" + summaries_ + "/cache.dat'"));
    // The temporary file was complete when the rename failed, and the failing save has to remove
    // it.
    EXPECT_FALSE(fs::exists(summaries_ + "/.cache.dat.tmp"));
}

TEST_F(HistoricTest, EvictionWithoutIndexFailsWithItsLine)
{
    CHistoricSummaries historic;
    ASSERT_TRUE(Open(historic, "1", "1"));
    // The item is above the maximum but stays as the newest, so the size still calls for an
    // eviction when the next step asks for one.
    FakeItem item({{"xml", 0, 2 * kMegabyte}});
    ASSERT_TRUE(historic.Save(&item));
    fs::remove(summaries_ + "/cache.dat");
    // Called directly, because a save would write the index again before it came to the eviction.
    EXPECT_FALSE(historic.AdjustHistoricSize());
    EXPECT_TRUE(log_.Contains("AdjustHistoricSize can't open file cache.dat"));
}

TEST_F(HistoricTest, FilesOfAFailedItemAreCountedAndLaterRemoved)
{
    CHistoricIncidences historic;
    ASSERT_TRUE(Open(historic, "1"));
    // The picture is written and the save fails before the description, leaving one file of a
    // broken item.
    FakeItem broken({{"jpg", 1, 600 * 1024}, {"xml", 0, 100}}, 1);
    EXPECT_FALSE(historic.Save(&broken));
    EXPECT_TRUE(log_.Contains("Can't save item."));
    // The file that was written occupies the disk, so it is added to the total although the save
    // failed.
    EXPECT_EQ(OnDisk(600 * 1024), Counted(historic));
    // The index was written before the item, so the failed item keeps number 1 and its file can be
    // found again for eviction.
    EXPECT_EQ("1\n1\n", Index(incidences_));

    // A second picture of 614400 bytes brings the total to 1228800, past the maximum. The remains
    // of item 1 are evicted like those of a complete item, its missing description being no
    // obstacle.
    FakeItem good({{"jpg", 1, 600 * 1024}});
    ASSERT_TRUE(historic.Save(&good));
    EXPECT_FALSE(fs::exists(incidences_ + "/00000001_1.jpg"));
    EXPECT_EQ("2\n2\n", Index(incidences_));
    EXPECT_EQ(FolderSize(incidences_), Counted(historic));
}

TEST_F(HistoricTest, EvictionRemovesEveryFileOfAnIncidenceAndSkipsMissingOnes)
{
    CHistoricIncidences historic;
    ASSERT_TRUE(Open(historic, "1"));
    // The five pictures and the video make 1126400 bytes, so this item alone is above 1 MB. It
    // stays while it is the newest and is evicted by the next save.
    FakeItem full({{"xml", 0, 100}, {"jpg", 1, 200 * 1024}, {"jpg", 2, 200 * 1024}, {"jpg", 3, 200 * 1024},
                   {"jpg", 4, 200 * 1024}, {"jpg", 5, 200 * 1024}, {"avi", 0, 100 * 1024}});
    ASSERT_TRUE(historic.Save(&full));
    fs::remove(incidences_ + "/00000001_2.jpg");  // gone already: skipped
    log_.Clear();
    FakeItem next({{"xml", 0, 100}});
    ASSERT_TRUE(historic.Save(&next));
    // rfind with position 0 matches at the start of the name alone and returns 0 there, so any
    // file still beginning with number 1 fails the test.
    for (const auto& entry : fs::directory_iterator(incidences_))
        EXPECT_NE(0u, entry.path().filename().string().rfind("00000001", 0)) << entry.path();
    // A file that is already gone is not an error, so the eviction logs no failure for picture 2.
    EXPECT_FALSE(log_.Contains("can't remove"));
    EXPECT_EQ("2\n2\n", Index(incidences_));
    CHistoricIncidences restarted;  // a file removed behind the historic's back is recounted at start-up
    ASSERT_TRUE(Open(restarted, "1"));
    EXPECT_EQ(OnDisk(100), Counted(restarted));
}

// The names returned here decide which files belong to an item. Incidences have a description,
// five pictures and a video, listed whether or not they exist; summaries have a description alone.
TEST_F(HistoricTest, EachKindNamesItsFiles)
{
    CHistoricIncidences incidences;
    CHistoricSummaries summaries;
    aList<aString> names;
    incidences.GetFiles(42, names);
    const char* expected[] = {"00000042.xml",   "00000042_1.jpg", "00000042_2.jpg", "00000042_3.jpg",
                              "00000042_4.jpg", "00000042_5.jpg", "00000042.avi"};
    ASSERT_EQ(7, names.GetCount());
    int i = 0;
    // GetNext returns the element at p and moves p on, so i has to advance in step with it.
    for (auto p = names.GetHeadPosition(); p != nullptr; ++i)
        EXPECT_EQ(aString(expected[i]), names.GetNext(p));
    aList<aString> one;
    // Eight digits are a minimum width: a number of nine digits appears in full.
    summaries.GetFiles(123456789, one);
    ASSERT_EQ(1, one.GetCount());
    EXPECT_EQ(aString("123456789.xml"), one.GetHead());
}

TEST_F(HistoricTest, ItemNumbersOfFileNames)
{
    // Zero means that the name belongs to no item. 2147483647 is the largest int32_t and still
    // accepted, one more gives zero instead of wrapping round. The number must be followed by
    // something, but what follows is not checked here: 20240101_notes.txt yields its number, so
    // callers that need real items have to compare the full name as well.
    const std::pair<const char*, int32_t> cases[] = {
        {"00000001.xml", 1},        {"00000042_3.jpg", 42},    {"123456789.avi", 123456789},
        {"2147483647.xml", 2147483647}, {"2147483648.xml", 0}, {"1234567.xml", 0},
        {"00000001", 0},            {"0000000a.xml", 0},       {"cache.dat", 0},
        {"00000000.xml", 0},        {".00000001.xml.tmp", 0},  {"", 0},
        // Only the digits "%.8d" writes: eight with leading zeros, more only without them.
        {"000000001.xml", 0},       {"00000002000022.xml", 0}, {"0123456789.avi", 0},
        {"20240101_notes.txt", 20240101},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.second, CHistoric::GetItemNumber(c.first)) << c.first;
}

// One change of the size and the total expected after it. The steps build on each other, so their
// order matters.
struct SizeStep {
    bool add;
    int64_t size;
    int32_t megabytes;
    int32_t bytes;
};

// The remainder must stay between 0 and 1048575. Adding 1 to 1048575 carries to 1 MB and 0; adding
// 1048570 to 4 MB and 10 gives 1048580, which is 5 MB and 4. Taking 5 from that borrows a megabyte
// and leaves 4 MB and 1048575. A negative amount to add changes nothing.
TEST(HistoricSizeTest, SizesCarryAndBorrowAtOneMegabyte)
{
    const SizeStep steps[] = {
        {true, 0, 0, 0},
        {true, -5, 0, 0},
        {true, 1048575, 0, 1048575},
        {true, 1, 1, 0},
        {true, 1048576 * 3 + 10, 4, 10},
        {true, 1048570, 5, 4},
        {false, 5, 4, 1048575},
        {false, 1048575, 4, 0},
        {false, 1048576 * 2 + 1, 1, 1048575},
        {false, 1048576, 0, 1048575},
        {false, 2 * 1048576, 0, 0},  // never below nothing
        {true, 4096, 0, 4096},
    };
    // A single object goes through all steps and is not reset between them.
    SizeHistoric historic;
    for (const SizeStep& s : steps) {
        if (s.add)
            historic.AddSize(s.size);
        else
            historic.SubtractSize(s.size);
        EXPECT_EQ(s.megabytes, historic.GetSizeMegabytes()) << (s.add ? "+" : "-") << s.size;
        EXPECT_EQ(s.bytes, historic.GetSizeBytes()) << (s.add ? "+" : "-") << s.size;
    }
}

TEST_F(HistoricTest, SummariesSaveTheirXmlThroughTheHistoric)
{
    CHistoricSummaries historic;
    ASSERT_TRUE(Open(historic, "1", "5"));
    // A real item in place of the fake one, so its own Save and the naming of the historic are
    // tested together.
    CSummaryPresence* summary = new CSummaryPresence();
    EXPECT_TRUE(historic.Save(summary));
    // The test gives up its reference right after the save; the checks below need the file alone.
    summary->Release();
    EXPECT_TRUE(fs::exists(summaries_ + "/00000001.xml"));
    EXPECT_EQ("1\n1\n", Index(summaries_));
    EXPECT_EQ(FolderSize(summaries_), Counted(historic));
    // Starts at a failing value, so a command whose status was not delivered can't pass as
    // success.
    int status = -1;
    RunCommand("xmllint --noout " + summaries_ + "/00000001.xml 2>&1", &status);
    EXPECT_EQ(0, status);
}

TEST_F(HistoricTest, NullItemIsRefused)
{
    CHistoricSummaries historic;
    ASSERT_TRUE(Open(historic, "1", "5"));
    EXPECT_FALSE(historic.Save(nullptr));
    // The refusal comes before a number is taken, so the next item would still be number 1.
    EXPECT_EQ(0, historic.GetNewest());
}

}  // namespace

// A folder as a crash could leave it, with the range, the files and the log line expected from the
// next start-up.
struct InterruptedSaveCase {
    const char* name;
    std::vector<std::string> files;
    // Its last number matters. The item it ends with is the one that may be unfinished; further
    // up, an item with a video and no description is kept because the index there ends at
    // 2147483646 and not at that item.
    const char* index;
    int newest;                     // after start-up
    std::vector<std::string> kept;  // the files left after start-up
    bool dropped;                   // the unfinished item's line is logged
};

// The index names the item being saved before its files are written, and the description is written last:
// a crash in between leaves the newest number without a description. Start-up removes what it wrote, and the
// next save takes its number again.
TEST_F(HistoricTest, ItemLeftUnfinishedByACrashIsRemovedAndItsNumberTakenAgain)
{
    // In the first case item 2 has a video and a picture but no xml, so both go and the newest is
    // 1 again. In the second the xml is there, which marks item 2 as finished. In the third
    // nothing remains, so the range becomes zero and the next save takes 1, not 3.
    const InterruptedSaveCase cases[] = {
        {"pictures and video without a description",
         {Item(1, ".xml"), Item(1, "_1.jpg"), Item(2, ".avi"), Item(2, "_1.jpg")}, "1\n2\n", 1,
         {Item(1, ".xml"), Item(1, "_1.jpg")}, true},
        {"a finished newest item stays", {Item(1, ".xml"), Item(2, ".xml"), Item(2, "_1.jpg")}, "1\n2\n", 2,
         {Item(1, ".xml"), Item(2, ".xml"), Item(2, "_1.jpg")}, false},
        // Nothing stored is left: the range is rebuilt from the empty folder, as a missing index's is.
        {"the only item unfinished", {Item(3, ".avi")}, "3\n3\n", 0, {}, true},
    };
    for (const InterruptedSaveCase& c : cases) {
        SCOPED_TRACE(c.name);
        log_.Clear();
        // Each case needs an empty folder, since files saved at the end of the one before would
        // count as stored items.
        fs::remove_all(incidences_);
        fs::create_directory(incidences_);
        for (const std::string& file : c.files)
            WriteBytes(incidences_ + "/" + file, 100);
        WriteText(incidences_ + "/cache.dat", c.index);
        CHistoricIncidences historic;
        ASSERT_TRUE(Open(historic, "10"));
        EXPECT_EQ(c.newest, historic.GetNewest());
        EXPECT_EQ(c.kept, StoredNames(incidences_));
        // The removed files must not remain in the total, or later evictions would start too
        // early.
        EXPECT_EQ(FolderSize(incidences_), Counted(historic));
        EXPECT_EQ(c.dropped, log_.Contains("Historic: Removing unfinished item "));

        // Saved without a video on purpose: in the first case it takes number 2, where the
        // unfinished item had one, so a leftover video would show.
        FakeItem next({{"xml", 0, 50}, {"jpg", 1, 50}});
        ASSERT_TRUE(historic.Save(&next));
        EXPECT_EQ(c.newest + 1, historic.GetNewest());
        EXPECT_TRUE(fs::exists(incidences_ + "/" + Item(c.newest + 1, ".xml")));
        EXPECT_FALSE(fs::exists(incidences_ + "/" + Item(c.newest + 1, ".avi")))
            << "a file of the unfinished item would pass as part of the new one";
    }
}
