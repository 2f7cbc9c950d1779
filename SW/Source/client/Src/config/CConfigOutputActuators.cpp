/*
 * Reads, writes and removes a unit's output actuators through request messages that the owning
 * configuration sends under its lock. Get decodes the raw bytes of a reply into a plain record,
 * and GetOutputActuator copies that record into a reference-counted object the application can
 * edit. Edits stay local until ApplyOutputActuator hands the object to Set, which sends it whole
 * along with the action and the old id.
 */
#include "CConfigOutputActuators.h"

#include <memory>
#include <new>

#include "CConfigGetOutputActuatorMsgQ.h"
#include "CConfigGetOutputActuatorMsgR.h"
#include "CConfigGetOutputActuatorsCountMsgQ.h"
#include "CConfigOutputActuator.h"
#include "CConfigRemoveOutputActuatorMsgQ.h"
#include "CConfigSetOutputActuatorMsgQ.h"
#include "CConfiguration.h"
#include "CMsg.h"
#include "aLog.h"
#include "aScopedLock.h"

namespace {

// The source this part's lines name after the unit prefix.
constexpr char kSource[] = "CConfigOutputActuators";

}  // namespace

CConfigOutputActuators::~CConfigOutputActuators() = default;

int32_t CConfigOutputActuators::Count()
{
    // Held from before the session id is read until the count is back, so the id and the exchange
    // belong to one locked step.
    aScopedLock lock(owner_->GetLock());
    aLog::Verbose("%s CConfigOutputActuators: Count()", owner_->LogPrefix().CStr());
    CConfigGetOutputActuatorsCountMsgQ query(static_cast<uint32_t>(owner_->GetUnitId()), owner_->GetSessionId());
    return owner_->Counted(&query, kSource, "Can't get output actuators count.", "Output actuators count");
}

COutputActuatorData* CConfigOutputActuators::Get(int32_t index, int32_t id)
{
    aScopedLock lock(owner_->GetLock());
    const aString prefix = owner_->LogPrefix();
    aLog::Verbose("%s CConfigOutputActuators: Get output actuators info()", prefix.CStr());
    CConfigGetOutputActuatorMsgQ query(static_cast<uint32_t>(owner_->GetUnitId()), owner_->GetSessionId(), index,
                                       static_cast<uint32_t>(id));
    // Owning the reply here keeps its record bytes readable until the method returns, and frees it
    // on the early returns too.
    std::unique_ptr<CMsg> reply(owner_->Transact(&query));
    if (reply == nullptr) {
        aLog::Error("%s CConfigOutputActuators: Can't get output actuator information (indx %d oaId %d).",
                    prefix.CStr(), static_cast<int>(index), static_cast<int>(id));
        return nullptr;
    }
    // Unchecked cast: it relies on Transact giving back the reply type that belongs to this query.
    const CConfigGetOutputActuatorMsgR& actuator = static_cast<const CConfigGetOutputActuatorMsgR&>(*reply);
    std::unique_ptr<COutputActuatorData> record(new (std::nothrow) COutputActuatorData());
    const uint8_t* bytes = actuator.GetRecord();
    // The order matters: the two null tests must come before Load, which is called on the record
    // and reads the bytes. No memory, no bytes and bytes that Load refuses share one error line,
    // and the unique_ptr frees a partly loaded record.
    if (record == nullptr || bytes == nullptr ||
        !record->Load(bytes, static_cast<size_t>(CConfigGetOutputActuatorMsgR::kRecordSize))) {
        aLog::Error("%s CConfigOutputActuators: Can't initalize output actuator", prefix.CStr());
        return nullptr;
    }
    aLog::Verbose("%s CConfigOutputActuators: output actuator received", prefix.CStr());
    return record.release();
}

// Sends the record as it stands, with no check of its fields, and leaves it unchanged. The action
// is cut to 16 bits, so 65538 would go out as 2.
int32_t CConfigOutputActuators::Set(int32_t action, const COutputActuatorData& record, int32_t oldId)
{
    aScopedLock lock(owner_->GetLock());
    aLog::Verbose("%s CConfigOutputActuators: Set output actuator (action=%d)", owner_->LogPrefix().CStr(),
                  static_cast<int>(action));
    CConfigSetOutputActuatorMsgQ query(static_cast<uint32_t>(owner_->GetUnitId()), owner_->GetSessionId(),
                                       static_cast<uint16_t>(action), oldId, record);
    return owner_->SetResult(&query, kSource, "output actuator set", "Can't set output actuator");
}

bool CConfigOutputActuators::Remove(int32_t index, int32_t id)
{
    aScopedLock lock(owner_->GetLock());
    aLog::Verbose("%s CConfigOutputActuators: Remove item with index=%d or id=%d", owner_->LogPrefix().CStr(),
                  static_cast<int>(index), static_cast<int>(id));
    // The signed id is converted to unsigned: 7 stays 7, and -1 becomes 4294967295.
    CConfigRemoveOutputActuatorMsgQ query(static_cast<uint32_t>(owner_->GetUnitId()), owner_->GetSessionId(), index,
                                          static_cast<uint32_t>(id));
    const int shownIndex = static_cast<int>(index);
    const int shownId = static_cast<int>(id);
    return owner_->Acknowledged(&query, kSource,
                                aString::Format("Can't remove output actuator (index %d or id %d", shownIndex, shownId),
                                aString::Format("output actuator removed (%d,%d)", shownIndex, shownId));
}

// Works in two steps because Get returns plain data without a reference count. The lock is already
// released when the copy is made.
CConfigOutputActuator* CConfigOutputActuators::GetOutputActuator(int32_t index, int32_t id)
{
    std::unique_ptr<COutputActuatorData> record(Get(index, id));
    if (record == nullptr) return nullptr;
    CConfigOutputActuator* actuator = new (std::nothrow) CConfigOutputActuator();
    // On no memory the caller gets null without a log line from here; the record that was read is
    // freed either way.
    if (actuator != nullptr) actuator->CopyFrom(*record);
    return actuator;
}

CConfigOutputActuator* CConfigOutputActuators::CreateOutputActuator()
{
    CConfigOutputActuator* actuator = new (std::nothrow) CConfigOutputActuator();
    if (actuator == nullptr) return nullptr;
    // Reached only when the object was made, so this Error line marks a success. The unit id shown
    // is the configuration's, while the Id is the new object's initial one.
    aLog::Error("%s CUnitConfiguration::CreateOutputActuator UnitID:%d ID:%d", owner_->LogPrefix().CStr(),
                static_cast<int>(owner_->GetUnitId()), static_cast<int>(actuator->GetId()));
    return actuator;
}

int32_t CConfigOutputActuators::ApplyOutputActuator(const CConfigOutputActuator& actuator, int32_t action,
                                                    int32_t oldId)
{
    // The editable object is itself a COutputActuatorData, so it goes to Set directly. Set has
    // released the lock by the time the result is logged, and the caller keeps its reference.
    const int32_t result = Set(action, actuator, oldId);
    // Written for success and failure alike; RES tells them apart, with 0 for an acknowledged
    // request.
    aLog::Error("%s CUnitConfiguration::ApplyOutputActuator Action:%d Conditions:%d RES:%d",
                owner_->LogPrefix().CStr(), static_cast<int>(action), static_cast<int>(actuator.GetNumConditions()),
                static_cast<int>(result));
    return result;
}
