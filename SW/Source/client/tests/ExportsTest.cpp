// What libKelto.so shows the world: exactly the functions of Kelto.exports, declared by Kelto.h as listed, under
// plain C names; and the version entries filled when it is loaded.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <regex>
#include <set>
#include <string>

#include "ExportSystem.h"
#include "VersionInfo.h"

namespace {

// A path that cannot be opened yields an empty string and no error. For the list, that surfaces at
// the size check of the first test.
std::string ReadText(const char* path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// One space between words, none beside ( ) , and *: two spellings of one declaration compare equal.
std::string Normalised(const std::string& declaration)
{
    // The order matters: runs of blanks and line breaks become one space first, so the next
    // pattern need only drop one optional space on either side of a mark. "int  Foo_Bar( T * t )
    // ;" becomes "int Foo_Bar( T * t ) ;" and then "int Foo_Bar(T*t);".
    std::string spaced = std::regex_replace(declaration, std::regex("\\s+"), " ");
    spaced = std::regex_replace(spaced, std::regex(" ?([(),*;]) ?"), "$1");
    return std::regex_replace(spaced, std::regex("^ | $"), "");
}

std::string NameOf(const std::string& declaration)
{
    std::smatch match;
    // The name must contain an underscore and stand directly before the bracket, so the text has
    // to be normalised first; "Foo_Bar (" would not match. The leftmost match wins, which keeps
    // names inside the parameter list out. Text without such a name gives an empty string.
    if (!std::regex_search(declaration, match, std::regex("([A-Za-z][A-Za-z0-9]*_[A-Za-z0-9_]+)\\(")))
        return "";
    return match[1];
}

// Name to normalised declaration, from Kelto.exports (comment lines start with '#'); lines counts them.
std::map<std::string, std::string> ListedDeclarations(size_t* lineCount = nullptr)
{
    std::map<std::string, std::string> listed;
    size_t count = 0;
    std::istringstream lines(ReadText(KIT_KELTO_EXPORTS));
    std::string line;
    while (std::getline(lines, line)) {
        std::string text = Normalised(line);
        if (text.empty() || text[0] == '#') continue;
        // A repeated name overwrites its earlier entry while the count still rises. Three lines
        // with two of one name give a map of 2 and a count of 3, which is how the first test finds
        // duplicates.
        listed[NameOf(text)] = text;
        ++count;
    }
    if (lineCount != nullptr) *lineCount = count;
    return listed;
}

// Name to normalised declaration, from every KELTO_API declaration of Kelto.h.
std::map<std::string, std::string> HeaderDeclarations()
{
    std::string header = ReadText(KIT_KELTO_HEADER);
    // Comments go before the declarations are searched, so a KELTO_API mentioned inside one is not
    // taken for a declaration. The space put in their place keeps the words on either side apart.
    header = std::regex_replace(header, std::regex("/\\*[^*]*\\*+([^/*][^*]*\\*+)*/"), " ");
    // Directives go too, or the #define of KELTO_API would match as a declaration reaching to the
    // next semicolon. The match stops before the line break, which the directive on the following
    // line needs for its own match.
    header = std::regex_replace(header, std::regex("(^|\n)#[^\n]*"), "\n");
    std::map<std::string, std::string> declared;
    // [^;] also crosses line breaks, so a declaration spread over several lines is caught whole.
    // The regex is a named object because the iterator keeps a pointer to it.
    const std::regex declaration("KELTO_API\\s+([^;]*;)");
    for (auto it = std::sregex_iterator(header.begin(), header.end(), declaration); it != std::sregex_iterator(); ++it) {
        std::string text = Normalised((*it)[1]);
        declared[NameOf(text)] = text;
    }
    return declared;
}

// Defined dynamic symbols of the library, read with nm (an independent tool).
std::set<std::string> DynamicSymbols()
{
    std::set<std::string> names;
    // --defined-only leaves out the symbols the library merely imports, such as those of the C
    // library. The quotes keep a path with blanks in one piece.
    std::string command = std::string("nm -D --defined-only '") + KIT_KELTO_PATH + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return names;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe)) {
        std::string text(line);
        // nm prints address, type and name, so the name follows the last space. Without a space
        // the result is npos, and npos + 1 wraps to 0, which takes the whole line.
        size_t last = text.find_last_of(' ');
        std::string name = text.substr(last + 1);
        while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
        names.insert(name);
    }
    pclose(pipe);
    return names;
}

// What the linker itself defines in every shared object.
bool IsToolchainSymbol(const std::string& name)
{
    static const std::set<std::string> toolchain{"_init", "_fini", "_edata", "_end", "__bss_start"};
    return toolchain.count(name) != 0;
}

