// CItem (client library): the base of the items a unit's historic stores and hands to the application
// (incidences and summaries): a reference count and the item's number in its historic.
#pragma once

#include <cstdint>

#include "CRefCounter.h"

class CItem : public CRefCounter {
public:
    // 0 until the item is stored or loaded.
    int32_t GetNumber() const { return number_; }
    void SetNumber(int32_t number) { number_ = number; }

protected:
    // One reference, the creator's.
    CItem() : number_(0) {}
    ~CItem() override {}

private:
    int32_t number_;
};
