/*
 * Passes messages from several threads to one sending thread through a queue and two conditions.
 * SendMessage and ResendLastResponse fill the queue; Body empties it, giving responses to
 * SendResponse and the rest to SendEvent, which sends, waits and repeats. OnACK and OnNAK stay
 * away from the queue: under lock_ they change flags about the event in flight and set
 * ackCondition_, and the sending thread reads those flags after its wait. Initialize has to
 * succeed before anything is sent, and it refuses to run again after Terminate, so an object
 * serves for one run.
 */
#include "CMessageSenderTask.h"

#include <cstring>
#include <new>

#include "CMsg.h"
#include "Comm.h"
#include "Config.h"
#include "aLog.h"
#include "aMultiLock.h"
#include "aScopedLock.h"
#include "platform/Clock.h"

namespace {

const uint8_t kLocalHost[4] = {127, 0, 0, 1};

// What a refusal does to the event in flight, by refusal code.
enum class NakEffect { KeepRetry, ClearRetry, Downgrade };

struct NakRule {
    int32_t code;
    const char* text;
    NakEffect effect;
};

// With three retries, code 1 after the first sending leads straight to the second without waiting
// out the time-out, code 3 ends the event there, and code 6 has it downgraded before the second
// sending.
const NakRule kNakRules[] = {
    {0, "Unknown message", NakEffect::KeepRetry},
    {1, "Bad format", NakEffect::KeepRetry},
    {2, "Unknown error", NakEffect::ClearRetry},
    {3, "Bad parameters", NakEffect::ClearRetry},
    {4, "Can't complete", NakEffect::ClearRetry},
    {5, "Incorrect unit id", NakEffect::ClearRetry},
    {6, "Incompatible version", NakEffect::Downgrade},
};

// Null for a code outside the table; OnNAK then leaves retry_ as it is, just as for KeepRetry.
const NakRule* FindNakRule(int32_t code)
{
    for (const NakRule& rule : kNakRules) {
        if (rule.code == code)
            return &rule;
    }
    return nullptr;
}

}  // namespace

CMessageSenderTask::CMessageSenderTask(IMessageTaskHost* host)
    : host_(host),
      centralPort_(0),
      retries_(0),
      timeout_(0),
      socket_(kCommNoSocket),
      inFlight_(nullptr),
      lastResponse_(nullptr),
      retry_(false),
      downgradeRequested_(false),
      acknowledged_(false),
      imageResponseCount_(0),
      snapshotResponseCount_(0),
      released_(false)
{
}

CMessageSenderTask::~CMessageSenderTask()
{
    // The thread has to end before the queue, lock and conditions it uses are destroyed.
    if (!released_.load())
        Terminate();
    ReleaseAll();  // what was handed over after Terminate
}

bool CMessageSenderTask::Initialize(const char* globalsFile)
{
    Config globals(globalsFile != nullptr ? globalsFile : "");
    return Initialize(globals);
}

bool CMessageSenderTask::Initialize(const Config& globals)
{
    aLog::Verbose("MessageSender: Initialize() begin");
    // Refused while a socket exists and after Terminate. A call that failed in ReadSettings may be
    // repeated, because no socket has been created by then.
    if (socket_ != kCommNoSocket || released_.load())
        return false;
    if (!ReadSettings(globals))
        return false;
    {
        aScopedLock hold(lock_);
        retry_ = false;
        inFlight_ = nullptr;
        downgradeRequested_ = false;
        acknowledged_ = false;
    }
    socket_ = CommSocket();
    if (socket_ == kCommNoSocket) {
        aLog::Error("MessageSender: Can't initialize socket.");
        return false;
    }
    // Started last, because Body reads the settings and the socket without a lock. If Start fails,
    // the socket stays open until Terminate closes it.
    if (!Start(true, 0, false)) {
        aLog::Error("MessageSender: Can't start the sender thread.");
        return false;
    }
    aLog::Verbose("MessageSender: Initialize() end");
    return true;
}

