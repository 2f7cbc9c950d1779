/*
 * Receives the unit's datagrams on one thread and turns each accepted one into a single handler
 * call. Initialize reads the settings, binds the socket and starts the thread; after that, Body
 * loops over receive and HandleDatagram until the task or the unit is terminating. A datagram
 * passes a source check, is built into a message, and goes through Dispatch, which checks version,
 * frame, checksum and unit id in that order, to Route, which picks the handler by type. The last
 * accepted query is remembered so that a repetition is resent, not carried out twice. That memory
 * and the log counters are used without a lock, as only the receiver thread touches them.
 */
#include "CMessageReceiverTask.h"

#include <cstring>
#include <memory>

#include "CAckMsg.h"
#include "CMsg.h"
#include "CNakMsg.h"
#include "Comm.h"
#include "Config.h"
#include "aLog.h"

namespace {

const uint8_t kLocalHost[4] = {127, 0, 0, 1};

// A pointer to a handler method, so that the table below can name the handler of each type and
// Route can call it on whatever object was installed.
typedef void (IMessageReceiverTaskEH::*QueryHandler)(CMsg* msg);

// The query types the unit takes, each with its handler; all of them obey the repeated-query rule.
struct QueryRoute {
    uint16_t type;
    QueryHandler handler;
};

// A type listed here gets the repeated-query check as well as its handler. Status queries, ACK and
// NAK are left out on purpose of that rule and are handled in the switch in Route.
const QueryRoute kQueryRoutes[] = {
    {MT_VERSION_QUERY, &IMessageReceiverTaskEH::OnVersionQuery},
    {MT_REAL_TIME_QUERY, &IMessageReceiverTaskEH::OnRealTimeQuery},
    {MT_IO_QUERY, &IMessageReceiverTaskEH::OnIOQuery},
    {MT_IMAGE_QUERY, &IMessageReceiverTaskEH::OnPicture},
    {MT_SNAPSHOT_QUERY, &IMessageReceiverTaskEH::OnSnapshotQuery},
    {MT_UNIT_TASKS_QUERY, &IMessageReceiverTaskEH::OnUnitTasksQuery},
    {MT_DETECTOR_TASKS_QUERY, &IMessageReceiverTaskEH::OnDetectorTasksQuery},
    {MT_DETECTORS_COUNT_QUERY, &IMessageReceiverTaskEH::OnDetectorsCountQuery},
    {MT_DETECTOR_INFORMATION_QUERY, &IMessageReceiverTaskEH::OnDetectorInfoQuery},
    {MT_TRAFFIC_LIGHTS_COUNT_QUERY, &IMessageReceiverTaskEH::OnTrafficLightsCountQuery},
    {MT_TRAFFIC_LIGHT_INFORMATION_QUERY, &IMessageReceiverTaskEH::OnTrafficLightInfoQuery},
    {MT_SET_UNIT_TASKS_QUERY, &IMessageReceiverTaskEH::OnSetUnitTasksQuery},
    {MT_SET_DETECTOR_TASKS_QUERY, &IMessageReceiverTaskEH::OnSetDetectorTasksQuery},
    {MT_OUTPUT_QUERY, &IMessageReceiverTaskEH::OnOutputQuery},
    {MT_REBOOT_QUERY, &IMessageReceiverTaskEH::OnRebootQuery},
    {MT_VIDEO_QUERY, &IMessageReceiverTaskEH::OnVideoQuery},
    {MT_CNF_UPDATE_IMAGE_QUERY, &IMessageReceiverTaskEH::OnConfigUpdateImageQuery},
};

// Linear search, first match wins, so a type should appear only once in the table. Null means the
// type is not subject to the repeated-query rule, not that it is unknown.
const QueryRoute* FindQueryRoute(uint16_t type)
{
    for (const QueryRoute& route : kQueryRoutes) {
        if (route.type == type)
            return &route;
    }
    return nullptr;
}

bool SameAddress(const uint8_t a[4], const uint8_t b[4]) { return std::memcmp(a, b, 4) == 0; }

}  // namespace

CMessageReceiverTask::CMessageReceiverTask(IMessageTaskHost* host)
    : host_(host),
      handler_(nullptr),
      listeningPort_(0),
      timeout_(0),
      systemId_(-1),
      socket_(kCommNoSocket),
      hasLastQuery_(false),
      lastQueryId_(0),
      lastQueryType_(0),
      lastQueryHost_{0, 0, 0, 0},
      imageQueryCount_(0),
      snapshotQueryCount_(0)
{
    localAddress_.SetAddress(kLocalHost);
}

