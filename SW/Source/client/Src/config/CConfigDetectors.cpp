/*
 * Turns detector calls into request messages that the owning configuration sends to the unit, and
 * turns the replies back into typed records. On the way in, the reply's message type picks the
 * record class, and GetDetector then copies that record into a detached editable object picked by
 * the record's Type. On the way out, the record's C++ class picks the request, and its Type field
 * is brought into line first. The calls that talk to the unit hold the configuration's lock from
 * reading the session id to the end of the exchange.
 */
#include "CConfigDetectors.h"

#include <memory>
#include <new>

#include "CConfigDetectorPresence.h"
#include "CConfigDetectorQueue.h"
#include "CConfigDetectorRedLight.h"
#include "CConfigDetectorSpeed.h"
#include "CConfigDetectorStoppedCar.h"
#include "CConfigGetDetectorMsgQ.h"
#include "CConfigGetDetectorsCountMsgQ.h"
#include "CConfigGetPresenceDetectorMsgR.h"
#include "CConfigGetQueueDetectorMsgR.h"
#include "CConfigGetRedLightDetectorMsgR.h"
#include "CConfigGetSpeedDetectorMsgR.h"
#include "CConfigGetStoppedCarDetectorMsgR.h"
#include "CConfigRemoveDetectorMsgQ.h"
#include "CConfigSetPresenceDetectorMsgQ.h"
#include "CConfigSetQueueDetectorMsgQ.h"
#include "CConfigSetRedLightDetectorMsgQ.h"
#include "CConfigSetSpeedDetectorMsgQ.h"
#include "CConfigSetStoppedCarDetectorMsgQ.h"
#include "CConfiguration.h"
#include "CMsg.h"
#include "aLog.h"
#include "aScopedLock.h"

