// CConfiguration's requests for the unit's variables and its system information.
#include <memory>

#include "CConfigGetEntriesCountMsgQ.h"
#include "CConfigGetEntryMsgQ.h"
#include "CConfigGetEntryMsgR.h"
#include "CConfigRestoreEntryMsgQ.h"
#include "CConfigSetEntryMsgQ.h"
#include "CConfigSystemInformationMsgQ.h"
#include "CConfigSystemInformationMsgR.h"
#include "CConfiguration.h"
#include "CMsg.h"
#include "MsgTypeTable.h"
#include "aLog.h"
#include "aScopedLock.h"

namespace {

// Variables whose value is a secret: their values never reach the log.
bool IsSecret(const aString& name)
{
    // The literals are in lower case and compared with the lowered name, so "Network/Password"
    // counts as secret too. A new secret variable has to be added here in lower case, or it will
    // never match.
    const aString lower = name.ToLower();
    return lower.Compare("communications/password") == 0 || lower.Compare("network/password") == 0;
}

// Builds one of the reply's two version triples: the hardware one when the flag is true, the
// second one otherwise. The reply has a single name, so both versions are given the same one.
CVersionInfo MakeVersion(const aString& name, CConfigSystemInformationMsgR& reply, bool hardware)
{
    CVersionInfo version;
    if (hardware)
        version.Set(name, reply.GetHardwareVersion(0), reply.GetHardwareVersion(1), reply.GetHardwareVersion(2));
    else
        version.Set(name, reply.GetSecondVersion(0), reply.GetSecondVersion(1), reply.GetSecondVersion(2));
    return version;
}

}  // namespace

int32_t CConfiguration::GetEntriesCount()
{
    aScopedLock lock(GetLock());
    aLog::Verbose("%s Configuration: GetEntriesCount()", LogPrefix().CStr());
    // The lock is already held when the session id is read and stays held until the exchange ends,
    // so both happen in one locked step.
    CConfigGetEntriesCountMsgQ query(static_cast<uint32_t>(GetUnitId()), GetSessionId());
    return Counted(&query, kLogSource, "Can't get entries count", "GetEntriesCount ");
}

// Both take the lock once, in GetEntry; the refusal of an empty name reads nothing the lock guards.
CSettingsEntry* CConfiguration::GetEntryByIndex(int32_t index)
{
    // The empty name is what selects reading by position; with a name, as in GetEntryByName, the
    // index is a fixed 0.
    return GetEntry(aString(), index);
}

CSettingsEntry* CConfiguration::GetEntryByName(const aString& name)
{
    // An empty name would read the variable at position 0 instead.
    if (name.IsEmpty()) {
        aLog::Error("%s Configuration: Can't get entry without a name", LogPrefix().CStr());
        return nullptr;
    }
    return GetEntry(name, 0);
}

// Shared path of both lookups. The caller gets a new entry whose count of 1 it owns and must
// release, or null when the name is refused or no reply comes.
CSettingsEntry* CConfiguration::GetEntry(const aString& name, int32_t index)
{
    aScopedLock lock(GetLock());
    const aString prefix = LogPrefix();
    aLog::Verbose("%s Configuration: GetEntry()", prefix.CStr());
    // Lookups by position come through here with an empty name, so this check has to keep
    // accepting one.
    if (!IsCleanText(name, "Name")) return nullptr;
    // The index is sent unsigned: 3 stays 3, while -1 becomes 4294967295.
    CConfigGetEntryMsgQ query(static_cast<uint32_t>(GetUnitId()), GetSessionId(), name.CStr(),
                              static_cast<uint32_t>(index));
    // Owns the reply, so it is freed on every way out of the method.
    std::unique_ptr<CMsg> reply(Transact(&query));
    if (reply == nullptr) {
        aLog::Error("%s Configuration: Can't get entry \"%s\"", prefix.CStr(), name.CStr());
        return nullptr;
    }
    const CConfigGetEntryMsgR& entry = static_cast<const CConfigGetEntryMsgR&>(*reply);  // paired: type 183
    // The texts are handed over while the reply is still alive; the entry line above is only a
    // reference into it.
    return new CSettingsEntry(entry.GetName(), entry.GetValue(), entry.GetDescription1(), entry.GetDescription2());
}

bool CConfiguration::SetEntry(const aString& name, const aString& value)
{
    aScopedLock lock(GetLock());
    const aString prefix = LogPrefix();
    // Only the value is masked, the name is still logged: setting "network/password" gives
    // "SetEntry(network/password, ******)". This runs before the checks, so refused calls leave a
    // trace as well.
    aLog::Verbose("%s Configuration: SetEntry(%s, %s)", prefix.CStr(), name.CStr(),
                  IsSecret(name) ? "******" : value.CStr());
    if (name.IsEmpty()) {
        aLog::Error("%s Configuration: Can't set an entry without a name", prefix.CStr());
        return false;
    }
    if (!IsCleanText(name, "Name") || !IsCleanText(value, "Value")) return false;
    CConfigSetEntryMsgQ query(static_cast<uint32_t>(GetUnitId()), GetSessionId(), name.CStr(), value.CStr());
    // The failure text is fixed and leaves out the value, which could be a secret.
    return Acknowledged(&query, kLogSource, "Can't set entry", "entry set");
}

bool CConfiguration::RestoreEntry(const aString& name)
{
    aScopedLock lock(GetLock());
    const aString prefix = LogPrefix();
    aLog::Verbose("%s Configuration: RestoreEntry() %s", prefix.CStr(), name.CStr());
    if (name.IsEmpty()) {
        aLog::Error("%s Configuration: Can't restore an entry without a name", prefix.CStr());
        return false;
    }
    if (!IsCleanText(name, "Name")) return false;
    CConfigRestoreEntryMsgQ query(static_cast<uint32_t>(GetUnitId()), GetSessionId(), name.CStr());
    // No value is involved here, so the failure text can name the variable, unlike in SetEntry.
    return Acknowledged(&query, kLogSource, aString::Format("Can't restore entry %s", name.CStr()), "entry restored");
}

// Returns a pointer to the configuration's own member, so the caller must not delete it. A later
// successful call overwrites the same object; a failed one returns null and leaves the earlier
// contents as they were.
CSystemInformation* CConfiguration::GetSystemInformation()
{
    aScopedLock lock(GetLock());
    const aString prefix = LogPrefix();
    aLog::Verbose("%s Configuration: GetSystemInfo()", prefix.CStr());
    CConfigSystemInformationMsgQ query(static_cast<uint32_t>(GetUnitId()), GetSessionId());
    std::unique_ptr<CMsg> reply(Transact(&query));
    if (reply == nullptr) {
        aLog::Error("%s Configuration: Can't get system information", prefix.CStr());
        return nullptr;
    }
    CConfigSystemInformationMsgR& information = static_cast<CConfigSystemInformationMsgR&>(*reply);  // type 181
    const aString name = information.GetName();
    // Assign takes the information object's own lock while the configuration's lock is held. Code
    // that needs both must keep that order, or two threads could block each other.
    systemInformation_.Assign(name, MakeVersion(name, information, true),
                              static_cast<int32_t>(information.GetProductionDate()), information.GetSerialNumber(),
                              information.GetMacAddress(), static_cast<int32_t>(information.GetBootTime()),
                              MakeVersion(name, information, false));
    aLog::Verbose("%s Configuration: System information obtained", prefix.CStr());
    return &systemInformation_;
}
