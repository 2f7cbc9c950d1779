/*
 * Keeps numbered items as files in one folder and deletes the oldest once the folder reaches a
 * limit in megabytes. Initialize counts the files and settles the range of numbers between
 * cache.dat and what is really stored. Save takes the next number, writes the index, lets the item
 * write its files and has AdjustHistoricSize trim the folder. Range, size and stored numbers are
 * guarded by lock_, which AdjustHistoricSize takes again while Save or Initialize holds it, so one
 * thread must be able to take it twice.
 */
#include "CHistoric.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "Config.h"
#include "IItem.h"
#include "UnitRoutines.h"
#include "aDiskFile.h"
#include "aFileFind.h"
#include "aFileSystem.h"
#include "aLog.h"
#include "aScopedLock.h"
#include "aWholeFile.h"

namespace {

const char* const kIndexName = "cache.dat";
constexpr int32_t kLargestNumber = aItemNumbers::kLargestNumber;

struct KindFolders {
    // Process-wide rather than part of one CHistoric, hence a mutex of its own. The EKind value
    // indexes the two folders without a check, so it must be 0 or 1.
    std::mutex mutex;
    aString folders[2];
};

// Never destroyed, so a late reader still finds it.
KindFolders& Folders()
{
    static KindFolders* folders = new KindFolders();
    return *folders;
}

// A whole decimal number from 0 to the largest int32, blanks around it allowed.
bool ParseIndexLine(const aString& line, int32_t& value)
{
    const char* text = line.CStr();
    while (*text == ' ' || *text == '\t')
        ++text;
    int32_t number = 0;
    text = aItemNumbers::ReadNumber(text, &number);
    if (text == nullptr)
        return false;
    while (*text == ' ' || *text == '\t')
        ++text;
    // The number must fill the line: "12 x" fails and leaves value untouched, as value is set only
    // at the end.
    if (*text != '\0')
        return false;
    value = number;
    return true;
}

// Unfinished files of this system's writers: a hidden name ending in ".tmp".
bool IsTemporaryName(const aString& name)
{
    const int32_t length = name.GetLength();
    return length > 4 && name.CStr()[0] == '.' && std::strcmp(name.CStr() + length - 4, ".tmp") == 0;
}

}  // namespace

CHistoric::CHistoric()
    : folder_(), lock_(), maximumSize_(0), sizeMegabytes_(0), sizeBytes_(0), oldest_(0), newest_(0)
{
}

CHistoric::~CHistoric() = default;

int32_t CHistoric::GetItemNumber(const aString& name)
{
    const char* rest = nullptr;
    const int32_t number = aItemNumbers::ParseLeadingNumber(name.CStr(), &rest);
    // rest starts out null and is looked at only after a number was found. The mark behind the
    // number keeps a name such as "12abc" from counting as item 12.
    return number != 0 && (*rest == '.' || *rest == '_') ? number : 0;
}

// Checks the settings before it stores any, so a refused call leaves the earlier folder and limit
// in place. A limit of 0 is accepted and makes Save store nothing.
bool CHistoric::Initialize(const aString& globalsFile, const aString& folder, const SKindSettings& settings)
{
    aLog::Message("%s", settings.firstLine);
    Config config(globalsFile.CStr());
    int32_t maximum = 0;
    if (!config.GetInt(settings.settingKey, maximum)) {
        aLog::Error("%s: Missing or wrong configuration parameter (%s)", settings.owner, settings.settingKey);
        return false;
    }
    if (maximum < 0) {
        aLog::Error("%s: Invalid configuration parameter (%s=%d)", settings.owner, settings.settingKey, maximum);
        return false;
    }
    if (folder.GetLength() == 0) {
        aLog::Error("%s: No folder set for the historic", settings.owner);
        return false;
    }
    {
        aScopedLock lock(lock_);
        folder_ = folder;
        maximumSize_ = maximum;
        std::vector<std::string> suffixes;
        for (const char* const* suffix = settings.itemSuffixes; suffix != nullptr && *suffix != nullptr; ++suffix)
            suffixes.emplace_back(*suffix);
        numbers_.SetSuffixes(std::move(suffixes));
    }
    return Initialize();
}

