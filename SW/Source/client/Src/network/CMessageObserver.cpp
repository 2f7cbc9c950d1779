/*
 * Carries one query through sending, waiting, repeating and stepping down to a lower version.
 * SendWithRetries sends, AwaitResponse waits, and Examine decides whether to finish, send again,
 * restart the count or go on waiting. The stored response is shared with the receiver thread under
 * the observer lock, while the condition merely wakes the sender. SetResponse must therefore come
 * before Signal, and TakeResponse last.
 */
#include "CMessageObserver.h"

#include "CMsg.h"
#include "CNakMsg.h"
#include "MsgTypeTable.h"
#include "aLog.h"
#include "aScopedLock.h"
#include "platform/Clock.h"

namespace {

// The chunked transfers send these many times in a row: only every twentieth sending is logged.
std::atomic<int32_t> imageQueryCount{0};
std::atomic<int32_t> snapshotQueryCount{0};

// Calls 1 to 19 return false, and the twentieth returns true and starts again at 0. If two threads
// reach 20 and 21 together, the first exchange gets 21 and logs, the second gets 0 and stays
// quiet.
bool EveryTwentieth(std::atomic<int32_t>& counter)
{
    int32_t value = counter.fetch_add(1) + 1;
    if (value < 20) return false;
    // Another thread may pass 20 at the same time; whoever resets logs.
    return counter.exchange(0) >= 20;
}

bool IsVersionRefusal(const CMsg* response)
{
    if (response->GetType() != MT_NAK) return false;
    const CNakMsg* nak = static_cast<const CNakMsg*>(response);
    return nak->GetCode() == NKC_INCOMPATIBLE_VERSION;
}

}  // namespace

CMessageObserver::CMessageObserver(CMsg* query, const aIpAddr& address, const std::atomic<bool>& stopped)
    : query_(query), response_(nullptr), address_(address), stopped_(stopped), sendingsAtVersion_(0), staleRefusals_(0)
{
}

void CMessageObserver::LogAttempt(int32_t attempt, int32_t retries) const
{
    aLog* log = aLog::GetCurrent();
    uint16_t type = query_->GetType();
    // Counted before the level is looked at, so the counters advance even while verbose logging is
    // off.
    if (type == MT_IMAGE_QUERY && !EveryTwentieth(imageQueryCount)) return;
    if (type == MT_SNAPSHOT_QUERY && !EveryTwentieth(snapshotQueryCount)) return;
    if (log == nullptr || log->GetLevel() > aLog::LevelVerbose) return;
    aLog::Verbose("Unit %d, MessageObserver send id:%u '%s' size:%d, attempt %d/%d",
                  static_cast<int>(query_->GetUnitId()), query_->GetId(),
                  query_->GetTypeName().CStr(), static_cast<int>(query_->GetLength()), attempt, retries);
}

CMessageObserver::Outcome CMessageObserver::Examine()
{
    aScopedLock lock(lock_);
    if (response_ == nullptr) return Outcome::Wait;
    if (!IsVersionRefusal(response_)) return Outcome::Done;
    if (staleRefusals_ > 0) {
        // The answer to a sending at the version already left behind.
        --staleRefusals_;
        delete response_;
        response_ = nullptr;
        return Outcome::Stale;
    }
    // The kept refusal is what the caller gets if no later sending brings a better answer;
    // SetResponse deletes it when another response arrives.
    if (!query_->Downgrade()) return Outcome::Wait;  // at its minimum: keep trying, keep the refusal
    aLog::Warning("Unit %d, MessageObserver receive NAK (IncompatibleVersion), downgrade msg id:%u newVersion:%d '%s'",
                  static_cast<int>(query_->GetUnitId()), query_->GetId(),
                  static_cast<int>(query_->GetVersion()), query_->GetTypeName().CStr());
    // The refusal has been acted on: a late answer must not find it again and lower the version twice.
    delete response_;
    response_ = nullptr;
    // One of the refusals has just been used. After three sendings at the old version two more may
    // follow, so the next two are dropped as stale instead of lowering the version again.
    staleRefusals_ = sendingsAtVersion_ - 1;
    sendingsAtVersion_ = 0;
    return Outcome::Restart;
}

CMessageObserver::Outcome CMessageObserver::AwaitResponse(int32_t timeoutMs)
{
    // A fixed deadline keeps stale refusals from stretching the wait: with 1000 ms and a stale one
    // after 300 ms, about 700 ms remain.
    int64_t deadline = platform::MonotonicMs() + timeoutMs;
    int32_t remaining = timeoutMs;
    for (;;) {
        // A response stored after the wait timed out is still found under the observer lock.
        condition_.Wait(remaining);
        // Reset comes before the look at the response. The other way round, it could wipe out the
        // signal of a response stored just after that look.
        condition_.Reset();
        Outcome outcome = Examine();
        if (outcome != Outcome::Stale) return outcome;
        int64_t left = deadline - platform::MonotonicMs();
        if (left <= 0 || stopped_.load()) return Outcome::Wait;
        remaining = static_cast<int32_t>(left);
    }
}

CMsg* CMessageObserver::SendWithRetries(int32_t retries, int socket, const aIpAddr& address, int32_t port,
                                        int32_t timeoutMs)
{
    int32_t left = retries;
    bool done = false;
    while (!done && !stopped_.load()) {
        --left;
        LogAttempt(retries - left, retries);
        if (!query_->Send(socket, address.GetAddress(), static_cast<uint16_t>(port))) {
            aLog::Message("Unit %d, MessageObserver Error Sending message (%u/%s)",
                          static_cast<int>(query_->GetUnitId()), query_->GetId(),
                          query_->GetTypeName().CStr());
        }
        // A failed sending counts too and is followed by the same wait, so the attempts stay
        // spaced out.
        ++sendingsAtVersion_;
        Outcome outcome = AwaitResponse(timeoutMs);
        if (outcome == Outcome::Restart) left = retries;
        // With three retries the values left are 2, 1 and 0, and the third sending is the last.
        // After a restart the lower version gets all three again.
        done = outcome == Outcome::Done || left <= 0;
    }
    aScopedLock lock(lock_);
    return response_;
}

void CMessageObserver::SetResponse(CMsg* response)
{
    aScopedLock lock(lock_);
    if (response_ != nullptr && response_ != response) delete response_;
    response_ = response;
}

void CMessageObserver::Signal()
{
    condition_.Set();
}

CMsg* CMessageObserver::TakeResponse()
{
    aScopedLock lock(lock_);
    CMsg* response = response_;
    response_ = nullptr;
    return response;
}
