/*
 * Pairs queries with responses that arrive on another thread. SendAndWait registers an observer
 * under the message id, lets it send and wait, then removes it and takes its response; Dispatch
 * finds the observer by the same id and fills it. The manager lock guards the map and also the
 * observers' lifetime, because Dispatch holds it for as long as it uses one.
 */
#include "CMessageManager.h"

#include <cstdio>
#include <memory>

#include "CMessageObserver.h"
#include "CMsg.h"
#include "Comm.h"
#include "Config.h"
#include "aLog.h"
#include "aScopedLock.h"

CMessageManager::CMessageManager()
    : listeningPort_(0),
      timeout_(0),
      receiveSocket_(kCommNoSocket),
      sendSocket_(kCommNoSocket),
      system_(nullptr),
      retries_(1),
      stopped_(false)
{
}

CMessageManager::~CMessageManager()
{
    CloseSendSocket();
}

void CMessageManager::Dump()
{
    std::printf("CMessageManager::Dump() BEGIN ...\n");
    std::printf("CMessageManager::Dump() END\n\n");
}

bool CMessageManager::Initialize(CSystem* system, const Config& config)
{
    system_ = system;
    if (!LoadConfiguration(config)) {
        aLog::Error("MessageManager: Can't initialize from ini file");
        return false;
    }
    return true;
}

bool CMessageManager::ReadInteger(const Config& config, const char* key, std::atomic<int32_t>& value,
                                  int32_t minimum, int32_t maximum)
{
    int32_t read = 0;
    if (!config.GetInt(key, read)) {
        aLog::Error("MessageManager: Missing or wrong configuration parameter (%s)", key);
        return false;
    }
    // A zero time-out, no attempt at all or a port outside 1..65535 would leave the tasks unusable.
    if (read < minimum || read > maximum) {
        aLog::Error("MessageManager: Invalid configuration parameter (%s=%d)", key, read);
        return false;
    }
    // Stored only after both checks, so a rejected parameter leaves the former value in place.
    value.store(read);
    return true;
}

bool CMessageManager::LoadConfiguration(const Config& config)
{
    // The first failure ends the reading: with a bad time-out the new port is already stored and
    // the retry count is not read.
    return ReadInteger(config, "Network/ListeningPort", listeningPort_, 1, 65535) &&
           ReadInteger(config, "Network/Timeout", timeout_, 1, INT32_MAX) &&
           ReadInteger(config, "Network/Retries", retries_, 1, INT32_MAX);
}

void CMessageManager::SetParameters(int32_t listeningPort, int32_t timeoutMs, int32_t retries)
{
    listeningPort_ = listeningPort;
    timeout_ = timeoutMs;
    retries_ = retries;
}

// Repeats only when the sending itself fails; the first success ends the loop, as no answer is
// expected.
bool CMessageManager::SendReply(CMsg* message, const aIpAddr& address, int32_t port)
{
    int32_t retries = retries_.load();
    for (int32_t attempt = 0; attempt < retries && !stopped_.load(); ++attempt) {
        if (message->Send(GetSendSocket(), address.GetAddress(), static_cast<uint16_t>(port))) return true;
    }
    return false;
}

CMsg* CMessageManager::SendAndWait(CMsg* message, const aIpAddr& address, int32_t port)
{
    if (message == nullptr) return nullptr;
    if (message->IsResponse()) {
        SendReply(message, address, port);
        return nullptr;
    }
    if (stopped_.load()) return nullptr;

    // Dispatch makes the same cast, so both sides agree on the key for large ids too.
    int key = static_cast<int>(message->GetId());
    std::unique_ptr<CMessageObserver> observer(new CMessageObserver(message, address, stopped_));
    {
        aScopedLock lock(lock_);
        // Registered before the first sending, so that even an immediate response finds its
        // observer.
        observers_.SetAt(key, observer.get());
    }
    observer->SendWithRetries(retries_.load(), GetSendSocket(), address, port, timeout_.load());
    {
        // From here on a response with this id finds no observer; Dispatch signals only under this lock.
        aScopedLock lock(lock_);
        // Another query with the same id may have taken this place in the map; its entry must
        // stay.
        auto found = observers_.Find(key);
        if (found && found.GetValue() == observer.get()) observers_.RemoveKey(key);
    }
    // Taken after the removal, so a response that came in just after the last wait is still
    // returned and not lost with the observer.
    return observer->TakeResponse();
}

void CMessageManager::Dispatch(CMsg* response, const aIpAddr& sender)
{
    if (response == nullptr) return;
    aScopedLock lock(lock_);
    auto found = observers_.Find(static_cast<int>(response->GetId()));
    if (!found) {
        delete response;  // nobody waits for it any more
        return;
    }
    CMessageObserver* observer = found.GetValue();
    if (observer->GetAddress().Compare(sender) != 0) {
        aLog::Warning("MessageManager: Response %u '%s' from %s answers a query sent to %s, ignore msg",
                      response->GetId(), response->GetTypeName().CStr(),
                      sender.ToString().CStr(), observer->GetAddress().ToString().CStr());
        delete response;
        return;
    }
    observer->SetResponse(response);
    observer->Signal();
}

void CMessageManager::Stop()
{
    // The flag is set before the signals: a woken query finds it set, and one registered after
    // this loop finds it before its first sending.
    stopped_.store(true);
    aScopedLock lock(lock_);
    for (auto it = observers_.Begin(); it; it.Next()) it.GetValue()->Signal();
}

void CMessageManager::CloseSendSocket()
{
    // The exchange hands the descriptor to one caller, so a second call, such as the destructor's,
    // closes nothing.
    int socket = sendSocket_.exchange(kCommNoSocket);
    if (socket != kCommNoSocket) CommCloseSocket(socket);
}
