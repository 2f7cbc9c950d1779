// CConfiguration: one unit's configuration session. It logs into the unit's configuration server,
// sends its requests in plain from a socket of its own to "Unit%d/Host" and "Unit%d/ConfigPort", and
// takes the replies from the one process-wide socket bound to "Network/ConfigPort". Every operation
// holds the session's recursive lock for the whole of its request, all attempts included.
//
// Requests report failure by false, 0 or null; set operations by a result code (see TransactResult).
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

#include "CConfigDetectors.h"
#include "CConfigOutputActuators.h"
#include "CConfigTrafficLights.h"
#include "CConfigVariables.h"
#include "CSettingsEntry.h"
#include "CSystemInformation.h"
#include "aCriticalSection.h"
#include "aIpAddr.h"
#include "aString.h"
#include "aUdpSocket.h"

class CMsg;
class Config;

class CConfiguration {
public:
    static constexpr int32_t kMaxReplyLength = 659;  // the longest reply, the entry reply (183)
    static constexpr int32_t kDrainWaitMs = 10;      // wait of each receive that empties the reply socket
    static constexpr int32_t kMaxDrained = 64;       // stale datagrams dropped before one sending, at most
    static constexpr int32_t kMaxTextLength = 63;    // the longest text a 64-byte request field carries
    static constexpr char kLogSource[] = "Configuration";  // what the session's lines name after the unit

    // Result codes of TransactResult (a refusal with code 3 gives its own subcode instead).
    static constexpr int32_t kResultAcknowledged = 0;
    static constexpr int32_t kResultCantComplete = 1;  // refused with code 4
    static constexpr int32_t kResultNoReply = 2;       // no accepted reply, or one of another kind

    CConfiguration();
    CConfiguration(const CConfiguration&) = delete;
    CConfiguration& operator=(const CConfiguration&) = delete;
    virtual ~CConfiguration();

    // Called once by the owning unit; false makes the unit's initialisation fail.
    bool Initialize(int32_t unitId, const aString& configurationFile);
    // The same from settings already read (the system reads its file once for every unit).
    bool Initialize(int32_t unitId, const Config& config);

    // Needs no login: true when the unit's configuration server acknowledged a ping.
    bool Ping();
    // The password never reaches the log.
    bool Login(const aString& password);
    bool Logout();
    // No lock, no traffic.
    bool IsLoggedIn() const { return loggedIn_.load(); }

    // Acknowledged requests: true when the unit acknowledged.
    bool ChangePassword(const aString& newPassword);
    bool SyncTime();
    bool SetTime(int32_t time);
    bool UpdateFirmware(const aString& path);
    bool RestoreFirmware();
    // The log type goes to the unit unchanged (the simulator knows 0 to 4).
    bool ExportLog(int32_t logType, const aString& path);
    bool ExportStatus(const aString& path);
    bool ImportConfiguration(const aString& path);
    bool ExportConfiguration(const aString& path);
    bool ApplyChanges();
    bool DiscardChanges();

    // Variables of the unit's configuration server.
    // 0 both for no variable and for no reply (the log tells them apart).
    int32_t GetEntriesCount();
    // A new entry (one reference, the caller's) or null.
    CSettingsEntry* GetEntryByIndex(int32_t index);
    CSettingsEntry* GetEntryByName(const aString& name);
    // By name when the name is not empty, by position otherwise.
    CSettingsEntry* GetEntry(const aString& name, int32_t index);
    // A secret's value shows as "******" in the log.
    bool SetEntry(const aString& name, const aString& value);
    bool RestoreEntry(const aString& name);
    // The unit's system information, refreshed in place; borrowed from this configuration and valid
    // until it is destroyed (its fields change at the next call). Null when no reply came.
    CSystemInformation* GetSystemInformation();

    // Prints the begin and end lines only (no secret can leak through it).
    virtual void Dump() const;

