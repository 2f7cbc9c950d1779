// The client's local historic: numbering across restarts, "cache.dat" and its rebuild from the stored
// files, eviction, the filtered cursor, and the incidence and summary historics' own files.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "CFilter.h"
#include "CHistoric.h"
#include "CHistoricIncidences.h"
#include "CHistoricSummaries.h"
#include "CIncidence.h"
#include "CSummary.h"
#include "CapturedLog.h"
#include "Deadline.h"
#include "HistoricFakes.h"
#include "aLog.h"

using namespace historictest;

namespace {

using fake::CapturedLog;

// Exercises a store of numbered files whose first and last numbers are kept in "cache.dat". Tests
// prepare a folder, call Initialize, add items or damage files, and then compare the reported
// range, the bytes of the cache, the folder listing and the walks of the cursor, which have to
// agree. A store that has held nothing reports first -1 and last 0; one that was emptied has first
// one above last, which keeps the numbering. Items are reference counted: the helpers release what
// they take, Terminate gives back the item under the cursor, and TearDown fails if a fake item is
// still alive.
class LocalHistoric : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(FakeItem::live.load(), 0) << "an item reference was not given back"; }

    // Stores items of the given (type, id) pairs; every Add must succeed.
    static void AddItems(CHistoric& historic, const std::vector<std::pair<int32_t, int32_t>>& items)
    {
        for (const auto& fields : items) {
            // The new item starts with one reference, the caller's, which is given back below
            // whether Add succeeded or not.
            FakeItem* item = new FakeItem(fields.first, fields.second);
            EXPECT_TRUE(historic.Add(item));
            item->Release();
        }
    }

    // The number under the cursor (0 when none), giving back the reference taken.
    static int32_t Current(CHistoric& historic)
    {
        CItem* item = historic.GetCurrent();
        if (item == nullptr) return 0;
        // Read before Release, which may drop the last reference.
        int32_t number = item->GetNumber();
        item->Release();
        return number;
    }

    // Lists the numbers the cursor visits from the oldest on. It ends when MoveNext fails or
    // nothing is current; 0 can stand for nothing because numbering starts at 1.
    static std::vector<int32_t> WalkForward(CHistoric& historic)
    {
        std::vector<int32_t> numbers;
        historic.MoveFirst();
        for (int32_t number = Current(historic); number != 0; number = Current(historic)) {
            numbers.push_back(number);
            if (!historic.MoveNext()) break;
        }
        return numbers;
    }

    static std::vector<int32_t> WalkBackward(CHistoric& historic)
    {
        std::vector<int32_t> numbers;
        historic.MoveLast();
        for (int32_t number = Current(historic); number != 0; number = Current(historic)) {
            // Put in front, so the result is ascending and can be compared with the same list as
            // WalkForward.
            numbers.insert(numbers.begin(), number);
            if (!historic.MovePrevious()) break;
        }
        return numbers;
    }

    std::string Cache() const { return ReadBytes(folder_.Slashed() + "cache.dat"); }

    TempFolder folder_;
    CapturedLog log_;
};

TEST_F(LocalHistoric, WithoutCacheFileIsEmptyAndNumbersFromOne)
{
    FakeHistoric historic;
    historic.Initialize(folder_.Slashed().c_str(), 10);
    // Empty is first -1 and last 0, so that last + 1 gives the first item number 1.
    EXPECT_EQ(historic.GetFirst(), -1);
    EXPECT_EQ(historic.GetLast(), 0);
    historic.MoveFirst();
    EXPECT_EQ(historic.GetCurrent(), nullptr);
    EXPECT_FALSE(historic.MoveNext());
    historic.MoveLast();
    EXPECT_EQ(historic.GetCurrent(), nullptr);
    EXPECT_FALSE(historic.MovePrevious());

    AddItems(historic, {{4, 1}});
    EXPECT_EQ(Cache(), "1\n1\n");
    EXPECT_TRUE(Exists(folder_.Slashed() + ItemName(1)));
    EXPECT_EQ(WalkForward(historic), (std::vector<int32_t>{1}));
    historic.Terminate();
}

// The expected state after adding items to a fresh store: its range, the numbers whose files
// remain, and the exact bytes of the cache.
struct CapacityCase {
    int32_t capacity;
    int32_t items;
    int32_t first;
    int32_t last;
    std::vector<int32_t> remaining;
    const char* cache;
};