CMessageReceiverTask::~CMessageReceiverTask()
{
    // The thread is stopped before the socket is closed, since it may still be receiving on it.
    // The call has to be made in this destructor: once the base destructor runs, the virtual
    // Unblock would no longer reach this class.
    aThread::Terminate();
    if (socket_ != kCommNoSocket) {
        CommCloseSocket(socket_);
        socket_ = kCommNoSocket;
    }
}

bool CMessageReceiverTask::Initialize(const char* globalsFile, IMessageReceiverTaskEH* handler)
{
    Config globals(globalsFile != nullptr ? globalsFile : "");
    return Initialize(globals, handler);
}

bool CMessageReceiverTask::Initialize(const Config& globals, IMessageReceiverTaskEH* handler)
{
    // An open socket marks a task that is already initialized, so a second call is refused. A call
    // that failed on its settings or on the bind leaves no socket open and can be repeated.
    if (handler == nullptr || socket_ != kCommNoSocket)
        return false;
    handler_ = handler;
    if (!ReadSettings(globals))
        return false;
    aLog::Verbose("MessageReceiver: Initialize() begin");
    if (!OpenSocket())
        return false;
    // Sized for the largest frame before the thread starts, because Body hands this memory to
    // every receive without checking it.
    buffer_.assign(kCommMaxFrame, 0);
    if (!Start(true, 0, false)) {
        aLog::Error("MessageReceiver: Can't start the receiver thread.");
        return false;
    }
    aLog::Verbose("MessageReceiver: Initialize() end");
    return true;
}

bool CMessageReceiverTask::ReadSettings(const Config& globals)
{
    // The reads stop at the first failure, so only one bad setting is reported per attempt.
    return ReadProtocol(globals) && ReadTimeout(globals) && ReadListeningPort(globals) && ReadSystemId(globals);
}

bool CMessageReceiverTask::ReadProtocol(const Config& globals)
{
    aString protocol;
    if (!globals.GetString("Communications/Protocol", protocol)) {
        aLog::Error("MessageReceiver: Missing or wrong configuration parameter (Communications/Protocol)");
        return false;
    }
    // With "serial" the local host counts as the central system. IsAcceptedSource then takes every
    // message type from it, and CentralSystemHost is not read at all.
    if (std::strcmp(protocol.CStr(), "serial") == 0) {
        aLog::Message("MessageReceiver: Protocol used is \"serial\"");
        centralAddress_.SetAddress(kLocalHost);
        return true;
    }
    if (std::strcmp(protocol.CStr(), "udp") != 0) {
        aLog::Error("MessageReceiver: Invalid configuration parameter (Communications/Protocol=%s)", protocol.CStr());
        return false;
    }
    aLog::Message("MessageReceiver: Protocol used is \"udp\"");
    aString host;
    if (!globals.GetString("Communications/CentralSystemHost", host) || host.CStr()[0] == '\0') {
        aLog::Error("MessageReceiver: Missing or wrong configuration parameter (Communications/CentralSystemHost)");
        return false;
    }
    // The name is resolved once, here; if the host's address changes later, its datagrams are
    // refused until the settings are read again.
    if (!centralAddress_.Resolve(host)) {
        aLog::Error("MessageReceiver: Invalid configuration parameter (Communications/CentralSystemHost=%s). The "
                    "address can't be resolved",
                    host.CStr());
        return false;
    }
    return true;
}

bool CMessageReceiverTask::ReadTimeout(const Config& globals)
{
    int32_t timeout = 0;
    if (!globals.GetInt("Communications/Timeout", timeout)) {
        aLog::Error("MessageReceiver: Missing or wrong configuration parameter (Communications/Timeout)");
        return false;
    }
    if (timeout < 0) {
        aLog::Error("MessageReceiver: Invalid configuration parameter (Communications/Timeout=%d)", timeout);
        return false;
    }
    timeout_ = timeout;
    aLog::Message("MessageReceiver: Communications timeout is %d", timeout_);
    return true;
}

bool CMessageReceiverTask::ReadListeningPort(const Config& globals)
{
    int32_t port = 0;
    if (!globals.GetInt("Communications/ListeningPort", port)) {
        aLog::Error("MessageReceiver: Missing or wrong configuration parameter (Communications/ListeningPort)");
        return false;
    }
    // The upper limit keeps the later cast to uint16_t exact: 65536 would otherwise become port 0.
    if (port <= 0 || port > 65535) {
        aLog::Error("MessageReceiver: Invalid configuration parameter (Communications/ListeningPort=%d)", port);
        return false;
    }
    listeningPort_ = port;
    aLog::Message("MessageReceiver: Port used to receive messages is %d", listeningPort_);
    return true;
}

