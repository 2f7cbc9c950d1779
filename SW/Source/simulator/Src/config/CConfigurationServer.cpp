/*
 * Serves configuration requests over UDP on one thread: a datagram is received, checked as a
 * frame, matched with the session and passed to a handler before the next one is read. Initialize
 * loads what these steps depend on and starts the thread last. ProcessRequest keeps the sender and
 * message id of the request in hand in requester_ and replyMsgId_, where the reply methods find
 * them. Ping, login and one variable read are taken before the session check. Several maintenance
 * handlers only log and acknowledge, while those that end in a reboot hold the thread for a pause
 * and close the session.
 */
#include "CConfigurationServer.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "CAckMsg.h"
#include "CMsg.h"
#include "CNakMsg.h"
#include "Comm.h"
#include "IConfigurationServerHost.h"
#include "aGuard.h"
#include "MsgFields.h"
#include "WireCodec.h"
#include "aLog.h"
#include "aTextFile.h"
#include "messages/CConfigExportConfigurationMsgQ.h"
#include "messages/CConfigExportLogMsgQ.h"
#include "messages/CConfigExportStatusMsgQ.h"
#include "messages/CConfigImportConfigurationMsgQ.h"
#include "messages/CConfigLoginMsgQ.h"
#include "messages/CConfigLoginMsgR.h"
#include "messages/CConfigPasswordChangeMsgQ.h"
#include "messages/CConfigPingMsgQ.h"
#include "messages/CConfigSetTimeMsgQ.h"
#include "messages/CConfigUpdateFirmwareMsgQ.h"
#include "messages/CConfigUpdateImageMsgQ.h"

