// ICollectionItem: what a CCollection holds: an object with an id and a reference count. The
// collection finds items by GetId and takes and gives back references through AddRef and Release.
#pragma once

#include <cstdint>

class ICollectionItem {
public:
    // The id the collection indexes the item by; it must not change while the item is in a collection.
    virtual int32_t GetId() const = 0;
    virtual void AddRef() = 0;
    // The item may be gone when this returns.
    virtual void Release() = 0;

protected:
    // Items are deleted through their reference count, never through this interface.
    ~ICollectionItem() = default;
};
