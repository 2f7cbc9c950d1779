#include "CHistoric.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "CFilter.h"
#include "CItem.h"
#include "CItemFile.h"
#include "aFileSystem.h"
#include "aGuard.h"
#include "aLog.h"
#include "aScopedLock.h"
#include "platform/FileSystem.h"

namespace {

// The highest number an item may get, so that last + 1 never overflows.
constexpr int32_t kMaxNumber = INT32_MAX - 1;
// "cache.dat" holds two short lines; anything longer is not one.
constexpr size_t kMaxCacheBytes = 64;

// One line of "cache.dat": optional blanks, an optional sign, digits, then a line feed (a carriage
// return before it is taken too). Advances text; false when the line is not a number.
bool ParseCacheLine(const char*& text, const char* end, int32_t* value)
{
    while (text < end && (*text == ' ' || *text == '\t')) ++text;
    bool negative = false;
    if (text < end && (*text == '-' || *text == '+')) {
        negative = *text == '-';
        ++text;
    }
    int64_t number = 0;
    int digits = 0;
    while (text < end && *text >= '0' && *text <= '9') {
        number = number * 10 + (*text - '0');
        if (++digits > 10) return false;
        ++text;
    }
    if (digits == 0) return false;
    if (text < end && *text == '\r') ++text;
    if (text >= end || *text != '\n') return false;
    ++text;
    if (negative) number = -number;
    if (number < INT32_MIN || number > INT32_MAX) return false;
    *value = static_cast<int32_t>(number);
    return true;
}

// What Add can produce: nothing stored yet (-1, 0), or 1 <= first <= last + 1.
bool IsConsistentRange(int32_t first, int32_t last)
{
    if (first == -1) return last == 0;
    return first >= 1 && last >= 0 && last <= kMaxNumber && first <= last + 1;
}

const char kTextSuffix[] = ".txt";

}  // namespace

CHistoric::CHistoric()
    : current_(nullptr),
      capacity_(0),
      first_(-1),
      last_(0),
      cursor_(-1),
      unitId_(0),
      numbers_(std::vector<std::string>{kTextSuffix}),
      lock_(std::make_shared<aCriticalSection>())
{
}

CHistoric::~CHistoric()
{
    A_GUARD_BEGIN
    ReleaseCurrent();
    A_GUARD_END
}

void CHistoric::Initialize(const aString& folder, int32_t capacity, int32_t unitId)
{
    A_GUARD_BEGIN
    aScopedLock hold(*lock_);
    unitId_ = unitId;
    folder_ = folder;
    const char* text = folder_.CStr();
    if (folder_.IsEmpty() || text[folder_.GetLength() - 1] != '/') folder_ += "/";
    capacity_ = capacity;
    if (capacity_ < 0) {
        aLog::Warning("Unit %d, Historic %s: capacity %d below 0, 0 used", unitId_, folder_.CStr(), capacity);
        capacity_ = 0;
    }
    filter_.reset(new CFilter());
    ReleaseCurrent();
    first_ = -1;
    last_ = 0;
    cursor_ = -1;
    RemoveStaleTemporaries();
    ReadCache();
    A_GUARD_END
}

aString CHistoric::CachePath() const
{
    return aString::Format("%s/cache.dat", folder_.CStr());
}

// Steps 2 and 3 of the start: the numbers of "cache.dat", held against the numbered files.
void CHistoric::ReadCache()
{
    char bytes[kMaxCacheBytes + 1];
    size_t length = 0;
    std::FILE* file = platform::FileOpen(CachePath().CStr(), "rb");
    const bool present = file != nullptr;
    if (present) {
        length = std::fread(bytes, 1, sizeof bytes, file);
        std::fclose(file);
    }
    int32_t first = -1;
    int32_t last = 0;
    const char* cursor = bytes;
    const char* end = bytes + length;
    bool valid = present && length <= kMaxCacheBytes && ParseCacheLine(cursor, end, &first) &&
                 ParseCacheLine(cursor, end, &last) && cursor == end && IsConsistentRange(first, last);
    ScanFolder();
    const int32_t count = static_cast<int32_t>(numbers_.GetCount());
    if (!valid) {
        if (count > 0) {
            first_ = numbers_.GetLowest();
            last_ = numbers_.GetHighest();
        }
        if (present || count > 0)
            aLog::Warning("Unit %d, Historic %s: cache.dat %s, range rebuilt from %d stored items (first %d, last %d)",
                          unitId_, folder_.CStr(), present ? "garbled" : "missing", count, first_, last_);
        return;
    }
    first_ = first;
    last_ = last;
    if (FitRangeToItems()) {
        aLog::Warning("Unit %d, Historic %s: cache.dat range %d..%d does not fit the %d stored items, range rebuilt "
                      "(first %d, last %d)",
                      unitId_, folder_.CStr(), first, last, count, first_, last_);
        WriteCache(first_, last_);
        return;
    }
    if (count > 0 && numbers_.GetHighest() > last_) {
        aLog::Warning("Unit %d, Historic %s: items up to %d stored after cache.dat's last %d, taken in", unitId_,
                      folder_.CStr(), numbers_.GetHighest(), last_);
        if (first_ == -1) first_ = numbers_.GetLowest();
        last_ = numbers_.GetHighest();
    }
}

