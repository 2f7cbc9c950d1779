// CMessageSenderTask: the unit's only outbound path for the unit protocol. SendMessage queues every
// response, acknowledgement, refusal and event the unit produces; one thread sends them to the
// central system's configured address and port, never back to a datagram's source. A response is
// sent without waiting and kept (status responses excepted) as the last response, which a repeated
// query gets again; an event is sent up to "Communications/Retries" times, waiting up to
// "Communications/Timeout" ms after each sending for its acknowledgement. Responses leave ahead of
// queued events, and are sent even while an event waits for its acknowledgement.
#pragma once

#include <atomic>
#include <cstdint>

#include "CMessageQueue.h"
#include "IMessageTaskHost.h"
#include "aCondition.h"
#include "aCriticalSection.h"
#include "aIpAddr.h"
#include "aThread.h"

class CMsg;
class Config;

class CMessageSenderTask : public aThread {
public:
    // host (borrowed, may be null: never terminating, communication always on).
    explicit CMessageSenderTask(IMessageTaskHost* host = nullptr);
    // Terminates the thread and deletes the last response and everything still queued.
    ~CMessageSenderTask() override;

    // Reads the settings, creates the socket and starts the thread. False, with an Error line, on
    // any failure.
    bool Initialize(const char* globalsFile);
    bool Initialize(const Config& globals);

    // Takes ownership of msg (from any thread) and queues it. True when queued or discarded because
    // communication is off; false when dropped for the queue limits (a response while more than 20
    // messages are pending, any message while more than 100 are).
    bool SendMessage(CMsg* msg);
    // An acknowledgement with this message id arrived (receiver's thread): the event in flight with
    // that id is not sent again, not even after a version refusal that came with it.
    void OnACK(uint32_t id);
    // A refusal of message id arrived (receiver's thread). A version refusal only records the
    // request: the sender's thread downgrades the event before its next sending.
    void OnNAK(uint32_t id, int32_t code, int32_t detail);
    // query was repeated: when the last response answers it, a copy of that response is queued
    // ahead of the events (no limits, no communication check) and true is returned.
    bool ResendLastResponse(const CMsg* query);
    // Stops and joins the thread, deletes the last response and what is still queued; returns
    // promptly even while an event waits for its acknowledgement. Safe to call twice.
    void Terminate();

    // Messages queued now (the one being sent not counted); stale at once.
    int32_t GetPendingCount() { return queue_.GetCount(); }
    int32_t GetRetries() const { return retries_; }
    int32_t GetTimeout() const { return timeout_; }
    int32_t GetCentralPort() const { return centralPort_; }
    const aIpAddr& GetCentralAddress() const { return centralAddress_; }

    static constexpr int32_t kMaxPendingForResponse = 20;
    static constexpr int32_t kMaxPending = 100;

protected:
    void Body() override;
    // Queues the null item directly (outside the limits) and wakes a wait for an acknowledgement.
    void Unblock() override;

private:
    bool ReadSettings(const Config& globals);
    bool ReadProtocol(const Config& globals);
    bool ReadRetries(const Config& globals);
    bool ReadTimeout(const Config& globals);
    bool ReadCentralPort(const Config& globals);

    bool IsStopping() const;
    void Queue(CMsg* msg);
    // Step 4 of the loop: log, keep as last response, send; deletes a status response.
    void SendResponse(CMsg* msg);
    // Step 5: sendings and acknowledgement waits; deletes the event.
    void SendEvent(CMsg* event);
    // Waits up to the time-out for the acknowledgement, sending responses queued meanwhile.
    void WaitForAcknowledgement();
    void SendPendingResponses();
    // Applies a version refusal recorded by OnNAK to the event in flight.
    void ApplyDowngrade(CMsg* event);
    bool SendWithRetries(const CMsg& msg);
    void LogSend(const CMsg& msg);
    void ReleaseAll();

    IMessageTaskHost* host_;
    CMessageQueue queue_;
    aIpAddr centralAddress_;
    int32_t centralPort_;
    int32_t retries_;
    int32_t timeout_;
    int socket_;

    aCriticalSection lock_;          // guards the five members below
    CMsg* inFlight_;                 // the event being sent, owned by the thread
    CMsg* lastResponse_;             // owned; never queued itself (a resend queues a copy)
    bool retry_;
    bool downgradeRequested_;
    bool acknowledged_;              // the event in flight was acknowledged: never sent again

    aCondition ackCondition_;        // set by OnACK, OnNAK and the stop hook
    aCondition responseQueued_;      // set when a response is queued
    int32_t imageResponseCount_;     // log counters, sender thread only
    int32_t snapshotResponseCount_;
    std::atomic<bool> released_;
};
