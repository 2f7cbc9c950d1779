// CCollection: a unit's detectors or traffic lights, in the order they were appended and indexed by id.
// The collection holds one reference on every item it contains; every call takes the collection's lock,
// so any thread may use it.
#pragma once

#include <cstdint>

#include "ICollectionItem.h"
#include "aCriticalSection.h"
#include "aList.h"
#include "aMap.h"

class CCollection {
public:
    CCollection();
    CCollection(const CCollection&) = delete;
    CCollection& operator=(const CCollection&) = delete;
    // Releases nothing: the owner empties the collection first.
    virtual ~CCollection();

    // Takes over the caller's reference on item and adds it at the end. An item already held under the
    // same id is taken out first and the collection's reference on it is given back. A null item is
    // refused (false).
    bool Append(ICollectionItem* item);
    // Takes item out without releasing it (the caller then owns the collection's reference). False, and
    // nothing changed, when the collection holds no entry for item's id or holds another item under it.
    bool Remove(ICollectionItem* item);
    int32_t Count() const;
    // The first item with one reference added for the caller, or null.
    ICollectionItem* First() const;
    // The item after item, with one reference added for the caller; null when item is absent or last.
    // When releaseCurrent is set, one reference of item is given back in every case (absent too).
    ICollectionItem* Next(ICollectionItem* item, bool releaseCurrent) const;
    // The item with that id, with one reference added for the caller, or null.
    ICollectionItem* GetById(int32_t id) const;

private:
    typedef aList<ICollectionItem*>::Position Position;

    aMap<int32_t, Position> index_;  // item id to its place in list_
    aList<ICollectionItem*> list_;   // in the order of appending
    mutable aCriticalSection lock_;
};
