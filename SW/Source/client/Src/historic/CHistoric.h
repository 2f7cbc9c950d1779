// CHistoric (client library): one local historic of a unit: numbered items in a folder, counting up from
// 1 across restarts, the oldest and newest numbers kept in "cache.dat", the oldest items evicted beyond
// the capacity, and one cursor with a detector filter shared by every application thread.
// CHistoricIncidences and CHistoricSummaries give the item class and its files.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "aCriticalSection.h"
#include "aItemNumbers.h"
#include "aString.h"

class CFilter;
class CItem;

class CHistoric {
public:
    CHistoric();
    CHistoric(const CHistoric&) = delete;
    CHistoric& operator=(const CHistoric&) = delete;
    virtual ~CHistoric();

    // folder ends in a slash (one is added when missing) and exists already. Reads "cache.dat"; when it
    // is missing or garbled, older than the numbered files, or reaches past them, the range comes from
    // the files themselves.
    // A capacity below 0 counts as 0. unitId only prefixes the log lines.
    void Initialize(const aString& folder, int32_t capacity, int32_t unitId = 0);
    // Stores item under the next number, then evicts the oldest beyond the capacity; the caller keeps its
    // reference. False when the item or "cache.dat" cannot be written: then nothing has changed.
    bool Add(CItem* item);

    // Cursor on the oldest (newest) matching item; the outcome shows through GetCurrent.
    virtual void MoveFirst();
    // True when the cursor reached another matching item; false (cursor one past the end) otherwise, and
    // from then on until MoveFirst or MoveLast.
    virtual bool MoveNext();
    virtual bool MovePrevious();
    virtual void MoveLast();
    // The item under the cursor with one reference added for the caller, or null.
    CItem* GetCurrent();

    // A detector type below 1 means any type; an id of -1 any id. Applies from the next move.
    void SetFilter(int32_t detectorType, int32_t detectorId);
    aString GetFolder() const;
    // Held by every operation above; recursive.
    aCriticalSection* GetLock() { return lock_.get(); }
    // The same lock, shared with the items made for this historic, which may outlive it.
    std::shared_ptr<aCriticalSection> GetSharedLock() const { return lock_; }
    // Releases the current item and the filter; the historic is not used afterwards.
    void Terminate();

    int32_t GetFirst() const;
    int32_t GetLast() const;
    int32_t GetCapacity() const;

    // A new item (one reference for the caller) read from its files, or null when it has none.
    virtual CItem* LoadItem(const aString& folder, int32_t number) = 0;
    // Removes the item's files.
    virtual void DeleteItem(const aString& folder, int32_t number) = 0;

protected:
    int32_t GetUnitId() const { return unitId_; }
    // For LoadItem: the item make gives (a new one, one reference) read from number's files in folder, or
    // null, nothing made, when number has no text file, and null, the item released, when it does not load.
    CItem* LoadNew(const aString& folder, int32_t number, CItem* (*make)(CHistoric&));
    // Names (without the folder) of the plain files of folder that match pattern ("*", "?").
    static std::vector<aString> FindFiles(const aString& folder, const char* pattern);
    // The number of a stored item's text name ("%.8d.txt" exactly, 1 and above); -1 else.
    static int32_t ParseTextName(const aString& name);

private:
    void ReadCache();
    void ScanFolder();
    bool FitRangeToItems();
    void RemoveStaleTemporaries() const;
    bool WriteCache(int32_t first, int32_t last);
    void ReleaseCurrent();
    bool Matches(CItem* item);
    // Loads number into the current item when it matches; true when it did.
    bool LoadCurrent(int32_t number);
    aString CachePath() const;

    CItem* current_;  // one reference held; guarded by lock_
    aString folder_;
    std::unique_ptr<CFilter> filter_;  // guarded by lock_
    int32_t capacity_;
    int32_t first_;   // -1 while nothing was stored
    int32_t last_;    // 0 while nothing was stored
    int32_t cursor_;
    int32_t unitId_;
    aItemNumbers numbers_;  // of the text files in the folder; guarded by lock_
    std::shared_ptr<aCriticalSection> lock_;  // never null
};
