// aFileSystem: file-system functions without an object: listing a folder, sizes, copying,
// existence, folder creation, removal, renaming and full paths. Safe from any thread; none writes
// a log line. Paths go to the system as given ('\' read as '/'); no parent folder is created.
#pragma once
#include <cstdint>
#include "aFileFind.h"
#include "aString.h"

namespace aFileSystem {

// Lists folder + "/" + pattern (mode 0 files only, 1 folders only, else every entry; "." and ".."
// are folders). A folder without a match gives a cursor at its end; a folder that cannot be read
// gives null. The caller deletes the cursor.
aFileFind* FindFirst(const char* folder, const char* pattern, int mode);
aFileFind* FindFirst(const aString& folder, const char* pattern, int mode);
// The next entry's name (without folder) and whether it is a folder; false at the end.
// Either output may be null.
bool FindNext(aFileFind* cursor, aString* name, bool* isFolder);

// Size in bytes as its low and high 32-bit words; false when the attributes cannot be read
// (the outputs are then untouched).
bool GetFileSize(const char* path, uint32_t* low, uint32_t* high);
bool GetFileSize(const aString& path, uint32_t* low, uint32_t* high);
// Size rounded up to whole clusters of its disk: 0 for an empty file; the size itself when the
// cluster size cannot be learnt; 0 also when the file's size cannot be read.
int64_t GetSizeOnDisk(const char* path);
int64_t GetSizeOnDisk(const aString& path);
// Without overwrite an existing destination makes it fail. The destination appears whole or not.
bool CopyFile(const char* source, const char* destination, bool overwrite);
bool CopyFile(const aString& source, const aString& destination, bool overwrite);

// True when the path's attributes can be read (file or folder).
bool FileExists(const char* path);
bool FileExists(const aString& path);
// True when the folder was created (false also when it already exists).
bool MakeDirectory(const char* path);
bool MakeDirectory(const aString& path);
bool RemoveFile(const char* path);
bool RemoveFile(const aString& path);
// Replaces an existing target.
bool RenameFile(const char* from, const char* to);
bool RenameFile(const aString& from, const aString& to);
// Absolute form against the working directory; the path itself when none can be made.
aString GetFullPath(const char* path);
aString GetFullPath(const aString& path);
// The working directory, "" when it cannot be read.
aString GetCurrentFolder();

}  // namespace aFileSystem

// The client library calls these without the namespace.
using aFileSystem::FileExists;
using aFileSystem::MakeDirectory;
using aFileSystem::RemoveFile;
using aFileSystem::RenameFile;
using aFileSystem::GetFullPath;