    // Used by the session's requests and by its parts; always under GetLock().
    // The accepted reply (the caller owns it) or null. The query stays the caller's; a version
    // refusal may step it down to an older layout.
    CMsg* Transact(CMsg* query);
    // 0 acknowledged, the subcode of a refusal with code 3, 1 for code 4, 2 otherwise; the reply is deleted.
    int32_t TransactResult(CMsg* query);
    // True when the unit acknowledged the query. Logs under source (the text after the unit prefix,
    // "Configuration" or the part's name) successText, or failureText as an error; the reply is deleted.
    bool Acknowledged(CMsg* query, const char* source, const aString& failureText, const aString& successText);
    // The result code of a set request, as TransactResult; 2 with nothing sent for a query that is null or
    // was not built whole. Logs under source successText, or failureText and the code as an error.
    int32_t SetResult(CMsg* query, const char* source, const char* successText, const char* failureText);
    // The count a count reply carries, 0 without a reply. Logs under source countText followed by
    // "(count)", or failureText as an error.
    int32_t Counted(CMsg* query, const char* source, const char* failureText, const char* countText);
    // "Unit %2d, ": the text in place of the leading %s of every line of the configuration model.
    aString LogPrefix() const;
    bool ReadConfiguration(const Config& config);
    // Opens the unit socket anew and binds the process-wide reply socket when it has none yet.
    bool Connect();
    // False, with an error line naming the field, for a text that a 64-byte field would cut.
    bool FitsTextField(const aString& text, const char* field) const;

    // False, with an error line naming the field, for a text that holds a control character other than
    // TAB (a settings file would take it as a line end) or that a 64-byte field would cut.
    bool IsCleanText(const aString& text, const char* field) const;

    aCriticalSection& GetLock() { return lock_; }
    int32_t GetUnitId() const { return unitId_; }
    int32_t GetSessionId() const { return sessionId_; }  // under the lock
    int32_t GetConfigPort() const { return configPort_; }
    int32_t GetRetries() const { return retries_; }
    int32_t GetTimeout() const { return timeout_; }
    const aIpAddr& GetUnitAddress() const { return unitAddress_; }

    CConfigVariables* GetVariables() const { return variables_.get(); }
    CConfigDetectors* GetDetectors() const { return detectors_.get(); }
    CConfigTrafficLights* GetTrafficLights() const { return trafficLights_.get(); }
    CConfigOutputActuators* GetOutputActuators() const { return outputActuators_.get(); }

    // The process-wide reply port ("Network/ConfigPort", 0 until read) and its socket's local port
    // (0 while it has none).
    static int32_t GetReplyPort();
    static int32_t GetReplySocketPort();
    // Closes the process-wide reply socket and forgets the reply port, so that the next configuration
    // reads "Network/ConfigPort" again. Done at the library's unload and when the last configuration is
    // destroyed; no transaction may run.
    static void CloseReplyChannel();
    // Ends every transaction at once, one waiting for its reply included, and refuses new ones until
    // the configurations of a new system exist; called first when the library terminates.
    static void StopTransactions();

private:
    enum class Verdict { Accepted, Retry, Abort };

    bool ReadText(const Config& config, const char* key, aString& value) const;
    bool ReadNumber(const Config& config, const char* key, int32_t minimum, int32_t maximum,
                    int32_t& value) const;
    // One attempt of Transact; reply receives the message read in it.
    Verdict Attempt(CMsg* query, int32_t attempt, std::unique_ptr<CMsg>& reply);
    // Empties the reply socket; a late reply that belongs to the query is kept in reply.
    bool Drain(CMsg* query, std::unique_ptr<CMsg>& reply);
    // The message of a received datagram when it passes every check for the query, else null;
    // quiet: no log lines (datagrams drained as stale).
    CMsg* CheckReply(const uint8_t* bytes, int32_t length, const aIpAddr& sender, const CMsg* query,
                     bool quiet) const;
    Verdict Refused(CMsg* query, const CMsg& reply);

    int32_t unitId_;
    aIpAddr unitAddress_;
    int32_t configPort_;
    int32_t sessionId_;  // -1 when none; guarded by lock_
    int32_t retries_;
    int32_t timeout_;
    std::atomic<bool> loggedIn_;
    aUdpSocket unitSocket_;  // never bound
    mutable aCriticalSection lock_;
    std::unique_ptr<CConfigVariables> variables_;
    std::unique_ptr<CConfigDetectors> detectors_;
    std::unique_ptr<CConfigTrafficLights> trafficLights_;
    std::unique_ptr<CConfigOutputActuators> outputActuators_;
    CSystemInformation systemInformation_;  // guarded by lock_
};
