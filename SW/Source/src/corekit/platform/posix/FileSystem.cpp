// POSIX files and folders.
#include "platform/FileSystem.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <unistd.h>

namespace platform {

namespace {

// Closes a descriptor when it goes out of scope.
class Descriptor {
public:
    // Takes ownership of fd; a negative value from a failed open is accepted and never closed.
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() { Reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd_; }
    // Closes early and reports whether close succeeded, which the destructor cannot do. Setting
    // fd_ to -1 keeps the destructor from closing the same number again, which might by then
    // belong to another file. With nothing held it returns true.
    bool Reset() {
        bool ok = true;
        if (fd_ >= 0) ok = ::close(fd_) == 0;
        fd_ = -1;
        return ok;
    }

private:
    int fd_;
};

// Owns an open directory stream, so each return path of ListFolder closes it; null is allowed.
class DirHandle {
public:
    explicit DirHandle(DIR* dir) : dir_(dir) {}
    ~DirHandle() {
        if (dir_ != nullptr) ::closedir(dir_);
    }
    DirHandle(const DirHandle&) = delete;
    DirHandle& operator=(const DirHandle&) = delete;
    DIR* Get() const { return dir_; }

private:
    DIR* dir_;
};

// write may accept fewer bytes than asked, so data and length advance by what was taken until
// nothing is left. A call interrupted by a signal before writing anything is repeated.
bool WriteAll(int fd, const char* data, size_t length) {
    while (length > 0) {
        ssize_t n = ::write(fd, data, length);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

// Copies from the current position of one descriptor to the other in 64 KiB pieces until read
// reports the end with 0. False can leave part of the content written, so the caller must discard
// the target.
bool CopyDescriptor(int from, int to) {
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(from, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return true;
        if (!WriteAll(to, buffer, static_cast<size_t>(n))) return false;
    }
}

// Expects '/' separators only. "a/b" gives "a", "/b" gives "/" and a bare "b" gives ".", so the
// result can be handed to the system in each case.
std::string FolderOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Collapses ".", ".." and repeated separators of an absolute path without asking the system.
std::string NormaliseAbsolute(const std::string& path) {
    // A stack of the names kept so far: "/a//b/../c" pushes a and b, drops b at "..", then pushes
    // c and yields "/a/c". A ".." at the root has nothing to drop and is ignored.
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        std::string part = path.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        // Steps past the separator. After the last part end equals the size, so start becomes size
        // + 1 and the loop stops.
        start = end + 1;
    }
    std::string out;
    for (const std::string& part : parts) out += "/" + part;
    return out.empty() ? "/" : out;
}

// Resolves symbolic links as well, and therefore succeeds only when the whole path exists.
// realpath allocates the result, which must be released with free.
bool RealPath(const std::string& path, std::string* out) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return false;
    *out = resolved;
    std::free(resolved);
    return true;
}

}  // namespace

// A null path becomes an empty string, which the system calls refuse as a missing file.
std::string NativePath(const char* path) {
    std::string out = path != nullptr ? path : "";
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

std::FILE* FileOpen(const char* path, const char* mode) {
    if (path == nullptr || mode == nullptr) return nullptr;
    // "e" is the C library's mode letter for close-on-exec, set as part of the open itself so that
    // no child started in between inherits the descriptor.
    std::string withCloexec = std::string(mode) + "e";
    std::FILE* file = std::fopen(NativePath(path).c_str(), withCloexec.c_str());
    if (file == nullptr) return nullptr;
    // A folder opens for reading here but holds no file: refuse it as a missing file.
    struct stat info;
    if (::fstat(::fileno(file), &info) == 0 && S_ISDIR(info.st_mode)) {
        std::fclose(file);
        // Set after fclose, which may change errno, so that the caller sees why the open was
        // refused.
        errno = EISDIR;
        return nullptr;
    }
    return file;
}

std::FILE* CreatePrivateFile(const char* path) {
    if (path == nullptr) return nullptr;
    // O_EXCL makes the existence check and the creation one step: the call fails if the name is
    // taken, even by a dangling link. The mode is given here rather than by a later chmod, so the
    // file is at no moment open to other users.
    const int fd = ::open(NativePath(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                          S_IRUSR | S_IWUSR);
    if (fd < 0) return nullptr;
    std::FILE* file = ::fdopen(fd, "wb");
    if (file == nullptr) {
        // close may overwrite errno, so the reason fdopen failed is kept across it. On success the
        // stream owns the descriptor and fclose closes both.
        const int error = errno;
        ::close(fd);
        errno = error;
    }
    return file;
}

int FileSeek(std::FILE* file, int64_t offset, int origin) {
    // Maps origin 0, 1, 2 to the platform's constants by index, hence the range check before the
    // table is used.
    static const int kOrigins[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (file == nullptr || origin < 0 || origin > 2) return -1;
    return ::fseeko(file, static_cast<off_t>(offset), kOrigins[origin]) == 0 ? 0 : -1;
}

int64_t FileTell(std::FILE* file) {
    if (file == nullptr) return -1;
    return static_cast<int64_t>(::ftello(file));
}

bool PathExists(const char* path) {
    struct stat info;
    return path != nullptr && ::stat(NativePath(path).c_str(), &info) == 0;
}

bool IsFolder(const char* path) {
    struct stat info;
    return path != nullptr && ::stat(NativePath(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool FileSize(const char* path, uint64_t* size) {
    struct stat info;
    if (path == nullptr || ::stat(NativePath(path).c_str(), &info) != 0) return false;
    // size may be null when only the success matters. The length the system reports for a folder
    // is that of its directory data, so 0 is given instead.
    if (size != nullptr) *size = S_ISDIR(info.st_mode) ? 0 : static_cast<uint64_t>(info.st_size);
    return true;
}

int64_t ClusterSize(const char* path) {
    struct statvfs info;
    if (path == nullptr || ::statvfs(NativePath(path).c_str(), &info) != 0) return 0;
    return static_cast<int64_t>(info.f_bsize);
}

bool MakeFolder(const char* path) {
    // The process umask removes bits from 0777, so the folder usually ends up with fewer
    // permissions.
    return path != nullptr && ::mkdir(NativePath(path).c_str(), 0777) == 0;
}

bool RemoveFile(const char* path) {
    return path != nullptr && ::unlink(NativePath(path).c_str()) == 0;
}

// rename swaps the target in one step, but works only within one file system; between two it
// fails.
bool RenamePath(const char* from, const char* to) {
    return from != nullptr && to != nullptr &&
           ::rename(NativePath(from).c_str(), NativePath(to).c_str()) == 0;
}

bool CopyFileContents(const char* from, const char* to, bool overwrite) {
    if (from == nullptr || to == nullptr) return false;
    const std::string source = NativePath(from);
    const std::string destination = NativePath(to);
    // An early exit that saves copying for nothing; the destination can still appear during the
    // copy, so the check is made again when the name is put in place.
    if (!overwrite && PathExists(destination.c_str())) return false;

    Descriptor in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info;
    // Only regular files are copied: a folder has no bytes to read, and a pipe or device might
    // never end. The attributes read here also supply the mode for the copy.
    if (in.Get() < 0 || ::fstat(in.Get(), &info) != 0 || !S_ISREG(info.st_mode)) return false;

    // The temporary file sits beside the destination because link and rename cannot cross file
    // systems. mkostemp replaces the six X in place with a unique ending, so it needs a writable,
    // null-terminated buffer, from which the real name is read back afterwards.
    std::string temporary = destination + ".copy-XXXXXX";
    std::vector<char> name(temporary.begin(), temporary.end());
    name.push_back('\0');
    Descriptor out(::mkostemp(name.data(), O_CLOEXEC));
    if (out.Get() < 0) return false;
    temporary = name.data();

    // mkostemp creates the file with mode 0600, so the source's permission bits are set explicitly
    // before the copy gets its final name.
    bool ok = CopyDescriptor(in.Get(), out.Get()) && ::fchmod(out.Get(), info.st_mode & 07777) == 0;
    // Reset stands first so that the descriptor is closed even after a failed copy. A write error
    // reported only at close also counts as failure and keeps the copy from being put in place.
    ok = out.Reset() && ok;
    if (ok && !overwrite) {
        // link() refuses an existing name, so a destination that appeared meanwhile is kept.
        if (::link(temporary.c_str(), destination.c_str()) == 0) {
            ::unlink(temporary.c_str());
            return true;
        }
        // A file system without hard links: rename, having checked once more.
        ok = errno != EEXIST && !PathExists(destination.c_str()) &&
             ::rename(temporary.c_str(), destination.c_str()) == 0;
        if (!ok) ::unlink(temporary.c_str());
        return ok;
    }
    if (ok) ok = ::rename(temporary.c_str(), destination.c_str()) == 0;
    if (!ok) ::unlink(temporary.c_str());
    return ok;
}

// Grows the buffer until the whole path fits: no length limit.
bool CurrentFolder(std::string* out) {
    if (out == nullptr) return false;
    // Doubles from 256 bytes up to 16 MiB, a bound that ends the loop.
    for (size_t size = 256; size <= (size_t{1} << 24); size *= 2) {
        std::vector<char> buffer(size);
        if (::getcwd(buffer.data(), buffer.size()) != nullptr) {
            *out = buffer.data();
            return true;
        }
        // ERANGE means only that the buffer was too small; other errors, such as a removed working
        // folder, would not go away with a larger one.
        if (errno != ERANGE) return false;
    }
    return false;
}

bool FullPath(const char* path, std::string* out) {
    if (path == nullptr || out == nullptr || *path == '\0') return false;
    std::string native = NativePath(path);
    if (native[0] != '/') {
        std::string cwd;
        if (!CurrentFolder(&cwd)) return false;
        native = cwd + "/" + native;
    }
    // Remembered now because both normalising and realpath drop a final '/'; it is put back at the
    // end. The root "/" is left out, as its slash is the whole path.
    bool trailingSlash = native.size() > 1 && native.back() == '/';
    std::string lexical = NormaliseAbsolute(native);
    std::string resolved;
    // Three attempts, from strict to lenient: the whole path exists and is resolved; only its
    // folder exists, so that is resolved and the last name appended; neither exists and the
    // normalised text is used. With /data a link to /mnt/d, a new file "/data/x" becomes
    // "/mnt/d/x".
    if (RealPath(lexical, &resolved)) {
        *out = resolved;
    } else if (RealPath(FolderOf(lexical), &resolved)) {
        // The last name is taken with its leading slash, so a resolved folder of "/" is replaced
        // by nothing to avoid "//x".
        size_t slash = lexical.find_last_of('/');
        *out = (resolved == "/" ? "" : resolved) + lexical.substr(slash);
    } else {
        *out = lexical;
    }
    if (trailingSlash && out->back() != '/') *out += '/';
    return true;
}

bool ListFolder(const char* folder, const char* pattern, std::vector<FolderEntry>* entries) {
    if (folder == nullptr || entries == nullptr) return false;
    std::string path = NativePath(folder);
    if (path.empty()) path = ".";
    std::string match = pattern != nullptr ? pattern : "*";
    // To fnmatch "*.*" would demand a dot in the name, so it is widened to "*" to include names
    // such as "README".
    if (match == "*.*" || match.empty()) match = "*";

    DirHandle dir(::opendir(path.c_str()));
    if (dir.Get() == nullptr) return false;
    // Cleared only once the folder is open, so a failed call leaves the caller's list as it was.
    entries->clear();
    while (struct dirent* entry = ::readdir(dir.Get())) {
        // With flags 0 a leading dot gets no special treatment, so "*" also matches hidden names,
        // "." and "..".
        if (::fnmatch(match.c_str(), entry->d_name, 0) != 0) continue;
        bool isFolder = entry->d_type == DT_DIR;
        // Some file systems do not report a type, and a link reports itself rather than its
        // target. In both cases stat follows the path, so a link to a folder counts as a folder
        // and a broken link does not.
        if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
            struct stat info;
            std::string full = path + "/" + entry->d_name;
            isFolder = ::stat(full.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
        }
        entries->push_back(FolderEntry{entry->d_name, isFolder});
    }
    // readdir returns entries in no defined order; sorting by byte value makes the result
    // repeatable, with capitals before small letters.
    std::sort(entries->begin(), entries->end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    return true;
}

}  // namespace platform