std::string Joined(const std::set<std::string>& names)
{
    std::string text;
    // Each name brings its own leading space, so the failure messages end at their colon.
    for (const std::string& name : names) text += " " + name;
    return text;
}

TEST(ExportsTest, TheListNamesEveryExportOnceWithItsSignature)
{
    size_t lines = 0;
    std::map<std::string, std::string> listed = ListedDeclarations(&lines);
    // The loop below passes on an empty map, so a missing or truncated list has to stop the test
    // here.
    ASSERT_GE(listed.size(), 168u);
    EXPECT_EQ(listed.size(), lines) << "a name is listed twice";
    for (const auto& entry : listed) {
        EXPECT_FALSE(entry.first.empty()) << "a list line without a name: " << entry.second;
        EXPECT_TRUE(std::regex_match(entry.first, std::regex("^[A-Z][A-Za-z]*_[A-Za-z0-9_]+$"))) << entry.first;
    }
}

TEST(ExportsTest, KeltoHeaderDeclaresExactlyTheListedFunctions)
{
    std::map<std::string, std::string> listed = ListedDeclarations();
    std::map<std::string, std::string> declared = HeaderDeclarations();
    for (const auto& entry : listed) {
        auto found = declared.find(entry.first);
        if (found == declared.end()) {
            ADD_FAILURE() << "listed, not in Kelto.h: " << entry.second;
            continue;
        }
        EXPECT_EQ(found->second, entry.second) << "Kelto.h and the list differ for " << entry.first;
    }
    for (const auto& entry : declared)
        EXPECT_EQ(listed.count(entry.first), 1u) << "in Kelto.h, not listed: " << entry.second;
}

TEST(ExportsTest, TheLibraryDefinesExactlyTheListedNamesUnmangled)
{
    std::set<std::string> symbols = DynamicSymbols();
    // An empty set means that nm could not run or read the library. Without this stop, every
    // listed name would be reported as missing.
    ASSERT_FALSE(symbols.empty()) << "nm gave nothing for " << KIT_KELTO_PATH;
    std::set<std::string> listed;
    for (const auto& entry : ListedDeclarations()) listed.insert(entry.first);
    std::set<std::string> extra, missing;
    for (const std::string& name : symbols)
        if (!IsToolchainSymbol(name) && listed.count(name) == 0) extra.insert(name);
    for (const std::string& name : listed)
        if (symbols.count(name) == 0) missing.insert(name);
    EXPECT_TRUE(extra.empty()) << "defined, not listed:" << Joined(extra);
    EXPECT_TRUE(missing.empty()) << "listed, not defined:" << Joined(missing);
    // rfind with position 0 looks at the start of the name alone. A result of 0 means that it
    // begins with _Z, the prefix of mangled C++ names.
    for (const std::string& name : symbols) EXPECT_NE(name.rfind("_Z", 0), 0u) << "mangled: " << name;
}

TEST(ExportsTest, AProgramWrittenInCResolvesEveryListedName)
{
    // The client's error output is joined to its normal output, so a failed check can show both.
    std::string command = std::string("'") + KIT_KELTO_C_CLIENT + "' '" + KIT_KELTO_PATH + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe)) output += line;
    // pclose returns the wait status, which is 0 only for a normal end with exit code 0; a death
    // by signal fails here as well.
    int status = pclose(pipe);
    EXPECT_EQ(status, 0) << output;
    // The line break closes the number: "resolved 168" alone would also be found in "resolved
    // 1680".
    EXPECT_NE(output.find("resolved " + std::to_string(ListedDeclarations().size()) + "\n"), std::string::npos)
        << output;
    EXPECT_NE(output.find("units 0\n"), std::string::npos) << output;
}

TEST(ExportsTest, LoadingRegistersTheVersionEntries)
{
    RegisterVersionInfo();
    const std::pair<const char*, const char*> entries[] = {
        {"Company", "Halvorn Technologies"}, {"File name", "Kelto"},      {"File version", "1.5.0"},
        {"Product name", "Kelto"},           {"Product version", "1.5.0"}, {"Description", "Kelto Dynamic Link Library"},
        {"Build", "275"},
    };
    for (const auto& entry : entries) {
        char buffer[64];
        GetVersionInfo(entry.first, buffer, sizeof buffer);
        EXPECT_STREQ(buffer, entry.second) << entry.first;
    }
    char copyright[128];
    EXPECT_GT(GetVersionInfo("Copyright", copyright, sizeof copyright), 0);
    EXPECT_EQ(GetExportSystem(), nullptr);
}

}  // namespace
