#include "Config.h"

#include <cstdio>
#include <cstring>

#include "aLog.h"
#include "platform/FileSystem.h"

namespace {

// Reads one line of any length without its line break; false at the end of the file.
bool ReadWholeLine(std::FILE* file, aString& line)
{
    line = "";
    char piece[512];
    bool any = false;
    while (std::fgets(piece, sizeof(piece), file) != nullptr) {
        any = true;
        size_t length = std::strlen(piece);
        bool complete = length > 0 && piece[length - 1] == '\n';
        line += piece;
        if (complete)
            break;
    }
    return any;
}

}  // namespace

Config::Config(const char* path) : loaded_(false)
{
    ReadFile(path);
}

Config::~Config() {}

void Config::ReadFile(const char* path)
{
    // A folder opens as a stream on this platform but holds no settings.
    std::FILE* file = nullptr;
    if (path != nullptr && !platform::IsFolder(path))
        file = platform::FileOpen(path, "r");
    if (file == nullptr) {
        aLog::Error("Config.Config(): path not found %s", path != nullptr ? path : "");
        return;
    }
    loaded_ = true;
    aString section;
    aString line;
    int32_t lineNumber = 0;
    while (ReadWholeLine(file, line)) {
        ++lineNumber;
        if (lineNumber == 1 && std::strncmp(line.CStr(), "\xEF\xBB\xBF", 3) == 0)
            line = line.Mid(3);  // a UTF-8 byte-order mark would hide the first section
        line.Trim(true);
        line.Trim(false);
        if (line.IsEmpty())
            continue;
        if (line.CStr()[0] == '[' && std::strchr(line.CStr(), ']') == nullptr) {
            aLog::Warning("Config.Config(): malformed section line %d in %s", lineNumber, path);
            continue;
        }
        AddLine(line, section);
    }
    std::fclose(file);
}

// A section line sets the current section ("[]" clears it); "#" lines are comments; any other
// line is stored as "section/line".
void Config::AddLine(aString line, aString& section)
{
    const char* text = line.CStr();
    if (text[0] == '[') {
        section = line.Mid(1).Before(']');
        return;
    }
    if (text[0] == '#')
        return;
    if (section.IsEmpty())
        lines_.AddTail(line);
    else
        lines_.AddTail(section + "/" + line);
}

int32_t Config::GetCount() const
{
    return lines_.GetCount();
}

bool Config::GetEntry(int32_t index, aString& key, aString& value) const
{
    aList<aString>::Position position = lines_.FindIndex(index);
    if (position == nullptr)
        return false;
    const aString& line = lines_.GetAt(position);
    if (std::strchr(line.CStr(), '=') == nullptr)
        return false;
    key = line.Before('=');
    value = line.After('=');
    return true;
}

bool Config::GetString(const char* key, aString& value) const
{
    value = "";
    aString wanted = aString(key).ToLower();
    wanted.TrimBoth();
    for (const aString& line : lines_) {
        if (std::strchr(line.CStr(), '=') == nullptr)
            continue;
        aString lineKey = line.Before('=').ToLower();
        lineKey.TrimBoth();
        if (lineKey.Compare(wanted.CStr()) != 0)
            continue;
        value = line.After('=');
        value.TrimBoth();
        return true;
    }
    return false;
}

bool Config::GetInt(const char* key, int32_t& value) const
{
    aString text;
    if (!GetString(key, text))
        return false;
    int parsed = 0;
    if (!text.ToInt(&parsed, 10))
        return false;
    value = parsed;
    return true;
}
