/*
 * Carries out the configuration requests of one unit over UDP and turns the answers into booleans,
 * counts or result codes. A public request takes the configuration's lock, builds a query with the
 * unit id and, apart from ping and login, the session id, and hands it to Transact, which repeats
 * Attempt until a reply is accepted, the attempts run out or the transactions are stopped. An
 * attempt empties the shared reply socket, sends from the unit's own socket, waits for one
 * datagram, checks it against the query and then against the pairing tables. The reply socket, its
 * port, its mutex and the stop flag are shared by all configurations of the process. Initialize
 * has to come first, then Ping or Login, since these two open the sockets that the later requests
 * use.
 */
#include "CConfiguration.h"

#include <atomic>
#include <cstdio>
#include <mutex>

#include "CConfigApplyChangesMsgQ.h"
#include "CConfigDiscardChangesMsgQ.h"
#include "CConfigExportConfigurationMsgQ.h"
#include "CConfigExportLogMsgQ.h"
#include "CConfigExportStatusMsgQ.h"
#include "CConfigImportConfigurationMsgQ.h"
#include "CConfigLoginMsgQ.h"
#include "CConfigLogoutMsgQ.h"
#include "CConfigPasswordChangeMsgQ.h"
#include "CConfigPingMsgQ.h"
#include "CConfigRestoreFirmwareMsgQ.h"
#include "CConfigSetTimeMsgQ.h"
#include "CConfigSyncTimeMsgQ.h"
#include "CConfigUpdateFirmwareMsgQ.h"
#include "CMsg.h"
#include "CNakMsg.h"
#include "Config.h"
#include "MsgBuild.h"
#include "MsgTypeTable.h"
#include "aLog.h"
#include "aScopedLock.h"

namespace {

// The one socket on which the replies of all units arrive; never destroyed, closed at unload.
aUdpSocket& ReplySocket()
{
    // Allocated at first use and never deleted, so the reference is still good when the unload
    // function below runs, in whatever order static objects are torn down.
    static aUdpSocket* socket = new aUdpSocket();
    return *socket;
}

// Serialises the attempts of all units on the shared reply socket (drain, sending and receive), so
// that one unit's transaction never reads another's reply. Taken after a configuration's own lock.
std::mutex& ReplyChannelMutex()
{
    // Leaked for the same reason as the socket: a configuration destroyed late still locks it in
    // CloseReplyChannel.
    static std::mutex* mutex = new std::mutex();
    return *mutex;
}

// Configurations alive; the last one to go closes the reply channel, so that a system started again in
// the same process reads "Network/ConfigPort" anew.
std::atomic<int32_t> liveConfigurations{0};
// Set while the library terminates: transactions end at once, also one waiting for its reply.
std::atomic<bool> stopping{false};

// Runs when the library is unloaded or the process exits. It only closes the socket; the reply
// port is left as it is, unlike in CloseReplyChannel.
__attribute__((destructor)) void CloseReplyChannelAtUnload()
{
    ReplySocket().Close();
}

// Query types answered by an acknowledgement (or a refusal with code 3 or 4).
struct STypeRange {
    // Both ends belong to the range, so a single type is written with first equal to last, as in
    // {51, 51}.
    uint16_t first;
    uint16_t last;
};
// The gaps matter: 137 lies between 129..136 and 138..143 because it is answered by data and
// stands in kDataQueries. IsPaired looks here first, so a type listed in both tables would never
// have its data reply accepted.
constexpr STypeRange kAcknowledgedQueries[] = {
    {51, 51},   {129, 136}, {138, 143}, {152, 153}, {161, 161}, {163, 166},
    {168, 168}, {170, 172}, {174, 174}, {176, 176}, {178, 178},
};

// Query types answered by a data reply, with the reply types accepted for each (0 ends a list).
struct SDataPairing {
    uint16_t query;
    // Slots left out of an initialiser are filled with 0. Query 162 uses all five, so a sixth
    // reply type for it needs a larger array.
    uint16_t replies[5];
};
constexpr SDataPairing kDataQueries[] = {
    {128, {180}}, {137, {181}}, {150, {182}}, {151, {183}}, {160, {184}}, {162, {185, 186, 187, 188, 191}},
    {167, {189}}, {169, {190}}, {173, {197}}, {175, {198}}, {177, {199}},
};

bool IsAcknowledgedQuery(uint16_t type)
{
    for (const STypeRange& range : kAcknowledgedQueries)
        if (type >= range.first && type <= range.last) return true;
    return false;
}

// Gives -1 for a reply that is no refusal, so callers can compare the code without testing the
// type first. The cast is valid only because the type was tested.
int32_t RefusalCode(const CMsg& reply)
{
    return reply.GetType() == MT_NAK ? static_cast<const CNakMsg&>(reply).GetCode() : -1;
}

// Whether the reply is one that the pairing table accepts for the query's type.
bool IsPaired(uint16_t queryType, const CMsg& reply)
{
    const uint16_t type = reply.GetType();
    if (IsAcknowledgedQuery(queryType)) {
        // Codes 3 and 4 are final answers to the request itself, so they end the transaction like
        // an acknowledgement. A refusal with another code is not paired and goes to Refused, which
        // may retry.
        const int32_t code = RefusalCode(reply);
        return type == MT_ACK || code == NKC_BAD_PARAMETERS || code == NKC_CANT_COMPLETE;
    }
    // For data queries only the listed types count. Refusal codes are not looked at here, so a
    // refusal with code 3 or 4 is handled by Refused instead of reaching the caller.
    for (const SDataPairing& pairing : kDataQueries) {
        if (pairing.query != queryType) continue;
        // Without the test for 0, a message of type 0 would match the unused slots of a shorter
        // list.
        for (uint16_t accepted : pairing.replies)
            if (accepted != 0 && accepted == type) return true;
        return false;
    }
    // A type found in neither table accepts no reply at all: its transaction uses up its attempts
    // and ends in null. A new query type therefore needs an entry above.
    return false;
}

}  // namespace