namespace {

// The source this part's lines name after the unit prefix.
constexpr char kSource[] = "ConfigurationDetectors";

// Reads the record of a detector reply into a new record of its kind; null after the kind's line.
template <class Reply, class Data>
CLogicalDetectorData* Load(const CMsg& reply, const aString& prefix, const char* kindName)
{
    // The unique_ptr frees the record when ReadRecord refuses it; release() hands it to the caller
    // only after a complete read. A failed allocation and a refused record end in the same error
    // line. The cast to Reply is unchecked, so the caller must have matched the reply's message
    // type to Reply first, as LoadRecord does.
    std::unique_ptr<Data> record(new (std::nothrow) Data());
    if (record != nullptr && static_cast<const Reply&>(reply).ReadRecord(*record)) return record.release();
    aLog::Error("%s ConfigurationDetectors: Can't initalize %s detector", prefix.CStr(), kindName);
    return nullptr;
}

// The set request of one kind, built when the record is of that class.
template <class Query, class Data>
CMsg* BuildIfKind(uint32_t unitId, int32_t sessionId, int32_t action, CLogicalDetectorData& record, int32_t oldId)
{
    // The cast goes by the object's real class, so a record of another class gives null instead of
    // a request filled from the wrong fields. Null also stands for no memory, and the caller can't
    // tell the two apart.
    Data* kind = dynamic_cast<Data*>(&record);
    if (kind == nullptr) return nullptr;
    // The action is narrowed to 16 bits: 2 stays 2, but 65538 would also become 2 and -1 would
    // become 65535.
    return new (std::nothrow) Query(unitId, sessionId, static_cast<uint16_t>(action), oldId, *kind);
}

// Makes an editable detector whose record keeps the initial values of its class, and gives null on
// no memory without a log line. The static New methods at the end are thin wrappers round it.
template <class Editable>
CConfigDetector* NewEditable()
{
    return new (std::nothrow) Editable();
}

// The editable detector of one kind with the record copied in; the record is of the kind's class (a
// reply's record is refused when its Type is not the reply's kind).
template <class Editable, class Data>
CConfigDetector* MakeKind(const CLogicalDetectorData& record)
{
    // Held by a plain pointer because the editable kinds have private destructors: a unique_ptr
    // with the default deleter would not compile, and the object goes away through Release.
    // GetKindRecord returns the record as Data, so the lookup of CopyFrom starts at the kind's
    // class and not at the common base. The cast of the source is unchecked and needs a record
    // whose Type and class agree.
    Editable* editable = new (std::nothrow) Editable();
    if (editable != nullptr) editable->GetKindRecord().CopyFrom(static_cast<const Data&>(record));
    return editable;
}

// Pairs a detector type with the MakeKind instance for it. All instances share one signature,
// which lets the table hold them as plain function pointers.
struct SEditableMaker {
    int32_t type;
    CConfigDetector* (*make)(const CLogicalDetectorData&);
};
// Each row must name an editable class and the record class it owns, under that record's type;
// MakeKind casts by the row without a further check, so a mixed-up row would read a record as the
// wrong class.
constexpr SEditableMaker kEditableMakers[] = {
    {CLogicalDetectorData::kTypeSpeed, &MakeKind<CConfigDetectorSpeed, CSpeedDetectorData>},
    {CLogicalDetectorData::kTypeQueue, &MakeKind<CConfigDetectorQueue, CQueueDetectorData>},
    {CLogicalDetectorData::kTypePresence, &MakeKind<CConfigDetectorPresence, CPresenceDetectorData>},
    {CLogicalDetectorData::kTypeRedLight, &MakeKind<CConfigDetectorRedLight, CRedLightDetectorData>},
    {CLogicalDetectorData::kTypeStoppedCar, &MakeKind<CConfigDetectorStoppedCar, CStoppedCarDetectorData>},
};

// The editable object of the record's Type with the record copied in: the common fields, and the
// kind's own fields for speed, red light and stopped car. Null for a Type of no kind.
CConfigDetector* MakeEditable(const CLogicalDetectorData& record)
{
    // A record of Type 3 skips the speed and queue rows, matches the presence row and comes back
    // as a CConfigDetectorPresence. A Type of 0 or 6 matches no row and falls through to null.
    for (const SEditableMaker& maker : kEditableMakers)
        if (maker.type == record.GetType()) return maker.make(record);
    return nullptr;
}

// The detector type of a record's class, 0 for none of the five.
int32_t KindOf(const CLogicalDetectorData& record)
{
    // Asks the object itself for its class and ignores the Type field, which callers can change
    // through SetType. Set compares the two answers to find a record whose Type has drifted from
    // its class.
    if (dynamic_cast<const CSpeedDetectorData*>(&record)) return CLogicalDetectorData::kTypeSpeed;
    if (dynamic_cast<const CQueueDetectorData*>(&record)) return CLogicalDetectorData::kTypeQueue;
    if (dynamic_cast<const CPresenceDetectorData*>(&record)) return CLogicalDetectorData::kTypePresence;
    if (dynamic_cast<const CRedLightDetectorData*>(&record)) return CLogicalDetectorData::kTypeRedLight;
    if (dynamic_cast<const CStoppedCarDetectorData*>(&record)) return CLogicalDetectorData::kTypeStoppedCar;
    return 0;
}

}  // namespace

CConfigDetectors::~CConfigDetectors() = default;

int32_t CConfigDetectors::Count()
{
    // Taken before the query is built, so that the session id read for the request and the
    // exchange that uses it fall under one hold of the lock.
    aScopedLock lock(owner_->GetLock());
    aLog::Verbose("%s ConfigurationDetectors: Count()", owner_->LogPrefix().CStr());
    CConfigGetDetectorsCountMsgQ query(static_cast<uint32_t>(owner_->GetUnitId()), owner_->GetSessionId());
    return owner_->Counted(&query, kSource, "Can't get detectors count.", "DetectorsCount ");
}