bool CMessageReceiverTask::ReadSystemId(const Config& globals)
{
    int32_t systemId = 0;
    if (!globals.GetInt("Global/SystemId", systemId)) {
        aLog::Error("MessageReceiver: Missing or wrong configuration parameter (Global/SystemId)");
        return false;
    }
    // Negative ids are refused, so the unsigned comparison in Dispatch can't match a huge id by
    // wrapping: -1 would equal 4294967295.
    if (systemId < 0) {
        aLog::Error("MessageReceiver: Invalid configuration parameter (Global/SystemId=%d)", systemId);
        return false;
    }
    systemId_ = systemId;
    return true;
}

bool CMessageReceiverTask::OpenSocket()
{
    socket_ = CommSocket();
    if (socket_ == kCommNoSocket) {
        aLog::Error("MessageReceiver: Can't initialize socket.");
        return false;
    }
    // On a failed bind the socket is closed and the field reset, which keeps "socket open" equal
    // to "initialized" for Initialize and the destructor.
    if (!CommBind(socket_, static_cast<uint16_t>(listeningPort_))) {
        CommCloseSocket(socket_);
        socket_ = kCommNoSocket;
        aLog::Error("MessageReceiver: Can't bind a socket to port %d (Check if other application is using it).",
                    listeningPort_);
        return false;
    }
    return true;
}

void CMessageReceiverTask::Terminate()
{
    aLog::Verbose("MessageReceiver: Terminate() begin");
    aThread::Terminate();
    aLog::Verbose("MessageReceiver: Terminate() end");
}

// Only shuts down and doesn't close: the receiver thread may still be using the descriptor, and a
// closed number could be reused by another socket in the process.
void CMessageReceiverTask::Unblock() { CommShutdownSocket(socket_); }

bool CMessageReceiverTask::IsUnitTerminating() const { return host_ != nullptr && host_->IsTerminating(); }

// The stop conditions are checked once per receive, so the loop also notices a terminating unit
// after a time-out with no traffic.
void CMessageReceiverTask::Body()
{
    aLog::Verbose("MessageReceiver: Body begin");
    NotifyStarted(true);
    while (!IsTerminating() && !IsUnitTerminating()) {
        int32_t length = 0;
        uint8_t from[4] = {0, 0, 0, 0};
        // A time-out, an error or a refused envelope counts as nothing received.
        if (!CommReceiveFrom(socket_, buffer_.data(), &length, from, timeout_) || length <= 0)
            continue;
        // A stop request may arrive during the receive; whatever came in with it is dropped
        // unhandled.
        if (IsTerminating())
            break;
        HandleDatagram(buffer_.data(), length, from);
    }
    aLog::Verbose("MessageReceiver: Body() end");
}

// Decides on the raw bytes, before a message is built. The central address is compared first, so
// when the central system runs on the local host all its types are accepted and the narrower rule
// below doesn't apply.
bool CMessageReceiverTask::IsAcceptedSource(const uint8_t from[4], const uint8_t* bytes, int32_t length) const
{
    if (SameAddress(from, centralAddress_.GetAddress()))
        return true;
    if (!SameAddress(from, kLocalHost))
        return false;
    // From the local host (the central system being elsewhere) only the configuration server's
    // forwarded image update.
    if (length < 11)
        return false;
    // The type is little-endian at offsets 9 and 10, which is why at least 11 bytes are needed.
    // Bytes 0x2C and 0x01, for example, give 0x012C, or 300.
    const uint16_t type = static_cast<uint16_t>(bytes[9] | (bytes[10] << 8));
    return type == MT_CNF_UPDATE_IMAGE_QUERY;
}

void CMessageReceiverTask::HandleDatagram(const uint8_t* bytes, int32_t length, const uint8_t from[4])
{
    if (!IsAcceptedSource(from, bytes, length)) {
        aLog::Error("MessageReceiver: Unexpected message from address %d.%d.%d.%d", from[0], from[1], from[2], from[3]);
        return;
    }
    // The message lives until this method returns. Handlers get a borrowed pointer and must copy
    // what they need later.
    std::unique_ptr<CMsg> msg(CreateMsg(bytes, length));
    if (msg)
        LogReceived(*msg, length);
    // Checked after logging, so a message that arrives while the unit is shutting down still shows
    // in the log but reaches no handler.
    if (IsUnitTerminating())
        return;
    if (!msg) {
        aLog::Error("MessageReceiver: Unknown message from %d.%d.%d.%d", from[0], from[1], from[2], from[3]);
        return;
    }
    Dispatch(msg.get(), from);
}

