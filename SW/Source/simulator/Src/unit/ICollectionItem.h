// ICollectionItem: a reference-counted item that a CCollection can hold and look up by its own key
// (a detector's Id, a traffic light's StaticId, a frame's id, an incidence's id).
#pragma once

#include <cstdint>

#include "aSyncRefCounter.h"

class ICollectionItem : public aSyncRefCounter {
public:
    virtual int32_t GetId() const = 0;

protected:
    ICollectionItem() = default;
};