// retries_ starts at 0, which makes Transact return null at once until a configuration has been
// read completely. fetch_add returns the count before the increment, so 0 means that no other
// configuration was alive; only then is the stop flag cleared.
CConfiguration::CConfiguration()
    : unitId_(0), configPort_(0), sessionId_(-1), retries_(0), timeout_(0), loggedIn_(false)
{
    // The first configuration of a system started (again) may talk.
    if (liveConfigurations.fetch_add(1) == 0) stopping = false;
}

// fetch_sub returns the count before the decrement, so 1 marks the last configuration. Earlier
// ones must leave the reply socket open for the others.
CConfiguration::~CConfiguration()
{
    unitSocket_.Close();
    if (liveConfigurations.fetch_sub(1) == 1) CloseReplyChannel();
}

aString CConfiguration::LogPrefix() const
{
    return aString::Format("Unit %2d, ", static_cast<int>(unitId_));
}

bool CConfiguration::Initialize(int32_t unitId, const aString& configurationFile)
{
    Config config(configurationFile.CStr());
    return Initialize(unitId, config);
}

// unitId_ is set before the settings are read because it forms their keys and the log prefix. Any
// earlier session is forgotten, and the four parts are created anew, each with a pointer back to
// this object. They exist even when reading fails and false is returned.
bool CConfiguration::Initialize(int32_t unitId, const Config& config)
{
    aScopedLock lock(lock_);
    aLog::Verbose("Unit %d, Configuration: Initializing unit", static_cast<int>(unitId));
    unitId_ = unitId;
    sessionId_ = -1;
    loggedIn_ = false;
    variables_.reset(new CConfigVariables(this));
    detectors_.reset(new CConfigDetectors(this));
    trafficLights_.reset(new CConfigTrafficLights(this));
    outputActuators_.reset(new CConfigOutputActuators(this));
    if (!ReadConfiguration(config)) return false;
    aLog::Verbose("%s Configuration: Initialized", LogPrefix().CStr());
    return true;
}

bool CConfiguration::ReadText(const Config& config, const char* key, aString& value) const
{
    if (config.GetString(key, value)) return true;
    aLog::Error("%s Configuration: Missing or wrong configuration parameter (%s)", LogPrefix().CStr(), key);
    return false;
}

// Both limits are allowed values. The output is written only on success, so a missing or invalid
// setting leaves the member passed in as it was.
bool CConfiguration::ReadNumber(const Config& config, const char* key, int32_t minimum, int32_t maximum,
                                int32_t& value) const
{
    int32_t read = 0;
    if (!config.GetInt(key, read)) {
        aLog::Error("%s Configuration: Missing or wrong configuration parameter (%s)", LogPrefix().CStr(), key);
        return false;
    }
    // A zero time-out would hold the lock for ever on a lost reply, no attempt would never ask, and a
    // port outside 1..65535 can take no reply.
    if (read < minimum || read > maximum) {
        aLog::Error("%s Configuration: Invalid configuration parameter (%s=%d)", LogPrefix().CStr(), key,
                    static_cast<int>(read));
        return false;
    }
    value = read;
    return true;
}