// Image and snapshot queries are logged one time in 20, each type with its own counter: the first
// 19 are silent, the 20th is logged and resets the counter. Other types are logged each time.
void CMessageReceiverTask::LogReceived(const CMsg& msg, int32_t length)
{
    int32_t* counter = nullptr;
    if (msg.GetType() == MT_IMAGE_QUERY)
        counter = &imageQueryCount_;
    else if (msg.GetType() == MT_SNAPSHOT_QUERY)
        counter = &snapshotQueryCount_;
    if (counter != nullptr) {
        if (++*counter < 20)
            return;
        *counter = 0;
    }
    aLog::Verbose("MessageReceiver: recv id:%u unit:%d '%s' size:%d len:%d IsResp:%s",
                  msg.GetId(), static_cast<int32_t>(msg.GetUnitId()), msg.GetTypeName().CStr(),
                  static_cast<int32_t>(msg.GetLength()), length, msg.IsResponse() ? "YES" : "NO");
}

// The first failed check decides, and exactly one handler is called. A message with both an
// unsupported version and a wrong checksum is reported only as incompatible. Nothing that fails
// here reaches Route, so it can't replace the remembered query.
void CMessageReceiverTask::Dispatch(CMsg* msg, const uint8_t from[4])
{
    if (!msg->IsVersionSupported()) {
        aLog::Warning("MessageReceiver: Incompatible message version (%u,%s,%d)", msg->GetId(),
                      msg->GetTypeName().CStr(), static_cast<int32_t>(msg->GetVersion()));
        handler_->OnIncompatibleMessageVersion(msg);
        return;
    }
    if (!msg->IsFrameOk()) {
        aLog::Error("MessageReceiver: Unknown message from %d.%d.%d.%d", from[0], from[1], from[2], from[3]);
        handler_->OnUnknownMessage(msg);
        return;
    }
    if (!msg->IsChecksumOk()) {
        aLog::Error("MessageReceiver: Wrong message checksum");
        handler_->OnIncorrectMessageBcc(msg);
        return;
    }
    if (msg->GetUnitId() != static_cast<uint32_t>(systemId_)) {
        aLog::Error("MessageReceiver: Incorrect UnitId (%u,%d)", msg->GetId(),
                    static_cast<int32_t>(msg->GetUnitId()));
        handler_->OnIncorrectUnitId(msg);
        return;
    }
    Route(msg, from);
}

void CMessageReceiverTask::Route(CMsg* msg, const uint8_t from[4])
{
    const uint16_t type = msg->GetType();
    if (const QueryRoute* route = FindQueryRoute(type)) {
        // The repeat check also records a new query, so it must run once per message and before
        // the handler.
        if (IsRepeatedQuery(*msg, from))
            handler_->OnResend(msg);
        else
            (handler_->*(route->handler))(msg);
        return;
    }
    switch (type) {
    case MT_STATUS_QUERY:
        handler_->OnStatusQuery(msg);
        break;
    case MT_ACK:
        // The downcasts here and for NAK are unchecked; they rely on CreateMsg building a CAckMsg
        // for MT_ACK and a CNakMsg for MT_NAK.
        handler_->OnAck(static_cast<CAckMsg*>(msg));
        break;
    case MT_NAK:
        handler_->OnNak(static_cast<CNakMsg*>(msg));
        break;
    default:
        handler_->OnUnexpectedMessage(msg);
        break;
    }
}

// Only the latest query is remembered. If id 7 arrives twice in a row with the same type and host,
// the second is a repeat; in the order 7, 8, 7 the last one counts as new and is carried out
// again. A status query, ACK or NAK in between changes nothing, as those never come here.
bool CMessageReceiverTask::IsRepeatedQuery(const CMsg& msg, const uint8_t from[4])
{
    if (hasLastQuery_ && msg.GetId() == lastQueryId_ && msg.GetType() == lastQueryType_ &&
        SameAddress(from, lastQueryHost_))
        return true;
    // The flag is needed because the fields start at zero, and a first query could carry id 0. The
    // record is made before the handler runs, so a query counts as accepted whatever its handler
    // does with it.
    hasLastQuery_ = true;
    lastQueryId_ = msg.GetId();
    lastQueryType_ = msg.GetType();
    std::memcpy(lastQueryHost_, from, 4);
    return false;
}
