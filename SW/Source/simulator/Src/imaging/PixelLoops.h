// Marks for the pixel loops that run over whole pictures. Under ThreadSanitizer such a loop is left
// uninstrumented (a check per byte makes a frame take a tenth of a second) and announces the rows
// it reads and writes as whole ranges instead, so races on the pictures are still found.
#pragma once

#include <cstddef>

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_read_range(void* address, unsigned long size);
extern "C" void __tsan_write_range(void* address, unsigned long size);
#define KIT_PIXEL_LOOP __attribute__((no_sanitize_thread))
#else
#define KIT_PIXEL_LOOP
#endif

namespace PixelLoops {

inline void NoteRead(const void* address, size_t size)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_read_range(const_cast<void*>(address), size);
#else
    (void)address;
    (void)size;
#endif
}

inline void NoteWrite(void* address, size_t size)
{
#if defined(__SANITIZE_THREAD__)
    __tsan_write_range(address, size);
#else
    (void)address;
    (void)size;
#endif
}

}  // namespace PixelLoops
