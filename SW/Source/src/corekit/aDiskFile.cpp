/*
 * Wraps one C stream that the object owns, with block transfers, positioning and line reading.
 * Open closes the previous stream first and the destructor closes the last one, while reads and
 * writes without an open stream return zero.
 */
#include "aDiskFile.h"

#include <cstring>

#include "aString.h"
#include "platform/FileSystem.h"

aDiskFile::aDiskFile() : file_(nullptr) {}

aDiskFile::~aDiskFile() { Close(); }

bool aDiskFile::Open(const char* path, const char* mode) {
    Close();
    file_ = platform::FileOpen(path, mode);
    return file_ != nullptr;
}

bool aDiskFile::Open(const aString& path, const char* mode) { return Open(path.CStr(), mode); }

void aDiskFile::Close() {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
}

int aDiskFile::Read(void* buffer, int elementSize, int count) {
    if (file_ == nullptr || buffer == nullptr || elementSize <= 0 || count <= 0) return 0;
    if (std::feof(file_)) return 0;
    return static_cast<int>(std::fread(buffer, static_cast<size_t>(elementSize), static_cast<size_t>(count), file_));
}

int aDiskFile::Write(const void* buffer, int elementSize, int count) {
    if (file_ == nullptr || buffer == nullptr || elementSize <= 0 || count <= 0) return 0;
    return static_cast<int>(std::fwrite(buffer, static_cast<size_t>(elementSize), static_cast<size_t>(count), file_));
}

int aDiskFile::Seek(int64_t offset, int origin) {
    // Reduces the platform's result to 0 for success and 1 for failure.
    return platform::FileSeek(file_, offset, origin) == 0 ? 0 : 1;
}

int64_t aDiskFile::Tell() { return platform::FileTell(file_); }

namespace {

// After a piece that filled the limit, a line break that follows at once belongs to it: taking
// it now keeps the next call from returning a spurious empty line.
void SkipBreakAfterFullPiece(std::FILE* file) {
    // Remembered because two characters may have to be given back, and ungetc promises room for
    // just one.
    int64_t before = platform::FileTell(file);
    int c = std::getc(file);
    if (c == '\n' || c == EOF) return;
    if (c == '\r') {
        int d = std::getc(file);
        if (d == '\n' || d == EOF) return;
        // A lone CR is text of the next piece: go back to it.
        if (before >= 0 && platform::FileSeek(file, before, 0) == 0) return;
        std::ungetc(d, file);
        return;
    }
    std::ungetc(c, file);
}

}  // namespace

// Returns a line without its break, or a piece of at most kLinePiece characters when the line is
// longer; the next call continues it. An empty line gives true and an empty string, so false means
// no open file or nothing left to read.
bool aDiskFile::ReadLine(aString* line) {
    if (file_ == nullptr) return false;
    char piece[kLinePiece + 1];
    int length = 0;
    bool sawBreak = false;
    while (length < kLinePiece) {
        int c = std::getc(file_);
        if (c == EOF) break;
        piece[length++] = static_cast<char>(c);
        if (c == '\n') {
            sawBreak = true;
            break;
        }
    }
    if (length == 0) return false;
    // Decided before the trimming below shortens length. A CR LF pair split by the limit is
    // handled in two halves: the CR is trimmed here and the LF is skipped afterwards.
    bool full = !sawBreak && length == kLinePiece;
    while (length > 0 && (piece[length - 1] == '\r' || piece[length - 1] == '\n')) --length;
    piece[length] = '\0';
    if (full) SkipBreakAfterFullPiece(file_);
    if (line != nullptr) *line = aString(piece, length);
    return true;
}
