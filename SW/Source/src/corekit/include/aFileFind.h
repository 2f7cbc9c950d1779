// aFileFind: a folder-listing cursor made by aFileSystem::FindFirst, read with
// aFileSystem::FindNext and deleted by its caller.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "platform/FileSystem.h"

class aFileFind {
public:
    enum Mode { kFilesOnly = 0, kFoldersOnly = 1, kEverything = 2 };  // any other value: everything

    aFileFind(std::vector<platform::FolderEntry> entries, int mode);
    bool IsDone() const { return next_ >= entries_.size(); }
    int GetMode() const { return mode_; }

    // The next entry that the mode lets through; false at the end.
    bool Next(const platform::FolderEntry** entry);

private:
    std::vector<platform::FolderEntry> entries_;
    size_t next_;
    int mode_;
};