bool CHistoric::Initialize()
{
    aScopedLock lock(lock_);
    // ScanFolder adds to the size, so it goes back to zero first; otherwise a second call would
    // count the folder twice.
    sizeMegabytes_ = 0;
    sizeBytes_ = 0;
    oldest_ = 0;
    newest_ = 0;
    CreateFolder(folder_);
    if (!ScanFolder())
        return false;
    // A fresh folder needs no index yet: the numbers stay at 0 and the first Save writes cache.dat
    // with 1 and 1.
    if (!aFileSystem::FileExists(GetIndexPath()) && numbers_.IsEmpty() && sizeMegabytes_ == 0) {
        aLog::Message("Historic: Empty folder, initialize complete");
        return true;
    }
    if (!SetRangeFromIndex())
        return false;
    // The result is not used: the range is settled by now, so a failed trim does not fail the
    // start.
    AdjustHistoricSize();
    aLog::Verbose("Historic Initialized (size:[M:%d B:%d] maxSize:%d) (id's min:%d max:%d)", sizeMegabytes_,
                  sizeBytes_, maximumSize_, oldest_, newest_);
    return true;
}

// Counts the size of every file but the index, notes the numbers of the items and removes files
// left unfinished by a crash.
bool CHistoric::ScanFolder()
{
    numbers_.Clear();
    std::unique_ptr<aFileFind> cursor(aFileSystem::FindFirst(folder_, "*", aFileFind::kFilesOnly));
    if (cursor == nullptr) {
        aLog::Error("Historic can't open folder '%s'", folder_.CStr());
        return false;
    }
    aString name;
    while (aFileSystem::FindNext(cursor.get(), &name, nullptr)) {
        if (name == kIndexName)
            continue;
        const aString path = aString::Format("%s/%s", folder_.CStr(), name.CStr());
        if (IsTemporaryName(name)) {
            aLog::Warning("Historic: Removing unfinished file '%s'", path.CStr());
            aFileSystem::RemoveFile(path);
            continue;
        }
        AddSize(aFileSystem::GetSizeOnDisk(path));
        numbers_.AddName(name.CStr());
    }
    return true;
}

CHistoric::SRange CHistoric::GetStoredRange() const
{
    SRange stored;
    stored.oldest = numbers_.GetLowest();
    stored.newest = numbers_.GetHighest();
    return stored;
}

