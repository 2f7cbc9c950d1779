/*
 * Walks a folder listing taken beforehand, passing over files or folders as the mode asks.
 */
#include "aFileFind.h"

#include <utility>

aFileFind::aFileFind(std::vector<platform::FolderEntry> entries, int mode)
    : entries_(std::move(entries)), next_(0), mode_(mode) {}

bool aFileFind::Next(const platform::FolderEntry** entry) {
    while (next_ < entries_.size()) {
        const platform::FolderEntry& candidate = entries_[next_++];
        if (mode_ == kFilesOnly && candidate.isFolder) continue;
        if (mode_ == kFoldersOnly && !candidate.isFolder) continue;
        // Points into entries_, so it stays valid until the call that reaches the end and frees
        // the list, or until the cursor is destroyed.
        if (entry != nullptr) *entry = &candidate;
        return true;
    }
    // At its end the cursor holds nothing more.
    entries_.clear();
    entries_.shrink_to_fit();
    next_ = 0;
    return false;
}
