/*
 * Tests how Config reads a settings file and answers lookups by "section/key". Most tests write a
 * small text into a temporary folder, build a Config from the path and check the entry count, the
 * values found and the captured log lines. The last test generates a large file and compares each
 * answer with a second, simpler implementation in the reference namespace.
 */
#include "Config.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CaptureLog.h"
#include "TempFolder.h"

namespace {

struct Lookup {
    const char* key;
    bool found;
    const char* value;
};

// The value starts as "stale", so a missing key passes only if GetString also empties the output.
void ExpectLookups(const Config& config, std::initializer_list<Lookup> lookups)
{
    for (const Lookup& lookup : lookups) {
        aString value("stale");
        EXPECT_EQ(lookup.found, config.GetString(lookup.key, value)) << lookup.key;
        EXPECT_STREQ(lookup.value, value.CStr()) << lookup.key;
    }
}

// The members exist before a test body runs, so log_ also captures what the Config constructor
// reports.
class ConfigTest : public ::testing::Test {
protected:
    std::string Write(const std::string& bytes) { return folder_.Write("settings.ini", bytes); }
    TempFolder folder_;
    CaptureLog log_;
};

TEST_F(ConfigTest, SectionsCommentsAndCaseInsensitiveKeys)
{
    // The indented "# x" is a comment, which leaves three entries. Keys before any section have no
    // prefix, so "A" is found alone, while "K" is not, as it exists only under S and T.
    Config config(Write("A=1\n[S]\n # x\nk = v \n[T]\nK=w\n").c_str());
    EXPECT_TRUE(config.IsLoaded());
    EXPECT_EQ(3, config.GetCount());
    ExpectLookups(config, {
                              {"A", true, "1"},
                              {"S/K", true, "v"},
                              {"s/k", true, "v"},
                              {"  S/k  ", true, "v"},
                              {"T/K", true, "w"},
                              {"K", false, ""},
                              {"S/x", false, ""},
                              {"T/k ", true, "w"},
                          });
}

TEST_F(ConfigTest, EntriesAreRawStoredLines)
{
    Config config(Write("[S]\nk = v\nnoequals\nx=a=b\n").c_str());
    // The line without "=" is counted too, although GetEntry refuses it below.
    ASSERT_EQ(3, config.GetCount());
    aString key("unchanged");
    aString value("unchanged");
    EXPECT_TRUE(config.GetEntry(0, key, value));
    // Entries keep the blanks around "=", so "k = v" splits into "S/k " and " v"; GetString would
    // trim both.
    EXPECT_STREQ("S/k ", key.CStr());
    EXPECT_STREQ(" v", value.CStr());
    EXPECT_FALSE(config.GetEntry(1, key, value));  // no "="
    EXPECT_TRUE(config.GetEntry(2, key, value));
    EXPECT_STREQ("S/x", key.CStr());
    // The split is at the first "=", so later ones belong to the value.
    EXPECT_STREQ("a=b", value.CStr());
    EXPECT_FALSE(config.GetEntry(3, key, value));
    EXPECT_FALSE(config.GetEntry(-1, key, value));
    ExpectLookups(config, {{"S/noequals", false, ""}, {"S/x", true, "a=b"}});
}

TEST_F(ConfigTest, SectionNamesAreTakenAsWritten)
{
    // Blanks inside the brackets are part of the name, so " Global " and "GLOBAL" are two
    // sections. Words after the closing bracket are ignored, and "[]" returns to keys without a
    // prefix.
    Config config(Write("[ Global ]\nLogLevel=1\n[GLOBAL]\nSystemId=7\n[Net] trailing words\nPort=9\n"
                        "[]\nTop=1\n;x=1\n")
                      .c_str());
    ExpectLookups(config, {
                              {"Global/LogLevel", false, ""},
                              {" Global /LogLevel", true, "1"},
                              {"Global/SystemId", true, "7"},
                              {"Net/Port", true, "9"},
                              {"Top", true, "1"},
                              {";x", true, "1"},  // only "#" starts a comment
                          });
}

TEST_F(ConfigTest, FirstOfDuplicateKeysWins)
{
    Config config(Write("[Global]\nLogLevel=1\nloglevel=3\n").c_str());
    ExpectLookups(config, {{"Global/LogLevel", true, "1"}});
    // The duplicate is still stored and counted; only the lookup stops at the first match.
    EXPECT_EQ(2, config.GetCount());
}

TEST_F(ConfigTest, WindowsLineEndingsByteOrderMarkAndLastLineWithoutBreak)
{
    // If the byte order mark stayed, the first line would not begin with "[" and the section would
    // be lost. Carriage returns must not end up in the values either.
    Config config(Write("\xEF\xBB\xBF[Global]\r\nSystemId = 12 \r\n\r\n\tName=Unit One\r\nLast=end").c_str());
    EXPECT_EQ(3, config.GetCount());
    ExpectLookups(config, {
                              {"Global/SystemId", true, "12"},
                              {"Global/Name", true, "Unit One"},
                              {"Global/Last", true, "end"},
                          });
}

TEST_F(ConfigTest, SectionLineWithoutClosingBracketIsSkipped)
{
    Config config(Write("[Global]\nA=1\n[Broken\nB=2\n").c_str());
    EXPECT_EQ(2, config.GetCount());
    ExpectLookups(config, {{"Global/A", true, "1"}, {"Global/B", true, "2"}, {"[Broken", false, ""}});
    EXPECT_TRUE(log_.Contains("Config.Config(): malformed section line 3 in "));
}

// A corrupt file with NUL bytes keeps its line breaks: no two lines become one.
TEST_F(ConfigTest, NulByteCutsOnlyItsOwnLine)
{
    Config config(Write(std::string("[S]\nA=1\0B=9\nB=2\n\0\nC=3", 21)).c_str());
    EXPECT_EQ(3, config.GetCount());
    ExpectLookups(config, {{"S/A", true, "1"}, {"S/B", true, "2"}, {"S/C", true, "3"}});
    EXPECT_TRUE(log_.Contains("Config.Config(): line 2 in "));
    EXPECT_TRUE(log_.Contains("Config.Config(): line 4 in "));
    EXPECT_FALSE(log_.Contains("Config.Config(): line 3 in "));
}

TEST_F(ConfigTest, LongLinesAreKeptWhole)
{
    // The count of 2 at the end shows that the 3000 characters were not split into several lines.
    std::string value(3000, 'v');
    Config config(Write("[S]\nlong=" + value + "\nnext=1\n").c_str());
    aString read;
    ASSERT_TRUE(config.GetString("S/long", read));
    EXPECT_EQ(value, read.CStr());
    ExpectLookups(config, {{"S/next", true, "1"}});
    EXPECT_EQ(2, config.GetCount());
}

TEST_F(ConfigTest, GetIntTable)
{
    Config config(Write("[N]\na=12\nb=12a\nc=\nd=abc\ne= 7\nf=+5\ng=4294967297\nh=2147483648\n"
                        "i=-2147483648\nj=-12\nk=0x10\nl=1 2\n")
                      .c_str());
    struct Case {
        const char* key;
        bool ok;
        int32_t value;
    };
    // A failed GetInt must leave the preset -99 alone. The whole value has to be a decimal number
    // that fits: 4294967297 would turn into 1 if cut to 32 bits, 2147483648 is one too large, and
    // -2147483648 is the lowest allowed.
    const Case cases[] = {
        {"N/a", true, 12},         {"N/b", false, -99}, {"N/c", false, -99},
        {"N/d", false, -99},       {"N/e", true, 7},    {"N/f", true, 5},
        {"N/g", false, -99},       {"N/h", false, -99}, {"N/i", true, INT32_MIN},
        {"N/j", true, -12},        {"N/k", false, -99}, {"N/l", false, -99},
        {"N/missing", false, -99},
    };
    for (const Case& c : cases) {
        int32_t value = -99;
        EXPECT_EQ(c.ok, config.GetInt(c.key, value)) << c.key;
        EXPECT_EQ(c.value, value) << c.key;
    }
}

TEST_F(ConfigTest, MissingFileGivesEmptyConfigAndAnErrorLine)
{
    std::string path = folder_ / "absent.ini";
    Config config(path.c_str());
    EXPECT_FALSE(config.IsLoaded());
    EXPECT_EQ(0, config.GetCount());
    ExpectLookups(config, {{"Global/LogLevel", false, ""}});
    int32_t value = 5;
    EXPECT_FALSE(config.GetInt("Global/LogLevel", value));
    // Unlike GetString, which empties its output on a miss, GetInt keeps the caller's default.
    EXPECT_EQ(5, value);
    auto entries = log_.Entries();
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ(aLog::LevelError, entries[0].first);
    EXPECT_EQ("Config.Config(): path not found " + path, entries[0].second);
}

TEST_F(ConfigTest, FolderOrNullPathIsNotASettingsFile)
{
    // A folder does exist, yet it is reported with the same message as a missing file.
    Config folder(folder_.Path().c_str());
    EXPECT_FALSE(folder.IsLoaded());
    EXPECT_TRUE(log_.Contains("Config.Config(): path not found " + folder_.Path()));
    Config none(nullptr);
    EXPECT_FALSE(none.IsLoaded());
    EXPECT_EQ(0, none.GetCount());
}

TEST_F(ConfigTest, BackslashPathsAreAccepted)
{
    std::string path = Write("[Global]\nA=1\n");
    std::string windows = path;
    // On POSIX a backslash is an ordinary character in a file name, so this path opens only if
    // Config converts it.
    for (char& c : windows) {
        if (c == '/')
            c = '\\';
    }
    Config config(windows.c_str());
    ExpectLookups(config, {{"Global/A", true, "1"}});
}

TEST_F(ConfigTest, EmptyAndCommentOnlyFiles)
{
    Config empty(Write("").c_str());
    // An empty file counts as loaded, unlike a missing one, though both have no entries.
    EXPECT_TRUE(empty.IsLoaded());
    EXPECT_EQ(0, empty.GetCount());
    Config comments(Write("# one\n   # two\n\n[S]\n#three=3\n").c_str());
    EXPECT_EQ(0, comments.GetCount());
    ExpectLookups(comments, {{"S/#three", false, ""}});
}

}  // namespace