bool CConfiguration::ReadConfiguration(const Config& config)
{
    // Unit 2, for example, reads "Unit2/Host" and "Unit2/ConfigPort", while the "Network/"
    // settings below are the same for all units.
    const aString hostKey = aString::Format("Unit%d/Host", static_cast<int>(unitId_));
    const aString portKey = aString::Format("Unit%d/ConfigPort", static_cast<int>(unitId_));
    aString host;
    if (!ReadText(config, hostKey.CStr(), host)) return false;
    if (!unitAddress_.Resolve(host)) {
        aLog::Error("%s Configuration: Invalid configuration parameter (%s=%s): The address can't be resolved",
                    LogPrefix().CStr(), hostKey.CStr(), host.CStr());
        return false;
    }
    if (!ReadNumber(config, portKey.CStr(), 1, 65535, configPort_)) return false;
    // The reply port belongs to the process: the first configuration to get here reads it, and the
    // following ones find it non-zero and skip the setting. Changing it takes a CloseReplyChannel,
    // which puts it back to 0.
    if (GetConfigReplyPort() == 0) {
        int32_t replyPort = 0;
        if (!ReadNumber(config, "Network/ConfigPort", 1, 65535, replyPort)) return false;
        SetConfigReplyPort(replyPort);
    }
    if (!ReadNumber(config, "Network/Timeout", 1, INT32_MAX, timeout_)) return false;
    // Read last, so that on a first initialisation any earlier failure leaves retries_ at 0 and no
    // transaction can start.
    return ReadNumber(config, "Network/Retries", 1, INT32_MAX, retries_);
}

// Called by Ping and Login. Logout and the acknowledged requests send over the sockets opened here
// and do not open them themselves.
bool CConfiguration::Connect()
{
    if (!unitSocket_.Open(unitAddress_, configPort_)) {
        aLog::Error("%s Configuration: Can't connect with unit configuration system", LogPrefix().CStr());
        return false;
    }
    // Testing and binding happen under one lock, so that two units connecting at the same moment
    // do not both try to bind the port.
    std::lock_guard<std::mutex> channel(ReplyChannelMutex());
    // Once the stop flag is set, binding here would reopen the socket that StopTransactions
    // closed.
    if (stopping) return false;
    if (ReplySocket().IsOpen()) return true;
    if (!ReplySocket().Bind(GetConfigReplyPort())) {
        aLog::Error("%s Configuration: Can't bind configuration socket", LogPrefix().CStr());
        return false;
    }
    return true;
}

int32_t CConfiguration::GetReplyPort()
{
    return GetConfigReplyPort();
}

int32_t CConfiguration::GetReplySocketPort()
{
    return ReplySocket().GetLocalPort();
}

// Takes no mutex on purpose: Attempt holds it during its whole wait, so locking here would block
// until the time-out. The flag is set before the close, so that the woken attempt finds it set and
// aborts instead of trying again.
void CConfiguration::StopTransactions()
{
    stopping = true;
    ReplySocket().Close();  // wakes a receive that waits for a reply
}

void CConfiguration::CloseReplyChannel()
{
    // Here the mutex is taken, so that the socket and the port change together with respect to
    // Connect's test and bind.
    std::lock_guard<std::mutex> channel(ReplyChannelMutex());
    ReplySocket().Close();
    SetConfigReplyPort(0);
}

bool CConfiguration::FitsTextField(const aString& text, const char* field) const
{
    // A text of 63 characters passes and one of 64 is refused. The error line gives the field and
    // the length but not the text, which may be a password.
    if (text.GetLength() <= kMaxTextLength) return true;
    aLog::Error("%s Configuration: %s too long (%d characters, at most %d)", LogPrefix().CStr(), field,
                static_cast<int>(text.GetLength()), static_cast<int>(kMaxTextLength));
    return false;
}

