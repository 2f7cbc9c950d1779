// CConfigurationServer: the variables of the globals file, their requests and the rewriting of the
// globals and password files.
#include <cstring>

#include "CConfigurationServer.h"
#include "CNakMsg.h"
#include "Config.h"
#include "aLog.h"
#include "aWholeFile.h"
#include "messages/CConfigGetEntriesCountMsgR.h"
#include "messages/CConfigGetEntryMsgQ.h"
#include "messages/CConfigGetEntryMsgR.h"
#include "messages/CConfigRestoreEntryMsgQ.h"
#include "messages/CConfigSetEntryMsgQ.h"

namespace {

// Outside text as it may go into a log line: control characters as "\xNN".
aString Printable(const aString& text)
{
    // A tab comes out as "\x09" and a line feed as "\x0A", so one request can't spread over
    // several log lines; bytes from 0x80 up pass unchanged.
    aString out;
    for (const char* p = text.CStr(); *p != '\0'; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c < 0x20 || c == 0x7F)
            out += aString::Format("\\x%.2X", c);
        else
            out += static_cast<char>(c);
    }
    return out;
}

// Writes the whole text to path through a temporary file readable by its owner only from its
// creation on (no other user may open it before the secret is written); on any failure path is
// left as it was.
bool ReplaceFile(const aString& path, const aString& text)
{
    aWholeFile::SOptions options;
    options.isPrivate = true;
    return aWholeFile::Write(path, text.CStr(), static_cast<size_t>(text.GetLength()), options) ==
           aWholeFile::EResult::kWritten;
}

}  // namespace

// Rebuilds both views of the globals file: variables_ owns the entries in file order, which gives
// GetVariable its indexes, and variableMap_ points to them by name. A name missing from the
// defaults file ends the load with false, and the entries read before it stay loaded.
bool CConfigurationServer::LoadVariables()
{
    const Config globals(globalsFile_.CStr());
    const Config defaults(defaultsFile_.CStr());
    aLog::Verbose("ConfigServer: LoadVariables()");
    // The map goes first because it holds plain pointers to the entries that the next line
    // destroys.
    variableMap_.RemoveAll();
    variables_.clear();
    if (!globals.IsLoaded()) {
        aLog::Error("ConfigServer: Can't read variables file %s", globalsFile_.CStr());
        return false;
    }
    for (int32_t i = 0; i < globals.GetCount(); ++i) {
        aString name;
        aString value;
        if (!globals.GetEntry(i, name, value))
            continue;  // a line without "=" is no variable
        name.TrimBoth();
        value.TrimBoth();
        aString defaultValue;
        if (!defaults.GetString(name.CStr(), defaultValue)) {
            aLog::Error("ConfigServer: variable %s not found in %s", name.CStr(), defaultsFile_.CStr());
            return false;
        }
        std::unique_ptr<CConfigurationEntry> entry(new CConfigurationEntry);
        entry->Init(name, value, defaultValue);
        // The unit reads the first of two equal names: so does the map; both stay in the file.
        if (variableMap_.Contains(name))
            aLog::Warning("ConfigServer: variable %s repeated in %s, the first one is served", name.CStr(),
                          globalsFile_.CStr());
        else
            variableMap_.SetAt(name, entry.get());
        // Moving the unique_ptr leaves the entry at its address, so the pointer put in the map
        // stays valid when the vector grows.
        variables_.push_back(std::move(entry));
    }
    aLog::Verbose("ConfigServer: LoadVariables() complete");
    return true;
}

// Only the first of several equal names is found here, so setting or restoring by name leaves the
// later ones as they were read.
CConfigurationEntry* CConfigurationServer::FindVariable(const aString& name) const
{
    CConfigurationEntry* entry = nullptr;
    return variableMap_.Lookup(name, entry) ? entry : nullptr;
}

// Repeated names are counted too, so the count is the limit for the indexes: a count of 12 means 0
// to 11 in GetVariable.
void CConfigurationServer::GetVariablesCount(const uint8_t*, int32_t)
{
    aLog::Verbose("ConfigServer: GetVariablesCount()");
    const CConfigGetEntriesCountMsgR reply(UnitId, replyMsgId_, static_cast<uint32_t>(variables_.size()));
    aLog::Verbose("ConfigServer: Sending VariablesCount response");
    SendBuilt(reply.GetFrame(), reply.GetFrameLength());
}

void CConfigurationServer::GetVariableRequest(const uint8_t* request, int32_t length)
{
    const CConfigGetEntryMsgQ query(request, length);
    GetVariable(query.GetName(), static_cast<int32_t>(query.GetIndex()));
}

// A non-empty name wins and the index is then ignored; with an empty name the index picks the
// entry, which lets a client walk through the whole list. The second argument of SendNak tells the
// two refusals apart: 1 for the name, 2 for the index.
void CConfigurationServer::GetVariable(const aString& name, int32_t index)
{
    aLog::Verbose("ConfigServer: GetVariable(%s,%d)", Printable(name).CStr(), index);
    const CConfigurationEntry* entry = nullptr;
    if (!name.IsEmpty()) {
        entry = FindVariable(name);
        if (entry == nullptr) {
            aLog::Error("ConfigServer: Wrong variable name query");
            SendNak(NKC_BAD_PARAMETERS, 1);
            return;
        }
    } else {
        // The test for below 0 also stops an index that the cast in GetVariableRequest turned
        // negative; it must come before the cast to size_t.
        if (index < 0 || index >= static_cast<int32_t>(variables_.size())) {
            aLog::Error("ConfigServer: Wrong variable number query");
            SendNak(NKC_BAD_PARAMETERS, 2);
            return;
        }
        entry = variables_[static_cast<size_t>(index)].get();
    }
    const CConfigGetEntryMsgR reply(UnitId, replyMsgId_, entry->GetName().CStr(), entry->GetValue().CStr(),
                                    entry->GetDescription(1).CStr(), entry->GetDescription(2).CStr());
    aLog::Verbose("ConfigServer: Sending Variable response");
    SendBuilt(reply.GetFrame(), reply.GetFrameLength());
}