// The line-by-line rule, written here on its own: the stored lines in file order, the first line with
// "=" whose lower-cased, trimmed key equals the lower-cased, trimmed wanted key answers with its
// trimmed value.
namespace reference {

// Strips blanks and tabs only; a text of nothing else gives an empty string.
std::string Trim(const std::string& text)
{
    size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos) return "";
    size_t end = text.find_last_not_of(" \t");
    return text.substr(begin, end - begin + 1);
}

// Changes ASCII letters only, whatever the locale.
std::string Lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// A stored line as the rule sees it: its compared key (empty without "=") and its trimmed value.
struct Line {
    bool entry;
    std::string key;
    std::string value;
};

std::vector<Line> Lines(const std::vector<std::string>& stored)
{
    std::vector<Line> lines;
    for (const std::string& line : stored) {
        size_t equals = line.find('=');
        // Lines without "=" are kept as non-entries, so that not even an empty key can match them.
        if (equals == std::string::npos)
            lines.push_back(Line{false, "", ""});
        else
            lines.push_back(Line{true, Trim(Lower(line.substr(0, equals))), Trim(line.substr(equals + 1))});
    }
    return lines;
}

// Leaves the value alone on a miss. The caller passes an empty string, which then has to equal the
// output Config has emptied.
bool Lookup(const std::vector<Line>& lines, const std::string& key, std::string& value)
{
    const std::string wanted = Trim(Lower(key));
    for (const Line& line : lines) {
        if (!line.entry || line.key != wanted) continue;
        value = line.value;
        return true;
    }
    return false;
}

}  // namespace reference

