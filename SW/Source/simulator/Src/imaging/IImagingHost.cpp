/*
 * Holds the one process-wide host pointer in an atomic; it is borrowed, so replacing it deletes
 * nothing.
 */
#include "IImagingHost.h"

#include <atomic>

namespace {

std::atomic<IImagingHost*>& CurrentHost()
{
    static std::atomic<IImagingHost*> host(nullptr);
    return host;
}

}  // namespace

void IImagingHost::SetCurrent(IImagingHost* host) { CurrentHost().store(host); }

IImagingHost* IImagingHost::GetCurrent() { return CurrentHost().load(); }