TEST_F(LocalHistoric, KeepsAtMostCapacityItemsAndEvictsTheOldest)
{
    // With capacity 3, items 1 to 5 leave 3 to 5. With capacity 0 an item is stored, numbered and
    // evicted at once: one addition gives first 2 and last 1, an empty range that still remembers
    // that number 1 was used.
    const CapacityCase cases[] = {
        {3, 5, 3, 5, {3, 4, 5}, "3\n5\n"},
        {10, 4, 1, 4, {1, 2, 3, 4}, "1\n4\n"},
        {1, 3, 3, 3, {3}, "3\n3\n"},
        {0, 1, 2, 1, {}, "2\n1\n"},
        {0, 3, 4, 3, {}, "4\n3\n"},
    };
    for (const CapacityCase& c : cases) {
        TempFolder folder;
        FakeHistoric historic;
        historic.Initialize(folder.Slashed().c_str(), c.capacity);
        for (int32_t i = 0; i < c.items; ++i) AddItems(historic, {{4, i}});
        SCOPED_TRACE("capacity " + std::to_string(c.capacity) + ", " + std::to_string(c.items) + " items");
        EXPECT_EQ(historic.GetFirst(), c.first);
        EXPECT_EQ(historic.GetLast(), c.last);
        EXPECT_EQ(ReadBytes(folder.Slashed() + "cache.dat"), c.cache);
        std::vector<std::string> expected{"cache.dat"};
        for (int32_t number : c.remaining) expected.push_back(ItemName(number));
        // "cache.dat" was put in first but sorts after the digits of the item names, and the
        // listing is compared in sorted order.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(List(folder.Path()), expected);
        EXPECT_EQ(WalkForward(historic), c.remaining);
        historic.Terminate();
    }
}

TEST_F(LocalHistoric, ContinuesNumberingAfterARestart)
{
    {
        FakeHistoric historic;
        historic.Initialize(folder_.Slashed().c_str(), 3);
        // Four items at capacity 3 evict number 1 and leave 2 to 4 for the next start.
        AddItems(historic, {{1, 1}, {1, 2}, {1, 3}, {1, 4}});
        historic.Terminate();
    }
    // A second object over the same folder stands for the restarted program; all it knows comes
    // from the files.
    FakeHistoric historic;
    historic.Initialize(folder_.Slashed().c_str(), 3);
    EXPECT_EQ(historic.GetFirst(), 2);
    EXPECT_EQ(historic.GetLast(), 4);
    // Gets number 5, so the range 2..5 is one too long and number 2 goes. Deleted lists 2 alone
    // because the eviction of 1 was made by the first object.
    AddItems(historic, {{1, 5}});
    EXPECT_EQ(Cache(), "3\n5\n");
    EXPECT_EQ(historic.Deleted(), (std::vector<int32_t>{2}));
    EXPECT_EQ(ReadBytes(folder_.Slashed() + ItemName(5)), "1 5\n");
    historic.Terminate();
}

// When present is false no cache is written and bytes is not used.
struct CacheCase {
    const char* name;
    bool present;
    std::string bytes;
};

// Items 4 to 6 are stored; whatever "cache.dat" holds that Add cannot have written, the range comes from
// the files and nothing stored is overwritten.
TEST_F(LocalHistoric, RebuildsTheRangeFromStoredFilesWhenTheCacheIsMissingOrGarbled)
{
    // Some of these look usable but are refused. "4\n6" matches the files, yet without its final
    // line feed it could be a longer number cut short. A first of -1 goes only with last 0, so
    // "-1\n6\n" is garbled as well.
    const CacheCase cases[] = {
        {"missing", false, ""},
        {"empty", true, ""},
        {"words", true, "first\nlast\n"},
        {"one line", true, "5\n"},
        {"number then text", true, "4abc\n6\n"},
        {"second line garbled", true, "4\nxyz\n"},
        {"no final line feed", true, "4\n6"},
        {"first past last", true, "9\n2\n"},
        {"first 0", true, "0\n6\n"},
        {"-1 with items", true, "-1\n6\n"},
        {"negative last", true, "1\n-3\n"},
        {"beyond 32 bits", true, "1\n99999999999\n"},
        {"too long", true, std::string(100, '1') + "\n"},
        {"extra line", true, "4\n6\n7\n"},
    };
    for (const CacheCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        for (int32_t number = 4; number <= 6; ++number)
            WriteBytes(folder.Slashed() + ItemName(number), "1 " + std::to_string(number) + "\n");
        // Names that are not stored items do not count.
        WriteBytes(folder.Slashed() + "notes.txt", "x");
        // Seven digits, or a picture without its text file, make no item. Had either been counted,
        // last would be 7 or 9 instead of 6.
        WriteBytes(folder.Slashed() + "0000007.txt", "x");
        WriteBytes(folder.Slashed() + "00000009_1.jpg", "x");
        if (c.present) WriteBytes(folder.Slashed() + "cache.dat", c.bytes);
        CapturedLog log;
        FakeHistoric historic;
        historic.Initialize(folder.Slashed().c_str(), 10, 7);
        EXPECT_EQ(historic.GetFirst(), 4);
        EXPECT_EQ(historic.GetLast(), 6);
        EXPECT_TRUE(log.HasPart(aLog::LevelWarning, std::string("Unit 7, Historic ") + folder.Slashed() +
                                                        ": cache.dat " + (c.present ? "garbled" : "missing") +
                                                        ", range rebuilt from 3 stored items (first 4, last 6)"));
        // The new item has to get 7, the number after the newest file; restarting at 1 or trusting
        // the cache could overwrite items 4 to 6, whose bytes are checked below.
        AddItems(historic, {{2, 7}});
        EXPECT_EQ(ReadBytes(folder.Slashed() + "cache.dat"), "4\n7\n");
        for (int32_t number = 4; number <= 6; ++number)
            EXPECT_EQ(ReadBytes(folder.Slashed() + ItemName(number)), "1 " + std::to_string(number) + "\n");
        EXPECT_EQ(WalkForward(historic), (std::vector<int32_t>{4, 5, 6, 7}));
        historic.Terminate();
    }
}

