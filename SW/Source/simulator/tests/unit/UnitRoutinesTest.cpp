// Shared routines of the unit: time texts on a UTC clock, type names, XML escaping checked with
// xmllint, folder creation, character counts, chunk lengths and item file names.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <random>

#include "DetectionFixtures.h"
#include "CRegion.h"
#include "IItem.h"
#include "SEngineConfig.h"
#include "UnitRoutines.h"

TEST(UnitRoutines, MakeTime64UsesSixtyFourBits)
{
    // Seconds times a million plus microseconds: 10 s and 500000 give 10500000. The second case
    // has more seconds than an int32 holds, so arithmetic in 32 bits would show.
    EXPECT_EQ(MakeTime64(10, 500000), 10500000);
    EXPECT_EQ(MakeTime64(4000000000LL, 1), 4000000000000001LL);
}

TEST(UnitRoutines, FormatTimeOfDayKeepsTheMicrosecondsUnpadded)
{
    const int64_t at = UtcSeconds(2026, 12, 18, 10, 5, 3) * 1000000;
    // The microseconds follow the point as a plain number, without leading zeros: 5000 gives
    // ".5000", not ".005000". The text therefore can't be read back as a decimal fraction.
    EXPECT_STREQ(FormatTimeOfDay(at + 5000).CStr(), "10:05:03.5000");
    EXPECT_STREQ(FormatTimeOfDay(at).CStr(), "10:05:03.0");
    EXPECT_STREQ(FormatTimeOfDay(at + 999999).CStr(), "10:05:03.999999");
}

TEST(UnitRoutines, TypeNames)
{
    // The index is the type number; 0 and 6 lie just outside the named types and give "Unknown".
    const char* detectors[] = {"Unknown", "Speed", "Queue", "Presence", "Red light", "Stopped car", "Unknown"};
    for (int type = 0; type <= 6; ++type)
        EXPECT_STREQ(GetDetectorTypeName(type), detectors[type]);
    EXPECT_STREQ(GetDetectorTypeName(-1), "Unknown");
    EXPECT_STREQ(GetIncidenceTypeName(1), "Red light violation");
    EXPECT_STREQ(GetIncidenceTypeName(2), "Stopped car violation");
    EXPECT_STREQ(GetIncidenceTypeName(0), "Unknown");
    EXPECT_STREQ(GetIncidenceTypeName(3), "Unknown");
}