bool CConfiguration::IsCleanText(const aString& text, const char* field) const
{
    const char* bytes = text.CStr();
    for (int32_t i = 0; i < text.GetLength(); ++i) {
        // Where char is signed, a byte such as 0xC3 would be negative and count as less than 0x20;
        // as unsigned it passes, so text beyond ASCII is not taken for control characters.
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if ((c < 0x20 && c != '\t') || c == 0x7F) {
            aLog::Error("%s Configuration: %s holds a control character (0x%02X at %d): refused", LogPrefix().CStr(),
                        field, static_cast<unsigned>(c), static_cast<int>(i));
            return false;
        }
    }
    // The length is tested last, so a text that is both too long and holds a control character is
    // reported for the character.
    return FitsTextField(text, field);
}

// ---- transaction ----

CMsg* CConfiguration::Transact(CMsg* query)
{
    // The caller must hold the configuration's lock. Attempts reuse the same query object, which
    // lets a late answer to an earlier sending be matched by its id. A non-null result is not yet
    // a success: for an acknowledged query it may be a refusal with code 3 or 4, so callers look
    // at its type.
    if (query == nullptr || retries_ <= 0) return nullptr;
    std::unique_ptr<CMsg> reply;
    // Retries counts all sendings, the first included: with 3 there are at most three. Each can
    // take up to timeout_ for the answer plus the time spent draining, and the configuration stays
    // locked throughout.
    for (int32_t attempt = 0; attempt < retries_ && !stopping; ++attempt) {
        // Drops a message that the previous attempt read but did not accept.
        reply.reset();
        Verdict verdict = Attempt(query, attempt, reply);
        if (verdict == Verdict::Accepted) return reply.release();
        if (verdict == Verdict::Abort) return nullptr;
    }
    return nullptr;
}

int32_t CConfiguration::TransactResult(CMsg* query)
{
    std::unique_ptr<CMsg> reply(Transact(query));
    if (reply == nullptr) return kResultNoReply;
    if (reply->GetType() == MT_ACK) return kResultAcknowledged;
    const int32_t code = RefusalCode(*reply);
    // Result codes collide (1: code 4 or 3/1, 2: no reply or 3/2); the log keeps the real ones.
    if (code >= 0)
        aLog::Error("%s Configuration: Received NAK with code (%d) and subcode (%d)", LogPrefix().CStr(),
                    static_cast<int>(code), static_cast<int>(static_cast<const CNakMsg&>(*reply).GetSubcode()));
    // With code 3 the subcode is the result: subcode 7 gives 7, while subcode 2 gives the same
    // value as no reply.
    if (code == NKC_BAD_PARAMETERS) return static_cast<const CNakMsg&>(*reply).GetSubcode();
    if (code == NKC_CANT_COMPLETE) return kResultCantComplete;
    // Reached with code -1 when the query was of the data kind and got its data reply, which is no
    // result for a set request.
    return kResultNoReply;
}

// The steps depend on their order: lock the channel, empty it, send, then receive. Datagrams left
// in the socket would otherwise be read as the answer to this sending.
CConfiguration::Verdict CConfiguration::Attempt(CMsg* query, int32_t attempt, std::unique_ptr<CMsg>& reply)
{
    const aString prefix = LogPrefix();
    // Held until the attempt ends, so units take turns and one that does not answer delays the
    // others by up to timeout_. It is released between attempts, which lets another unit in before
    // the retry.
    std::lock_guard<std::mutex> channel(ReplyChannelMutex());
    if (stopping) return Verdict::Abort;
    // When a late answer turns up nothing is sent, so the unit does not carry out the request a
    // second time.
    if (Drain(query, reply)) return Verdict::Accepted;

    // Sent from the unit's own socket although the answer is awaited on the shared one.
    if (unitSocket_.SendTo(query->GetFrame(), query->GetFrameLength(), unitAddress_, configPort_) <= 0) {
        aLog::Warning("%s Configuration: Timeout %d writting", prefix.CStr(), static_cast<int>(attempt));
        return Verdict::Retry;
    }

    uint8_t buffer[kMaxReplyLength];
    aIpAddr sender;
    aUdpSocket::ReceiveInfo info;
    const int received = ReplySocket().Receive(buffer, kMaxReplyLength, timeout_, &sender, &info);
    // Tested before the length, because a receive woken by StopTransactions would otherwise be
    // logged as a time-out and retried.
    if (stopping) return Verdict::Abort;
    if (received <= 0) {
        aLog::Warning("%s Configuration: Timeout %d reading", prefix.CStr(), static_cast<int>(attempt));
        return Verdict::Retry;
    }
    // The rest of a cut datagram is lost, so it is dropped before any parsing.
    if (info.truncated) {
        aLog::Error("%s Configuration: Message longer than %d bytes dropped", prefix.CStr(),
                    static_cast<int>(kMaxReplyLength));
        return Verdict::Retry;
    }
    // One datagram is read per attempt. A stray one arriving during the wait uses the attempt up;
    // the real answer, if it comes afterwards, can still be found by the next attempt's Drain.
    reply.reset(CheckReply(buffer, received, sender, query, false));
    if (reply == nullptr) return Verdict::Retry;
    if (IsPaired(query->GetType(), *reply)) return Verdict::Accepted;
    // The message passed every check but does not answer the query, so the kind of refusal decides
    // between another attempt and giving up.
    return Refused(query, *reply);
}