// With neither a readable cache nor files there is nothing to rebuild from, so the store behaves
// like a new one.
TEST_F(LocalHistoric, GarbledCacheOverAnEmptyFolderStartsAtOne)
{
    WriteBytes(folder_.Slashed() + "cache.dat", "");
    FakeHistoric historic;
    historic.Initialize(folder_.Slashed().c_str(), 10);
    EXPECT_EQ(historic.GetFirst(), -1);
    EXPECT_EQ(historic.GetLast(), 0);
    AddItems(historic, {{1, 1}});
    EXPECT_EQ(Cache(), "1\n1\n");
    historic.Terminate();
}

// The cache bytes, the numbers of the files beside it, and the range expected after Initialize.
struct ValidCacheCase {
    std::string bytes;
    std::vector<int32_t> files;
    int32_t first;
    int32_t last;
};

// A well-formed cache that fits the stored items is taken as it stands, except that items stored after
// it (a cache write lost in a crash) are taken in rather than overwritten. One that reaches past them is
// narrowed to them.
TEST_F(LocalHistoric, TakesAWellFormedCacheAndItemsStoredAfterIt)
{
    // Leading blanks, a carriage return and a plus sign are accepted. Range 3..6 over files 5 and
    // 6 starts at 5, and 4..6 with files up to 8 ends at 8. The emptied form 7..6 falls back to -1
    // and 0 when the folder holds no items, and becomes 9..9 when item 9 is there.
    const ValidCacheCase cases[] = {
        {"4\n6\n", {4, 5, 6}, 4, 6},
        {"  4\r\n6\r\n", {4, 5, 6}, 4, 6},
        {"+4\n6\n", {4, 5, 6}, 4, 6},
        {"-1\n0\n", {}, -1, 0},
        {"7\n6\n", {}, -1, 0},
        {"3\n6\n", {5, 6}, 5, 6},
        {"4\n6\n", {4, 5, 6, 7, 8}, 4, 8},
        {"-1\n0\n", {2, 3}, 2, 3},
        {"7\n6\n", {9}, 9, 9},
    };
    for (const ValidCacheCase& c : cases) {
        SCOPED_TRACE(c.bytes);
        TempFolder folder;
        for (int32_t number : c.files) WriteBytes(folder.Slashed() + ItemName(number), "1 1\n");
        WriteBytes(folder.Slashed() + "cache.dat", c.bytes);
        FakeHistoric historic;
        historic.Initialize(folder.Slashed().c_str(), 10);
        EXPECT_EQ(historic.GetFirst(), c.first);
        EXPECT_EQ(historic.GetLast(), c.last);
        historic.Terminate();
    }
}

// The files are given by name, not number, so that a case can include names that only resemble
// items.
struct WideRangeCase {
    const char* name;
    const char* cache;  // null: none
    std::vector<std::string> files;
    int32_t first;
    int32_t last;
    std::vector<int32_t> items;
};

// A cache with a range far wider than the items, or stray names that look like numbers, cost what the
// stored items cost: the historic opens and every move gives the same items as before.
TEST_F(LocalHistoric, WideRangesAndStrayNamesCostOnlyTheStoredItems)
{
    // 2147483646 is the largest number an item can have, so "2147483647.txt" is none. Numbers are
    // padded to eight digits and no further, which rules out nine digits with a leading zero,
    // while "123456789.txt" is a real item.
    const WideRangeCase cases[] = {
        {"cache up to the largest number", "1\n2147483646\n", {ItemName(1), ItemName(2), ItemName(3)}, 1, 3,
         {1, 2, 3}},
        {"items at both ends of a wide cache", "1\n2147483646\n", {ItemName(2), ItemName(2147483645)}, 2,
         2147483645, {2, 2147483645}},
        {"a dated note beside an item", nullptr, {ItemName(1), "20240101_notes.txt"}, 1, 1, {1}},
        {"fourteen digits", nullptr, {ItemName(1), "00000002000022.txt"}, 1, 1, {1}},
        {"nine digits with a leading zero", nullptr, {ItemName(1), "020000022.txt"}, 1, 1, {1}},
        {"beyond the largest number", nullptr, {ItemName(3), "2147483647.txt", "99999999999.txt"}, 3, 3, {3}},
        {"an item above 10^8", nullptr, {ItemName(2), "123456789.txt"}, 2, 123456789, {2, 123456789}},
    };
    // Covers all the cases together. Moves that tried each number between 2 and 2147483645 would
    // need about two billion file checks and could not finish in time.
    Deadline deadline(std::chrono::seconds(60));
    for (const WideRangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        for (const std::string& name : c.files) WriteBytes(folder.Slashed() + name, "1 1\n");
        if (c.cache != nullptr) WriteBytes(folder.Slashed() + "cache.dat", c.cache);
        FakeHistoric historic;
        historic.Initialize(folder.Slashed().c_str(), 10);
        EXPECT_EQ(historic.GetFirst(), c.first);
        EXPECT_EQ(historic.GetLast(), c.last);
        EXPECT_EQ(WalkForward(historic), c.items);
        EXPECT_EQ(WalkBackward(historic), c.items);
        historic.MoveLast();
        EXPECT_EQ(Current(historic), c.items.back());
        EXPECT_FALSE(historic.MoveNext());
        // Asked twice, because a cursor that has run off the end must stay there.
        EXPECT_FALSE(historic.MoveNext());
        historic.MoveFirst();
        EXPECT_EQ(Current(historic), c.items.front());
        EXPECT_FALSE(historic.MovePrevious());
        historic.Terminate();
        // Opening and walking remove nothing, the stray names included.
        for (const std::string& name : c.files) EXPECT_TRUE(Exists(folder.Slashed() + name)) << name;
    }
}

