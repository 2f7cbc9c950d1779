// libKelto.so as an application loads it: opened with dlopen once, each export resolved by its plain
// name and kept; K(name) is the export with the type Kelto.h gives it.
#pragma once
#include <dlfcn.h>

#include <map>
#include <mutex>
#include <stdexcept>
#include <string>

#include "Kelto.h"

#ifndef KIT_KELTO_PATH
#error "KIT_KELTO_PATH must name libKelto.so"
#endif

namespace fake {

// The library, or null when it cannot be opened (dlerror() says why).
inline void* KeltoLibrary()
{
    static void* library = dlopen(KIT_KELTO_PATH, RTLD_NOW | RTLD_LOCAL);
    return library;
}

// The export of that name; std::runtime_error when the library does not export it. Any thread.
inline void* KeltoSymbol(const char* name)
{
    static std::mutex mutex;
    static std::map<std::string, void*>* symbols = new std::map<std::string, void*>();
    std::lock_guard<std::mutex> lock(mutex);
    auto found = symbols->find(name);
    if (found != symbols->end()) return found->second;
    void* symbol = KeltoLibrary() != nullptr ? dlsym(KeltoLibrary(), name) : nullptr;
    if (symbol == nullptr) throw std::runtime_error(std::string("not exported: ") + name);
    (*symbols)[name] = symbol;
    return symbol;
}

}  // namespace fake

#define K(name) (reinterpret_cast<decltype(&name)>(fake::KeltoSymbol(#name)))