// Takes the range from the index; a missing or garbled index, or one that reaches past the stored
// items, is rebuilt from them, and one that leaves stored items outside its range is widened to them.
bool CHistoric::SetRangeFromIndex()
{
    // stored is what the folder holds, range what cache.dat says, and 0 stands for no item.
    // Whichever branch runs, the range ends up equal to the stored one; the branches differ in
    // what they log and in whether the index is rewritten.
    SRange stored = GetStoredRange();
    SRange range;
    bool rewrite = false;
    if (aFileSystem::FileExists(GetIndexPath())) {
        bool garbled = false;
        if (!ReadIndex(range, garbled)) {
            aLog::Error("Historic can't open file cache.dat");
            return false;
        }
        // The index names the item being saved before its files are written: numbers go on after the
        // newest finished item.
        if (!garbled && DropInterruptedSave(range.newest)) {
            // With an index of 5..9 and item 9 unfinished, newest falls back to 8. With 9..9 it
            // drops below oldest, and an oldest of 0 then marks the range as holding no item.
            --range.newest;
            if (range.newest < range.oldest)
                range.oldest = 0;
            stored = GetStoredRange();
            rewrite = true;
        }
        if (garbled) {
            aLog::Warning("Historic: cache.dat garbled, range rebuilt from the folder (id's min:%d max:%d)",
                          stored.oldest, stored.newest);
            range = stored;
            rewrite = true;
        } else if ((range.oldest != 0 && range.oldest < stored.oldest) || range.newest > stored.newest) {
            // Numbers no stored item has: the next save would go on from a newest that may be far off.
            aLog::Warning("Historic: cache.dat range %d..%d does not fit the stored items, range rebuilt from the "
                          "folder (id's min:%d max:%d)",
                          range.oldest, range.newest, stored.oldest, stored.newest);
            // A save cut off before its first file also ends here: an index of 5..9 over items
            // 5..8 goes back to a newest of 8, and the next save uses 9.
            range = stored;
            rewrite = true;
        } else if (stored.newest != 0 &&
                   (range.oldest == 0 || stored.oldest < range.oldest || stored.newest > range.newest)) {
            // An index of 5..8 over items 3..10 becomes 3..10. Without this, Save would give out 9
            // and 10 a second time and trimming would pass over 3 and 4.
            if (range.oldest == 0 || stored.oldest < range.oldest)
                range.oldest = stored.oldest;
            if (stored.newest > range.newest)
                range.newest = stored.newest;
            aLog::Warning("Historic: cache.dat widened to the stored items (id's min:%d max:%d)", range.oldest,
                          range.newest);
            rewrite = true;
        }
    } else {
        aLog::Warning("Historic: cache.dat missing, range rebuilt from the folder (id's min:%d max:%d)",
                      stored.oldest, stored.newest);
        range = stored;
        rewrite = true;
    }
    oldest_ = range.oldest;
    newest_ = range.newest;
    return !rewrite || WriteIndex(oldest_, newest_);
}

// An item is finished once its description ("%.8d.xml") is written, last of its files (a summary is
// nothing else); files of the number without one are what a crash left of the save.
bool CHistoric::DropInterruptedSave(int32_t number)
{
    // With no file of that number there is nothing to clear away; the caller's range check deals
    // with an index that ran ahead.
    if (number <= 0 || !numbers_.Contains(number))
        return false;
    if (aFileSystem::FileExists(aString::Format("%s/%.8d.xml", folder_.CStr(), number)))
        return false;
    aLog::Warning("Historic: Removing unfinished item %d, left by an interrupted save", number);
    RemoveItem(number);
    numbers_.Remove(number);
    return true;
}

// The index goes to disk before the item's files, so a crash in between shows at the next start as
// a newest number without a description. False can also come from the trim at the end, when the
// item itself has been stored.
bool CHistoric::Save(IItem* item)
{
    aScopedLock lock(lock_);
    if (item == nullptr) {
        aLog::Error("Historic.Save: no item");
        return false;
    }
    if (maximumSize_ == 0)
        return true;
    if (newest_ >= kLargestNumber) {
        aLog::Error("Historic.Save: no item number left after %d", newest_);
        return false;
    }
    ++newest_;
    // The first item is also the oldest. oldest_ itself changes only once the index is written.
    const int32_t oldest = oldest_ == 0 ? newest_ : oldest_;
    if (!WriteIndex(oldest, newest_))
        return false;
    oldest_ = oldest;
    numbers_.Insert(newest_);  // also a failed item: what it wrote goes with it
    if (!item->Save(folder_, newest_)) {
        aLog::Error("Can't save item.");
        // What the item did write is counted, so that removing it later keeps the size right.
        AddItemFiles(*item);
        return false;
    }
    aLog::Verbose("Save pItem->Files:%d", item->GetFileNames().GetCount());
    AddItemFiles(*item);
    return AdjustHistoricSize();
}

void CHistoric::AddItemFiles(const IItem& item)
{
    const aList<aString>& names = item.GetFileNames();
    // These names are used as whole paths, unlike those from GetFiles, which RemoveItem joins to
    // the folder.
    for (auto position = names.GetHeadPosition(); position != nullptr;) {
        const aString& path = names.GetNext(position);
        if (aFileSystem::FileExists(path))
            AddSize(aFileSystem::GetSizeOnDisk(path));
    }
}