// Describes one cache against the files beside it. The expected range also decides what the next
// added item is called and what the cache holds afterwards.
struct FitCase {
    const char* name;
    const char* cache;
    const char* cacheRange;  // as the log line shows it
    std::vector<int32_t> files;
    int32_t first;  // after the start
    int32_t last;
    bool rebuilt;   // the cache was rewritten with a "does not fit" line
    std::vector<int32_t> items;  // what the cursor walks
};

// A cache whose range reaches past the stored items is rebuilt from them and written back, so the next
// item follows the newest stored one and the numbering cannot run out on a far last number.
TEST_F(LocalHistoric, CacheThatDoesNotFitTheStoredItemsIsRebuiltFromThem)
{
    // In the leftover case the cache says 3..9 with files 1, 4 and 5: first becomes 4, last
    // becomes 5, and 1 stays out because it lay below the old first. With 10..12 over file 5 alone
    // no item remains in range, so first is 6 and last 5, and the next item gets 6 without
    // touching file 5.
    const FitCase cases[] = {
        {"last far above the newest", "1\n2147483646\n", "1..2147483646", {3, 4, 5, 6, 7}, 3, 7, true, {3, 4, 5, 6, 7}},
        {"first below the lowest", "1\n7\n", "1..7", {3, 4, 5, 6, 7}, 3, 7, true, {3, 4, 5, 6, 7}},
        {"last above the newest", "3\n9\n", "3..9", {3, 4, 5, 6, 7}, 3, 7, true, {3, 4, 5, 6, 7}},
        {"fitting, with a gap", "3\n7\n", "3..7", {3, 4, 6, 7}, 3, 7, false, {3, 4, 6, 7}},
        {"empty folder, wide cache", "1\n2147483646\n", "1..2147483646", {}, -1, 0, true, {}},
        {"a leftover below first stays out", "3\n9\n", "3..9", {1, 4, 5}, 4, 5, true, {4, 5}},
        {"only leftovers below first", "10\n12\n", "10..12", {5}, 6, 5, true, {}},
    };
    Deadline deadline(std::chrono::seconds(60));
    for (const FitCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        for (int32_t number : c.files)
            WriteBytes(folder.Slashed() + ItemName(number), "1 " + std::to_string(number) + "\n");
        WriteBytes(folder.Slashed() + "cache.dat", c.cache);
        CapturedLog log;
        FakeHistoric historic;
        historic.Initialize(folder.Slashed().c_str(), 10, 5);
        EXPECT_EQ(historic.GetFirst(), c.first);
        EXPECT_EQ(historic.GetLast(), c.last);
        // The count in the message covers all the item files, leftovers below first included.
        const std::string line = "Unit 5, Historic " + folder.Slashed() + ": cache.dat range " + c.cacheRange +
                                 " does not fit the " + std::to_string(c.files.size()) + " stored items, range " +
                                 "rebuilt (first " + std::to_string(c.first) + ", last " + std::to_string(c.last) + ")";
        EXPECT_EQ(log.Has(aLog::LevelWarning, line), c.rebuilt) << line;
        const std::string range = std::to_string(c.first) + "\n" + std::to_string(c.last) + "\n";
        // A cache that fits is left byte for byte as it was; a gap inside the range is no reason
        // to rewrite it.
        EXPECT_EQ(ReadBytes(folder.Slashed() + "cache.dat"), c.rebuilt ? range : std::string(c.cache));
        EXPECT_EQ(WalkForward(historic), c.items);
        EXPECT_EQ(WalkBackward(historic), c.items);
        historic.MoveLast();
        EXPECT_EQ(Current(historic), c.items.empty() ? 0 : c.items.back());
        EXPECT_FALSE(historic.MoveNext());
        historic.MoveFirst();
        EXPECT_EQ(Current(historic), c.items.empty() ? 0 : c.items.front());

        const int32_t next = c.last + 1;
        AddItems(historic, {{2, next}});
        EXPECT_EQ(historic.GetLast(), next);
        // After an empty folder, first goes from -1 to the new number, giving "1\n1\n". Otherwise
        // it stays, so 6..5 becomes "6\n6\n".
        const int32_t first = c.first == -1 ? next : c.first;
        EXPECT_EQ(ReadBytes(folder.Slashed() + "cache.dat"),
                  std::to_string(first) + "\n" + std::to_string(next) + "\n");
        std::vector<int32_t> after = c.items;
        after.push_back(next);
        EXPECT_EQ(WalkForward(historic), after);
        // The capacity of 10 is never reached, so neither the rebuild nor the addition may delete
        // anything, not even files outside the range.
        EXPECT_TRUE(historic.Deleted().empty());
        for (int32_t number : c.files)
            EXPECT_EQ(ReadBytes(folder.Slashed() + ItemName(number)), "1 " + std::to_string(number) + "\n");
        historic.Terminate();
    }
}