bool CMessageSenderTask::ReadSettings(const Config& globals)
{
    // The chain stops at the first bad setting and leaves the later ones unread.
    return ReadProtocol(globals) && ReadRetries(globals) && ReadTimeout(globals) && ReadCentralPort(globals);
}

bool CMessageSenderTask::ReadProtocol(const Config& globals)
{
    aString protocol;
    if (!globals.GetString("Communications/Protocol", protocol)) {
        aLog::Error("MessageSender: Missing or wrong configuration parameter (Communications/Protocol)");
        return false;
    }
    const char* word = protocol.CStr();
    // The comparison is case-sensitive. Both words lead to the loopback address, and
    // CentralSystemHost is then not read at all.
    if (std::strcmp(word, "custom") == 0 || std::strcmp(word, "serial") == 0) {
        aLog::Message("MessageSender: Protocol used is \"%s\"", word);
        centralAddress_.SetAddress(kLocalHost);  // "localhost"
        return true;
    }
    if (std::strcmp(word, "udp") != 0) {
        aLog::Error("MessageSender: Invalid configuration parameter (Communications/Protocol=%s)", word);
        return false;
    }
    aLog::Message("MessageSender: Protocol used is \"udp\"");
    aString host;
    if (!globals.GetString("Communications/CentralSystemHost", host) || host.CStr()[0] == '\0') {
        aLog::Error("MessageSender: Missing or wrong configuration parameter (Communications/CentralSystemHost)");
        return false;
    }
    if (!centralAddress_.Resolve(host)) {
        aLog::Error("MessageSender: Invalid configuration parameter (Communications/CentralSystemHost=%s): The address "
                    "can't be resolved",
                    host.CStr());
        return false;
    }
    return true;
}

bool CMessageSenderTask::ReadRetries(const Config& globals)
{
    int32_t retries = 0;
    if (!globals.GetInt("Communications/Retries", retries)) {
        aLog::Error("MessageSender: Missing or wrong configuration parameter (Communications/Retries)");
        return false;
    }
    // 0 would send nothing at all while SendMessage still answers true.
    if (retries < 1) {
        aLog::Error("MessageSender: InvaliSendMessaged configuration parameter (Communications/Retries=%d)", retries);
        return false;
    }
    retries_ = retries;
    aLog::Message("MessageSender: Communications retries is %d", retries_);
    return true;
}

bool CMessageSenderTask::ReadTimeout(const Config& globals)
{
    int32_t timeout = 0;
    if (!globals.GetInt("Communications/Timeout", timeout)) {
        aLog::Error("MessageSender: Missing or wrong configuration parameter (Communications/Timeout)");
        return false;
    }
    // 0 is accepted: WaitForAcknowledgement then only polls its conditions instead of waiting.
    if (timeout < 0) {
        aLog::Error("MessageSender: Invalid configuration parameter (Communications/Timeout=%d)", timeout);
        return false;
    }
    timeout_ = timeout;
    aLog::Message("MessageSender: Communications timeout is %d", timeout_);
    return true;
}

bool CMessageSenderTask::ReadCentralPort(const Config& globals)
{
    int32_t port = 0;
    if (!globals.GetInt("Communications/CentralSystemPort", port)) {
        aLog::Error("MessageSender: Missing  or wrong configuration parameter (Communications/CentralSystemPort)");
        return false;
    }
    // This range lets the sending methods cast the port to uint16_t without losing bits.
    if (port < 1 || port > 65535) {
        aLog::Error("MessageSender: Invalid configuration parameter (Communications/CentralSystemPort=%d)", port);
        return false;
    }
    centralPort_ = port;
    aLog::Message("MessageSender: Central port used to send messages to is %d", centralPort_);
    return true;
}

bool CMessageSenderTask::IsStopping() const
{
    return IsTerminating() || (host_ != nullptr && host_->IsTerminating());
}

