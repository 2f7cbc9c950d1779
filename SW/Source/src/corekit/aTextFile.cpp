/*
 * Holds a text file in memory as a list of lines, with count_ kept equal to the list's size.
 */
#include "aTextFile.h"

#include <utility>

#include "aDiskFile.h"

aTextFile::aTextFile() : count_(0) {}

aTextFile::~aTextFile() { Clear(); }

bool aTextFile::Load(const char* path) {
    aDiskFile file;
    // A failed open returns before lines_ is touched, so the earlier content stays.
    if (!file.Open(path, "rb")) return false;
    std::vector<aString> lines;
    aString line;
    while (file.ReadLine(&line)) lines.push_back(line);
    lines_ = std::move(lines);
    count_ = static_cast<int32_t>(lines_.size());
    return true;
}

bool aTextFile::Load(const aString& path) { return Load(path.CStr()); }

aString aTextFile::GetLine(int32_t index) const {
    if (index < 0 || index >= count_) return aString();
    return lines_[static_cast<size_t>(index)];
}

void aTextFile::Clear() {
    lines_.clear();
    count_ = 0;
}
