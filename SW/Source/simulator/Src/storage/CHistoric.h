// CHistoric: one folder of numbered stored items (incidences or summaries) with the index file
// "cache.dat" (oldest and newest number) and a size limit in megabytes; the oldest items are
// removed when the files' size on disk reaches the limit. Each kind names its folder, its setting
// and the files an item may have.
#pragma once

#include <cstdint>

#include "aCriticalSection.h"
#include "aItemNumbers.h"
#include "aList.h"
#include "aString.h"

class IItem;

class CHistoric {
public:
    static constexpr int32_t kMegabyte = 1048576;

    CHistoric();
    CHistoric(const CHistoric&) = delete;
    CHistoric& operator=(const CHistoric&) = delete;
    virtual ~CHistoric();

    // Reads the kind's setting from the globals file and scans the kind's folder; false, logged,
    // when the setting is missing or negative or the folder cannot be read.
    virtual bool Initialize(const aString& globalsFile) = 0;
    // Appends the names (without folder) of every file an item of that number may have.
    virtual void GetFiles(int32_t number, aList<aString>& names) const = 0;

    // Stores the item (borrowed) under the next number; true at once when the maximum is 0.
    bool Save(IItem* item);
    // Removes the oldest items while the size is at or above the maximum; never the newest.
    bool AdjustHistoricSize();

    int32_t GetNewest() const;
    int32_t GetOldest() const;
    int32_t GetMaximumSize() const;
    int32_t GetSizeMegabytes() const;
    int32_t GetSizeBytes() const;
    aString GetFolder() const;

    // Item number of a stored file's name ("%.8d" exactly, then '.' or '_'), 0 when it has none.
    static int32_t GetItemNumber(const aString& name);

protected:
    // What tells one kind from the other in Initialize.
    struct SKindSettings {
        const char* firstLine;    // Message line logged first
        const char* settingKey;   // "Global/Disk...Size"
        const char* owner;        // prefix of the setting's Error lines
        const char* const* itemSuffixes;  // what follows "%.8d" in an item's files, null-terminated
    };

    // The kinds' process-wide folders; safe from any thread.
    enum class EKind { kIncidences, kSummaries };
    static void SetKindFolder(EKind kind, const aString& folder);
    static aString GetKindFolder(EKind kind);

    // The kinds' Initialize: the setting, then the start-up scan.
    bool Initialize(const aString& globalsFile, const aString& folder, const SKindSettings& settings);
    // The start-up scan of the folder.
    bool Initialize();

    void AddSize(int64_t sizeOnDisk);
    void SubtractSize(int64_t sizeOnDisk);

private:
    struct SRange {
        int32_t oldest = 0;
        int32_t newest = 0;
    };

    bool ScanFolder();
    // The lowest and highest numbers of the items in the folder; 0 and 0 when there is none.
    SRange GetStoredRange() const;
    bool ReadIndex(SRange& range, bool& garbled) const;
    bool WriteIndex(int32_t oldest, int32_t newest) const;
    bool SetRangeFromIndex();
    bool DropInterruptedSave(int32_t number);
    void AddItemFiles(const IItem& item);
    bool RemoveItem(int32_t number);
    aString GetIndexPath() const;

    aString folder_;
    mutable aCriticalSection lock_;
    int32_t maximumSize_;
    int32_t sizeMegabytes_;
    int32_t sizeBytes_;
    int32_t oldest_;
    int32_t newest_;
    aItemNumbers numbers_;  // of the items in the folder
};