TEST(UnitRoutines, EscapeXmlTable)
{
    struct Case {
        const char* text;
        const char* escaped;
    };
    // Special characters and bytes above 127 become decimal references, control characters other
    // than the tab are dropped, and an ampersand is escaped even where it already starts a
    // reference. The literal with \x1f is split because the b after it would otherwise be read as
    // another hex digit.
    const Case cases[] = {
        {"a<b&c", "a&#60;b&#38;c"}, {"A&B", "A&#38;B"},          {"50% 'x' > y", "50&#37; &#39;x&#39; &#62; y"},
        {"&#38;", "&#38;#38;"},     {"say \"hi\"", "say &#34;hi&#34;"}, {"Pe\xf1\xf3n", "Pe&#241;&#243;n"},
        {"a\x01\x1f" "b\tc", "ab\tc"}, {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(EscapeXml(c.text).CStr(), c.escaped) << c.text;
}

TEST(UnitRoutines, EscapedTextsMakeValidXmlThatReadsBack)
{
    TempFolder folder;
    // A fixed seed makes a failing text come back on the next run.
    std::mt19937 random(7);
    for (int round = 0; round < 20; ++round) {
        std::string text;
        for (int i = 0; i < 40; ++i) {
            const int pick = static_cast<int>(random() % 10);
            // Six picks in ten give printable ASCII (32 to 126), two a character special to XML,
            // two a LATIN1 byte from 160 to 255. Control characters are left out, since escaping
            // drops them and the text could not read back equal.
            text += pick < 6 ? static_cast<char>(32 + random() % 95) : pick < 8 ? "&<>%'\""[random() % 6] : static_cast<char>(160 + random() % 96);
        }
        const std::string file = folder.Path() + "/t.xml";
        {
            // The inner block closes the stream, so the whole file is on disk before xmllint opens
            // it.
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a>" << EscapeXml(text.c_str()).CStr() << "</a>\n";
        }
        int status = -1;
        // xmllint resolves the references and prints UTF-8; iconv turns that back into one byte
        // per character, the form of the original text.
        std::string read = RunCommand("xmllint --xpath 'string(/a)' '" + file + "' | iconv -f UTF-8 -t LATIN1", &status);
        EXPECT_EQ(status, 0) << text;
        // The generated text has no line breaks, so one at the end comes from the tool's output.
        if (!read.empty() && read.back() == '\n')
            read.pop_back();
        EXPECT_EQ(read, text);
    }
}

TEST(UnitRoutines, CreateFolder)
{
    TempFolder folder;
    MemoryLog log;
    const std::string path = folder.Path() + "/Summaries";
    EXPECT_TRUE(CreateFolder(path.c_str()));
    EXPECT_TRUE(CreateFolder(path.c_str())) << "an existing folder is fine";
    // Two levels are missing here, and only the last level of a path is created.
    const std::string nested = folder.Path() + "/missing/deeper";
    EXPECT_FALSE(CreateFolder(nested.c_str()));
    EXPECT_TRUE(log.Contains("CreateFolder: Can't create path '" + nested + "'"));
}

TEST(UnitRoutines, CountChar)
{
    EXPECT_EQ(CountChar('\n', "a\nb\n\nc"), 3);
    EXPECT_EQ(CountChar('x', ""), 0);
}

TEST(UnitRoutines, ChunkLengthIsTheSmallestOfRequestMaximumLimitAndRest)
{
    // The result is the smallest of the request, the caller's maximum, 64000 and size minus
    // offset, and 0 when the maximum is not positive or the offset is at or past the end. In the
    // row with size 0x100010000 the rest is 65552, so 64000 wins; a size cut to 32 bits would be
    // 0x10000 and put the offset past the end.
    const struct {
        uint64_t size;
        uint32_t offset;
        uint32_t requested;
        int64_t maximum;
        uint32_t length;
    } cases[] = {
        {1000, 0, 300, 1000, 300},
        {1000, 0, 300, 200, 200},                      // the caller's maximum
        {1000, 900, 300, 1000, 100},                   // what is left
        {1000, 999, 300, 1000, 1},
        {1000, 1000, 300, 1000, 0},                    // at the end
        {1000, 4000000000u, 300, 1000, 0},             // past it
        {200000, 0, 100000, 100000, 64000},            // one response's limit
        {200000, 0, 0xFFFFFFFFu, 2147484537LL, 64000}, // a packet share past the largest int32
        {1000, 0, 300, 0, 0},
        {1000, 0, 300, -5, 0},
        {0x100010000ull, 0xFFFFFFF0u, 64000, 64000, 64000}, // a rest past 32 bits
        {0x100000000ull, 0xFFFFFFF0u, 64000, 64000, 16},
        {0, 0, 300, 1000, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChunkLength(c.size, c.offset, c.requested, c.maximum), c.length)
            << c.size << " " << c.offset << " " << c.requested << " " << c.maximum;
}

TEST(UnitRoutines, ItemFileNames)
{
    // The id is padded to eight digits but never cut, so nine digits stay nine. The suffix after
    // the underscore appears only when an index is passed.
    EXPECT_STREQ(IItem::MakeFileName("hist", 42, "jpg", 3).CStr(), "hist/00000042_3.jpg");
    EXPECT_STREQ(IItem::MakeFileName("hist", 42, "xml").CStr(), "hist/00000042.xml");
    EXPECT_STREQ(IItem::MakeFileName("hist", 123456789, "avi").CStr(), "hist/123456789.avi");
}

TEST(UnitRoutines, AppendLoopRegionFillsTheEngineTableAndRefusesASixteenthLoop)
{
    MemoryLog log;
    SEngineConfig config;
    // Starting from zeros lets the last loop of the test tell whether a byte behind the first
    // light's lamp count was touched.
    std::memset(&config, 0, sizeof(config));
    config.lightCount = 1;
    config.lights[0].lampCount = 3;
    for (int32_t i = 0; i < 15; ++i) {
        // Gives every coordinate its own value, so a swapped or shifted word shows: loop 2 holds
        // 21 to 28.
        const int32_t b = 10 * i;
        ASSERT_TRUE(AppendLoopRegion(config, CRegion(b + 1, b + 2, b + 3, b + 4, b + 5, b + 6, b + 7, b + 8))) << i;
    }
    EXPECT_FALSE(AppendLoopRegion(config, CRegion(1, 1, 2, 2, 3, 3, 4, 4)));
    EXPECT_TRUE(log.Contains("AppendLoopRegion: the engine takes at most 15 loops"));
    // Read back as the engine reads the 768 bytes: count at 16, loop i at 24 + 32 i, lights at 504.
    uint8_t bytes[768];
    std::memcpy(bytes, &config, sizeof(bytes));
    // Puts a word together from single bytes, lowest first, so the check rests on byte positions
    // and not on the structure's field names.
    auto word = [&](size_t at) {
        return int32_t(uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
                       uint32_t(bytes[at + 3]) << 24);
    };
    EXPECT_EQ(word(16), 15);
    EXPECT_EQ(word(20), 1);
    for (int32_t i = 0; i < 15; ++i)
        for (int32_t k = 0; k < 8; ++k)
            EXPECT_EQ(word(24 + 32 * i + 4 * k), 10 * i + k + 1) << "loop " << i << " word " << k;
    // A sixteenth loop would start at 24 + 32 * 15 = 504, exactly where the lamp count lies, and
    // would replace the 3 set above.
    EXPECT_EQ(word(504), 3) << "the refused loop did not reach the traffic lights";
    for (size_t at = 508; at < 768; ++at)
        EXPECT_EQ(bytes[at], 0) << at;
}