// Chooses the reply class and the record class together from the message type, which is what makes
// the unchecked cast in Load valid. A message type outside the five cases gives null with no error
// line, unlike a reply that fails to load.
CLogicalDetectorData* CConfigDetectors::LoadRecord(const CMsg& reply) const
{
    const aString prefix = owner_->LogPrefix();
    switch (reply.GetType()) {
    case CConfigGetPresenceDetectorMsgR::kType:
        return Load<CConfigGetPresenceDetectorMsgR, CPresenceDetectorData>(reply, prefix, "presence");
    case CConfigGetQueueDetectorMsgR::kType:
        return Load<CConfigGetQueueDetectorMsgR, CQueueDetectorData>(reply, prefix, "queue");
    case CConfigGetRedLightDetectorMsgR::kType:
        return Load<CConfigGetRedLightDetectorMsgR, CRedLightDetectorData>(reply, prefix, "red light");
    case CConfigGetSpeedDetectorMsgR::kType:
        return Load<CConfigGetSpeedDetectorMsgR, CSpeedDetectorData>(reply, prefix, "speed");
    case CConfigGetStoppedCarDetectorMsgR::kType:
        return Load<CConfigGetStoppedCarDetectorMsgR, CStoppedCarDetectorData>(reply, prefix, "stopped car");
    default:
        return nullptr;
    }
}

CLogicalDetectorData* CConfigDetectors::Get(int32_t index, int32_t id)
{
    aScopedLock lock(owner_->GetLock());
    const aString prefix = owner_->LogPrefix();
    aLog::Verbose("%s ConfigurationDetectors: Get detectors info()", prefix.CStr());
    CConfigGetDetectorMsgQ query(static_cast<uint32_t>(owner_->GetUnitId()), owner_->GetSessionId(), index,
                                 static_cast<uint32_t>(id));
    // The reply is owned here and freed on return, after LoadRecord has filled a separate record
    // from it.
    std::unique_ptr<CMsg> reply(owner_->Transact(&query));
    if (reply == nullptr) {
        aLog::Error("%s ConfigurationDetectors: Can't get detector information (indx %d detId %d).", prefix.CStr(),
                    static_cast<int>(index), static_cast<int>(id));
        return nullptr;
    }
    // May be null, when the reply is of another type or can't be read; the caller gets that null
    // unchanged.
    CLogicalDetectorData* record = LoadRecord(*reply);
    aLog::Verbose("%s ConfigurationDetectors: Detector received", prefix.CStr());
    return record;
}

// Reads the unit id and session id from the configuration, so it is to be called with the lock
// held, as Set does. KindOf has already found the class when a case is entered, so a null from
// BuildIfKind there means no memory.
CMsg* CConfigDetectors::BuildSet(int32_t action, CLogicalDetectorData& record, int32_t oldId) const
{
    const uint32_t unitId = static_cast<uint32_t>(owner_->GetUnitId());
    const int32_t session = owner_->GetSessionId();
    switch (KindOf(record)) {
    case CLogicalDetectorData::kTypeSpeed:
        return BuildIfKind<CConfigSetSpeedDetectorMsgQ, CSpeedDetectorData>(unitId, session, action, record, oldId);
    case CLogicalDetectorData::kTypeQueue:
        return BuildIfKind<CConfigSetQueueDetectorMsgQ, CQueueDetectorData>(unitId, session, action, record, oldId);
    case CLogicalDetectorData::kTypePresence:
        return BuildIfKind<CConfigSetPresenceDetectorMsgQ, CPresenceDetectorData>(unitId, session, action, record,
                                                                                   oldId);
    case CLogicalDetectorData::kTypeRedLight:
        return BuildIfKind<CConfigSetRedLightDetectorMsgQ, CRedLightDetectorData>(unitId, session, action, record,
                                                                                   oldId);
    case CLogicalDetectorData::kTypeStoppedCar:
        return BuildIfKind<CConfigSetStoppedCarDetectorMsgQ, CStoppedCarDetectorData>(unitId, session, action,
                                                                                       record, oldId);
    default:
        return nullptr;
    }
}

