// Process-wide message version table and message-id counter.
#include <atomic>
#include <mutex>

#include <openssl/rand.h>

#include "CMsg.h"
#include "aLog.h"

namespace {

// Keeps a current and a minimum version for type numbers 0 to 255, and hands out message ids.
// InitMsgVersions copies the versions from the type table once; until then every version reads 0
// and ids start at 1. Filling runs under initLock, while lookups, id draws and LowerMsgVersion
// work on the atomics without it.
struct ProtocolState {
    std::atomic<int32_t> current[256];
    std::atomic<int32_t> minimum[256];
    std::atomic<uint32_t> nextId{1};
    std::atomic<bool> initialised{false};
    std::mutex initLock;

    ProtocolState()
    {
        for (auto& v : current) v.store(0);
        for (auto& v : minimum) v.store(0);
    }

    void Fill(uint32_t firstMsgId)
    {
        for (auto& v : current) v.store(0);
        for (auto& v : minimum) v.store(0);
        size_t count = 0;
        const SMsgTypeInfo* rows = GetMsgTypeTable(&count);
        for (size_t i = 0; i < count; ++i) {
            const int32_t type = rows[i].type;
            if (type < 0 || type > 255) continue;
            current[type].store(rows[i].currentVersion);
            minimum[type].store(rows[i].minimumVersion);
        }
        nextId.store(firstMsgId);
    }
};

// Never destroyed, so nothing depends on the order of static destruction.
ProtocolState& State()
{
    static ProtocolState* state = new ProtocolState();
    return *state;
}

}  // namespace

void InitMsgVersions(uint32_t firstMsgId)
{
    ProtocolState& state = State();
    std::lock_guard<std::mutex> guard(state.initLock);
    // A repeated call changes nothing, so versions already lowered and ids already drawn are kept.
    if (state.initialised.load()) return;
    state.Fill(firstMsgId);
    state.initialised.store(true);
}

void InitMsgVersions() { InitMsgVersions(RandomFirstMsgId()); }

uint32_t RandomFirstMsgId()
{
    uint32_t value = 0;
    if (RAND_bytes(reinterpret_cast<unsigned char*>(&value), sizeof value) != 1) {
        aLog::Warning("Protocol: no random source for the first message id, starting at 1");
        value = 1;
    }
    // Setting the low bit makes the first id odd and nonzero. NextMsgId adds 2, so ids stay odd
    // even across the 32-bit wrap: 6 becomes 7, then 9, 11.
    return value | 1u;
}

uint32_t NextMsgId() { return State().nextId.fetch_add(2); }

int32_t GetMsgCurrentVersion(uint32_t type) { return type > 255 ? 0 : State().current[type].load(); }

int32_t GetMsgMinimumVersion(uint32_t type) { return type > 255 ? 0 : State().minimum[type].load(); }

bool LowerMsgVersion(uint32_t type, int32_t fromVersion, bool* changed)
{
    if (changed) *changed = false;
    if (type > 255) return false;
    ProtocolState& state = State();
    if (fromVersion <= state.minimum[type].load()) return false;
    const int32_t target = fromVersion - 1;
    int32_t current = state.current[type].load();
    // A failed exchange reloads current, so the loop ends once another thread has reached the
    // target, and the version is never raised. With current 3 and minimum 0, a call from version 3
    // stores 2 and sets changed; a second call from 3 returns true with changed false.
    while (current > target) {
        if (state.current[type].compare_exchange_weak(current, target)) {
            if (changed) *changed = true;
            break;
        }
    }
    return true;
}

void ResetMsgVersionsForTesting(uint32_t firstMsgId)
{
    ProtocolState& state = State();
    std::lock_guard<std::mutex> guard(state.initLock);
    state.Fill(firstMsgId);
    state.initialised.store(true);
}