// Eviction below a far first number removes the stored items only, each once.
TEST_F(LocalHistoric, EvictionAcrossAWideRangeRemovesOnlyTheStoredItems)
{
    Deadline deadline(std::chrono::seconds(60));
    for (int32_t number : {1, 2, 1000000, 2147482999}) WriteBytes(folder_.Slashed() + ItemName(number), "1 1\n");
    // Both ends exist as files, so the cache fits and is kept with its wide gap.
    WriteBytes(folder_.Slashed() + "cache.dat", "1\n2147482999\n");
    FakeHistoric historic;
    historic.Initialize(folder_.Slashed().c_str(), 2);
    // The item gets 2147483000. Capacity 2 moves first up to 2147482999, and of the roughly two
    // billion numbers passed over only the three with files are deleted, in ascending order.
    AddItems(historic, {{1, 1}});
    EXPECT_EQ(Cache(), "2147482999\n2147483000\n");
    EXPECT_EQ(historic.Deleted(), (std::vector<int32_t>{1, 2, 1000000}));
    EXPECT_EQ(WalkForward(historic), (std::vector<int32_t>{2147482999, 2147483000}));
    EXPECT_FALSE(Exists(folder_.Slashed() + ItemName(1000000)));
    historic.Terminate();
}

TEST_F(LocalHistoric, FailedSaveChangesNothing)
{
    FakeHistoric historic;
    historic.Initialize(folder_.Slashed().c_str(), 2);
    AddItems(historic, {{1, 1}, {1, 2}});
    historic.MoveFirst();
    FakeItem* item = new FakeItem(1, 3);
    // Makes the item's own save fail, so Add must give up before it touches the range, the cache
    // or the cursor.
    item->refuseSave = true;
    EXPECT_FALSE(historic.Add(item));
    item->Release();
    EXPECT_FALSE(historic.Add(nullptr));
    EXPECT_EQ(historic.GetFirst(), 1);
    EXPECT_EQ(historic.GetLast(), 2);
    EXPECT_EQ(Cache(), "1\n2\n");
    EXPECT_TRUE(historic.Deleted().empty());
    // The cursor stays on the item it was on before the failed additions.
    EXPECT_EQ(Current(historic), 1);
    historic.Terminate();
}

// "cache.dat" cannot be replaced (a folder stands in its place): the addition fails, the new item's file
// is gone again, nothing is evicted, and no temporary file stays behind.
TEST_F(LocalHistoric, FailedCacheWriteIsAFailureAndEvictsNothing)
{
    FakeHistoric historic;
    historic.Initialize(folder_.Slashed().c_str(), 1, 3);
    AddItems(historic, {{1, 1}});
    std::filesystem::remove(folder_.Slashed() + "cache.dat");
    // A folder under that name cannot be replaced by a file, so the cache write fails after the
    // item itself was saved.
    std::filesystem::create_directory(folder_.Slashed() + "cache.dat");
    FakeItem* item = new FakeItem(1, 2);
    EXPECT_FALSE(historic.Add(item));
    item->Release();
    // At capacity 1 the range would have become 2..2, which is what the message names; the range
    // in memory must stay 1..1.
    EXPECT_TRUE(log_.HasPart(aLog::LevelError,
                             "Unit 3, Historic " + folder_.Slashed() + ": can't write cache.dat (first 2, last 2)"));
    EXPECT_EQ(historic.GetFirst(), 1);
    EXPECT_EQ(historic.GetLast(), 1);
    EXPECT_EQ(List(folder_.Path()), (std::vector<std::string>{ItemName(1)}));
    // Only the new file, number 2, was taken back. Item 1 would have been evicted had the write
    // succeeded, so the eviction has to come after the cache write.
    EXPECT_EQ(historic.Deleted(), (std::vector<int32_t>{2}));

    std::filesystem::remove(folder_.Slashed() + "cache.dat");
    // Number 2 is free again after the failure, and this time item 1 is evicted.
    AddItems(historic, {{1, 2}});
    EXPECT_EQ(Cache(), "2\n2\n");
    EXPECT_EQ(List(folder_.Path()), (std::vector<std::string>{ItemName(2), "cache.dat"}));
    historic.Terminate();
}

TEST_F(LocalHistoric, LeavesNoTemporaryFilesAndRemovesStaleOnes)
{
    // Looks like the remains of a cache write that was cut short. Initialize has to remove it and
    // must not take its 9 as a range.
    WriteBytes(folder_.Slashed() + "cache.dat.123-4.tmp", "9\n9\n");
    FakeHistoric historic;
    historic.Initialize(folder_.Slashed().c_str(), 5);
    EXPECT_FALSE(Exists(folder_.Slashed() + "cache.dat.123-4.tmp"));
    AddItems(historic, {{1, 1}, {1, 2}, {1, 3}});
    EXPECT_EQ(List(folder_.Path()),
              (std::vector<std::string>{ItemName(1), ItemName(2), ItemName(3), "cache.dat"}));
    historic.Terminate();
}