namespace {

// The session number follows the 17-byte header: STX (1), unit id (4), length (4), type (2),
// version (2) and message id (4). A request's own fields therefore start at 21.
constexpr int32_t kSessionOffset = 17;
constexpr uint16_t kDefaultLanguageReadType = MT_CNF_GET_ENTRY_QUERY;
// The one variable that can be read before login; DispatchWithoutSession compares the requested
// name with this text.
const char* const kDefaultLanguage = "Global/DefaultLanguage";
const char* const kHidden = "******";

// The current version of a type in the compiled table; -1 for a type above 199, which has none.
int32_t CompiledVersion(uint32_t type)
{
    // The -1 differs from every version a frame can carry, so CheckFrame refuses such a type as
    // incompatible rather than as unknown.
    if (type > 199)
        return -1;
    // A type up to 199 without a row counts as version 0. A request of that type with version 0
    // passes CheckFrame, and with a valid session it gets as far as the unknown-message answer in
    // Dispatch.
    const SMsgTypeInfo* row = GetMsgTypeInfo(type);
    return row ? row->currentVersion : 0;
}

// Takes an unsigned value so that one range test also catches negative settings: -1 arrives as
// 4294967295 and is refused, as are 0 and 65536.
bool IsValidPort(uint32_t port)
{
    return port >= 1 && port <= 65535;
}

// The operation lines of the requests go to the log at the Message level.
void LogOperation(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The format attribute stands on the separate declaration because GCC does not accept it in this
// place on a definition. It makes the compiler check the arguments against the format text.
void LogOperation(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    aLog::WriteV(aLog::LevelMessage, format, arguments);
    va_end(arguments);
}

// Indexed by the log type byte of the request, so the order is part of the protocol: 0 gives
// RECOGNIZER and 4 gives INTEGRATION. ExportLog takes its upper limit from the size of this array.
const char* const kExportLogNames[] = {"RECOGNIZER", "COMBRIDGE", "CONFIG", "ILESYSTEM", "INTEGRATION"};

}  // namespace

// Requests handled after the session check; the rest is refused with code 0.
const CConfigurationServer::HandlerRow CConfigurationServer::kHandlers[] = {
    {MT_CNF_LOGOUT_QUERY, &CConfigurationServer::Logout},
    {MT_CNF_PASSWORD_QUERY, &CConfigurationServer::ChangePassword},
    {MT_CNF_SYNC_TIME_QUERY, &CConfigurationServer::SyncTime},
    {MT_CNF_SET_TIME_QUERY, &CConfigurationServer::SetTime},
    {MT_CNF_UPDATE_FIRMWARE_QUERY, &CConfigurationServer::UpdateFirmware},
    {MT_CNF_RESTORE_FIRMWARE_QUERY, &CConfigurationServer::RestoreFirmware},
    {MT_CNF_FORMAT_RW_PARTITION_QUERY, &CConfigurationServer::FormatRWPartition},
    {MT_CNF_EXPORT_LOG_QUERY, &CConfigurationServer::ExportLog},
    {MT_CNF_SYSTEM_INFORMATION_QUERY, &CConfigurationServer::GetSystemInfo},
    {MT_CNF_EXPORT_STATUS_QUERY, &CConfigurationServer::ExportStatus},
    {MT_CNF_IMPORT_CONFIGURATION_QUERY, &CConfigurationServer::ImportConfiguration},
    {MT_CNF_EXPORT_CONFIGURATION_QUERY, &CConfigurationServer::ExportConfiguration},
    {MT_CNF_APPLY_CHANGES_QUERY, &CConfigurationServer::ApplyChanges},
    {MT_CNF_DISCARD_CHANGES_QUERY, &CConfigurationServer::DiscardChanges},
    {MT_CNF_RESTART_QUERY, &CConfigurationServer::Restart},
    {MT_CNF_GET_ENTRIES_COUNT_QUERY, &CConfigurationServer::GetVariablesCount},
    {MT_CNF_GET_ENTRY_QUERY, &CConfigurationServer::GetVariableRequest},
    {MT_CNF_SET_ENTRY_QUERY, &CConfigurationServer::SetVariable},
    {MT_CNF_RESTORE_ENTRY_QUERY, &CConfigurationServer::RestoreVariable},
    {MT_CNF_UPDATE_IMAGE_QUERY, &CConfigurationServer::UpdateImage},
};

// Opens nothing and starts no thread; it only sets the values that mean no session (-1) and no
// socket. The host is kept as a plain pointer and is not deleted here.
CConfigurationServer::CConfigurationServer(IConfigurationServerHost* host)
    : host_(host),
      productType_(0),
      SessionId(-1),
      Port(-1),
      LastMsgId(0),
      UnitId(0),
      configurationPort_(0),
      listeningPort_(0),
      timeout_(0),
      imageSocket_(kCommNoSocket),
      replyMsgId_(0)
{
}

CConfigurationServer::~CConfigurationServer()
{
    // The thread must end first, since Body works with the sockets closed below and with members
    // that are destroyed after this body.
    Terminate();
    receiver_.Close();
    replySocket_.Close();
    // imageSocket_ is still kCommNoSocket when Initialize failed before creating it or was never
    // called.
    if (imageSocket_ != kCommNoSocket)
        CommCloseSocket(imageSocket_);
}

// ---------------------------------------------------------------------------------------------
// Start-up

bool CConfigurationServer::Initialize(const char* globalsFile, const char* detectorsFile, const char* defaultsFile,
                                      const char* passwordFile, int32_t productType)
{
    // The order matters: the product type is set before the detector records are loaded by its
    // rule, the variables before ReadServerSettings looks them up, and the message versions before
    // a frame can be checked. A failure returns at once without undoing earlier steps, so a socket
    // already bound stays open until the destructor.
    aLog::Message("ConfigServer: Initializing");
    globalsFile_ = globalsFile;
    detectorsFile_ = detectorsFile;
    defaultsFile_ = defaultsFile;
    passwordFile_ = passwordFile;
    productType_ = productType;
    aLog::Message("ConfigServer: product type '%d'", productType_);

    if (!ReadPassword())
        return false;
    CloseSession();
    LastMsgId = 0;

    if (!LoadVariables() || !LoadDetectorRecords() || !sysInfo_.Init())
        return false;
    if (!ReadServerSettings())
        return false;
    InitMsgVersions();
    if (!OpenSockets())
        return false;
    // Started last because Body reads requests at once and needs the settings, versions and
    // sockets to be in place.
    if (!Start(true, 0, false))
        return false;
    aLog::Message("ConfigServer: Initialized");
    return true;
}

bool CConfigurationServer::ReadPassword()
{
    aTextFile file;
    if (!file.Load(passwordFile_)) {
        aLog::Error("ConfigServer: Can't retrieve password info");
        return false;
    }
    // Stored as the logins are compared (see PasswordMatches).
    Password = file.GetLine(0).ToLower();
    // Both start equal; ChangePassword alters only Password, so the two differ while a change has
    // not been written to the file.
    PreviousPassword = Password;
    return true;
}

// Looks up a loaded variable and converts it to a number. On any failure value keeps its old
// content and the reason is logged; with isPort set, 70000 is refused although it is a valid
// number.
bool CConfigurationServer::ReadNumber(const char* name, int32_t& value, bool isPort)
{
    const CConfigurationEntry* entry = FindVariable(name);
    if (entry == nullptr) {
        aLog::Error("ConfigServer: Can't find variable \"%s\"", name);
        return false;
    }
    int number = 0;
    if (!entry->GetValue().ToInt(&number)) {
        aLog::Error("ConfigServer: Wrong value for variable \"%s\"", name);
        return false;
    }
    // A negative number becomes a large unsigned one here and fails the range test, so it needs no
    // check of its own.
    if (isPort && !IsValidPort(static_cast<uint32_t>(number))) {
        aLog::Error("ConfigServer: Invalid configuration parameter (%s=%d)", name, number);
        return false;
    }
    value = number;
    return true;
}

// Works on the loaded variables, so LoadVariables must have succeeded. Each setting named here has
// to exist, and the first one that is absent or malformed stops the start-up.
bool CConfigurationServer::ReadServerSettings()
{
    int32_t unitId = 0;
    if (!ReadNumber("Global/SystemId", unitId, false) ||
        !ReadNumber("Communications/ConfigurationServerPort", configurationPort_, true) ||
        !ReadNumber("Communications/ListeningPort", listeningPort_, true) ||
        !ReadNumber("Communications/Timeout", timeout_, false))
        return false;
    // Read as a signed number but kept unsigned, because CheckFrame compares it with the unsigned
    // four-byte field of the frame.
    UnitId = static_cast<uint32_t>(unitId);

    const CConfigurationEntry* ip = FindVariable("Communications/IP");
    if (ip == nullptr) {
        aLog::Error("ConfigServer: Can't find variable \"%s\"", "Communications/IP");
        return false;
    }
    if (!unitAddress_.Resolve(ip->GetValue())) {
        aLog::Error("ConfigServer: Wrong value for variable \"%s\"", "Communications/IP");
        return false;
    }
    // The pass phrase of the datagram layer, not the login password. It may be empty, but the
    // variable itself must be present.
    const CConfigurationEntry* passPhrase = FindVariable("Communications/Password");
    if (passPhrase == nullptr) {
        aLog::Error("ConfigServer: Can't find variable \"%s\"", "Communications/Password");
        return false;
    }
    passPhrase_ = passPhrase->GetValue();
    // A port reported by the host replaces the configured one, so image updates go where the host
    // listens. The configured value must still be a valid port, as it was checked above.
    if (host_ != nullptr && host_->GetListeningPort() > 0)
        listeningPort_ = host_->GetListeningPort();
    return true;
}

bool CConfigurationServer::OpenSockets()
{
    if (!receiver_.Bind(configurationPort_)) {
        aLog::Error("ConfigServer: Can't open receiving socket");
        return false;
    }
    // An empty pass phrase is handed over as a null pointer with length 0. Only a result of 1
    // counts as success.
    if (CommInit(passPhrase_.IsEmpty() ? nullptr : passPhrase_.CStr(), passPhrase_.GetLength()) != 1) {
        aLog::Error("ConfigServer: Can't initialize networking.");
        return false;
    }
    imageSocket_ = CommSocket();
    if (imageSocket_ == kCommNoSocket) {
        aLog::Error("ConfigServer: Can't initialize socket.");
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// The thread

void CConfigurationServer::Body()
{
    NotifyStarted(true);
    // The wait is limited to kRequestWaitMs, so the stop flag is looked at about once a second
    // even when no request arrives.
    while (!IsTerminating())
        ProcessRequest(kRequestWaitMs);
}

void CConfigurationServer::Unblock()
{
    // Closing the socket ends a Receive in progress. ProcessRequest then sees the stop flag and
    // does not log this as a communications error.
    receiver_.Close();
}

void CConfigurationServer::ProcessRequest(int32_t timeoutMs)
{
    uint8_t request[kMaxRequestLength];
    // Cleared for every request, so bytes beyond the end of a short datagram read as zero and not
    // as leftovers from an earlier one.
    std::memset(request, 0, sizeof request);
    aIpAddr sender;
    aUdpSocket::ReceiveInfo info;
    const int32_t length = receiver_.Receive(request, kMaxRequestLength, timeoutMs, &sender, &info);
    if (length <= 0) {
        // A timeout is the normal idle case and stays silent, as does a failure while stopping;
        // only other failures are logged.
        if (!info.timedOut && !IsTerminating())
            aLog::Error("ConfigServer: Unexpected communications error");
        return;
    }
    // Set before any check, because even the NAK for a bad frame goes through SendReply, which
    // compares this address with the session client's.
    requester_ = sender;
    // The id occupies bytes 13 to 16, so at least 17 bytes are needed to read it. A shorter
    // datagram is answered with id 0.
    replyMsgId_ = length >= 17 ? wire::LoadU32(request + 13) : 0;
    A_GUARD_BEGIN
    if (!CheckFrame(request, length, info.truncated))
        return;
    // Updated only after the frame has passed, so a refused frame leaves it alone, while
    // replyMsgId_ already holds the id for its NAK.
    LastMsgId = replyMsgId_;
    if (DispatchWithoutSession(request, length))
        return;
    if (!HasSession(request)) {
        aLog::Error("ConfigServer: Bad authorization");
        SendNak(NKC_BAD_AUTHORIZATION, 0);
        return;
    }
    Dispatch(request, length);
    A_GUARD_END
}

// Checks from the outside in: size and checksum first, since the fields read later rely on a whole
// frame, then the markers, version, unit and length. The first failure sends its NAK and ends the
// request. SendNak reaches only the last client that logged in, so a bad frame from another
// address is logged but not answered.
bool CConfigurationServer::CheckFrame(const uint8_t* request, int32_t length, bool truncated)
{
    if (truncated) {
        aLog::Error("ConfigServer: Message longer than %d bytes", kMaxRequestLength);
        SendNak(NKC_BAD_FORMAT, 0);
        return false;
    }
    if (length < CMsg::kEmptyLength || !CommChecksumOk(request, length)) {
        aLog::Error("ConfigServer: Wrong checksum");
        SendNak(NKC_BAD_FORMAT, 0);
        return false;
    }
    if (request[0] != CMsg::kStx) {
        aLog::Error("ConfigServer: No STX found on msg");
        SendNak(NKC_BAD_FORMAT, 0);
        return false;
    }
    if (request[length - 1] != CMsg::kEtx) {
        aLog::Error("ConfigServer: No ETX found on msg");
        SendNak(NKC_BAD_FORMAT, 0);
        return false;
    }
    const uint16_t type = wire::LoadU16(request + 9);
    const uint16_t version = wire::LoadU16(request + 11);
    // The version must match exactly; an older or newer one is refused alike. The negative result
    // is tested separately for types above the table.
    if (CompiledVersion(type) < 0 || version != CompiledVersion(type)) {
        aLog::Error("ConfigServer: Incompatible message version");
        SendNak(NKC_INCOMPATIBLE_VERSION, 0);
        return false;
    }
    const uint32_t unitId = wire::LoadU32(request + 1);
    if (unitId != UnitId) {
        aLog::Error("ConfigServer: Incorrect SystemId(%u)", unitId);
        SendNak(NKC_INCORRECT_UNIT_ID, 0);
        return false;
    }
    // Every field a handler reads must be inside the datagram.
    const SMsgTypeInfo* row = GetMsgTypeInfo(type);
    // A type without a row or without a length rule passes this step. Handlers read their fields
    // without checking the length again, so a request with fields needs a rule in the table.
    if (row != nullptr && row->lengthRule != MsgLengthRule::None && !MsgLengthFits(*row, version, request, length)) {
        aLog::Error("ConfigServer: Wrong length (%d) for message type %u", length, static_cast<unsigned>(type));
        SendNak(NKC_BAD_FORMAT, 0);
        return false;
    }
    return true;
}

// Returns true when the request has been dealt with, even if the answer was a refusal; false sends
// it on to the session check.
bool CConfigurationServer::DispatchWithoutSession(const uint8_t* request, int32_t length)
{
    switch (wire::LoadU16(request + 9)) {
    case MT_CNF_PING_QUERY:
        Ping(requester_, CConfigPingMsgQ(request, length).GetReplyPort());
        return true;
    case MT_CNF_LOGIN_QUERY: {
        const CConfigLoginMsgQ login(request, length);
        Login(login.GetPassword(), requester_, login.GetReplyPort());
        return true;
    }
    case kDefaultLanguageReadType: {
        const CMsg read(request, length);
        // The name field is 64 bytes long and starts at 21, behind the session number. Any other
        // name returns false, so reading that variable needs a session.
        if (read.GetText(21, 64).Compare(kDefaultLanguage) != 0)
            return false;
        GetVariable(aString(kDefaultLanguage), 0);
        return true;
    }
    default:
        return false;
    }
}

// The number must be the session's, and the request must come from the address that logged in.
bool CConfigurationServer::HasSession(const uint8_t* request) const
{
    // Without a session SessionId is -1, and a client could send FFFFFFFF, which also converts to
    // -1. The test for SessionId >= 0 keeps these two from matching.
    const int32_t given = static_cast<int32_t>(wire::LoadU32(request + kSessionOffset));
    return SessionId >= 0 && given == SessionId && requester_.Compare(Address) == 0;
}

void CConfigurationServer::Dispatch(const uint8_t* request, int32_t length)
{
    const uint16_t type = wire::LoadU16(request + 9);
    // The table is searched first; only a type it does not hold can reach the detector requests. A
    // new request needs just a row there and a handler that sends its own reply.
    for (const HandlerRow& row : kHandlers) {
        if (row.type == type) {
            (this->*row.handler)(request, length);
            return;
        }
    }
    const bool detectorRequest = (type >= MT_CNF_GET_DETECTORS_COUNT_QUERY && type <= MT_CNF_SET_TRAFFIC_LIGHT_QUERY) ||
                                 type == MT_CNF_SET_STOPPED_CAR_DETECTOR_QUERY;
    if (detectorRequest && ProcessDetectorRequest(request, length))
        return;
    aLog::Error("ConfigServer: Unknown message type %u", static_cast<unsigned>(type));
    SendNak(NKC_UNKNOWN_MESSAGE, 0);
}

// ---------------------------------------------------------------------------------------------
// Session

void CConfigurationServer::Ping(const aIpAddr& address, uint32_t port)
{
    aLog::Verbose("ConfigServer: Ping(%s,%d) unit:%d id:%u", address.ToString().CStr(), static_cast<int32_t>(port),
                  static_cast<int32_t>(UnitId), static_cast<uint32_t>(LastMsgId));
    // Answers anyone, with or without a session. The session client is reached through the open
    // reply socket; for others SendReply would drop the frame, so it is stamped here and sent from
    // a fresh socket.
    const CAckMsg ack(UnitId, replyMsgId_);
    if (address.Compare(Address) == 0 && static_cast<int32_t>(port) == Port) {
        SendBuilt(ack.GetFrame(), ack.GetFrameLength());
        return;
    }
    const std::vector<uint8_t> frame = Stamp(ack.GetFrame(), ack.GetFrameLength());
    SendToRequester(frame.data(), static_cast<int32_t>(frame.size()), address, port);
}

bool CConfigurationServer::PasswordMatches(const aString& text) const
{
    const aString given = text.ToLower();
    // The length test comes first because CRYPTO_memcmp reads the same number of bytes from both
    // texts. Its running time does not depend on where they differ. Both sides are in lower case,
    // so ABC matches a stored abc.
    return given.GetLength() == Password.GetLength() &&
           CRYPTO_memcmp(given.CStr(), Password.CStr(), static_cast<size_t>(given.GetLength())) == 0;
}

// Opens a session and replaces the one that exists, whoever holds it. A wrong port or password
// returns before any session field is touched, so a failed attempt does not disturb the current
// client.
void CConfigurationServer::Login(const aString& password, const aIpAddr& address, uint32_t replyPort)
{
    const aString host = address.ToString();
    const int32_t port = static_cast<int32_t>(replyPort);
    aLog::Verbose("ConfigServer: Login(%s, %s, %d)", kHidden, host.CStr(), port);
    // Without a usable port there is nowhere to send a NAK, so this refusal appears only in the
    // log.
    if (!IsValidPort(replyPort)) {
        aLog::Error("ConfigServer: Wrong reply port (%u) in login from %s", replyPort, host.CStr());
        return;
    }
    if (!PasswordMatches(password)) {
        LogOperation("Login(%s, %s, %d): Error, wrong password.", kHidden, host.CStr(), port);
        aLog::Error("ConfigServer: Wrong password");
        // Sent directly to the requester, because SendNak would answer only the client that logged
        // in last.
        const CNakMsg nak(UnitId, replyMsgId_, NKC_BAD_AUTHORIZATION, 0);
        const std::vector<uint8_t> frame = Stamp(nak.GetFrame(), nak.GetFrameLength());
        SendToRequester(frame.data(), static_cast<int32_t>(frame.size()), address, replyPort);
        return;
    }
    int32_t session = -1;
    do {
        uint32_t random = 0;
        if (RAND_bytes(reinterpret_cast<unsigned char*>(&random), sizeof random) != 1) {
            aLog::Error("ConfigServer: Can't draw a session number");
            return;
        }
        // The mask clears the sign bit, since a negative number means no session: FFFFFFFF becomes
        // 2147483647. Zero and the current number are drawn again, so a new login always
        // invalidates the old number.
        session = static_cast<int32_t>(random & 0x7FFFFFFFu);
    } while (session == 0 || session == SessionId);

    // The same client logging in again keeps its socket. After CloseSession Port is -1, which no
    // valid port equals, so the next login opens the socket anew.
    if (address.Compare(Address) != 0 || port != Port || !replySocket_.IsOpen()) {
        Address = address;
        Port = port;
        replySocket_.Open(Address, Port);
    }
    // Set before the reply is built, as the client must receive the number that HasSession will
    // compare from now on.
    SessionId = session;
    const CConfigLoginMsgR reply(UnitId, replyMsgId_, SessionId);
    aLog::Verbose("ConfigServer: Sending Login response");
    SendBuilt(reply.GetFrame(), reply.GetFrameLength());
    LogOperation("Login(%s, %s, %d): Ok, SessionId=%d.", kHidden, host.CStr(), port, SessionId);
    aLog::Verbose("ConfigServer: Login (%d)", SessionId);
}

// Leaves replySocket_ open, so the last client can still be told that its authorization is no
// longer valid when it sends a request after a logout or a reboot.
void CConfigurationServer::CloseSession()
{
    SessionId = -1;
    Port = -1;
    Address.SetAddress(0, 0, 0, 0);
}

void CConfigurationServer::Logout(const uint8_t*, int32_t)
{
    aLog::Verbose("ConfigServer: Logout()");
    LogOperation("Logout(): Ok.");
    SendAck();
    CloseSession();
}

void CConfigurationServer::ChangePassword(const uint8_t* request, int32_t length)
{
    const aString password = CConfigPasswordChangeMsgQ(request, length).GetPassword();
    aLog::Verbose("ConfigServer: ChangePassword(%s)", kHidden);
    // ReadPassword takes just the first line of the password file, so a password holding a line
    // break would not come back whole. The NAK carries detail 2.
    if (CConfigurationEntry::HoldsControlChar(password.CStr())) {
        LogOperation("ChangePassword(%s): Error, wrong password value.", kHidden);
        aLog::Error("ConfigServer: Wrong password value");
        SendNak(NKC_BAD_PARAMETERS, 2);
        return;
    }
    LogOperation("ChangePassword(%s): Ok.", kHidden);
    // Takes effect for the next login, while the current session goes on under its number.
    // PreviousPassword keeps the value last read from or written to the file.
    Password = password.ToLower();
    SendAck();
}

// ---------------------------------------------------------------------------------------------
// Maintenance

void CConfigurationServer::SyncTime(const uint8_t*, int32_t)
{
    // Logs and acknowledges only; no clock is touched.
    aLog::Verbose("ConfigServer: SyncTime()");
    LogOperation("SyncTime(): Ok.");
    SendAck();
}

void CConfigurationServer::SetTime(const uint8_t* request, int32_t length)
{
    // The time is shown as a signed number, so values from 80000000 hex upwards appear negative in
    // the log. The clock of the machine is not set.
    const int32_t time = static_cast<int32_t>(CConfigSetTimeMsgQ(request, length).GetTime());
    aLog::Verbose("ConfigServer: SetTime(%d)", time);
    LogOperation("SetTime(%d): Ok.", time);
    SendAck();
}

void CConfigurationServer::UpdateFirmware(const uint8_t* request, int32_t length)
{
    // The path comes from the client, and escaping keeps a line break in it from splitting the log
    // entry. It is only logged; no file is opened.
    const aString path = EscapeControlChars(CConfigUpdateFirmwareMsgQ(request, length).GetPath().CStr());
    aLog::Verbose("ConfigServer: UpdateFirmware(%s)", path.CStr());
    LogOperation("UpdateFirmware(%s): Ok.", path.CStr());
    // The ACK goes out before the simulated reboot, which holds this thread for up to 30 seconds
    // and would delay the answer by as much.
    SendAck();
    SimulateReboot();
}

void CConfigurationServer::RestoreFirmware(const uint8_t*, int32_t)
{
    aLog::Verbose("ConfigServer: RestoreFirmware()");
    LogOperation("RestoreFirmware(): Ok.");
    SendAck();
    SimulateReboot();
}

void CConfigurationServer::FormatRWPartition(const uint8_t*, int32_t)
{
    aLog::Verbose("ConfigServer: FormatRWPartition()");
    LogOperation("FormatRWPartition(): Ok.");
    SendAck();
}

void CConfigurationServer::ExportLog(const uint8_t* request, int32_t length)
{
    const CConfigExportLogMsgQ query(request, length);
    const uint8_t logType = query.GetLogType();
    const aString path = EscapeControlChars(query.GetPath().CStr());
    aLog::Verbose("ConfigServer: ExportLog(%d,%s)", logType, path.CStr());
    // With five names, types 0 to 4 are accepted and 5 is the first to be refused, with detail 1.
    // The test must precede the array access below.
    if (logType >= sizeof kExportLogNames / sizeof kExportLogNames[0]) {
        LogOperation("ExportLog(???, %s): Error, unknwon log type.", path.CStr());
        SendNak(NKC_BAD_PARAMETERS, 1);
        return;
    }
    LogOperation("ExportLog(%s, %s): Ok.", kExportLogNames[logType], path.CStr());
    SendAck();
}

void CConfigurationServer::GetSystemInfo(const uint8_t*, int32_t)
{
    aLog::Verbose("ConfigServer: GetSystemInfo()");
    LogOperation("GetSystemInfo(): Ok.");
    SendSysInfo();
}

void CConfigurationServer::ExportStatus(const uint8_t* request, int32_t length)
{
    const aString path = EscapeControlChars(CConfigExportStatusMsgQ(request, length).GetPath().CStr());
    aLog::Verbose("ConfigServer: ExportStatus(%s)", path.CStr());
    LogOperation("ExportStatus(%s): Ok.", path.CStr());
    SendAck();
}

void CConfigurationServer::ImportConfiguration(const uint8_t* request, int32_t length)
{
    const aString path = EscapeControlChars(CConfigImportConfigurationMsgQ(request, length).GetPath().CStr());
    aLog::Verbose("ConfigServer: ImportConfiguration(%s)", path.CStr());
    LogOperation("ImportConfiguration(%s): Ok.", path.CStr());
    SendAck();
}

void CConfigurationServer::ExportConfiguration(const uint8_t* request, int32_t length)
{
    const aString path = EscapeControlChars(CConfigExportConfigurationMsgQ(request, length).GetPath().CStr());
    aLog::Verbose("ConfigServer: ExportConfiguration(%s)", path.CStr());
    LogOperation("ExportConfiguration(%s): Ok.", path.CStr());
    SendAck();
}

void CConfigurationServer::Restart(const uint8_t*, int32_t)
{
    aLog::Verbose("ConfigServer: Restart()");
    LogOperation("Restart(): Ok.");
    SendAck();
    SimulateReboot();
}

void CConfigurationServer::UpdateImage(const uint8_t* request, int32_t length)
{
    const CConfigUpdateImageMsgQ query(request, length);
    const aString fileName = query.GetFileName();
    const aString printable = EscapeControlChars(fileName.CStr());
    if (query.GetZoomOn())
        aLog::Message("ConfigServer: UpdateImage(%d,%s,Zoom,%d,%d,%d,%d)", query.GetExposure(), printable.CStr(),
                      query.GetZoomX1(), query.GetZoomY1(), query.GetZoomX2(), query.GetZoomY2());
    else
        aLog::Message("ConfigServer: UpdateImage(%d,%s)", query.GetExposure(), printable.CStr());
    // A new message is built with this server's unit and session numbers. It carries the file name
    // as received; the escaped copy serves only for the log.
    const CConfigUpdateImageMsgQ update(UnitId, SessionId, query.GetExposure(), fileName.CStr(), query.GetZoomOn(),
                                        query.GetZoomX1(), query.GetZoomY1(), query.GetZoomX2(), query.GetZoomY2());
    static const uint8_t loopback[4] = {127, 0, 0, 1};
    if (update.Send(imageSocket_, loopback, static_cast<uint16_t>(listeningPort_)))
        aLog::Message("ConfigServer: Image updated.");
    else
        aLog::Error("ConfigServer: Error updating image.");
    // The ACK confirms that the request was taken: it is sent whether or not the forwarding
    // succeeded, and a failure shows only in the log.
    SendAck();
}

// Runs on the server thread, so no request is read until the pause is over. The session is closed
// afterwards, and the client has to log in again.
void CConfigurationServer::SimulateReboot()
{
    aLog::Warning("ConfigSever: The unit would reboot now. Simulation will resume in 30 seconds.");
    LogOperation("Simulated reboot.");
    PauseSimulation();
    CloseSession();
}

// Counts the pause down through the foundation's clock; a stop of the thread cuts it short.
void CConfigurationServer::PauseSimulation()
{
    if (host_ != nullptr)
        host_->SetSimulationPaused(true);
    // Counts from 30 down to 1 with a second of sleep each time, looking at the stop flag before
    // every step.
    for (int32_t n = kRebootPauseSeconds; n >= 1 && !IsTerminating(); --n) {
        aLog::Message("Simulation will resume in %d second%s", n, n > 1 ? "s." : ".");
        aSleep(1000);
    }
    // Reached also when a stop cuts the count short, so the host is not left paused.
    if (host_ != nullptr)
        host_->SetSimulationPaused(false);
}

// ---------------------------------------------------------------------------------------------
// Replies

std::vector<uint8_t> CConfigurationServer::Stamp(const uint8_t* frame, int32_t length) const
{
    std::vector<uint8_t> out(frame, frame + length);
    // Protocol classes fill in their own version, which is replaced here by the one in the table.
    // A frame too short to hold the fields is returned unchanged.
    if (length >= CMsg::kEmptyLength) {
        const int32_t version = CompiledVersion(wire::LoadU16(frame + 9));
        out[11] = static_cast<uint8_t>(version < 0 ? 0 : version);
        out[12] = 0;
        // The version bytes count towards the checksum, so it has to be calculated again after
        // they change.
        CommSetChecksum(out.data(), length);
    }
    return out;
}

// Replies go through the reply socket, towards the client that logged in last, and only when the
// request came from that client's address; anything else is not answered.
bool CConfigurationServer::SendReply(const uint8_t* frame, int32_t length)
{
    // Only the address is compared, not the port: the reply goes to the port given at login,
    // whichever port the request was sent from.
    if (!replySocket_.IsOpen() || requester_.Compare(replySocket_.GetRemoteAddress()) != 0) {
        aLog::Verbose("ConfigServer: No reply to %s: not the session client", requester_.ToString().CStr());
        return false;
    }
    return replySocket_.Send(frame, length) == length;
}

bool CConfigurationServer::SendBuilt(const uint8_t* frame, int32_t length)
{
    const std::vector<uint8_t> stamped = Stamp(frame, length);
    return SendReply(stamped.data(), static_cast<int32_t>(stamped.size()));
}

bool CConfigurationServer::SendToRequester(const uint8_t* frame, int32_t length, const aIpAddr& address,
                                           uint32_t port)
{
    if (!IsValidPort(port)) {
        aLog::Error("ConfigServer: Wrong reply port (%u) from %s", port, address.ToString().CStr());
        return false;
    }
    // A separate socket leaves replySocket_ pointed at the session client, so answering a stranger
    // does not redirect later replies.
    aUdpSocket socket;
    return socket.Open(address, static_cast<int>(port)) && socket.Send(frame, length) == length;
}

bool CConfigurationServer::SendAck()
{
    aLog::Verbose("ConfigServer: Sending ACK");
    const CAckMsg ack(UnitId, replyMsgId_);
    return SendBuilt(ack.GetFrame(), ack.GetFrameLength());
}

bool CConfigurationServer::SendNak(uint8_t code, uint8_t detail)
{
    aLog::Verbose("ConfigServer: Sending NAK");
    const CNakMsg nak(UnitId, replyMsgId_, code, detail);
    return SendBuilt(nak.GetFrame(), nak.GetFrameLength());
}

// Reply 181 in the layout of version 1, written by hand.
bool CConfigurationServer::SendSysInfo()
{
    aLog::Verbose("ConfigServer: Sending SysInfo response");
    // The fields add up to 130 bytes: name at 17 (64), hardware version at 81 (3), production date
    // at 84 (4), serial number at 88 (15), MAC address at 103 (18), boot time at 121 (4), and ETX
    // at 129.
    uint8_t frame[130];
    std::memset(frame, 0, sizeof frame);
    frame[0] = CMsg::kStx;
    wire::StoreU32(frame + 1, UnitId);
    wire::StoreU32(frame + 5, sizeof frame);
    // Only the low bytes of type and version are written; the high bytes at 10 and 12 stay zero
    // from the memset. This frame does not pass through Stamp, so version and checksum are set
    // here.
    frame[9] = static_cast<uint8_t>(MT_CNF_SYSTEM_INFORMATION_RESPONSE);
    frame[11] = static_cast<uint8_t>(CompiledVersion(MT_CNF_SYSTEM_INFORMATION_RESPONSE));
    wire::StoreU32(frame + 13, replyMsgId_);
    // Copies one byte less than the field holds, here 63 of 64, so the cleared last byte always
    // ends the text. The serial number and MAC address follow the same rule with 14 of 15 and 17
    // of 18.
    std::strncpy(reinterpret_cast<char*>(frame + 17), sysInfo_.Name.CStr(), 63);
    std::memcpy(frame + 81, sysInfo_.HardwareVersion, 3);
    wire::StoreU32(frame + 84, sysInfo_.ProductionDate);
    std::strncpy(reinterpret_cast<char*>(frame + 88), sysInfo_.SerialNumber.CStr(), 14);
    std::strncpy(reinterpret_cast<char*>(frame + 103), sysInfo_.MacAddress.CStr(), 17);
    wire::StoreU32(frame + 121, sysInfo_.BootTime);
    frame[sizeof frame - 1] = CMsg::kEtx;
    // Must come after every field is in place, since a later change would make the checksum wrong.
    CommSetChecksum(frame, sizeof frame);
    return SendReply(frame, sizeof frame);
}

// ---------------------------------------------------------------------------------------------

void CConfigurationServer::Dump() const
{
    std::printf("CConfigurationServer::Dump() BEGIN ...\n");
    std::printf("SessionId        = %d\n", SessionId);
    std::printf("Address          = %s\n", Address.ToString().CStr());
    std::printf("Port             = %d\n", Port);
    // The fixed mask has the same length for every password, so the output does not even show how
    // long it is.
    std::printf("Password         = %s\n", kHidden);
    std::printf("PreviousPassword = %s\n", kHidden);
    std::printf("LastChannelsword = %d\n", 0);
    std::printf("LastMsgId        = %u\n", static_cast<uint32_t>(LastMsgId));
    std::printf("UnitId           = %u\n", UnitId);
    std::printf("--------------------------------\n");
    sysInfo_.Dump();
    std::printf("--------------------------------\n");
    for (const std::unique_ptr<CConfigurationEntry>& entry : variables_)
        entry->Dump();
    for (const std::unique_ptr<CConfigDetector>& detector : detectors_)
        detector->Dump();
    std::printf("CConfigurationServer::Dump() END\n");
}
