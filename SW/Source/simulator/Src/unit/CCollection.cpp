/*
 * Keeps each item in two structures: items_ holds the order and index_ maps the key to the list
 * node, so finding or unlinking by key needs no walk. Both change together under lock_, while
 * Release is called after the lock is gone. The getters go through Hand with the lock held, so a
 * reference is added before another thread can remove the item.
 */
#include "CCollection.h"

#include "aScopedLock.h"

CCollection::CCollection() : addRefOnGet_(false) {}

CCollection::~CCollection()
{
    items_.RemoveAll();
    index_.RemoveAll();
}

int32_t CCollection::Count()
{
    aScopedLock lock(lock_);
    return items_.GetCount();
}

void CCollection::Append(ICollectionItem* item)
{
    if (item == nullptr)
        return;
    const int32_t key = item->GetId();
    ICollectionItem* displaced = nullptr;
    {
        aScopedLock lock(lock_);
        Node old = nullptr;
        if (index_.Lookup(key, old)) {
            displaced = old->GetValue();
            items_.RemoveAt(old);
            index_.RemoveKey(key);
        }
        // A repeated key moves to the end: 1, 2, 3 and a new item with key 2 give 1, 3, 2.
        index_[key] = items_.AddTail(item);
    }
    // The collection's reference to a displaced item would otherwise be lost.
    if (displaced != nullptr && displaced != item)
        displaced->Release();
}

void CCollection::Remove(ICollectionItem* item)
{
    if (item == nullptr)
        return;
    {
        aScopedLock lock(lock_);
        const int32_t key = item->GetId();
        Node node = nullptr;
        if (index_.Lookup(key, node)) {
            items_.RemoveAt(node);
            index_.RemoveKey(key);
        }
    }
    item->Release();
}

ICollectionItem* CCollection::Hand(ICollectionItem* item)
{
    if (item != nullptr && addRefOnGet_)
        item->AddRef();
    return item;
}

ICollectionItem* CCollection::GetById(int32_t key)
{
    aScopedLock lock(lock_);
    Node node = nullptr;
    return index_.Lookup(key, node) ? Hand(node->GetValue()) : nullptr;
}

ICollectionItem* CCollection::GetAt(int32_t index)
{
    aScopedLock lock(lock_);
    Node node = items_.FindIndex(index);
    return node != nullptr ? Hand(node->GetValue()) : nullptr;
}

ICollectionItem* CCollection::First()
{
    aScopedLock lock(lock_);
    Node node = items_.GetHeadPosition();
    return node != nullptr ? Hand(node->GetValue()) : nullptr;
}

// The given item must still be alive, as its key is read; if that key has left the collection
// meanwhile, the walk ends with null.
ICollectionItem* CCollection::Next(ICollectionItem* item)
{
    if (item == nullptr)
        return nullptr;
    aScopedLock lock(lock_);
    Node node = nullptr;
    if (!index_.Lookup(item->GetId(), node) || node->GetNext() == nullptr)
        return nullptr;
    return Hand(node->GetNext()->GetValue());
}