TEST_F(LocalHistoric, RefusesToNumberPastTheLargestNumber)
{
    // One below the largest 32-bit value is the last number given out. The next Add has to fail
    // and leave range and cache alone, since counting on would soon overflow.
    WriteBytes(folder_.Slashed() + ItemName(2147483646), "1 1\n");
    WriteBytes(folder_.Slashed() + "cache.dat", "2147483646\n2147483646\n");
    FakeHistoric historic;
    historic.Initialize(folder_.Slashed().c_str(), 10, 2);
    FakeItem* item = new FakeItem(1, 1);
    EXPECT_FALSE(historic.Add(item));
    item->Release();
    EXPECT_TRUE(log_.HasPart(aLog::LevelError, "no item number left after 2147483646"));
    EXPECT_EQ(historic.GetLast(), 2147483646);
    EXPECT_EQ(Cache(), "2147483646\n2147483646\n");
    historic.MoveLast();
    EXPECT_EQ(Current(historic), 2147483646);
    historic.Terminate();
}

TEST_F(LocalHistoric, NegativeCapacityCountsAsZero)
{
    FakeHistoric historic;
    historic.Initialize(folder_.Path().c_str(), -5, 4);
    EXPECT_EQ(historic.GetCapacity(), 0);
    EXPECT_TRUE(log_.HasPart(aLog::LevelWarning, "capacity -5 below 0, 0 used"));
    // The folder given without its slash gets one.
    EXPECT_EQ(std::string(historic.GetFolder().CStr()), folder_.Slashed());
    AddItems(historic, {{1, 1}, {1, 2}});
    // Capacity 0 evicts both items at once: last is 2 and first one above it.
    EXPECT_EQ(Cache(), "3\n2\n");
    historic.Terminate();
}

// A type and an id to filter by, and the numbers that both walks should then visit.
struct FilterCase {
    int32_t type;
    int32_t id;
    std::vector<int32_t> numbers;
};

TEST_F(LocalHistoric, WalksOnlyTheItemsThatMatchTheFilter)
{
    FakeHistoric historic;
    historic.Initialize(folder_.Slashed().c_str(), 10);
    AddItems(historic, {{4, 10}, {5, 11}, {4, 12}, {1, 10}});
    // Items 1 to 4 are (4,10), (5,11), (4,12) and (1,10). A type of 0 or below matches every type
    // and an id of -1 every id. Both conditions must hold for the same item: type 4 and id 11 each
    // occur, but never together, so that case is empty.
    const FilterCase cases[] = {
        {4, -1, {1, 3}},   {5, -1, {2}},   {-1, -1, {1, 2, 3, 4}}, {0, -1, {1, 2, 3, 4}},
        {-5, -1, {1, 2, 3, 4}}, {4, 12, {3}}, {-1, 10, {1, 4}},     {3, -1, {}},
        {4, 11, {}},
    };
    for (const FilterCase& c : cases) {
        SCOPED_TRACE("filter " + std::to_string(c.type) + ", " + std::to_string(c.id));
        historic.SetFilter(c.type, c.id);
        EXPECT_EQ(WalkForward(historic), c.numbers);
        EXPECT_EQ(WalkBackward(historic), c.numbers);
    }
    historic.Terminate();
}

TEST_F(LocalHistoric, RunningOffAnEndStaysOffUntilTheNextFirstOrLast)
{
    FakeHistoric historic;
    historic.Initialize(folder_.Slashed().c_str(), 10);
    AddItems(historic, {{4, 1}, {5, 1}, {4, 1}});
    historic.SetFilter(4, -1);
    historic.MoveFirst();
    EXPECT_EQ(Current(historic), 1);
    // Steps from 1 to 3, because item 2 has type 5.
    EXPECT_TRUE(historic.MoveNext());
    EXPECT_EQ(Current(historic), 3);
    EXPECT_FALSE(historic.MoveNext());
    EXPECT_EQ(historic.GetCurrent(), nullptr);
    // Number 4 matches the filter, but a cursor that ran off the end does not pick it up; only
    // MoveLast below finds it.
    AddItems(historic, {{4, 1}});
    EXPECT_FALSE(historic.MoveNext());
    EXPECT_FALSE(historic.MovePrevious());
    historic.MoveLast();
    EXPECT_EQ(Current(historic), 4);
    historic.Terminate();
}

// The filter set while an item is current leaves it current; the next move applies the filter.
TEST_F(LocalHistoric, FilterAppliesFromTheNextMove)
{
    FakeHistoric historic;
    historic.Initialize(folder_.Slashed().c_str(), 10);
    AddItems(historic, {{4, 1}, {5, 1}, {5, 1}});
    historic.MoveFirst();
    historic.SetFilter(5, -1);
    // Item 1 has type 4 and no longer matches, yet it stays current because SetFilter does not
    // move the cursor.
    EXPECT_EQ(Current(historic), 1);
    EXPECT_TRUE(historic.MoveNext());
    EXPECT_EQ(Current(historic), 2);
    historic.Terminate();
}

// The files to remove and the numbers that both walks should still visit.
struct GapCase {
    const char* name;
    std::vector<int32_t> removed;
    std::vector<int32_t> walk;
};

