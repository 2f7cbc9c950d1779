/*
 * Replaces a file as a whole: the content goes to a temporary file beside the target, which is
 * renamed over it only after every write step succeeded. The Write overloads all end in the one
 * that takes a writer and options, and that one uses WriteTemporary for the first half. On failure
 * the temporary is removed and the target keeps its old content.
 */
#include "aWholeFile.h"

#include <atomic>
#include <string>

#include "aFileSystem.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"

namespace {

constexpr int kUniqueAttempts = 8;

// A new file under the name, never one that is already there (nor a link's target).
std::FILE* CreateNew(const aString& name, bool isPrivate)
{
    return isPrivate ? platform::CreatePrivateFile(name.CStr()) : platform::FileOpen(name.CStr(), "wbx");
}

std::FILE* CreateTemporary(const aString& path, const aWholeFile::SOptions& options, aString* name)
{
    // The hidden name is the same on each call for a path, so a leftover from an earlier run has
    // to go first, or the exclusive creation would fail.
    if (options.temporary == aWholeFile::ETemporary::kHidden) {
        *name = aWholeFile::HiddenName(path);
        aFileSystem::RemoveFile(*name);
        return CreateNew(*name, options.isPrivate);
    }
    static std::atomic<uint32_t> sequence(0);
    std::FILE* file = nullptr;
    // The counter is shared by all threads of the process, so each attempt gets a new name:
    // process 12 might try "a.xml.12-0.tmp", then "a.xml.12-1.tmp". After eight failures the
    // result is null.
    for (int attempt = 0; attempt < kUniqueAttempts && file == nullptr; ++attempt) {
        *name = aString::Format("%s.%u-%u.tmp", path.CStr(), platform::ProcessId(), sequence.fetch_add(1));
        file = CreateNew(*name, options.isPrivate);
    }
    return file;
}

}  // namespace

aString aWholeFile::HiddenName(const aString& path)
{
    const std::string native = platform::NativePath(path.CStr());
    const size_t slash = native.find_last_of('/');
    if (slash == std::string::npos)
        return aString::Format(".%s.tmp", native.c_str());
    // The dot goes after the last slash, which keeps the temporary in the target's folder:
    // "data/a.xml" gives "data/.a.xml.tmp".
    return aString::Format("%s.%s.tmp", native.substr(0, slash + 1).c_str(), native.c_str() + slash + 1);
}

// On kWritten the caller takes over the closed temporary file and must rename or remove it; on
// other results *temporary is unchanged.
aWholeFile::EResult aWholeFile::WriteTemporary(const aString& path, const Writer& writer, const SOptions& options,
                                               aString* temporary)
{
    aString name;
    std::FILE* file = CreateTemporary(path, options, &name);
    if (file == nullptr)
        return EResult::kNotCreated;
    bool written = writer(file);
    // The call stands before "&& written" so that it runs even after a failure; for fclose below,
    // this order keeps the stream from leaking.
    written = std::fflush(file) == 0 && written;
    written = std::ferror(file) == 0 && written;
    written = std::fclose(file) == 0 && written;
    if (!written) {
        aFileSystem::RemoveFile(name);
        return EResult::kNotWritten;
    }
    *temporary = name;
    return EResult::kWritten;
}

aWholeFile::EResult aWholeFile::Write(const aString& path, const Writer& writer, const SOptions& options)
{
    aString temporary;
    const EResult result = WriteTemporary(path, writer, options, &temporary);
    if (result != EResult::kWritten)
        return result;
    if (!aFileSystem::RenameFile(temporary, path)) {
        aFileSystem::RemoveFile(temporary);
        return EResult::kNotWritten;
    }
    return EResult::kWritten;
}

aWholeFile::Writer aWholeFile::Bytes(const void* bytes, size_t length)
{
    // Only the pointer is captured, so the bytes must outlive the writer. A length of 0 succeeds
    // without reading them and gives an empty file.
    return [bytes, length](std::FILE* file) { return length == 0 || std::fwrite(bytes, 1, length, file) == length; };
}

aWholeFile::EResult aWholeFile::Write(const aString& path, const void* bytes, size_t length, const SOptions& options)
{
    return Write(path, Bytes(bytes, length), options);
}

aWholeFile::EResult aWholeFile::Write(const aString& path, const void* bytes, size_t length)
{
    return Write(path, Bytes(bytes, length), SOptions());
}

aWholeFile::EResult aWholeFile::Write(const aString& path, const Writer& writer)
{
    return Write(path, writer, SOptions());
}