bool CConfiguration::Drain(CMsg* query, std::unique_ptr<CMsg>& reply)
{
    uint8_t buffer[kMaxReplyLength];
    // The limit keeps a steady stream of datagrams from holding the loop for ever. With 64
    // receives of at most 10 ms each, draining waits no longer than about 640 ms.
    for (int32_t drained = 0; drained < kMaxDrained; ++drained) {
        aIpAddr sender;
        aUdpSocket::ReceiveInfo info;
        const int received = ReplySocket().Receive(buffer, kMaxReplyLength, kDrainWaitMs, &sender, &info);
        // Nothing within the short wait, or a failed receive, counts as empty.
        if (received <= 0) return false;
        // The late reply of an earlier attempt of this very query still answers it: taking it keeps an
        // add that was slow to be acknowledged from being refused as a duplicate on the resend.
        if (!info.truncated) {
            std::unique_ptr<CMsg> late(CheckReply(buffer, received, sender, query, true));
            // A late refusal with code 3 or 4 is also kept for an acknowledged query. Other late
            // refusals are discarded here without passing through Refused, so they neither step
            // the query down nor clear the login.
            if (late != nullptr && IsPaired(query->GetType(), *late)) {
                reply = std::move(late);
                return true;
            }
        }
        aLog::Verbose("%s Configuration: removing spurious messages from input channel", LogPrefix().CStr());
    }
    // Also reached after 64 dropped datagrams; the attempt then sends although more may be
    // waiting.
    return false;
}

CMsg* CConfiguration::CheckReply(const uint8_t* bytes, int32_t length, const aIpAddr& sender, const CMsg* query,
                                 bool quiet) const
{
    const aString prefix = LogPrefix();
    // The reply socket serves all units, so another unit's answer can arrive here and is turned
    // away by its address.
    if (sender.Compare(unitAddress_) != 0) {
        if (!quiet)
            aLog::Warning("%s Configuration: Spurious message received from IP address %s", prefix.CStr(),
                          sender.ToString().CStr());
        return nullptr;
    }
    // Owned here until the last check has passed, so each early return deletes the message;
    // release() at the end hands it to the caller.
    std::unique_ptr<CMsg> message(CreateMsg(bytes, length));
    if (message == nullptr) {
        if (!quiet) aLog::Error("%s Configuration: Unknown message", prefix.CStr());
        return nullptr;
    }
    if (!message->IsVersionSupported()) {
        if (!quiet)
            aLog::Error("%s Configuration: Incompatible message version (%u,%d,%d)", prefix.CStr(),
                        message->GetId(), static_cast<int>(message->GetType()),
                        static_cast<int>(message->GetVersion()));
        return nullptr;
    }
    if (!message->IsFrameOk()) {
        if (!quiet)
            aLog::Error("%s Configuration: Invalid message %d", prefix.CStr(), static_cast<int>(message->GetType()));
        return nullptr;
    }
    if (!message->IsChecksumOk()) {
        if (!quiet) aLog::Error("%s Configuration: Wrong message checksum", prefix.CStr());
        return nullptr;
    }
    // Two units configured with the same host pass the address check alike, and only this number
    // tells their replies apart.
    if (message->GetUnitId() != static_cast<uint32_t>(unitId_)) {
        if (!quiet)
            aLog::Error("%s Configuration: Incorrect UnitId (%d,%d)", prefix.CStr(), static_cast<int>(unitId_),
                        static_cast<int>(message->GetUnitId()));
        return nullptr;
    }
    // Ties the reply to this very query: a late answer to the unit's previous request passes all
    // the checks above and stops here.
    if (message->GetId() != query->GetId()) {
        if (!quiet)
            aLog::Error("%s Configuration: Incorrect message id (%u-%u)", prefix.CStr(),
                        query->GetId(), message->GetId());
        return nullptr;
    }
    return message.release();
}

