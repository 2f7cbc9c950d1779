// aItemNumbers: which names are stored items of a folder, and the sorted numbers it walks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TempFolder.h"
#include "aItemNumbers.h"

namespace {

// ParseName gives the number in front of a known suffix, and 0 for a name of any other form, so 0
// can never be an item. The table sets accepted names beside near misses: 2147483647 is the
// largest int32_t, and 2147483648 must give 0 instead of wrapping to a negative number.
TEST(aItemNumbers, OnlyNamesOfTheExactStoredFormAreItems)
{
    // In "_%d.jpg" the %d stands for a second number, which is checked for its form but not
    // returned: 00000042_3.jpg and 00000042_12.jpg both give 42.
    const aItemNumbers incidences({".xml", "_%d.jpg", ".avi"});
    const struct {
        const char* name;
        int32_t number;
    } cases[] = {
        {"00000001.xml", 1},
        {"00000042_3.jpg", 42},
        {"00000042_12.jpg", 42},
        {"00000007.avi", 7},
        {"99999999.xml", 99999999},
        {"100000000.xml", 100000000},
        {"2147483647.xml", 2147483647},
        {"2147483648.xml", 0},
        {"99999999999.xml", 0},
        {"1234567.xml", 0},           // fewer than eight digits
        {"000000001.xml", 0},         // nine digits with a leading zero
        {"00000002000022.xml", 0},    // fourteen digits
        {"00000000.xml", 0},          // no item 0
        {"20240101_notes.txt", 0},    // a dated note
        {"00000001.txt", 0},          // another kind's suffix
        {"00000001.XML", 0},
        {"00000001.xml.tmp", 0},
        {".00000001.xml", 0},
        {"00000001", 0},
        {"00000001_.jpg", 0},
        {"00000001_0.jpg", 0},        // pictures count from 1
        {"00000001_01.jpg", 0},       // "%d" writes no leading zero
        {"00000001_1x.jpg", 0},
        {"00000001_99999999999.jpg", 0},
        {"-0000001.xml", 0},
        {"+00000001.xml", 0},
        {"", 0},
        {"cache.dat", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(incidences.ParseName(c.name), c.number) << c.name;
    EXPECT_EQ(incidences.ParseName(nullptr), 0);
}

// ReadNumber stores the value through its second argument and returns the place after the digits,
// or null when it refuses. 2147483648 is refused for its value, 00000000001 for its length.
TEST(aItemNumbers, ReadNumberTakesTheDigitsUpToTheLargestNumber)
{
    const struct {
        const char* text;
        int32_t number;  // -1: refused
        const char* rest;
    } cases[] = {
        {"0", 0, ""},
        {"42\n", 42, "\n"},
        {"00000042.xml", 42, ".xml"},
        {"2147483647 ", 2147483647, " "},
        {"2147483648", -1, nullptr},
        {"00000000001", -1, nullptr},  // eleven digits, even with leading zeros
        {"", -1, nullptr},
        {"-1", -1, nullptr},
        {"+1", -1, nullptr},
        {" 1", -1, nullptr},
    };
    for (const auto& c : cases) {
        int32_t number = -1;
        const char* rest = aItemNumbers::ReadNumber(c.text, &number);
        // After a refusal only the null result is checked, not what number holds.
        if (c.rest == nullptr) {
            EXPECT_EQ(nullptr, rest) << '"' << c.text << '"';
            continue;
        }
        ASSERT_NE(nullptr, rest) << '"' << c.text << '"';
        EXPECT_EQ(c.number, number) << '"' << c.text << '"';
        EXPECT_STREQ(c.rest, rest) << '"' << c.text << '"';
    }
}

// Of eight files and one folder, three are items. 123456789 counts with nine digits because it has
// no leading zero; 000000004 has nine only through its zeros.
TEST(aItemNumbers, ScanTakesTheStoredNamesOfAFolderOnly)
{
    TempFolder folder;
    for (const char* name : {"00000003.txt", "00000001.txt", "123456789.txt", "20240101_notes.txt",
                             "00000002000022.txt", "000000004.txt", "00000005.xml", "cache.dat"})
        folder.Write(name, "x");
    std::filesystem::create_directory(folder / "00000006.txt");  // a folder is no item
    aItemNumbers numbers({".txt"});
    // 77 has no file, so its absence below shows that a scan replaces the earlier numbers instead
    // of adding to them.
    numbers.Insert(77);
    ASSERT_TRUE(numbers.Scan(folder.Path().c_str()));
    EXPECT_EQ(numbers.GetBetween(1, aItemNumbers::kLargestNumber), (std::vector<int32_t>{1, 3, 123456789}));
    EXPECT_FALSE(numbers.Scan((folder / "missing").c_str()));
    EXPECT_EQ(numbers.GetCount(), 3u) << "a failed scan changes nothing";
}

// Both bounds are inclusive, and 0 means no match, which is clear because 0 is never stored. The
// bounds are int64_t so that they may lie outside the numbers: 4294967296 would become 0 if cut to
// 32 bits.
TEST(aItemNumbers, FindsTheNeighboursOfAnyNumberInAnyRange)
{
    aItemNumbers numbers;
    EXPECT_TRUE(numbers.IsEmpty());
    EXPECT_EQ(numbers.GetLowest(), 0);
    EXPECT_EQ(numbers.GetHighest(), 0);
    EXPECT_EQ(numbers.FindFirst(1, aItemNumbers::kLargestNumber), 0);
    for (int32_t number : {5, 9, 2147483646, 1, 9}) numbers.Insert(number);
    // Numbers below 1 are ignored and the second 9 adds nothing, so seven inserts leave four
    // numbers: 1, 5, 9 and 2147483646.
    numbers.Insert(0);
    numbers.Insert(-4);
    EXPECT_EQ(numbers.GetCount(), 4u);
    EXPECT_EQ(numbers.GetLowest(), 1);
    EXPECT_EQ(numbers.GetHighest(), 2147483646);
    const struct {
        int64_t from;
        int64_t to;
        int32_t first;
        int32_t last;
    } cases[] = {
        {1, 2147483646, 1, 2147483646},
        {-100, 2147483647, 1, 2147483646},
        {2, 8, 5, 5},
        {6, 8, 0, 0},
        {10, 2147483645, 0, 0},
        {9, 9, 9, 9},
        {9, 5, 0, 0},
        {2147483647, 4294967296, 0, 0},
        {int64_t{-5000000000}, 0, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(numbers.FindFirst(c.from, c.to), c.first) << c.from << ".." << c.to;
        EXPECT_EQ(numbers.FindLast(c.from, c.to), c.last) << c.from << ".." << c.to;
    }
    EXPECT_EQ(numbers.GetBetween(2, 2147483646), (std::vector<int32_t>{5, 9, 2147483646}));
    numbers.Remove(9);
    numbers.Remove(12345);
    EXPECT_FALSE(numbers.Contains(9));
    EXPECT_EQ(numbers.GetBetween(0, 10), (std::vector<int32_t>{1, 5}));
    numbers.Clear();
    EXPECT_TRUE(numbers.IsEmpty());
}

}  // namespace