// Compares whole megabytes alone: with a limit of 100, trimming starts at 100 and stops at 99,
// whatever the byte part. With a limit of 0 the early return is never taken, so the items below
// the newest all go.
bool CHistoric::AdjustHistoricSize()
{
    aScopedLock lock(lock_);
    aLog::Verbose("AdjustHistoricSize maxSize:%d  currentSize:%d.%d  ", maximumSize_, sizeMegabytes_, sizeBytes_);
    if (sizeMegabytes_ < maximumSize_)
        return true;
    SRange range;
    bool garbled = false;
    if (!ReadIndex(range, garbled)) {
        aLog::Error("AdjustHistoricSize can't open file cache.dat");
        return false;
    }
    if (garbled) {
        aLog::Warning("AdjustHistoricSize: cache.dat garbled, using id's min:%d max:%d", oldest_, newest_);
        range.oldest = oldest_;
        range.newest = newest_;
    }
    // Over the stored items only, oldest first; never the newest number.
    const int64_t below = static_cast<int64_t>(range.newest) - 1;
    // With items 3, 5 and 10 in a range of 3..10, the search over 3..9 yields 3, then 5, then 0.
    // The newest item stays even when it alone exceeds the limit.
    for (int32_t number = numbers_.FindFirst(range.oldest, below);
         number != 0 && (sizeMegabytes_ >= maximumSize_ || maximumSize_ == 0);
         number = numbers_.FindFirst(static_cast<int64_t>(number) + 1, below)) {
        const bool removed = RemoveItem(number);
        numbers_.Remove(number);
        // Moves on to the next number, stored or not: after item 3 it is 4, even if the next item
        // is 5.
        if (removed)
            oldest_ = number + 1;
    }
    return WriteIndex(oldest_, newest_);
}

// Removes the files of one item that exist; true when at least one was removed.
bool CHistoric::RemoveItem(int32_t number)
{
    aList<aString> names;
    GetFiles(number, names);
    bool removed = false;
    for (auto position = names.GetHeadPosition(); position != nullptr;) {
        const aString path = aString::Format("%s/%s", folder_.CStr(), names.GetNext(position).CStr());
        if (!aFileSystem::FileExists(path))
            continue;
        // Read before the file goes, as it cannot be asked for afterwards; a file that resists
        // removal stays in the count.
        const int64_t size = aFileSystem::GetSizeOnDisk(path);
        if (!aFileSystem::RemoveFile(path)) {
            aLog::Error("Historic can't remove file '%s'", path.CStr());
            continue;
        }
        SubtractSize(size);
        removed = true;
    }
    return removed;
}

// Reads two lines; garbled when they are not two numbers of a consistent range.
bool CHistoric::ReadIndex(SRange& range, bool& garbled) const
{
    // False means the file could not be opened; bad content is reported through garbled. range may
    // then be half filled, so the callers replace both ends.
    aDiskFile file;
    if (!file.Open(GetIndexPath(), "rb"))
        return false;
    aString oldestLine;
    aString newestLine;
    const bool read = file.ReadLine(&oldestLine) && file.ReadLine(&newestLine);
    file.Close();
    // Zeros must come in pairs: 0 and 0 is an empty historic, while 0 and 5 is garbled, and so is
    // 7 and 5.
    garbled = !read || !ParseIndexLine(oldestLine, range.oldest) || !ParseIndexLine(newestLine, range.newest) ||
              (range.oldest == 0) != (range.newest == 0) || range.oldest > range.newest;
    return true;
}