bool CMessageSenderTask::SendMessage(CMsg* msg)
{
    if (msg == nullptr)
        return false;
    // Once released_ is set the thread no longer drains the queue, so the message is deleted here;
    // the caller has given up ownership whatever the result.
    if (released_.load()) {
        delete msg;
        return false;
    }
    const int32_t pending = queue_.GetCount();
    // With 21 messages pending a response is dropped but an event still goes in; with 101 pending
    // both are dropped. The limits are tested before the communication check, so a full queue
    // answers false even while communication is off.
    if ((pending > kMaxPendingForResponse && msg->IsResponse()) || pending > kMaxPending) {
        aLog::Verbose("MessageSender.SendMessage: Dropping message (%u,%s)", msg->GetId(),
                      msg->GetTypeName().CStr());
        delete msg;
        return false;
    }
    if (host_ != nullptr && !host_->IsCommunicationOn()) {
        delete msg;
        return true;
    }
    Queue(msg);
    return true;
}

void CMessageSenderTask::Queue(CMsg* msg)
{
    if (msg->IsResponse()) {
        // Queued before the condition is set, so that a wait woken by it finds the response
        // already there.
        queue_.PutAt(msg, CMessageQueue::LevelResponse);
        responseQueued_.Set();
    } else {
        queue_.PutAt(msg, CMessageQueue::LevelEvent);
    }
}

void CMessageSenderTask::OnACK(uint32_t id)
{
    aScopedLock hold(lock_);
    // The id test ignores a late acknowledgement of an earlier event. Holding lock_ keeps the
    // event alive meanwhile, since SendEvent clears inFlight_ under the same lock before deleting
    // it.
    if (inFlight_ != nullptr && inFlight_->GetId() == id) {
        retry_ = false;
        acknowledged_ = true;
        ackCondition_.Set();
    }
}

void CMessageSenderTask::OnNAK(uint32_t id, int32_t code, int32_t detail)
{
    aScopedLock hold(lock_);
    aLog::Warning("MessageSender: OnNAK(%u,%d,%d)", id, code, detail);
    if (inFlight_ == nullptr || inFlight_->GetId() != id)
        return;
    const NakRule* rule = FindNakRule(code);
    if (rule == nullptr) {
        aLog::Warning("MessageSender: Received NAK (%u unknown nak code %d)", id, code);
    } else {
        aLog::Warning("MessageSender: Received NAK (%u %s)", id, rule->text);
        if (rule->effect == NakEffect::ClearRetry)
            retry_ = false;
        else if (rule->effect == NakEffect::Downgrade)
            downgradeRequested_ = true;  // the sender's thread rebuilds the event, never this one
    }
    // Set for unknown codes and KeepRetry too: the wait ends early and the next sending, if one
    // remains, follows at once.
    ackCondition_.Set();
}

bool CMessageSenderTask::ResendLastResponse(const CMsg* query)
{
    if (query == nullptr)
        return false;
    aScopedLock hold(lock_);
    aLog::Verbose("MessageSender: ResendLastResponse(%u)", query->GetId());
    // The id has to match, because only the latest response is kept and an older query can no
    // longer be answered from here.
    if (lastResponse_ == nullptr || lastResponse_->GetId() != query->GetId() || released_.load())
        return false;
    // A copy: the stored response keeps a single owner whatever happens to the queue.
    CMsg* copy = new (std::nothrow) CMsg(*lastResponse_);
    if (copy == nullptr)
        return false;
    // Queue does not take lock_ itself, so it can be called with the lock held. When the copy is
    // sent, SendResponse makes it the new last response and deletes the old one.
    Queue(copy);
    return true;
}

void CMessageSenderTask::Unblock()
{
    // Both places where the thread can wait are woken: the null item ends Body's loop, and the
    // condition ends a wait inside SendEvent.
    queue_.PutAt(nullptr, CMessageQueue::LevelEvent);
    ackCondition_.Set();
}

