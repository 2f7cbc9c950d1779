/*
 * Gives the rest of the program file operations in terms of C strings and aString, passing the
 * work to the platform layer. The aString overloads forward to the C string ones. A folder search
 * runs in two steps: FindFirst takes the whole listing into a cursor, and FindNext then hands out
 * its entries.
 */
#include "aFileSystem.h"

#include <string>
#include <utility>
#include <vector>

#include "platform/FileSystem.h"

namespace aFileSystem {

// Returns a new cursor that the caller must delete, or null when the folder is null or can't be
// listed. A null pattern means everything.
aFileFind* FindFirst(const char* folder, const char* pattern, int mode) {
    if (folder == nullptr) return nullptr;
    std::string where = platform::NativePath(folder);
    std::string what = platform::NativePath(pattern != nullptr ? pattern : "*");
    // A pattern may carry folders of its own ("sub/*.xml").
    size_t slash = what.find_last_of('/');
    if (slash != std::string::npos) {
        if (!where.empty() && where.back() != '/') where += '/';
        where += what.substr(0, slash);
        what = what.substr(slash + 1);
    }
    std::vector<platform::FolderEntry> entries;
    if (!platform::ListFolder(where.c_str(), what.c_str(), &entries)) return nullptr;
    return new aFileFind(std::move(entries), mode);
}

aFileFind* FindFirst(const aString& folder, const char* pattern, int mode) {
    return FindFirst(folder.CStr(), pattern, mode);
}

bool FindNext(aFileFind* cursor, aString* name, bool* isFolder) {
    if (cursor == nullptr) return false;
    const platform::FolderEntry* entry = nullptr;
    if (!cursor->Next(&entry)) return false;
    // The name is handed over as text because the entry itself dies with the cursor's list.
    if (name != nullptr) *name = entry->name.c_str();
    if (isFolder != nullptr) *isFolder = entry->isFolder;
    return true;
}

bool GetFileSize(const char* path, uint32_t* low, uint32_t* high) {
    uint64_t size = 0;
    if (!platform::FileSize(path, &size)) return false;
    // The size is split into 32-bit halves, and either may be left out with null: 4294967301 bytes
    // give low 5 and high 1.
    if (low != nullptr) *low = static_cast<uint32_t>(size & 0xFFFFFFFFu);
    if (high != nullptr) *high = static_cast<uint32_t>(size >> 32);
    return true;
}

bool GetFileSize(const aString& path, uint32_t* low, uint32_t* high) { return GetFileSize(path.CStr(), low, high); }

int64_t GetSizeOnDisk(const char* path) {
    uint64_t size = 0;
    // An empty file and one whose size can't be read both count as 0.
    if (!platform::FileSize(path, &size) || size == 0) return 0;
    const int64_t bytes = static_cast<int64_t>(size);
    const int64_t cluster = platform::ClusterSize(path);
    if (cluster <= 0) return bytes;
    // Rounds up to whole clusters: 5000 bytes with clusters of 4096 give 2 * 4096 = 8192. Without
    // a known cluster size the plain length is returned above.
    return (bytes + cluster - 1) / cluster * cluster;
}

int64_t GetSizeOnDisk(const aString& path) { return GetSizeOnDisk(path.CStr()); }

bool CopyFile(const char* source, const char* destination, bool overwrite) {
    return platform::CopyFileContents(source, destination, overwrite);
}

bool CopyFile(const aString& source, const aString& destination, bool overwrite) {
    return CopyFile(source.CStr(), destination.CStr(), overwrite);
}

bool FileExists(const char* path) { return platform::PathExists(path); }
bool FileExists(const aString& path) { return FileExists(path.CStr()); }

bool MakeDirectory(const char* path) { return platform::MakeFolder(path); }
bool MakeDirectory(const aString& path) { return MakeDirectory(path.CStr()); }

bool RemoveFile(const char* path) { return platform::RemoveFile(path); }
bool RemoveFile(const aString& path) { return RemoveFile(path.CStr()); }

bool RenameFile(const char* from, const char* to) { return platform::RenamePath(from, to); }
bool RenameFile(const aString& from, const aString& to) { return RenameFile(from.CStr(), to.CStr()); }

aString GetFullPath(const char* path) {
    std::string full;
    // A path that can't be resolved comes back as it was given, so the result alone doesn't show
    // the failure.
    if (!platform::FullPath(path, &full)) return aString(path);
    return aString(full.c_str());
}

aString GetFullPath(const aString& path) { return GetFullPath(path.CStr()); }

aString GetCurrentFolder() {
    std::string folder;
    if (!platform::CurrentFolder(&folder)) return aString();
    return aString(folder.c_str());
}

}  // namespace aFileSystem
