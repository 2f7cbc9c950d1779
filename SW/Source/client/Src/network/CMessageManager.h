// CMessageManager: the one place where the client library sends a query and waits for its response.
// Queries are paired with responses by message id through one CMessageObserver per waiting query; the
// receiver task hands every accepted response to Dispatch. Acknowledgements and refusals (messages built
// with the response flag) are sent without waiting. Lock order: the manager lock before an observer's lock.
#pragma once
#include <atomic>
#include <cstdint>

#include "aCriticalSection.h"
#include "aIpAddr.h"
#include "aMap.h"
#include "aString.h"

class CMsg;
class CMessageObserver;
class CSystem;

class CMessageManager {
public:
    CMessageManager();
    virtual ~CMessageManager();
    virtual void Dump();

    bool Initialize(CSystem* system, const class Config& config);
    // "Network/ListeningPort", "Network/Timeout", "Network/Retries".
    bool LoadConfiguration(const class Config& config);

    // message stays the caller's (a downgrade may rewrite it). For a query: the response, which the caller
    // then owns, or null after every attempt. For a message with the response flag: null after sending.
    // Blocks for at most retries times the time-out, longer only when version refusals restart the count.
    CMsg* SendAndWait(CMsg* message, const aIpAddr& address, int32_t port);
    // Takes over a response accepted by the receiver task from sender; wakes the query it answers when
    // that query was sent to sender, deletes it otherwise. Never blocks but on the two locks.
    void Dispatch(CMsg* response, const aIpAddr& sender);

    // For termination: every waiting query ends at once and later ones fail without sending.
    void Stop();
    bool IsStopped() const { return stopped_.load(); }

    int32_t GetListeningPort() const { return listeningPort_.load(); }
    int32_t GetTimeout() const { return timeout_.load(); }
    int32_t GetRetries() const { return retries_.load(); }
    CSystem* GetSystem() const { return system_; }

    // The sockets belong to the receiver task, which opens and closes them (kCommNoSocket when none).
    int GetReceiveSocket() const { return receiveSocket_.load(); }
    int GetSendSocket() const { return sendSocket_.load(); }
    void SetReceiveSocket(int socket) { receiveSocket_.store(socket); }
    void SetSendSocket(int socket) { sendSocket_.store(socket); }
    // Closes the send socket; only once no thread can send any more.
    void CloseSendSocket();

    // Used by tests: the values that LoadConfiguration reads.
    void SetParameters(int32_t listeningPort, int32_t timeoutMs, int32_t retries);

private:
    bool ReadInteger(const class Config& config, const char* key, std::atomic<int32_t>& value, int32_t minimum,
                     int32_t maximum);
    bool SendReply(CMsg* message, const aIpAddr& address, int32_t port);

    std::atomic<int32_t> listeningPort_;
    std::atomic<int32_t> timeout_;
    std::atomic<int> receiveSocket_;
    std::atomic<int> sendSocket_;
    CSystem* system_;
    std::atomic<int32_t> retries_;
    aCriticalSection lock_;
    aMap<int, CMessageObserver*> observers_;  // by message id: the queries now waiting
    std::atomic<bool> stopped_;
};