CConfiguration::Verdict CConfiguration::Refused(CMsg* query, const CMsg& reply)
{
    const aString prefix = LogPrefix();
    // Also guards the cast below, which is valid only for a refusal.
    if (reply.GetType() != MT_NAK) {
        aLog::Warning("%s Configuraton: invalid response type (%d)", prefix.CStr(), static_cast<int>(reply.GetType()));
        return Verdict::Retry;
    }
    const CNakMsg& nak = static_cast<const CNakMsg&>(reply);
    if (nak.GetCode() == NKC_INCOMPATIBLE_VERSION) {
        aLog::Error("%s Configuration: Incompatible version %d", prefix.CStr(), static_cast<int>(query->GetVersion()));
        // Downgrade changes the query in place, so the next attempt sends the older layout; when
        // it can't step down further, the transaction ends. A step uses up an attempt: with 3
        // retries at most two older layouts are sent.
        return query->Downgrade() ? Verdict::Retry : Verdict::Abort;
    }
    aLog::Error("%s Configuration: Received NAK with code (%d) and subcode (%d)", prefix.CStr(),
                static_cast<int>(nak.GetCode()), static_cast<int>(nak.GetSubcode()));
    if (nak.GetCode() == NKC_BAD_AUTHORIZATION) {
        // A wrong password stays wrong however often it is sent; the session held before stays too.
        if (query->GetType() == CConfigLoginMsgQ::kType) return Verdict::Abort;
        // Only the flag changes; sessionId_ keeps its value, and the remaining attempts send the
        // same query again.
        loggedIn_ = false;
    }
    return Verdict::Retry;
}

// ---- session ----

bool CConfiguration::Ping()
{
    aScopedLock lock(lock_);
    const aString prefix = LogPrefix();
    aLog::Verbose("%s Configuration: Ping()", prefix.CStr());
    // A ping may be the first traffic of a unit, so it opens the sockets itself.
    if (!Connect()) return false;
    CConfigPingMsgQ query(static_cast<uint32_t>(unitId_));
    std::unique_ptr<CMsg> reply(Transact(&query));
    // A refusal with code 3 or 4 also comes back as a reply, so being non-null is not enough.
    const bool done = reply != nullptr && reply->GetType() == MT_ACK;
    if (done)
        aLog::Verbose("%s Configuration: Ping done", prefix.CStr());
    else
        aLog::Warning("%s Configuration: Can't ping", prefix.CStr());
    return done;
}

bool CConfiguration::Login(const aString& password)
{
    aScopedLock lock(lock_);
    const aString prefix = LogPrefix();
    aLog::Verbose("%s Configuration: Login()", prefix.CStr());
    // A password cut to the field's size would reach the unit as a different one.
    if (!FitsTextField(password, "Password")) return false;
    if (!Connect()) return false;
    // The query carries the reply port, because the answer goes to the shared socket and not to
    // the one it was sent from.
    CConfigLoginMsgQ query(static_cast<uint32_t>(unitId_), password.CStr(),
                           static_cast<uint32_t>(GetConfigReplyPort()));
    std::unique_ptr<CMsg> reply(Transact(&query));
    // A failed login leaves sessionId_ as it was. loggedIn_ is not touched either, so a session
    // opened earlier stays in use.
    if (reply == nullptr) {
        aLog::Error("%s Configuration: Can't login", prefix.CStr());
        return false;
    }
    sessionId_ = reply->GetI32(17);  // the pairing took only a login reply (180)
    loggedIn_ = true;
    aLog::Verbose("%s Configuration: Logged in (%d)", prefix.CStr(), static_cast<int>(sessionId_));
    return true;
}

bool CConfiguration::Logout()
{
    aScopedLock lock(lock_);
    const aString prefix = LogPrefix();
    aLog::Verbose("%s Configuration: Logout()", prefix.CStr());
    CConfigLogoutMsgQ query(static_cast<uint32_t>(unitId_), sessionId_);
    std::unique_ptr<CMsg> reply(Transact(&query));
    const bool done = reply != nullptr && reply->GetType() == MT_ACK;
    // Cleared whether or not the unit answers, whereas sessionId_ is forgotten only after an
    // acknowledgement. A failed logout can thus be repeated with the same session id.
    loggedIn_ = false;
    if (!done) {
        aLog::Error("%s Configuration: Can't logout", prefix.CStr());
        return false;
    }
    sessionId_ = -1;
    aLog::Verbose("%s Configuration: Logged out", prefix.CStr());
    return true;
}