// Writes the index whole to a temporary file beside it and renames that over it.
bool CHistoric::WriteIndex(int32_t oldest, int32_t newest) const
{
    const aString path = GetIndexPath();
    const aString text = aString::Format("%d\n%d\n", oldest, newest);
    const aWholeFile::EResult result = aWholeFile::Write(path, text.CStr(), static_cast<size_t>(text.GetLength()));
    if (result == aWholeFile::EResult::kNotCreated)
        aLog::Error("Historic.Save can't open file '%s'", path.CStr());
    else if (result == aWholeFile::EResult::kNotWritten)
        aLog::Error("Historic.Save can't write file '%s'", path.CStr());
    return result == aWholeFile::EResult::kWritten;
}

aString CHistoric::GetIndexPath() const
{
    return aString::Format("%s/%s", folder_.CStr(), kIndexName);
}

// The byte part stays below kMegabyte. What is added to it is below kMegabyte too, so one carry is
// enough: 10 bytes short of 4 megabytes, plus 30 bytes, gives 4 megabytes and 20 bytes.
void CHistoric::AddSize(int64_t sizeOnDisk)
{
    if (sizeOnDisk <= 0)
        return;
    int64_t megabytes = sizeMegabytes_;
    int64_t bytes = sizeBytes_;
    if (sizeOnDisk >= kMegabyte) {
        megabytes += sizeOnDisk / kMegabyte;
        sizeOnDisk %= kMegabyte;
    }
    bytes += sizeOnDisk;
    if (bytes >= kMegabyte) {
        megabytes += 1;
        bytes -= kMegabyte;
    }
    // Held at the largest number, since a wrapped negative size would look like free room to
    // AdjustHistoricSize.
    sizeMegabytes_ = static_cast<int32_t>(megabytes > kLargestNumber ? kLargestNumber : megabytes);
    sizeBytes_ = static_cast<int32_t>(bytes);
}

// Mirrors AddSize with a borrow: 5 megabytes and 10 bytes, less 30 bytes, leaves 4 megabytes and
// kMegabyte - 20 bytes.
void CHistoric::SubtractSize(int64_t sizeOnDisk)
{
    if (sizeOnDisk <= 0)
        return;
    int64_t megabytes = sizeMegabytes_;
    int64_t bytes = sizeBytes_;
    int64_t change = -sizeOnDisk;
    if (sizeOnDisk >= kMegabyte) {
        megabytes -= sizeOnDisk / kMegabyte;
        change = -(sizeOnDisk % kMegabyte);
    }
    bytes += change;
    if (bytes < 0) {
        megabytes -= 1;
        bytes += kMegabyte;
    }
    if (megabytes < 0) {  // never below nothing, whatever a file's size did meanwhile
        megabytes = 0;
        bytes = 0;
    }
    sizeMegabytes_ = static_cast<int32_t>(megabytes);
    sizeBytes_ = static_cast<int32_t>(bytes);
}

// Each getter locks for itself, so an oldest and a newest read one after the other may come from
// before and after a Save.
int32_t CHistoric::GetNewest() const
{
    aScopedLock lock(lock_);
    return newest_;
}

int32_t CHistoric::GetOldest() const
{
    aScopedLock lock(lock_);
    return oldest_;
}

int32_t CHistoric::GetMaximumSize() const
{
    aScopedLock lock(lock_);
    return maximumSize_;
}

int32_t CHistoric::GetSizeMegabytes() const
{
    aScopedLock lock(lock_);
    return sizeMegabytes_;
}

int32_t CHistoric::GetSizeBytes() const
{
    aScopedLock lock(lock_);
    return sizeBytes_;
}

aString CHistoric::GetFolder() const
{
    aScopedLock lock(lock_);
    return folder_;
}

void CHistoric::SetKindFolder(EKind kind, const aString& folder)
{
    std::lock_guard<std::mutex> lock(Folders().mutex);
    Folders().folders[static_cast<int>(kind)] = folder;
}

// Returns a copy made before the mutex is released, so a later SetKindFolder does not change the
// caller's string.
aString CHistoric::GetKindFolder(EKind kind)
{
    std::lock_guard<std::mutex> lock(Folders().mutex);
    return Folders().folders[static_cast<int>(kind)];
}
