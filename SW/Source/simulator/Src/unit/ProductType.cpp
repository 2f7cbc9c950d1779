/*
 * Keeps the process's product type in one atomic, so it can be read on one thread while another
 * sets it.
 */
#include "ProductType.h"

#include <atomic>

namespace {

std::atomic<int32_t>& ProcessProductType()
{
    // Never deleted, so it stays usable during static destruction.
    static std::atomic<int32_t>* value = new std::atomic<int32_t>(TenbrookeMR);
    return *value;
}

}  // namespace

ProductType GetProcessProductType() { return static_cast<ProductType>(ProcessProductType().load()); }

void SetProcessProductType(ProductType productType) { ProcessProductType().store(productType); }