// ---- acknowledged requests ----

bool CConfiguration::Acknowledged(CMsg* query, const char* source, const aString& failureText,
                                  const aString& successText)
{
    std::unique_ptr<CMsg> reply(Transact(query));
    // Transact hands over refusals with code 3 or 4 as accepted replies; the type test turns them
    // into false.
    const bool done = reply != nullptr && reply->GetType() == MT_ACK;
    if (done)
        aLog::Verbose("%s %s: %s", LogPrefix().CStr(), source, successText.CStr());
    else
        aLog::Error("%s %s: %s", LogPrefix().CStr(), source, failureText.CStr());
    return done;
}

int32_t CConfiguration::SetResult(CMsg* query, const char* source, const char* successText, const char* failureText)
{
    // A query that is null or whose frame is not in order never reaches the network and gives the
    // code for no reply, 2.
    const int32_t result = query != nullptr && query->IsFrameOk() ? TransactResult(query) : kResultNoReply;
    if (result == kResultAcknowledged)
        aLog::Verbose("%s %s: %s", LogPrefix().CStr(), source, successText);
    else
        aLog::Error("%s %s: %s (code:%d)", LogPrefix().CStr(), source, failureText, static_cast<int>(result));
    return result;
}

int32_t CConfiguration::Counted(CMsg* query, const char* source, const char* failureText, const char* countText)
{
    // The query must be one that kDataQueries pairs with a count reply. One from the acknowledged
    // ranges could bring back an acknowledgement or a refusal, and the count would then be read
    // out of that.
    std::unique_ptr<CMsg> reply(Transact(query));
    if (reply == nullptr) {
        aLog::Error("%s %s: %s", LogPrefix().CStr(), source, failureText);
        return 0;
    }
    const int32_t count = static_cast<int32_t>(reply->GetU32(17));  // the pairing took only a count reply
    aLog::Verbose("%s %s: %s(%d)", LogPrefix().CStr(), source, countText, static_cast<int>(count));
    return count;
}

// The pattern of the requests that follow: lock, check what could be cut, build the query with the
// current session id, then let Acknowledged send and log. loggedIn_ is not tested, so without a
// session -1 goes out. The new password itself is never logged.
bool CConfiguration::ChangePassword(const aString& newPassword)
{
    aScopedLock lock(lock_);
    aLog::Verbose("%s Configuration: ChangePassword()", LogPrefix().CStr());
    if (!FitsTextField(newPassword, "Password")) return false;
    CConfigPasswordChangeMsgQ query(static_cast<uint32_t>(unitId_), sessionId_, newPassword.CStr());
    return Acknowledged(&query, kLogSource, "Can't change password", "password changed");
}

bool CConfiguration::SyncTime()
{
    aScopedLock lock(lock_);
    aLog::Verbose("%s Configuration: Sync time()", LogPrefix().CStr());
    CConfigSyncTimeMsgQ query(static_cast<uint32_t>(unitId_), sessionId_);
    return Acknowledged(&query, kLogSource, "Can't syncronize time.", "time syncronized.");
}

bool CConfiguration::SetTime(int32_t time)
{
    aScopedLock lock(lock_);
    aLog::Verbose("%s Configuration: Set time()", LogPrefix().CStr());
    // The cast keeps the bits, so a negative time goes out as a large unsigned number: -1 becomes
    // 4294967295.
    CConfigSetTimeMsgQ query(static_cast<uint32_t>(unitId_), sessionId_, static_cast<uint32_t>(time));
    return Acknowledged(&query, kLogSource, "Can't set time.", "time set.");
}

bool CConfiguration::UpdateFirmware(const aString& path)
{
    aScopedLock lock(lock_);
    aLog::Verbose("%s Configuration: UpdateFirmware() %s", LogPrefix().CStr(), path.CStr());
    // A path cut short could name another file, so it is refused before anything is sent.
    if (!FitsTextField(path, "Path")) return false;
    CConfigUpdateFirmwareMsgQ query(static_cast<uint32_t>(unitId_), sessionId_, path.CStr());
    // The acknowledgement has no longer to arrive than that of any other request, timeout_ per
    // attempt. A slow one can be picked up by the next attempt's Drain, which then does not send
    // the update again.
    return Acknowledged(&query, kLogSource, "Can't update firmware.", "firmware updated.");
}