// Numbers whose text file is gone are stepped over by every move, the oldest and the newest included.
TEST_F(LocalHistoric, StepsOverMissingItems)
{
    const GapCase cases[] = {
        {"middle", {3}, {1, 2, 4, 5}},
        {"oldest", {1}, {2, 3, 4, 5}},
        {"newest", {5}, {1, 2, 3, 4}},
        {"two oldest and newest", {1, 2, 5}, {3, 4}},
        {"all", {1, 2, 3, 4, 5}, {}},
    };
    for (const GapCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        FakeHistoric historic;
        historic.Initialize(folder.Slashed().c_str(), 10);
        AddItems(historic, {{1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}});
        // Removed directly in the folder after the additions, so the historic still holds the
        // range 1..5 and has to notice the gaps while moving.
        for (int32_t number : c.removed) std::filesystem::remove(folder.Slashed() + ItemName(number));
        EXPECT_EQ(WalkForward(historic), c.walk);
        EXPECT_EQ(WalkBackward(historic), c.walk);
        historic.Terminate();
    }
}

// Files left outside first..last (an eviction that could not remove them, a stray file after the newest)
// never become current.
TEST_F(LocalHistoric, NeverShowsFilesOutsideTheRange)
{
    FakeHistoric historic;
    historic.Initialize(folder_.Slashed().c_str(), 2);
    // The fake then records each deletion but leaves the file, as if it could not be removed.
    historic.keepFiles = true;
    AddItems(historic, {{1, 1}, {1, 2}, {1, 3}, {1, 4}});
    EXPECT_EQ(historic.Deleted(), (std::vector<int32_t>{1, 2}));
    EXPECT_TRUE(Exists(folder_.Slashed() + ItemName(1)));
    // Written after Initialize, so last stays 4. A restart would take this file in, but a running
    // historic must not.
    WriteBytes(folder_.Slashed() + ItemName(5), "1 5\n");
    EXPECT_EQ(WalkForward(historic), (std::vector<int32_t>{3, 4}));
    EXPECT_EQ(WalkBackward(historic), (std::vector<int32_t>{3, 4}));
    historic.Terminate();
}

TEST_F(LocalHistoric, CursorPassedByEvictionMovesOnInsideTheRange)
{
    FakeHistoric historic;
    historic.Initialize(folder_.Slashed().c_str(), 2);
    historic.keepFiles = true;
    AddItems(historic, {{1, 1}, {1, 2}});
    historic.MoveFirst();
    CItem* held = historic.GetCurrent();
    ASSERT_NE(held, nullptr);
    // Leaves the range at 4..5, while the files 1 to 3 remain because of keepFiles.
    AddItems(historic, {{1, 3}, {1, 4}, {1, 5}});
    // The evicted item stays valid for its holders.
    EXPECT_EQ(held->GetNumber(), 1);
    EXPECT_EQ(static_cast<FakeItem*>(held)->id, 1);
    held->Release();
    // The cursor keeps its loaded item although that number is now below first. The next move has
    // to go to 4; looking simply for the next file would find 2.
    EXPECT_EQ(Current(historic), 1);
    EXPECT_TRUE(historic.MoveNext());
    EXPECT_EQ(Current(historic), 4);
    historic.Terminate();
}

TEST_F(LocalHistoric, GetCurrentAddsAReferenceEachTime)
{
    FakeHistoric historic;
    historic.Initialize(folder_.Slashed().c_str(), 10);
    AddItems(historic, {{1, 1}});
    historic.MoveFirst();
    CItem* first = historic.GetCurrent();
    CItem* second = historic.GetCurrent();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    // One reference belongs to the cursor and one to each of the two calls.
    EXPECT_EQ(first->GetRefCount(), 3);
    first->Release();
    second->Release();
    // The pointer is still valid here because the cursor holds the last reference.
    EXPECT_EQ(first->GetRefCount(), 1);
    historic.Terminate();
}

TEST_F(LocalHistoric, TerminateGivesBackTheCurrentItemAndEndsTheCursor)
{
    FakeHistoric historic;
    historic.Initialize(folder_.Slashed().c_str(), 10);
    AddItems(historic, {{1, 1}, {1, 2}});
    historic.MoveFirst();
    CItem* held = historic.GetCurrent();
    historic.Terminate();
    // Only the test's own reference is left, so Terminate has released the cursor's.
    EXPECT_EQ(held->GetRefCount(), 1);
    held->Release();
    // The files are still in the folder, but after Terminate the moves find nothing. SetFilter and
    // a second Terminate must be harmless as well.
    historic.MoveFirst();
    EXPECT_EQ(historic.GetCurrent(), nullptr);
    EXPECT_FALSE(historic.MoveNext());
    historic.SetFilter(4, 1);
    historic.Terminate();
}

// Every move has to cope with a historic that was given no folder.
TEST_F(LocalHistoric, HistoricNeverInitializedIsEmpty)
{
    FakeHistoric historic;
    historic.MoveFirst();
    historic.MoveLast();
    EXPECT_EQ(historic.GetCurrent(), nullptr);
    EXPECT_FALSE(historic.MoveNext());
    EXPECT_FALSE(historic.MovePrevious());
}