void CMessageSenderTask::Terminate()
{
    // The exchange lets just one caller do the work, and makes SendMessage and ResendLastResponse
    // refuse from this moment on.
    if (released_.exchange(true))
        return;
    aLog::Verbose("MessageSender: Terminate() begin");
    aThread::Terminate();
    ReleaseAll();
    // Closed only after the thread has ended, because the sending methods use socket_ without a
    // lock.
    if (socket_ != kCommNoSocket) {
        CommCloseSocket(socket_);
        socket_ = kCommNoSocket;
    }
    aLog::Verbose("MessageSender: Terminate() end");
}

void CMessageSenderTask::ReleaseAll()
{
    CMsg* item = nullptr;
    // The count is tested first so that Get is not called on an empty queue, where it could wait.
    while (queue_.GetCount() > 0 && queue_.Get(item))
        delete item;
    aScopedLock hold(lock_);
    delete lastResponse_;
    lastResponse_ = nullptr;
}

void CMessageSenderTask::Body()
{
    aLog::Verbose("MessageSender: Body() begin");
    NotifyStarted(true);
    for (;;) {
        CMsg* item = nullptr;
        if (!queue_.Get(item))
            continue;
        // An item taken while stopping is deleted unsent; what is still queued is left to
        // ReleaseAll.
        if (item == nullptr || IsStopping()) {
            delete item;
            break;
        }
        if (item->IsResponse())
            SendResponse(item);
        else
            SendEvent(item);
    }
    aLog::Message("MessageSender: Body() end");
}

void CMessageSenderTask::LogSend(const CMsg& msg)
{
    int32_t* counter = nullptr;
    if (msg.GetType() == MT_IMAGE_RESPONSE)
        counter = &imageResponseCount_;
    else if (msg.GetType() == MT_SNAPSHOT_RESPONSE)
        counter = &snapshotResponseCount_;
    if (counter != nullptr) {
        // Image and snapshot responses are logged once in 20: the first 19 return here, the 20th
        // resets its counter and is logged. Other types are logged each time.
        if (++*counter < 20)
            return;
        *counter = 0;
    }
    aLog::Verbose("MessageSender  : send id:%u unit:%d '%s' size:%d IsResp:%s", msg.GetId(),
                  static_cast<int32_t>(msg.GetUnitId()), msg.GetTypeName().CStr(), static_cast<int32_t>(msg.GetLength()),
                  "YES");
}

// Repeats only when Send itself reports failure, without a pause, and stops at the first success.
// No acknowledgement is involved.
bool CMessageSenderTask::SendWithRetries(const CMsg& msg)
{
    for (int32_t attempt = 0; attempt < retries_ && !IsStopping(); ++attempt) {
        if (msg.Send(socket_, centralAddress_.GetAddress(), static_cast<uint16_t>(centralPort_)))
            return true;
    }
    return false;
}

void CMessageSenderTask::SendResponse(CMsg* msg)
{
    LogSend(*msg);
    const bool isStatus = msg->GetType() == MT_STATUS_RESPONSE;
    // Stored before it is sent, so a query repeated during the sending already finds it. Ownership
    // passes to lastResponse_, which is why only a status response is deleted at the end.
    if (!isStatus) {
        aScopedLock hold(lock_);
        if (lastResponse_ != msg)
            delete lastResponse_;
        lastResponse_ = msg;
    }
    // Only this thread replaces or deletes the last response, so it may be sent outside the lock.
    SendWithRetries(*msg);
    if (isStatus)
        delete msg;
}