TEST_F(ConfigTest, ALargeFileAnswersAsTheLineByLineRule)
{
    // 20,000 lines: sections with blanks and in mixed case, duplicate keys in other cases, lines
    // without "=", comments and blank lines, values with case and blanks.
    uint32_t seed = 12345;
    // The fixed seed and unsigned wraparound give the same file on every run. The lowest 8 bits
    // are dropped because they repeat after short periods in this kind of generator.
    auto next = [&seed](uint32_t range) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % range;
    };
    // "Units" and "units" are one section to a lookup. With " Net " the leading blank is trimmed
    // away with the whole key, but the one before the slash stays.
    const char* sections[] = {"Units", "units", " Net ", "Unit7", "", "A B"};
    std::string text;
    std::vector<std::string> stored;
    std::string section;
    for (int line = 0; line < 20000; ++line) {
        // Of 100 values, 0 to 2 start a section, 3 writes a comment, 4 a blank line, and the other
        // 95 a key line.
        uint32_t kind = next(100);
        if (kind < 3) {
            section = sections[next(6)];
            text += "[" + section + "]\n";
            continue;
        }
        if (kind < 5) {
            text += kind == 3 ? "# a comment = 1\n" : "   \n";
            continue;
        }
        std::string key = "Key" + std::to_string(next(3000));
        if (next(2) == 0) key = reference::Lower(key);
        if (next(4) == 0) key = "KEY" + key.substr(3);
        // The line number makes each value unique, so an answer taken from the wrong duplicate
        // shows up.
        std::string written = next(10) == 0 ? key + " no equals" : key + (next(2) ? " = " : "=") + " Value" +
                                                                          std::to_string(line) + " X ";
        // The outer blanks go only into the file; the expected line is stored without them, and
        // without a slash if there is no section.
        text += "\t" + written + "  \n";
        std::string trimmed = reference::Trim(written);
        stored.push_back(section.empty() ? trimmed : section + "/" + trimmed);
    }
    Config config(Write(text).c_str());
    ASSERT_EQ(static_cast<int32_t>(stored.size()), config.GetCount());
    const std::vector<reference::Line> lines = reference::Lines(stored);
    int found = 0;
    for (int i = 0; i < 10000; ++i) {
        // Numbers reach 3299 but the file's keys stop at 2999, so about one lookup in eleven
        // cannot match.
        std::string key = std::string(sections[next(6)]) + "/" + (next(2) ? "key" : "KEY") + std::to_string(next(3300));
        // The empty section would give "/key5", while such keys are stored without a slash.
        if (key[0] == '/') key = key.substr(1);
        if (next(5) == 0) key = "  " + key + " ";
        std::string expected;
        bool expectedFound = reference::Lookup(lines, key, expected);
        aString value("stale");
        ASSERT_EQ(expectedFound, config.GetString(key.c_str(), value)) << key;
        ASSERT_EQ(expected, std::string(value.CStr())) << key;
        found += expectedFound;
    }
    // The table reaches both answers many times.
    EXPECT_GT(found, 1000);
    // Too few hits or too few misses would mean that the comparison tests only one kind of answer.
    EXPECT_LT(found, 9000);
}
