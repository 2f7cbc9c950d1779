/*
 * Locates the product sample files, copies them and edits single keys in INI files. An edit reads
 * the whole file into lines, lets Locate find the key or the end of its section, changes that one
 * line and writes all the lines back. Other lines, comments included, keep their text and order.
 * Nothing is cached between calls, so each edit sees the result of the one before.
 */
#include "SampleFixtures.h"

#include <fstream>
#include <sstream>

namespace sampletest {
namespace {

std::vector<std::string> ReadLines(const std::string& path, bool& ok)
{
    std::ifstream in(path);
    ok = static_cast<bool>(in);
    std::vector<std::string> lines;
    std::string line;
    // getline drops the newline but keeps a carriage return, which is why Trimmed strips that too.
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

bool WriteLines(const std::string& path, const std::vector<std::string>& lines)
{
    std::ofstream out(path, std::ios::trunc);
    for (const std::string& line : lines)
        out << line << "\n";
    return static_cast<bool>(out);
}

std::string Trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return "";
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// A line of blanks trims to an empty string, whose element 0 is the null terminator, so it does
// not count as a section.
bool IsSectionLine(const std::string& line) { return !line.empty() && Trimmed(line)[0] == '['; }

// Only the text before the first equals sign is compared, so "Port = 5" matches Port, and a
// commented-out ";Port=5" does not. The comparison is case-sensitive.
bool IsKeyLine(const std::string& line, const std::string& key)
{
    const size_t equals = line.find('=');
    return equals != std::string::npos && Trimmed(line.substr(0, equals)) == key;
}

// Index of the key's line in the section (-1 without), and where the section ends.
void Locate(const std::vector<std::string>& lines, const std::string& section, const std::string& key,
            long& keyLine, long& sectionEnd)
{
    keyLine = -1;
    sectionEnd = -1;
    bool inside = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (IsSectionLine(lines[i])) {
            // The next header ends the search, so a later section of the same name is not looked
            // at.
            if (inside)
                return;
            inside = Trimmed(lines[i]) == "[" + section + "]";
            if (inside)
                sectionEnd = static_cast<long>(i) + 1;
            continue;
        }
        if (!inside)
            continue;
        // The end moves past every line, blank ones too. With the header at index 3 and the next
        // header at 6 it ends as 6, so an inserted key lands just before that next header.
        sectionEnd = static_cast<long>(i) + 1;
        // The first of duplicate keys wins; later ones stay untouched.
        if (keyLine < 0 && IsKeyLine(lines[i], key))
            keyLine = static_cast<long>(i);
    }
}

}  // namespace

const std::vector<std::string>& ProductWords()
{
    static const std::vector<std::string> words = {"TenbrookeMR", "TenbrookeMRPlus", "DunmarrowPX", "DunmarrowPXPlus"};
    return words;
}

std::string SampleFolder(const std::string& product)
{
    return std::string(KIT_SOURCE_DIR) + "/Data/Simulator/Samples/" + product;
}

const std::vector<std::string>& SampleFileNames()
{
    static const std::vector<std::string> names = {"Globals.ini", "Detectors.ini", "Defaults.ini", "Password.ini",
                                                   "Simulation.ini"};
    return names;
}

bool CopySamples(const std::string& product, const std::string& folder)
{
    for (const std::string& name : SampleFileNames()) {
        std::ifstream in(SampleFolder(product) + "/" + name, std::ios::binary);
        if (!in)
            return false;
        std::ofstream out(folder + "/" + name, std::ios::binary | std::ios::trunc);
        // Inserting an empty stream buffer sets the fail bit, so an empty sample file also makes
        // the copy return false.
        out << in.rdbuf();
        if (!out)
            return false;
    }
    return true;
}

bool SetKey(const std::string& path, const std::string& section, const std::string& key, const std::string& value)
{
    bool ok = false;
    std::vector<std::string> lines = ReadLines(path, ok);
    if (!ok)
        return false;
    long keyLine = -1;
    long sectionEnd = -1;
    Locate(lines, section, key, keyLine, sectionEnd);
    const std::string text = key + "=" + value;
    if (keyLine >= 0) {
        lines[static_cast<size_t>(keyLine)] = text;
    } else if (sectionEnd >= 0) {
        lines.insert(lines.begin() + sectionEnd, text);
    } else {
        // Without the section, it is created at the end of the file together with the key.
        lines.push_back("[" + section + "]");
        lines.push_back(text);
    }
    return WriteLines(path, lines);
}

bool RemoveKey(const std::string& path, const std::string& section, const std::string& key)
{
    bool ok = false;
    std::vector<std::string> lines = ReadLines(path, ok);
    long keyLine = -1;
    long sectionEnd = -1;
    Locate(lines, section, key, keyLine, sectionEnd);
    // An unreadable file, a missing section and a missing key all return false, and the file is
    // not rewritten.
    if (!ok || keyLine < 0)
        return false;
    lines.erase(lines.begin() + keyLine);
    return WriteLines(path, lines);
}

}  // namespace sampletest
