// aDiskFile: a file on disk through the runtime library's stream.
#pragma once
#include <cstdio>
#include "aFile.h"

class aString;

class aDiskFile : public aFile {
public:
    // Longest piece ReadLine returns; a longer line comes back in pieces, one per call.
    static constexpr int kLinePiece = 1022;

    aDiskFile();
    ~aDiskFile() override;  // closes a file that is still open
    aDiskFile(const aDiskFile&) = delete;
    aDiskFile& operator=(const aDiskFile&) = delete;

    // mode as for fopen ("rb", "wt", "a"...); true when the file is open. Closes a file held before.
    bool Open(const char* path, const char* mode);
    bool Open(const aString& path, const char* mode);
    void Close();
    bool IsOpen() const { return file_ != nullptr; }

    // 0 once the end of the file was reached.
    int Read(void* buffer, int elementSize, int count) override;
    int Write(const void* buffer, int elementSize, int count) override;
    int Seek(int64_t offset, int origin) override;
    int64_t Tell() override;
    // Every CR and LF at the line's end is removed; an empty line is an empty string; a file that
    // ends with a line break yields no extra empty line.
    bool ReadLine(aString* line) override;

private:
    std::FILE* file_;
};
