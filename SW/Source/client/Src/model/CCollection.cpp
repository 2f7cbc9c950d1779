#include "CCollection.h"

#include "aLog.h"
#include "aScopedLock.h"

CCollection::CCollection() {}

CCollection::~CCollection() {}

bool CCollection::Append(ICollectionItem* item)
{
    if (item == nullptr) {
        aLog::Error("CCollection::Append: null item refused");
        return false;
    }
    ICollectionItem* replaced = nullptr;
    {
        aScopedLock lock(lock_);
        int32_t id = item->GetId();
        Position position = nullptr;
        if (index_.Lookup(id, position)) {
            replaced = list_.GetAt(position);
            list_.RemoveAt(position);
            index_.RemoveKey(id);
        }
        index_.SetAt(id, list_.AddTail(item));
    }
    // The replaced item's reference is given back outside the lock: its deletion may take other locks.
    // An item appended again holds one entry, so the reference it held before is given back too.
    if (replaced != nullptr) replaced->Release();
    return true;
}

bool CCollection::Remove(ICollectionItem* item)
{
    if (item == nullptr) return false;
    aScopedLock lock(lock_);
    int32_t id = item->GetId();
    Position position = nullptr;
    if (!index_.Lookup(id, position) || list_.GetAt(position) != item) return false;
    list_.RemoveAt(position);
    index_.RemoveKey(id);
    return true;
}

int32_t CCollection::Count() const
{
    aScopedLock lock(lock_);
    return list_.GetCount();
}

ICollectionItem* CCollection::First() const
{
    aScopedLock lock(lock_);
    if (list_.IsEmpty()) return nullptr;
    ICollectionItem* first = list_.GetAt(list_.GetHeadPosition());
    first->AddRef();
    return first;
}

ICollectionItem* CCollection::Next(ICollectionItem* item, bool releaseCurrent) const
{
    if (item == nullptr) return nullptr;
    ICollectionItem* next = nullptr;
    {
        aScopedLock lock(lock_);
        Position position = nullptr;
        if (index_.Lookup(item->GetId(), position) && position->GetNext() != nullptr) {
            next = position->GetNext()->GetValue();
            next->AddRef();
        }
    }
    // Given back after the look-up: the caller's reference kept item alive while its id was read.
    if (releaseCurrent) item->Release();
    return next;
}

ICollectionItem* CCollection::GetById(int32_t id) const
{
    aScopedLock lock(lock_);
    Position position = nullptr;
    if (!index_.Lookup(id, position)) return nullptr;
    ICollectionItem* item = list_.GetAt(position);
    item->AddRef();
    return item;
}
