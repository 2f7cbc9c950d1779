// aWholeFile: writes a file whole. The bytes go to a temporary file in the target's folder, are
// flushed, and the temporary file is renamed over the target, so a reader (or a crash, or a full
// disk) finds the old file or the new one, never half of one. A failure at any step is reported and
// leaves no temporary file behind. Safe from any thread; writes no log line.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>

#include "aString.h"

class aWholeFile {
public:
    // How the temporary file is named.
    enum class ETemporary {
        kHidden,  // "<folder>/.<name>.tmp"; a leftover of an earlier run is replaced
        kUnique,  // "<path>.<process id>-<sequence>.tmp", for a folder that several writers share
    };

    struct SOptions {
        ETemporary temporary = ETemporary::kHidden;
        // Readable and writable by its owner only (mode 0600) from its creation on: for a secret.
        bool isPrivate = false;
    };

    enum class EResult {
        kWritten,
        kNotCreated,  // the temporary file could not be made; nothing was written
        kNotWritten,  // writing, flushing or renaming failed; the target is as it was
    };

    // Writes the content through the stream it is given; false from it fails the write.
    using Writer = std::function<bool(std::FILE* file)>;
    // A writer of the bytes (borrowed: they must outlive it).
    static Writer Bytes(const void* bytes, size_t length);

    // Without options: a hidden temporary name and the usual mode.
    static EResult Write(const aString& path, const void* bytes, size_t length);
    static EResult Write(const aString& path, const void* bytes, size_t length, const SOptions& options);
    static EResult Write(const aString& path, const Writer& writer);
    static EResult Write(const aString& path, const Writer& writer, const SOptions& options);

    // Only the first step: the content written whole to a new temporary file of path, its name in
    // *temporary (not null), for a caller that renames several files into place together. On failure
    // nothing is left behind.
    static EResult WriteTemporary(const aString& path, const Writer& writer, const SOptions& options,
                                  aString* temporary);

    // The kHidden temporary name of path.
    static aString HiddenName(const aString& path);
};