// A well-formed range that reaches below its oldest or above the newest stored item is narrowed to the
// stored items from first on; items below first are eviction leftovers and stay outside. True when it
// changed.
bool CHistoric::FitRangeToItems()
{
    if (first_ == -1) return false;
    const int32_t highest = numbers_.GetHighest();
    const int32_t lowest = numbers_.FindFirst(first_, kMaxNumber);
    if (lowest == 0) {
        if (last_ <= highest) return false;
        // Nothing stored from first on: the empty range, numbered on after any leftovers.
        first_ = highest == 0 ? -1 : highest + 1;
        last_ = highest;
        return true;
    }
    if (lowest == first_ && highest >= last_) return false;
    first_ = lowest;
    last_ = highest;
    return true;
}

// One listing of the folder: the numbers of the text files of the stored form, kept sorted.
void CHistoric::ScanFolder()
{
    numbers_.Clear();
    for (const aString& name : FindFiles(folder_, "*.txt")) {
        const int32_t number = ParseTextName(name);
        if (number >= 1) numbers_.Insert(number);
    }
}

void CHistoric::RemoveStaleTemporaries() const
{
    // Also the item files and video downloads that a crash left under their temporary names.
    for (const char* pattern : {"cache.dat.*.tmp", "*.txt.*.tmp", "*.jpg.*.tmp", "download-*.avi.tmp"})
        for (const aString& name : FindFiles(folder_, pattern)) aFileSystem::RemoveFile(folder_ + name);
}

std::vector<aString> CHistoric::FindFiles(const aString& folder, const char* pattern)
{
    std::vector<aString> names;
    std::unique_ptr<aFileFind> cursor(aFileSystem::FindFirst(folder, pattern, aFileFind::kFilesOnly));
    if (!cursor) return names;
    aString name;
    while (aFileSystem::FindNext(cursor.get(), &name, nullptr)) names.push_back(name);
    return names;
}

int32_t CHistoric::ParseTextName(const aString& name)
{
    static const aItemNumbers textNames(std::vector<std::string>{kTextSuffix});
    const int32_t number = textNames.ParseName(name.CStr());
    return number >= 1 && number <= kMaxNumber ? number : -1;
}

// Written beside the old file under a name no item can have, then renamed over it.
bool CHistoric::WriteCache(int32_t first, int32_t last)
{
    const aString text = aString::Format("%d\n%d\n", first, last);
    if (CItemFile::WriteWhole(CachePath(), text.CStr(), static_cast<size_t>(text.GetLength()))) return true;
    aLog::Error("Unit %d, Historic %s: can't write cache.dat (first %d, last %d)", unitId_, folder_.CStr(), first,
                last);
    return false;
}

bool CHistoric::Add(CItem* item)
{
    bool added = false;
    A_GUARD_BEGIN
    aScopedLock hold(*lock_);
    if (item == nullptr) return false;
    if (last_ >= kMaxNumber) {
        aLog::Error("Unit %d, Historic %s: no item number left after %d", unitId_, folder_.CStr(), last_);
        return false;
    }
    const int32_t number = last_ + 1;
    if (!item->Save(folder_, number)) return false;
    numbers_.Insert(number);
    const int32_t oldest = first_ == -1 ? number : first_;
    // The oldest number kept: at most capacity items remain, none at all for a capacity of 0.
    int64_t kept = static_cast<int64_t>(number) - capacity_ + 1;
    const int32_t newFirst = kept > oldest ? static_cast<int32_t>(kept) : oldest;
    // The numbers go to disk before anything is evicted, so a failed write leaves every stored item.
    if (!WriteCache(newFirst, number)) {
        DeleteItem(folder_, number);
        numbers_.Remove(number);
        return false;
    }
    // Only the stored numbers below the new first, however wide the range.
    for (int32_t evicted : numbers_.GetBetween(oldest, static_cast<int64_t>(newFirst) - 1)) {
        DeleteItem(folder_, evicted);
        numbers_.Remove(evicted);
    }
    if (first_ == -1) cursor_ = number;
    first_ = newFirst;
    last_ = number;
    added = true;
    A_GUARD_END
    return added;
}

void CHistoric::ReleaseCurrent()
{
    if (current_ != nullptr) {
        CItem* item = current_;
        current_ = nullptr;
        item->Release();
    }
}

bool CHistoric::Matches(CItem* item)
{
    return filter_ != nullptr && item->Match(filter_.get());
}

