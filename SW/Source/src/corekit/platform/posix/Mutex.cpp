/*
 * Keeps a pthread mutex in the object's own byte storage and passes each call on to it through
 * Native; TryLock does not wait, and reports false for every nonzero result.
 */
#include "platform/Mutex.h"

#include <pthread.h>

namespace platform {
namespace {

static_assert(sizeof(pthread_mutex_t) <= 64, "mutex storage too small");

pthread_mutex_t* Native(unsigned char* storage) { return reinterpret_cast<pthread_mutex_t*>(storage); }

}  // namespace

Mutex::Mutex() { pthread_mutex_init(Native(storage_), nullptr); }

Mutex::~Mutex() { pthread_mutex_destroy(Native(storage_)); }

void Mutex::Lock() { pthread_mutex_lock(Native(storage_)); }

bool Mutex::TryLock() { return pthread_mutex_trylock(Native(storage_)) == 0; }

void Mutex::Unlock() { pthread_mutex_unlock(Native(storage_)); }

}  // namespace platform
