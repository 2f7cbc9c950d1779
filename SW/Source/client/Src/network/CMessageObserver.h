// CMessageObserver: one query waiting for its response. Created, registered, waited on and deleted by the
// thread of CMessageManager::SendAndWait; the receiver thread stores the response and signals it.
#pragma once
#include <atomic>
#include <cstdint>

#include "aCondition.h"
#include "aCriticalSection.h"
#include "aIpAddr.h"

class CMsg;

class CMessageObserver {
public:
    // query is borrowed; address is where the query goes, the only sender whose response is taken;
    // stopped is the manager's stop flag, which ends the attempts at once.
    CMessageObserver(CMsg* query, const aIpAddr& address, const std::atomic<bool>& stopped);
    // Deletes neither the query nor a response still stored.
    virtual ~CMessageObserver() = default;

    // Sends the query up to retries times, waiting up to timeoutMs after each sending; a refusal with
    // code 6 that steps the query down one version starts the count again. Returns the stored response
    // (the caller takes it over through TakeResponse) or null.
    CMsg* SendWithRetries(int32_t retries, int socket, const aIpAddr& address, int32_t port, int32_t timeoutMs);
    // Stores a response (deleting an older one) under the observer lock; the observer owns it.
    void SetResponse(CMsg* response);
    void Signal();
    // The stored response, which the caller now owns; null when none.
    CMsg* TakeResponse();
    CMsg* GetQuery() const { return query_; }
    const aIpAddr& GetAddress() const { return address_; }

private:
    // Stale: a version refusal of a sending made before the last downgrade, dropped unused.
    enum class Outcome { Wait, Done, Restart, Stale };
    void LogAttempt(int32_t attempt, int32_t retries) const;
    // Waits up to timeoutMs for a response that counts, then looks at it.
    Outcome AwaitResponse(int32_t timeoutMs);
    // Looks at the stored response after one wait.
    Outcome Examine();

    CMsg* query_;
    CMsg* response_;
    aCondition condition_;
    aCriticalSection lock_;
    aIpAddr address_;
    const std::atomic<bool>& stopped_;
    // Sendings at the query's present version, and version refusals still to come for the sendings
    // made before the last downgrade: a unit that is slow to refuse refuses every one of them, and only
    // the first may lower the version. Used by the sending thread only.
    int32_t sendingsAtVersion_;
    int32_t staleRefusals_;
};
