// CCollection: a thread-safe, ordered list of reference-counted items that can also be looked up
// by the item's key. The collection holds one reference to each item, the one Append receives.
// With AddRef-on-get set, every getter hands the caller a reference of its own to release;
// without it a returned item is borrowed and valid only while it stays in the collection.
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
    // Frees the nodes and the index; releases no item (owners remove their items first).
    ~CCollection();

    void SetAddRefOnGet(bool addRef) { addRefOnGet_ = addRef; }
    bool GetAddRefOnGet() const { return addRefOnGet_; }

    int32_t Count();
    // Takes the caller's reference. An item already held under the same key is unlinked and
    // released (the collection's reference to it goes with it).
    void Append(ICollectionItem* item);
    // Unlinks the item when its key is present, then releases the given item in every case: the
    // caller hands over a reference it owns.
    void Remove(ICollectionItem* item);
    ICollectionItem* GetById(int32_t key);
    ICollectionItem* GetAt(int32_t index);
    ICollectionItem* First();
    // The item after the given one (found by its key), or null.
    ICollectionItem* Next(ICollectionItem* item);

private:
    typedef aListNode<ICollectionItem*>* Node;

    ICollectionItem* Hand(ICollectionItem* item);

    aMap<int32_t, Node> index_;
    aList<ICollectionItem*> items_;
    bool addRefOnGet_;
    aCriticalSection lock_;
};
