// aTextFile: a whole text file held as lines (the scenario and password files are read so).
#pragma once
#include <cstdint>
#include <vector>
#include "aString.h"

class aTextFile {
public:
    aTextFile();
    virtual ~aTextFile();

    // Reads every line of the file (opened "rb"); the lines replace those held before.
    // False when the file cannot be opened, the lines held before then stay.
    bool Load(const char* path);
    bool Load(const aString& path);
    // A copy of the line; "" when index is outside 0..count-1.
    aString GetLine(int32_t index) const;
    int32_t GetCount() const { return count_; }
    void Clear();

private:
    std::vector<aString> lines_;
    int32_t count_;
};
