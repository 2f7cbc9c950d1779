// aFile: an abstract file with reads, writes, seeks and line reads, over a disk file (aDiskFile)
// or a memory buffer (aMemFile). One thread uses a file object at a time.
#pragma once
#include <cstdint>

class aString;

class aFile {
public:
    virtual ~aFile() = default;

    // Returns the number of whole elements read.
    virtual int Read(void* buffer, int elementSize, int count) = 0;
    // Returns the number of elements written.
    virtual int Write(const void* buffer, int elementSize, int count) = 0;
    // origin 0: from the start, 1: from the current position, 2: from the end. 0 on success.
    virtual int Seek(int64_t offset, int origin) = 0;
    virtual int64_t Tell() = 0;
    // The next line without its line break, stored in *line when line is not null.
    // False when no more line can be read.
    virtual bool ReadLine(aString* line) = 0;
};