// Checks the record, aligns its Type with its class, then builds and sends the request under one
// hold of the lock. The record is not const because the alignment writes to it.
int32_t CConfigDetectors::Set(int32_t action, CLogicalDetectorData& record, int32_t oldId)
{
    aScopedLock lock(owner_->GetLock());
    const aString prefix = owner_->LogPrefix();
    aLog::Verbose("%s ConfigurationDetectors: Set Detector (action=%d)", prefix.CStr(), static_cast<int>(action));
    const int32_t type = record.GetType();
    const int32_t kind = KindOf(record);
    // Both conditions must hold before anything is sent: a Type from 1 to 5 and a known class. A
    // speed record with Type 0 is therefore turned away with 4 although its class is known, while
    // a speed record with Type 2 passes and is corrected below.
    if (type < CLogicalDetectorData::kTypeSpeed || type > CLogicalDetectorData::kTypeStoppedCar || kind == 0) {
        aLog::Warning("%s CConfigDetectors::Set UNKNONWN ERROR %d\n", prefix.CStr(), static_cast<int>(type));
        return 4;
    }
    if (type != kind) {
        // The request is that of the record's class; a Type of another kind would be refused by the unit.
        aLog::Error("%s ConfigurationDetectors: record of type %d sent as type %d", prefix.CStr(),
                    static_cast<int>(type), static_cast<int>(kind));
        // Written to the caller's own record and still there after the call: a speed record that
        // came in with Type 2 leaves with Type 1, whatever the unit answers.
        record.SetType(kind);
    }
    // The request stays owned here; SetResult only borrows the pointer until it returns.
    std::unique_ptr<CMsg> query(BuildSet(action, record, oldId));
    return owner_->SetResult(query.get(), kSource, "Detector set", "Can't set detector");
}

bool CConfigDetectors::Remove(int32_t index, int32_t id)
{
    aScopedLock lock(owner_->GetLock());
    aLog::Verbose("%s ConfigurationDetectors: Remove item with index=%d or id=%d", owner_->LogPrefix().CStr(),
                  static_cast<int>(index), static_cast<int>(id));
    // The id is passed as unsigned, so -1 becomes 4294967295.
    CConfigRemoveDetectorMsgQ query(static_cast<uint32_t>(owner_->GetUnitId()), owner_->GetSessionId(), index,
                                    static_cast<uint32_t>(id));
    const int shownIndex = static_cast<int>(index);
    const int shownId = static_cast<int>(id);
    // Both texts are formatted before the call, since the outcome is known only inside
    // Acknowledged.
    return owner_->Acknowledged(&query, kSource,
                                aString::Format("Can't remove detector (index %d or id %d", shownIndex, shownId),
                                aString::Format("Detector removed (%d,%d)", shownIndex, shownId));
}

CConfigDetector* CConfigDetectors::GetDetector(int32_t index, int32_t id)
{
    // Get takes and releases the lock itself, so the copying below runs outside it, on a record
    // that no one else holds. The record is freed on return and the editable object keeps its own
    // copy.
    std::unique_ptr<CLogicalDetectorData> record(Get(index, id));
    if (record == nullptr) return nullptr;
    // Null means either a Type without a row in the table or no memory; both lead to the error
    // line that shows the Type.
    CConfigDetector* editable = MakeEditable(*record);
    if (editable == nullptr)
        aLog::Error("%s ConfigurationDetectors: detector of type %d not made", owner_->LogPrefix().CStr(),
                    static_cast<int>(record->GetType()));
    return editable;
}

// These need no session or instance, being static. The object becomes a detector of the unit only
// when its record is passed to Set.
CConfigDetector* CConfigDetectors::NewPresenceDetector() { return NewEditable<CConfigDetectorPresence>(); }
CConfigDetector* CConfigDetectors::NewQueueDetector() { return NewEditable<CConfigDetectorQueue>(); }
CConfigDetector* CConfigDetectors::NewRedLightDetector() { return NewEditable<CConfigDetectorRedLight>(); }
CConfigDetector* CConfigDetectors::NewSpeedDetector() { return NewEditable<CConfigDetectorSpeed>(); }
CConfigDetector* CConfigDetectors::NewStoppedCarDetector() { return NewEditable<CConfigDetectorStoppedCar>(); }