void CMessageSenderTask::SendEvent(CMsg* event)
{
    {
        // The event is made known before its first sending; otherwise a quick acknowledgement
        // would find no matching id and be ignored.
        aScopedLock hold(lock_);
        inFlight_ = event;
        retry_ = true;
        downgradeRequested_ = false;
        acknowledged_ = false;
        ackCondition_.Reset();  // nothing said about an earlier message counts for this one
    }
    int32_t attempts = 0;
    for (;;) {
        bool retry = false;
        {
            aScopedLock hold(lock_);
            retry = retry_;
        }
        if (attempts >= retries_ || !retry || IsStopping())
            break;
        if (attempts > 0)
            aLog::Warning("MessageSender: Retry message(%u) timeout:%d attemps:%d Retry:%d",
                          event->GetId(), timeout_, retries_ - attempts, retry ? 1 : 0);
        // The result is not used: a sending that fails locally still counts as an attempt and is
        // followed by the full wait.
        event->Send(socket_, centralAddress_.GetAddress(), static_cast<uint16_t>(centralPort_));
        WaitForAcknowledgement();
        ++attempts;
        // Only the wake-up is cleared. An answer that arrived just before has already stored its
        // effect in the flags, which ApplyDowngrade and the top of the loop read next.
        ackCondition_.Reset();
        ApplyDowngrade(event);
    }
    bool lost = false;
    {
        aScopedLock hold(lock_);
        // True only when the sendings ran out with no answer that ended them. An event ended by a
        // refusal such as code 3, or by stopping, is not reported as lost.
        lost = retry_ && !acknowledged_ && attempts >= retries_ && attempts > 0 && !IsStopping();
        // Cleared under the lock before the delete below, so OnACK and OnNAK cannot reach a
        // deleted event.
        inFlight_ = nullptr;
        downgradeRequested_ = false;
    }
    // The central system may never have seen it: said once, so that a lost event can be told from a delivered one.
    if (lost)
        aLog::Warning("MessageSender: Message(%u,%s) not acknowledged after %d sendings, given up", event->GetId(),
                      event->GetTypeName().CStr(), attempts);
    delete event;
}

void CMessageSenderTask::WaitForAcknowledgement()
{
    // The deadline is fixed once, so responses sent meanwhile do not prolong the wait: with a
    // time-out of 500 ms and a response sent by 200 ms, about 300 ms remain.
    const int64_t deadline = platform::MonotonicMs() + timeout_;
    aSyncObj* objects[2] = {&ackCondition_, &responseQueued_};
    for (;;) {
        int64_t remaining = deadline - platform::MonotonicMs();
        if (remaining < 0)
            remaining = 0;
        // Waits for either object; result 1 is the second one, responseQueued_.
        aMultiLock wait(objects, 2, false);
        if (wait.Lock(static_cast<int32_t>(remaining)) != 1)
            return;  // acknowledged, refused, stopped or timed out
        // A response was queued meanwhile: it does not wait for this event.
        responseQueued_.Reset();
        // Drained after the reset, so a response queued during the draining sets the condition
        // again and is not missed. A signal left over from a response Body has already sent costs
        // one empty pass.
        SendPendingResponses();
        // With no time left the pass above was a last poll; returning here keeps a steady flow of
        // responses from holding up the event.
        if (IsStopping() || remaining == 0)
            return;
    }
}

void CMessageSenderTask::SendPendingResponses()
{
    CMsg* response = nullptr;
    while (queue_.TryGetResponse(response)) {
        if (response == nullptr)
            continue;
        // While stopping, the loop goes on only to delete the responses still queued.
        if (IsStopping()) {
            delete response;
            continue;
        }
        SendResponse(response);
    }
}

// Runs on the sending thread between two sendings, so the event does not change while it is being
// sent. The refused sending still counts: with three retries, a refusal of the first leaves two
// for the downgraded event.
void CMessageSenderTask::ApplyDowngrade(CMsg* event)
{
    aScopedLock hold(lock_);
    if (!downgradeRequested_)
        return;
    downgradeRequested_ = false;
    if (event->Downgrade()) {
        aLog::Warning("MessageSender: Received NAK (%u Incompatible version) Downgraded msg '%u' '%s' v %d, retry",
                      event->GetId(), event->GetId(),
                      event->GetTypeName().CStr(), static_cast<int32_t>(event->GetVersion()));
        // An acknowledgement that came with the refusal still ends the sendings.
        retry_ = !acknowledged_;
    } else {
        // The event cannot be downgraded, so sending it again would only bring the same refusal.
        retry_ = false;
    }
}
