/*
 * Reads, writes and removes a unit's traffic lights through request messages that the owning
 * configuration sends under its lock. A reply is decoded into a plain record, which
 * GetTrafficLight copies into a reference-counted object that the application can edit and add
 * lamps to. A light reaches the unit through Set, either directly or by way of ApplyTrafficLight,
 * which also logs the lamp count and the result.
 */
#include "CConfigTrafficLights.h"

#include <memory>
#include <new>

#include "CConfigGetTrafficLightMsgQ.h"
#include "CConfigGetTrafficLightMsgR.h"
#include "CConfigGetTrafficLightsCountMsgQ.h"
#include "CConfigRemoveTrafficLightMsgQ.h"
#include "CConfigSetTrafficLightMsgQ.h"
#include "CConfigTrafficLight.h"
#include "CConfiguration.h"
#include "CMsg.h"
#include "aLog.h"
#include "aScopedLock.h"

namespace {

// The source this part's lines name after the unit prefix.
constexpr char kSource[] = "CConfigTrafficLights";

}  // namespace

CConfigTrafficLights::~CConfigTrafficLights() = default;

int32_t CConfigTrafficLights::Count()
{
    // Covers both the reading of the session id and the exchange, so no other holder of the lock
    // can come between them.
    aScopedLock lock(owner_->GetLock());
    aLog::Verbose("%s CConfigTrafficLights: Count()", owner_->LogPrefix().CStr());
    CConfigGetTrafficLightsCountMsgQ query(static_cast<uint32_t>(owner_->GetUnitId()), owner_->GetSessionId());
    return owner_->Counted(&query, kSource, "Can't get trafficLights count.", "TrafficLightsCount ");
}

CTrafficLightData* CConfigTrafficLights::Get(int32_t index, int32_t id)
{
    aScopedLock lock(owner_->GetLock());
    const aString prefix = owner_->LogPrefix();
    aLog::Verbose("%s CConfigTrafficLights: Get trafficLights info()", prefix.CStr());
    CConfigGetTrafficLightMsgQ query(static_cast<uint32_t>(owner_->GetUnitId()), owner_->GetSessionId(), index,
                                     static_cast<uint32_t>(id));
    // A null reply means there is nothing to decode and ends the call; any other reply is freed
    // when the method returns.
    std::unique_ptr<CMsg> reply(owner_->Transact(&query));
    if (reply == nullptr) {
        aLog::Error("%s CConfigTrafficLights: Can't get trafficLight information (indx %d tlId %d).", prefix.CStr(),
                    static_cast<int>(index), static_cast<int>(id));
        return nullptr;
    }
    std::unique_ptr<CTrafficLightData> record(new (std::nothrow) CTrafficLightData());
    // The allocation is tested first because ReadTrafficLight fills the record through a
    // reference. If it refuses the reply, the unique_ptr frees the partly filled record, so the
    // caller sees a complete light or null.
    if (record == nullptr || !static_cast<CConfigGetTrafficLightMsgR&>(*reply).ReadTrafficLight(*record)) {
        aLog::Error("%s CConfigTrafficLights: Can't initalize trafficLight", prefix.CStr());
        return nullptr;
    }
    aLog::Verbose("%s CConfigTrafficLights: trafficLight received", prefix.CStr());
    return record.release();
}

// Passes the record on without checking its Id or lamps. The action is narrowed to 16 bits, which
// leaves 2 and 3 as they are but would turn 65539 into 3.
int32_t CConfigTrafficLights::Set(int32_t action, const CTrafficLightData& record, int32_t oldId)
{
    aScopedLock lock(owner_->GetLock());
    aLog::Verbose("%s CConfigTrafficLights: Set TrafficLight (action=%d)", owner_->LogPrefix().CStr(),
                  static_cast<int>(action));
    CConfigSetTrafficLightMsgQ query(static_cast<uint32_t>(owner_->GetUnitId()), owner_->GetSessionId(),
                                     static_cast<uint16_t>(action), record, oldId);
    return owner_->SetResult(&query, kSource, "TrafficLight set", "Can't set trafficLight");
}

bool CConfigTrafficLights::Remove(int32_t index, int32_t id)
{
    aScopedLock lock(owner_->GetLock());
    aLog::Verbose("%s CConfigTrafficLights: Remove item with index=%d or id=%d", owner_->LogPrefix().CStr(),
                  static_cast<int>(index), static_cast<int>(id));
    // The index keeps its sign, while the id is converted to unsigned, so an id of -1 becomes
    // 4294967295.
    CConfigRemoveTrafficLightMsgQ query(static_cast<uint32_t>(owner_->GetUnitId()), owner_->GetSessionId(), index,
                                        static_cast<uint32_t>(id));
    const int shownIndex = static_cast<int>(index);
    const int shownId = static_cast<int>(id);
    // Takes both texts ready made, so they are formatted whichever of the two is used.
    return owner_->Acknowledged(&query, kSource,
                                aString::Format("Can't remove trafficLight (index %d or id %d", shownIndex, shownId),
                                aString::Format("TrafficLight removed (%d,%d)", shownIndex, shownId));
}

CConfigTrafficLight* CConfigTrafficLights::GetTrafficLight(int32_t index, int32_t id)
{
    // The lock is held only inside Get; the copy below needs none, as both objects are still
    // private to this call.
    std::unique_ptr<CTrafficLightData> record(Get(index, id));
    if (record == nullptr) return nullptr;
    CConfigTrafficLight* light = new (std::nothrow) CConfigTrafficLight();
    // Here the source does the copying, into the CTrafficLightData part of the new object. The
    // reference count is outside that part and stays at the caller's one reference.
    if (light != nullptr) record->CopyTo(*light);
    return light;
}

CConfigTrafficLight* CConfigTrafficLights::CreateTrafficLight()
{
    CConfigTrafficLight* light = new (std::nothrow) CConfigTrafficLight();
    if (light == nullptr) return nullptr;
    // Logs a light that was just made, so it shows UnitID:-1 ID:-1 Lights:0. The -1 is the light's
    // own unit id; the configuration's id is not put into it here.
    aLog::Error("%s CUnitConfiguration::CreateTrafficLight UnitID:%d ID:%d Lights:%d", owner_->LogPrefix().CStr(),
                static_cast<int>(light->GetUnitId()), static_cast<int>(light->GetId()),
                static_cast<int>(light->GetLightsCount()));
    return light;
}

int32_t CConfigTrafficLights::ApplyTrafficLight(const CConfigTrafficLight& light, int32_t action, int32_t oldId)
{
    // Set takes the light by its base class and by const reference, so neither its lamps nor its
    // reference count change, and the same object can be edited and applied again.
    const int32_t result = Set(action, light, oldId);
    // Comes after Set has released the lock, and is written whatever the result; an acknowledged
    // request shows RES:0.
    aLog::Error("%s CUnitConfiguration::ApplyTrafficLight Action:%d Lights:%d (%d)  RES:%d", owner_->LogPrefix().CStr(),
                static_cast<int>(action), static_cast<int>(light.GetLightsCount()),
                static_cast<int>(light.GetLightsCount()), static_cast<int>(result));
    return result;
}