bool CConfiguration::RestoreFirmware()
{
    aScopedLock lock(lock_);
    aLog::Verbose("%s Configuration: RestoreFirmware()", LogPrefix().CStr());
    CConfigRestoreFirmwareMsgQ query(static_cast<uint32_t>(unitId_), sessionId_);
    return Acknowledged(&query, kLogSource, "Can't restore firmware.", "firmware restored.");
}

bool CConfiguration::ExportLog(int32_t logType, const aString& path)
{
    aScopedLock lock(lock_);
    aLog::Verbose("%s Configuration: ExportLog() - %d %s", LogPrefix().CStr(), static_cast<int>(logType),
                  path.CStr());
    if (!FitsTextField(path, "Path")) return false;
    // The field is one byte: a larger type would reach the unit as another, valid one.
    if (logType < 0 || logType > 255) {
        aLog::Error("%s Configuration: Invalid log type %d", LogPrefix().CStr(), static_cast<int>(logType));
        return false;
    }
    // The range check above makes this cast lossless; without it, type 260 would arrive as 4.
    CConfigExportLogMsgQ query(static_cast<uint32_t>(unitId_), sessionId_, static_cast<uint8_t>(logType),
                               path.CStr());
    return Acknowledged(&query, kLogSource, "Can't export log.", aString::Format("log exported %s.", path.CStr()));
}

bool CConfiguration::ExportStatus(const aString& path)
{
    aScopedLock lock(lock_);
    aLog::Verbose("%s Configuration: ExportStatus() %s", LogPrefix().CStr(), path.CStr());
    if (!FitsTextField(path, "Path")) return false;
    CConfigExportStatusMsgQ query(static_cast<uint32_t>(unitId_), sessionId_, path.CStr());
    return Acknowledged(&query, kLogSource, "Can't export status.",
                        aString::Format("status exported %s.", path.CStr()));
}

bool CConfiguration::ImportConfiguration(const aString& path)
{
    aScopedLock lock(lock_);
    aLog::Verbose("%s Configuration: ImportConfiguration()", LogPrefix().CStr());
    // Only the path's length is checked; the file itself is not opened here, and the path travels
    // as text.
    if (!FitsTextField(path, "Path")) return false;
    CConfigImportConfigurationMsgQ query(static_cast<uint32_t>(unitId_), sessionId_, path.CStr());
    return Acknowledged(&query, kLogSource, "Can't import configuration.", "configuration imported");
}

bool CConfiguration::ExportConfiguration(const aString& path)
{
    aScopedLock lock(lock_);
    aLog::Verbose("%s Configuration: ExportConfiguration()", LogPrefix().CStr());
    if (!FitsTextField(path, "Path")) return false;
    CConfigExportConfigurationMsgQ query(static_cast<uint32_t>(unitId_), sessionId_, path.CStr());
    return Acknowledged(&query, kLogSource, "Can't export configuration.", "configuration exported");
}

bool CConfiguration::ApplyChanges()
{
    aScopedLock lock(lock_);
    aLog::Verbose("%s Configuration: ApplyChanges()", LogPrefix().CStr());
    // Nothing but the unit and session ids is passed in, so there is no input to check before
    // sending.
    CConfigApplyChangesMsgQ query(static_cast<uint32_t>(unitId_), sessionId_);
    return Acknowledged(&query, kLogSource, "Can't apply changes.", "changes applied");
}

bool CConfiguration::DiscardChanges()
{
    aScopedLock lock(lock_);
    aLog::Verbose("%s Configuration: DiscardChanges()", LogPrefix().CStr());
    CConfigDiscardChangesMsgQ query(static_cast<uint32_t>(unitId_), sessionId_);
    return Acknowledged(&query, kLogSource, "Can't discard changes.", "changes discarted");
}

void CConfiguration::Dump() const
{
    std::printf("CConfiguration::Dump() BEGIN ...\n");
    std::printf("CConfiguration::Dump() END\n\n");
    // Pushes the lines out at once, also when standard output is a file or a pipe and therefore
    // fully buffered.
    std::fflush(stdout);
}
