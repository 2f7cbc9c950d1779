#include "Config.h"

#include <cstdio>
#include <cstring>

#include "aLog.h"
#include "platform/FileSystem.h"

namespace {

// Reads one line of any length without its line break; false at the end of the file. A NUL byte
// ends the line's text (the rest up to the line break is dropped) and sets *cut.
bool ReadWholeLine(std::FILE* file, aString& line, bool* cut)
{
    line = "";
    *cut = false;
    char piece[512];
    size_t length = 0;
    bool any = false;
    for (int c = std::getc(file); c != EOF; c = std::getc(file)) {
        any = true;
        if (c == '\n')
            break;
        if (c == '\0')
            *cut = true;
        if (*cut)
            continue;
        piece[length++] = static_cast<char>(c);
        if (length == sizeof(piece)) {
            line += aString(piece, static_cast<int32_t>(length));
            length = 0;
        }
    }
    if (length > 0)
        line += aString(piece, static_cast<int32_t>(length));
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
    std::FILE* file = platform::FileOpen(path, "r");  // null also for a folder
    if (file == nullptr) {
        aLog::Error("Config.Config(): path not found %s", path != nullptr ? path : "");
        return;
    }
    loaded_ = true;
    aString section;
    aString line;
    int32_t lineNumber = 0;
    bool cut = false;
    while (ReadWholeLine(file, line, &cut)) {
        ++lineNumber;
        if (cut)
            aLog::Warning("Config.Config(): line %d in %s cut at a NUL byte", lineNumber, path);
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
    lines_.push_back(section.IsEmpty() ? line : section + "/" + line);
    const aString& stored = lines_.back();
    if (std::strchr(stored.CStr(), '=') != nullptr)
        firstLineOfKey_.emplace(KeyForm(stored.Before('=')), lines_.size() - 1);  // a later duplicate is kept out
}

std::string Config::KeyForm(const aString& key)
{
    aString form = aString(key).ToLower();
    form.TrimBoth();
    return std::string(form.CStr(), static_cast<size_t>(form.GetLength()));
}

int32_t Config::GetCount() const
{
    return static_cast<int32_t>(lines_.size());
}

bool Config::GetEntry(int32_t index, aString& key, aString& value) const
{
    if (index < 0 || static_cast<size_t>(index) >= lines_.size())
        return false;
    const aString& line = lines_[static_cast<size_t>(index)];
    if (std::strchr(line.CStr(), '=') == nullptr)
        return false;
    key = line.Before('=');
    value = line.After('=');
    return true;
}

bool Config::GetString(const char* key, aString& value) const
{
    value = "";
    auto found = firstLineOfKey_.find(KeyForm(aString(key != nullptr ? key : "")));
    if (found == firstLineOfKey_.end())
        return false;
    value = lines_[found->second].After('=');
    value.TrimBoth();
    return true;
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
