// Files and folders: the only place that talks to the operating system about paths.
// Paths may use '\' or '/' as separator; both reach the system as '/'. No function creates
// missing parent folders, and none writes a log line: failures come back through results.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace platform {

// The path with every '\' turned into '/'.
std::string NativePath(const char* path);

// fopen with the runtime's mode text; the stream is not inherited by child processes. A folder
// is refused (null), as no file can be read or written there.
std::FILE* FileOpen(const char* path, const char* mode);
// A new file for writing ("wb"), readable and writable by its owner only from its creation on (mode
// 0600, O_CREAT | O_EXCL | O_CLOEXEC): for files that will hold a secret. Null when the path exists
// (a file, a folder or a link) or cannot be created.
std::FILE* CreatePrivateFile(const char* path);
// 64-bit seek (origin 0 start, 1 current, 2 end) and tell; 0 / the position, -1 on failure.
int FileSeek(std::FILE* file, int64_t offset, int origin);
int64_t FileTell(std::FILE* file);

// True when the path's attributes can be read (file or folder).
bool PathExists(const char* path);
bool IsFolder(const char* path);
// Size in bytes; false when the attributes cannot be read. A folder has size 0.
bool FileSize(const char* path, uint64_t* size);
// Allocation unit of the file system holding the path (statvfs f_bsize); 0 when unknown.
int64_t ClusterSize(const char* path);

// False also when the folder already exists.
bool MakeFolder(const char* path);
bool RemoveFile(const char* path);
// Replaces an existing target.
bool RenamePath(const char* from, const char* to);
// Copies through a temporary file beside the destination, then renames it into place, so a
// failed copy never leaves half a file. Without overwrite an existing destination fails.
bool CopyFileContents(const char* from, const char* to, bool overwrite);

// Absolute form of the path against the working directory; a path whose last part does not
// exist yet is resolved through its folder. False when no absolute form can be made.
bool FullPath(const char* path, std::string* out);
bool CurrentFolder(std::string* out);

struct FolderEntry {
    std::string name;   // without the folder
    bool isFolder;
};
// Entries of the folder whose names match the wildcard pattern ("*", "?", "[...]"; "*.*" is
// every entry), "." and ".." included, sorted by name. False when the folder cannot be read.
bool ListFolder(const char* folder, const char* pattern, std::vector<FolderEntry>* entries);

}  // namespace platform