// In these cases n shows up only in the name of a picture.
struct FileNameCase {
    int32_t number;
    int32_t kind;
    int32_t n;
    const char* name;
};

TEST(ClientItemFiles, NamesFilesByNumberAndKind)
{
    // Numbers are padded to eight digits and longer ones are written in full. The unknown kind 9
    // falls back to the text file's name, and the error it logs is checked below.
    const FileNameCase cases[] = {
        {42, CItem::kTextFile, 0, "f/00000042.txt"},
        {42, CItem::kPictureFile, 2, "f/00000042_2.jpg"},
        {42, CItem::kVideoFile, 0, "f/00000042.avi"},
        {123456789, CItem::kTextFile, 0, "f/123456789.txt"},
        {7, 9, 0, "f/00000007.txt"},
    };
    for (const FileNameCase& c : cases)
        EXPECT_STREQ(CItem::GetFileName("f/", c.number, c.kind, c.n).CStr(), c.name);
    CapturedLog log;
    CItem::GetFileName("f/", 7, 9, 0);
    EXPECT_TRUE(log.HasPart(aLog::LevelError, "CItem::GetFileName: Unknown type 9 f/00000007"));
}

TEST_F(LocalHistoric, IncidenceHistoricLoadsAnIncidenceOnlyWhereItsTextFileIs)
{
    CHistoricIncidences historic;
    historic.Initialize(folder_.Slashed().c_str(), 10);
    WriteBytes(folder_.Slashed() + ItemName(3), "7\n1\n2\nRED_LIGHT\nRED_LIGHT_VIOLATION\n0\n30\n1\n2\n3\n");
    // Number 4 has a picture but no text file, so loading it has to give null.
    WriteBytes(folder_.Slashed() + ItemName(4, "_1.jpg"), "x");
    // LoadItem hands over a reference that the caller must release.
    CItem* item = historic.LoadItem(historic.GetFolder(), 3);
    ASSERT_NE(item, nullptr);
    EXPECT_NE(dynamic_cast<CIncidence*>(item), nullptr);
    EXPECT_EQ(item->GetNumber(), 3);
    item->Release();
    EXPECT_EQ(historic.LoadItem(historic.GetFolder(), 4), nullptr);
    historic.Terminate();
}

TEST_F(LocalHistoric, SummaryHistoricLoadsAndDeletesItsTextFile)
{
    CHistoricSummaries historic;
    historic.Initialize(folder_.Slashed().c_str(), 10);
    WriteBytes(folder_.Slashed() + ItemName(2), "1\n2\nPRESENCE\n10\n20\n5\n6\n");
    WriteBytes(folder_.Slashed() + ItemName(3), "1\n2\nPRESENCE\n10\n20\n5\n6\n");
    CItem* item = historic.LoadItem(historic.GetFolder(), 2);
    ASSERT_NE(item, nullptr);
    EXPECT_NE(dynamic_cast<CSummary*>(item), nullptr);
    EXPECT_EQ(item->GetNumber(), 2);
    item->Release();
    // No file has number 5, so the result is null; deleting the absent number 9 below must
    // likewise do nothing.
    EXPECT_EQ(historic.LoadItem(historic.GetFolder(), 5), nullptr);
    historic.DeleteItem(historic.GetFolder(), 2);
    historic.DeleteItem(historic.GetFolder(), 9);
    EXPECT_EQ(List(folder_.Path()), (std::vector<std::string>{ItemName(3)}));
    historic.Terminate();
}

// withText false stands for an item whose text file went earlier, leaving its pictures and video
// behind.
struct DeleteCase {
    const char* name;
    bool withText;
};

// The text file, every picture of the number and its video go; other items' files and names that are no
// picture of the number stay, also when the text file was already gone.
TEST_F(LocalHistoric, IncidenceHistoricDeletesTheItemsPicturesAndVideo)
{
    const DeleteCase cases[] = {{"with text", true}, {"text already gone", false}};
    for (const DeleteCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::string base = folder.Slashed();
        if (c.withText) WriteBytes(base + ItemName(1), "x\n");
        for (const char* suffix : {"_1.jpg", "_2.jpg", "_3.jpg", ".avi"}) WriteBytes(base + ItemName(1, suffix), "x");
        // Names close to those of item 1 that must survive: a suffix that is no number, something
        // after ".jpg", the files of items 2 and 10, and a nine-digit number ending in 00000001,
        // which a search for the bare digits would also hit.
        const std::vector<std::string> others{ItemName(1, "_x.jpg"), ItemName(1, "_1.jpg.part"), ItemName(2),
                                              ItemName(2, "_1.jpg"), ItemName(2, ".avi"), ItemName(10, "_1.jpg"),
                                              "100000001_1.jpg"};
        for (const std::string& other : others) WriteBytes(base + other, "x");
        CHistoricIncidences historic;
        historic.Initialize(base.c_str(), 10);
        historic.DeleteItem(historic.GetFolder(), 1);
        // No "cache.dat" is expected: when it is missing, Initialize rebuilds the range without
        // writing the file, and DeleteItem does not write it either.
        std::vector<std::string> expected = others;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(List(folder.Path()), expected);
        historic.Terminate();
    }
}

}  // namespace