// Changes the entry in memory only; ApplyChanges writes it to the globals file and DiscardChanges
// takes it back.
void CConfigurationServer::SetVariable(const uint8_t* request, int32_t length)
{
    const CConfigSetEntryMsgQ query(request, length);
    const aString name = query.GetName();
    const aString value = query.GetValue();
    // Settled before the first log line so that a secret value is masked there even when the
    // request is refused later.
    const bool secret = CConfigurationEntry::IsSecretName(name.CStr());
    aLog::Verbose("ConfigServer: SetVariable(%s,%s)", Printable(name).CStr(),
                  secret ? "******" : Printable(value).CStr());
    CConfigurationEntry* entry = FindVariable(name);
    if (entry == nullptr) {
        aLog::Error("ConfigServer: Wrong variable name");
        SendNak(NKC_BAD_PARAMETERS, 1);
        return;
    }
    // A control character has to be refused before SetValue stores it: a line feed inside the
    // value would end its "key = value" line in GlobalsFileText and start another.
    if (CConfigurationEntry::HoldsControlChar(value.CStr()) || !entry->SetValue(value)) {
        aLog::Error("ConfigServer: Wrong variable value");
        SendNak(NKC_BAD_PARAMETERS, 2);
        return;
    }
    SendAck();
}

void CConfigurationServer::RestoreVariable(const uint8_t* request, int32_t length)
{
    const aString name = CConfigRestoreEntryMsgQ(request, length).GetName();
    aLog::Verbose("ConfigServer: RestoreVariable(%s)", Printable(name).CStr());
    CConfigurationEntry* entry = FindVariable(name);
    if (entry == nullptr) {
        aLog::Error("ConfigServer: Wrong variable name");
        SendNak(NKC_BAD_PARAMETERS, 1);
        return;
    }
    entry->RestoreDefault();
    SendAck();
}

// "[section]" whenever the section changes, then "key = value", one line feed each.
aString CConfigurationServer::GlobalsFileText() const
{
    // An entry "Communications/ListeningPort" with the value 5000 gives "[Communications]" and
    // then "ListeningPort = 5000". Only entries are written, so lines that LoadVariables skipped
    // are gone after the rewrite.
    aString text;
    aString lastSection;
    bool anySection = false;
    for (const std::unique_ptr<CConfigurationEntry>& entry : variables_) {
        const aString& name = entry->GetName();
        const bool hasSlash = std::strchr(name.CStr(), '/') != nullptr;
        const aString section = hasSlash ? name.Before('/') : aString();
        const aString key = hasSlash ? name.After('/') : name;
        // anySection makes the first entry write a header even when its section is empty and so
        // equals the initial lastSection.
        if (!anySection || section.Compare(lastSection.CStr()) != 0) {
            text += aString::Format("[%s]\n", section.CStr());
            lastSection = section;
            anySection = true;
        }
        text += aString::Format("%s = %s\n", key.CStr(), entry->GetValue().CStr());
    }
    return text;
}

// The files are replaced whole or not at all; a failed write is refused with code 4 and neither
// the password nor the session changes.
void CConfigurationServer::ApplyChanges(const uint8_t*, int32_t)
{
    aLog::Verbose("ConfigServer: ApplyChanges()");
    if (!ReplaceFile(globalsFile_, GlobalsFileText())) {
        aLog::Error("ConfigServer: Can't write the variables file %s", globalsFile_.CStr());
        SendNak(NKC_CANT_COMPLETE, 0);
        return;
    }
    // From here the file holds the new values, so the entries count as applied even if the
    // password write below fails.
    for (const std::unique_ptr<CConfigurationEntry>& entry : variables_)
        entry->MarkApplied();
    if (!ReplaceFile(passwordFile_, Password + "\n")) {
        aLog::Error("ConfigServer: Can't write the password file %s", passwordFile_.CStr());
        SendNak(NKC_CANT_COMPLETE, 0);
        return;
    }
    // Follows only after the password is on disk, because DiscardChanges takes this copy as the
    // stored password.
    PreviousPassword = Password;
    aLog::Message("ApplyChanges(): Ok.");
    SendAck();
    SimulateReboot();
}

// The password and every variable go back to what the files hold.
void CConfigurationServer::DiscardChanges(const uint8_t*, int32_t)
{
    aLog::Verbose("ConfigServer: DiscardChanges()");
    aLog::Message("DiscardChanges(): Ok.");
    Password = PreviousPassword;
    for (const std::unique_ptr<CConfigurationEntry>& entry : variables_)
        entry->Discard();
    aLog::Warning("ConfigServer: All changes discarded");
    SendAck();
}
