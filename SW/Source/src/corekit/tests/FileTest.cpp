/*
 * These tests pin down three readers of bytes and lines: `aDiskFile` on real files, `aMemFile` on
 * a caller's buffer, and `aTextFile`, which loads a file into indexed lines. Most run from tables,
 * with each row giving the input and the exact results and positions expected. Disk and memory
 * files are both read through `aFile`, yet they differ in where they cut long lines, in how they
 * treat a carriage return and in what seek origin 2 means. The tables fix those differences, so
 * code that swaps one kind for the other cannot assume equal behaviour.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "aDiskFile.h"
#include "aMemFile.h"
#include "aString.h"
#include "aTextFile.h"

namespace {

// Taking the base class lets disk and memory files share this loop. An empty line is still a
// successful read, so only a false result ends it.
std::vector<std::string> ReadAllLines(aFile& file) {
    std::vector<std::string> lines;
    aString line;
    while (file.ReadLine(&line)) {
        lines.emplace_back(line.CStr());
        if (lines.size() > 100) break;  // a reader that never ends
    }
    return lines;
}

std::string Xs(size_t n) { return std::string(n, 'x'); }

// `bytes` is the raw file content, and `lines` is what successive reads must return, with long
// lines already cut into pieces.
struct LineCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
};

// ---- aDiskFile ----

TEST(DiskFileReadLine, SplitsLinesAsExpected) {
    // A piece holds at most 1022 characters, so 1500 come back as 1022 and 478. A break right
    // after a full piece belongs to that piece: 1022 characters, a CR LF pair and "y" give two
    // lines with no empty one between. A lone CR there is not a break and starts the next piece as
    // text.
    const std::vector<LineCase> cases = {
        {"crlf pairs", "a\r\n\r\nb", {"a", "", "b"}},
        {"lf endings", "a\nb\n", {"a", "b"}},
        {"last line without break", "a\nb", {"a", "b"}},
        {"empty file", "", {}},
        {"one empty line", "\n", {""}},
        {"two empty lines", "\n\n", {"", ""}},
        {"cr inside a line is text", "a\rb\n", {"a\rb"}},
        {"every trailing cr and lf removed", "a\r\r\n", {"a"}},
        {"long line in pieces", Xs(1500), {Xs(1022), Xs(478)}},
        {"full piece then lf", Xs(1022) + "\ny", {Xs(1022), "y"}},
        {"full piece then crlf", Xs(1022) + "\r\ny", {Xs(1022), "y"}},
        {"piece ending in cr then lf", Xs(1021) + "\r\ny", {Xs(1021), "y"}},
        {"full piece at the end of the file", Xs(1022), {Xs(1022)}},
        {"full piece and break at the end", Xs(1022) + "\r\n", {Xs(1022)}},
        {"two full pieces", Xs(2044) + "\n", {Xs(1022), Xs(1022)}},
        {"lone cr after a full piece stays text", Xs(1022) + "\rz\n", {Xs(1022), "\rz"}},
        {"one short of a piece", Xs(1021) + "\nq", {Xs(1021), "q"}},
    };
    TempFolder folder;
    for (const LineCase& c : cases) {
        // Each case rewrites the same file, and the previous `aDiskFile` has gone out of scope by
        // then.
        std::string path = folder.Write("lines.txt", c.bytes);
        aDiskFile file;
        ASSERT_TRUE(file.Open(path.c_str(), "rb")) << c.name;
        std::vector<std::string> got = ReadAllLines(file);
        // The counts must match before the loop below, which indexes both vectors.
        ASSERT_EQ(got.size(), c.lines.size()) << c.name;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].size(), c.lines[i].size()) << c.name << " line " << i;
            EXPECT_EQ(got[i], c.lines[i]) << c.name << " line " << i;
        }
        // Reading again after the end still reports the end, and a null output is accepted there
        // too.
        EXPECT_FALSE(file.ReadLine(nullptr)) << c.name;
    }
}

TEST(DiskFileReadLine, NullOutputStillAdvances) {
    TempFolder folder;
    aDiskFile file;
    ASSERT_TRUE(file.Open(folder.Write("t.txt", "one\ntwo\n").c_str(), "rb"));
    // A null output skips a line: the first one is consumed, and the next read returns "two".
    EXPECT_TRUE(file.ReadLine(nullptr));
    aString line;
    EXPECT_TRUE(file.ReadLine(&line));
    EXPECT_STREQ(line.CStr(), "two");
    EXPECT_FALSE(file.ReadLine(&line));
}

TEST(DiskFile, ReadWriteSeekTell) {
    TempFolder folder;
    std::string path = folder / "data.bin";
    {
        aDiskFile file;
        ASSERT_TRUE(file.Open(path.c_str(), "wb"));
        EXPECT_EQ(file.Write("0123456789", 1, 10), 10);
        // `Write` and `Read` take an element size and a count and return whole elements. Two
        // elements of 2 bytes return 2 but move the position by 4, from 10 to 14.
        EXPECT_EQ(file.Write("abcd", 2, 2), 2);
        EXPECT_EQ(file.Tell(), 14);
    }  // the destructor closes and flushes
    EXPECT_EQ(TempFolder::Read(path), "0123456789abcd");

    aDiskFile file;
    ASSERT_TRUE(file.Open(path.c_str(), "rb"));
    char buffer[32] = {};
    EXPECT_EQ(file.Read(buffer, 4, 2), 2);
    EXPECT_EQ(std::string(buffer, 8), "01234567");
    // Origin 2 adds the offset to the end on disk.
    EXPECT_EQ(file.Seek(-3, 2), 0);
    EXPECT_EQ(file.Tell(), 11);
    // Position 11 of 14 leaves 3 bytes, so asking for 10 gives a short count and not a failure.
    EXPECT_EQ(file.Read(buffer, 1, 10), 3);
    EXPECT_EQ(std::string(buffer, 3), "bcd");
    EXPECT_EQ(file.Read(buffer, 1, 1), 0);  // end already reached
    EXPECT_EQ(file.Seek(2, 0), 0);
    EXPECT_EQ(file.Seek(3, 1), 0);
    EXPECT_EQ(file.Tell(), 5);
    // A seek returns 0 on success. An unknown origin and a position before the start are both
    // refused with a nonzero result.
    EXPECT_NE(file.Seek(0, 7), 0);
    EXPECT_NE(file.Seek(-100, 0), 0);
}

TEST(DiskFile, SeeksBeyondFourGigabytes) {
    TempFolder folder;
    aDiskFile file;
    ASSERT_TRUE(file.Open(folder.Write("big.bin", "x").c_str(), "rb"));
    // The offset is above 2^32, so it would be damaged by any 32-bit step on the way. The file
    // holds 1 byte, because a disk file may be positioned past its end.
    const int64_t far = 5000000000LL;
    EXPECT_EQ(file.Seek(far, 0), 0);
    EXPECT_EQ(file.Tell(), far);
}

TEST(DiskFile, OpenFailsForMissingFileAndWorksWithBackslashes) {
    TempFolder folder;
    aDiskFile file;
    EXPECT_FALSE(file.Open((folder / "missing.txt").c_str(), "rb"));
    EXPECT_FALSE(file.IsOpen());
    // With no file open, reads return 0 or false without needing a buffer.
    EXPECT_EQ(file.Read(nullptr, 1, 1), 0);
    EXPECT_FALSE(file.ReadLine(nullptr));

    // A folder opens in no mode: it would read as an empty file.
    for (const char* mode : {"rb", "rt", "r"}) {
        EXPECT_FALSE(file.Open(folder.Path().c_str(), mode)) << mode;
        EXPECT_FALSE(file.IsOpen()) << mode;
    }
    EXPECT_FALSE(file.Open((folder.Path() + "/").c_str(), "ab"));

    folder.Write("w.txt", "hello\n");
    std::string windowsStyle = folder.Path() + "\\w.txt";
    // The object that failed to open several times is used again here, so a failed open must leave
    // it ready for the next one.
    ASSERT_TRUE(file.Open(aString(windowsStyle.c_str()), "rb"));
    aString line;
    EXPECT_TRUE(file.ReadLine(&line));
    EXPECT_STREQ(line.CStr(), "hello");
    file.Close();
    EXPECT_FALSE(file.IsOpen());
}

// ---- aMemFile ----

struct MemStep {
    char op;          // 'r' read, 'w' write
    int elementSize;
    int count;
    int expected;     // result
    int position;     // position afterwards
};

// Steps run in order on one file, so each starts where the previous one stopped.
struct MemCase {
    const char* name;
    int startPosition;
    std::vector<MemStep> steps;
};

TEST(MemFile, ReadsAndWritesUseTheWholeBuffer) {
    // The buffer holds 10 bytes and only whole elements move. Reading 3 elements of 4 bytes gives
    // 2 and stops at 8; another 4-byte element does not fit in the last 2 bytes, but single bytes
    // still do. 65536 times 65536 is 2^32, which becomes 0 in 32 bits, so the product has to be
    // worked out more widely or avoided. Zero and negative sizes move nothing.
    const std::vector<MemCase> cases = {
        {"read past the end is cut", 0, {{'r', 1, 20, 10, 10}}},
        {"write fills the buffer", 0, {{'w', 1, 10, 10, 10}}},
        {"write nine", 0, {{'w', 1, 9, 9, 9}}},
        {"read ten", 0, {{'r', 1, 10, 10, 10}}},
        {"whole elements only", 0, {{'r', 4, 3, 2, 8}, {'r', 4, 1, 0, 8}, {'r', 1, 5, 2, 10}}},
        {"write whole elements only", 0, {{'w', 3, 4, 3, 9}}},
        {"at the end nothing moves", 10, {{'r', 1, 1, 0, 10}, {'w', 1, 1, 0, 10}}},
        {"last byte from one before the end", 9, {{'r', 1, 5, 1, 10}}},
        {"size times count beyond 32 bits", 0, {{'r', 65536, 65536, 0, 0}, {'r', 1, INT_MAX, 10, 10}}},
        {"bad sizes", 0, {{'r', 0, 5, 0, 0}, {'w', -1, 5, 0, 0}, {'r', 1, -5, 0, 0}}},
    };
    for (const MemCase& c : cases) {
        uint8_t buffer[10];
        std::memcpy(buffer, "ABCDEFGHIJ", 10);
        aMemFile file(buffer, 10);
        ASSERT_EQ(file.Seek(c.startPosition, 0), 0) << c.name;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const MemStep& s = c.steps[i];
            // 16 bytes are enough even for the huge counts, since at most the 10 bytes of the file
            // can move.
            uint8_t data[16] = {};
            std::memcpy(data, "abcdefghijklmnop", 16);
            int got = s.op == 'r' ? file.Read(data, s.elementSize, s.count) : file.Write(data, s.elementSize, s.count);
            EXPECT_EQ(got, s.expected) << c.name << " step " << i;
            EXPECT_EQ(file.Tell(), s.position) << c.name << " step " << i;
        }
    }
}

TEST(MemFile, PictureReachingTheBufferSizeKeepsItsEndMarker) {
    // The write fills the buffer exactly. A limit one byte too low would drop the last byte, and
    // with it half of the two-byte end marker set below.
    std::vector<uint8_t> picture(100, 0x55);
    picture[0] = 0xFF;
    picture[1] = 0xD8;
    picture[98] = 0xFF;
    picture[99] = 0xD9;
    std::vector<uint8_t> buffer(100, 0);
    aMemFile file(buffer.data(), 100);
    EXPECT_EQ(file.Write(picture.data(), 1, 100), 100);
    EXPECT_EQ(buffer, picture);

    std::vector<uint8_t> back(100, 0);
    ASSERT_EQ(file.Seek(0, 0), 0);
    EXPECT_EQ(file.Read(back.data(), 1, 100), 100);
    EXPECT_EQ(back, picture);
}

// `result` is 0 for a move that was accepted and 1 for one that was refused; `position` is checked
// in both cases.
struct SeekCase {
    int start;
    int64_t offset;
    int origin;
    int result;
    int64_t position;
};

TEST(MemFile, SeekOrigins) {
    // Origin 2 subtracts the offset, so 3 gives 10 - 3 = 7, where `aDiskFile` needs -3 for the
    // same effect. Position 10, just past the last byte, is allowed and 11 is not. An unknown
    // origin succeeds and rewinds, also unlike the disk file. `1LL << 40` has 32 zero low bits, so
    // cutting it to 32 bits would turn it into a valid seek to 0.
    const std::vector<SeekCase> cases = {
        {0, 3, 2, 0, 7},    // origin 2 counts back from the end
        {0, 0, 2, 0, 10},
        {0, 11, 2, 1, 0},
        {4, -1, 2, 1, 4},   // 11 is past the end
        {0, 11, 0, 1, 0},   // refused, position kept
        {0, 10, 0, 0, 10},
        {0, -1, 0, 1, 0},
        {5, -2, 1, 0, 3},
        {5, 6, 1, 1, 5},
        {5, 3, 7, 0, 0},    // an unknown origin goes to 0
        {5, 1LL << 40, 0, 1, 5},
    };
    for (const SeekCase& c : cases) {
        uint8_t buffer[10] = {};
        aMemFile file(buffer, 10);
        ASSERT_EQ(file.Seek(c.start, 0), 0);
        EXPECT_EQ(file.Seek(c.offset, c.origin), c.result) << c.start << " " << c.offset << " " << c.origin;
        EXPECT_EQ(file.Tell(), c.position) << c.start << " " << c.offset << " " << c.origin;
    }
}

TEST(MemFile, ReadLineStopsAtEachBreakAndAtTheLimit) {
    // The file works directly on this string's memory, so the string must outlive it. Here CR and
    // LF each end a line, so the pair produces an extra empty line that `aDiskFile` would not
    // return.
    std::string text = "ab\r\ncd";
    aMemFile file(reinterpret_cast<uint8_t*>(&text[0]), static_cast<int32_t>(text.size()));
    EXPECT_EQ(ReadAllLines(file), (std::vector<std::string>{"ab", "", "cd"}));

    std::string longText = Xs(1500);
    aMemFile longFile(reinterpret_cast<uint8_t*>(&longText[0]), 1500);
    // The limit is 1023 characters in memory, one more than on disk, so 1500 are split into 1023
    // and 477.
    EXPECT_EQ(ReadAllLines(longFile), (std::vector<std::string>{Xs(1023), Xs(477)}));

    // A null buffer of size 0 is a valid empty file: it reads as ended and accepts no bytes.
    aMemFile empty(nullptr, 0);
    EXPECT_FALSE(empty.ReadLine(nullptr));
    uint8_t nothing = 0;
    EXPECT_EQ(empty.Read(&nothing, 1, 1), 0);
    EXPECT_EQ(empty.Write(&nothing, 1, 1), 0);
}

TEST(MemFile, OwnedBufferIsFreed) {
    // Under the address sanitizer a leak or a mismatched free fails this test.
    aMemFile* file = new aMemFile(new uint8_t[64], 64, true);
    EXPECT_EQ(file->Write("abc", 1, 3), 3);
    EXPECT_EQ(file->GetSize(), 64);
    delete file;
}

// ---- aTextFile ----

TEST(TextFile, LoadsLinesAndGuardsIndexes) {
    TempFolder folder;
    aTextFile text;
    ASSERT_TRUE(text.Load(folder.Write("s.ini", "first\r\n\r\nthird\n").c_str()));
    // The blank line counts and the final line break adds no line of its own, so the file has 3
    // lines.
    ASSERT_EQ(text.GetCount(), 3);
    EXPECT_STREQ(text.GetLine(0).CStr(), "first");
    EXPECT_STREQ(text.GetLine(1).CStr(), "");
    EXPECT_STREQ(text.GetLine(2).CStr(), "third");
    // An index outside 0 to 2 gives empty text, the same as the blank line at index 1. Only
    // `GetCount` can tell the two apart.
    EXPECT_STREQ(text.GetLine(-1).CStr(), "");
    EXPECT_STREQ(text.GetLine(3).CStr(), "");

    // A file that cannot be opened keeps the lines held before; a folder is no file.
    EXPECT_FALSE(text.Load(aString((folder / "missing.ini").c_str())));
    EXPECT_EQ(text.GetCount(), 3);
    EXPECT_FALSE(text.Load(folder.Path().c_str()));
    EXPECT_EQ(text.GetCount(), 3);
    EXPECT_STREQ(text.GetLine(0).CStr(), "first");

    // A new load replaces them.
    ASSERT_TRUE(text.Load(folder.Write("t.ini", "only").c_str()));
    // The count is 1 and not 4, because loading replaces the old lines and does not append to
    // them.
    EXPECT_EQ(text.GetCount(), 1);
    EXPECT_STREQ(text.GetLine(0).CStr(), "only");

    text.Clear();
    EXPECT_EQ(text.GetCount(), 0);
    EXPECT_STREQ(text.GetLine(0).CStr(), "");
}

}  // namespace