CItem* CHistoric::LoadNew(const aString& folder, int32_t number, CItem* (*make)(CHistoric&))
{
    CItem* item = nullptr;
    A_GUARD_BEGIN
    if (!aFileSystem::FileExists(CItem::GetFileName(folder, number, CItem::kTextFile, 0))) return nullptr;
    item = make(*this);
    item->Load(folder, number);
    if (!item->IsLoaded()) {  // a truncated or garbled file: the number holds no item
        item->Release();
        item = nullptr;
    }
    A_GUARD_END
    return item;
}

bool CHistoric::LoadCurrent(int32_t number)
{
    CItem* item = LoadItem(folder_, number);
    if (item == nullptr) return false;
    if (!Matches(item)) {
        item->Release();
        return false;
    }
    current_ = item;
    return true;
}

// Numbers whose item cannot be loaded are stepped over, as the next and previous moves do: a missing
// oldest file must not hide the rest of the historic.
void CHistoric::MoveFirst()
{
    A_GUARD_BEGIN
    aScopedLock hold(*lock_);
    ReleaseCurrent();
    cursor_ = first_;
    if (first_ < 1) return;
    for (int32_t number = numbers_.FindFirst(first_, last_); number != 0;
         number = numbers_.FindFirst(static_cast<int64_t>(number) + 1, last_)) {
        cursor_ = number;
        if (LoadCurrent(cursor_)) return;
    }
    cursor_ = last_;
    A_GUARD_END
}

void CHistoric::MoveLast()
{
    A_GUARD_BEGIN
    aScopedLock hold(*lock_);
    ReleaseCurrent();
    cursor_ = last_;
    if (first_ < 1) return;
    for (int32_t number = numbers_.FindLast(first_, last_); number != 0;
         number = numbers_.FindLast(first_, static_cast<int64_t>(number) - 1)) {
        cursor_ = number;
        if (LoadCurrent(cursor_)) return;
    }
    cursor_ = first_;
    A_GUARD_END
}

// The bound is checked before a number is loaded, so a file left outside the range never shows.
bool CHistoric::MoveNext()
{
    bool moved = false;
    A_GUARD_BEGIN
    aScopedLock hold(*lock_);
    if (current_ == nullptr) return false;
    ReleaseCurrent();
    // Evictions may have passed the cursor: their leftovers are not items any more.
    if (cursor_ < first_ - 1) cursor_ = first_ - 1;
    int32_t number = numbers_.FindFirst(static_cast<int64_t>(cursor_) + 1, last_);
    for (; number != 0; number = numbers_.FindFirst(static_cast<int64_t>(number) + 1, last_))
        if (LoadCurrent(number)) break;
    if (cursor_ <= last_) cursor_ = number != 0 ? number : last_ + 1;
    moved = current_ != nullptr;
    A_GUARD_END
    return moved;
}

bool CHistoric::MovePrevious()
{
    bool moved = false;
    A_GUARD_BEGIN
    aScopedLock hold(*lock_);
    if (current_ == nullptr) return false;
    ReleaseCurrent();
    int32_t number = numbers_.FindLast(first_, static_cast<int64_t>(cursor_) - 1);
    for (; number != 0; number = numbers_.FindLast(first_, static_cast<int64_t>(number) - 1))
        if (LoadCurrent(number)) break;
    if (cursor_ >= first_) cursor_ = number != 0 ? number : first_ - 1;
    moved = current_ != nullptr;
    A_GUARD_END
    return moved;
}

CItem* CHistoric::GetCurrent()
{
    CItem* item = nullptr;
    A_GUARD_BEGIN
    aScopedLock hold(*lock_);
    if (current_ != nullptr) current_->AddRef();
    item = current_;
    A_GUARD_END
    return item;
}

// Under the lock, so that a move never sees a type of one call with the id of another.
void CHistoric::SetFilter(int32_t detectorType, int32_t detectorId)
{
    A_GUARD_BEGIN
    aScopedLock hold(*lock_);
    if (filter_ == nullptr) return;
    filter_->SetDetectorType(detectorType < 1 ? -1 : detectorType);
    filter_->SetDetectorId(detectorId);
    A_GUARD_END
}

aString CHistoric::GetFolder() const
{
    aScopedLock hold(*lock_);
    return folder_;
}

void CHistoric::Terminate()
{
    A_GUARD_BEGIN
    aScopedLock hold(*lock_);
    ReleaseCurrent();
    filter_.reset();
    A_GUARD_END
}

int32_t CHistoric::GetFirst() const
{
    aScopedLock hold(*lock_);
    return first_;
}

int32_t CHistoric::GetLast() const
{
    aScopedLock hold(*lock_);
    return last_;
}

int32_t CHistoric::GetCapacity() const
{
    aScopedLock hold(*lock_);
    return capacity_;
}
