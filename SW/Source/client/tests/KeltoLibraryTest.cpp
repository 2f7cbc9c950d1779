// ctest-labels: threaded
// libKelto.so as an application sees it: loaded with dlopen, its exports resolved by their plain names,
// fake units on 127.0.0.2 and 127.0.0.3 sending events with a frame encoder of their own.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>

#include "CMsg.h"
#include "ClientConfig.h"
#include "Envelope.h"
#include "FakeUnit.h"
#include "Kelto.h"

#ifndef KIT_KELTO_PATH
#error "KIT_KELTO_PATH must name libKelto.so"
#endif

namespace {

// Runs the library against two scripted units, injects UDP events and checks both ends: the
// callbacks the application gets, and the acknowledgements and status queries the units get. The
// table of exports and the record of callbacks last for the whole process, so SetUp clears the
// record, while ports, files and fake units are new for each test. Callbacks arrive on a thread
// other than the test's, so the tests poll the shared record under its mutex. A test sets its hook
// with SetDuring, calls Start, sends events and then terminates; one that terminates the library
// itself clears running_ so that TearDown does not do it again.
constexpr uint16_t kNotification = 1;
constexpr uint16_t kStatusQuery = 34;
constexpr uint16_t kStatusResponse = 66;
constexpr uint16_t kAck = 192;

// Each pointer takes its type from the declaration in Kelto.h, because dlsym checks no types.
// decltype does not evaluate its operand, so naming the exports here needs no linking against the
// library.
struct Library {
    void* handle = nullptr;
    decltype(&System_Initialize) initialize = nullptr;
    decltype(&System_Terminate) terminate = nullptr;
    decltype(&System_get_Units_Count) unitsCount = nullptr;
    decltype(&Notification_get_Code) notificationCode = nullptr;
    decltype(&Notification_get_Unit) notificationUnit = nullptr;
    decltype(&Unit_get_Id) unitId = nullptr;

    template <class F>
    void Resolve(F& function, const char* name)
    {
        // A name that is not exported gives a null pointer here.
        function = reinterpret_cast<F>(dlsym(handle, name));
    }
};

// Loads the library on the first call and hands out the same table afterwards. The table is never
// deleted and the library never closed, so both outlast every test and no destruction order at
// exit matters.
Library& Kelto()
{
    static Library* library = [] {
        Library* l = new Library();
        // RTLD_NOW makes an unresolved function fail here instead of in the middle of a test.
        // RTLD_LOCAL keeps the library's symbols from being used to resolve those of libraries
        // loaded later.
        l->handle = dlopen(KIT_KELTO_PATH, RTLD_NOW | RTLD_LOCAL);
        // A failed load leaves the handle and every pointer null; SetUp stops on the handle before
        // a test can call through one.
        if (l->handle == nullptr) return l;
        l->Resolve(l->initialize, "System_Initialize");
        l->Resolve(l->terminate, "System_Terminate");
        l->Resolve(l->unitsCount, "System_get_Units_Count");
        l->Resolve(l->notificationCode, "Notification_get_Code");
        l->Resolve(l->notificationUnit, "Notification_get_Unit");
        l->Resolve(l->unitId, "Unit_get_Id");
        return l;
    }();
    return *library;
}

// What the notification callback saw, and what it should do while it runs.
struct Seen {
    // Guards both members below: the callback thread appends and reads the hook while the test
    // thread counts and replaces it.
    std::mutex mutex;
    std::vector<std::pair<int, int>> notifications;  // code, unit id (-1: none)
    std::function<void(int code)> during;
};
Seen& Observed()
{
    static Seen* seen = new Seen();
    return *seen;
}

// Records the notification first and runs the test's hook second, so a hook that blocks does not
// keep its own event out of CountCode.
void OnNotification(KeltoNotification* notification)
{
    int code = Kelto().notificationCode(notification);
    KeltoUnit* unit = Kelto().notificationUnit(notification);
    {
        std::lock_guard<std::mutex> lock(Observed().mutex);
        Observed().notifications.emplace_back(code, unit ? Kelto().unitId(unit) : -1);
    }
    // The hook is copied under the lock and called without it. Hooks sleep or wait for seconds,
    // and the test thread needs the same mutex in CountCode meanwhile; a hook that used the record
    // itself would deadlock on this non-recursive mutex.
    std::function<void(int)> during;
    {
        std::lock_guard<std::mutex> lock(Observed().mutex);
        during = Observed().during;
    }
    if (during) during(code);
}

size_t CountCode(int code)
{
    std::lock_guard<std::mutex> lock(Observed().mutex);
    size_t n = 0;
    // The comparison adds 0 or 1: with codes 1, 7, 1 recorded, CountCode(1) gives 2.
    for (const auto& s : Observed().notifications) n += s.first == code;
    return n;
}

// A fake unit that answers status queries and counts the acknowledgements it gets, by message id.
class FakeUnit {
public:
    explicit FakeUnit(const char* ip)
        : responder_(ip, [this](const fake::Frame& f, fake::UdpPeer& peer) {
              if (f.type == kAck) {
                  std::lock_guard<std::mutex> lock(mutex_);
                  acks_.push_back(f.id);
                  ackUnits_.push_back(f.unitId);
              } else if (f.type == kStatusQuery) {
                  // Counted before the check below, so a unit told to stay silent still shows that
                  // it was asked.
                  ++statusQueries_;
                  if (!answerStatus_) return;
                  fake::Bytes upTime{0x10, 0x20, 0x30, 0x40};
                  // The answer repeats the id of the query and goes to the library's listening
                  // port, not to the port the query came from. The port is 0 until
                  // SetListeningPort, which SetUp therefore calls before any Start.
                  peer.SendTo(fake::Encode(f.unitId, kStatusResponse, 0, f.id, upTime), listeningPort_);
              }
          })
    {
    }
    uint16_t Port() const { return responder_.Port(); }
    void SetListeningPort(uint16_t port) { listeningPort_ = port; }
    void SetAnswerStatus(bool answer) { answerStatus_ = answer; }
    // Counts repeats too, which lets a test tell an event acknowledged twice from one acknowledged
    // once.
    size_t AcksFor(uint32_t id)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        size_t n = 0;
        for (uint32_t a : acks_) n += a == id;
        return n;
    }
    // The unit id written in the last acknowledgement of id (0 when none came).
    uint32_t AckUnitFor(uint32_t id)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        uint32_t unit = 0;
        for (size_t i = 0; i < acks_.size(); ++i)
            if (acks_[i] == id) unit = ackUnits_[i];
        return unit;
    }
    int StatusQueries() const { return statusQueries_.load(); }
    size_t Acks()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return acks_.size();
    }

private:
    std::mutex mutex_;
    // acks_ and ackUnits_ grow together under the mutex, so entry i of both describes the same
    // acknowledgement; AckUnitFor relies on that.
    std::vector<uint32_t> acks_;
    std::vector<uint32_t> ackUnits_;
    std::atomic<uint16_t> listeningPort_{0};
    std::atomic<bool> answerStatus_{true};
    std::atomic<int> statusQueries_{0};
    // Declared last, so it is built after the mutex, lists and atomics its handler uses, and
    // destroyed before them.
    fake::Responder responder_;
};

fake::Bytes NotificationEvent(uint32_t unitId, uint32_t id, uint8_t code)
{
    return fake::Encode(unitId, kNotification, 0, id, fake::Bytes{code});
}

class KeltoLibraryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here skips the test body but not TearDown; running_ is still false then,
        // so nothing is called through a null pointer.
        ASSERT_NE(Kelto().handle, nullptr) << dlerror();
        ASSERT_NE(Kelto().initialize, nullptr);
        {
            std::lock_guard<std::mutex> lock(Observed().mutex);
            Observed().notifications.clear();
            Observed().during = nullptr;
        }
        // Both units must know the port before the library starts, since a status query may come
        // as soon as it runs.
        listeningPort_ = fake::FreeUdpPort();
        unit1_.SetListeningPort(listeningPort_);
        unit2_.SetListeningPort(listeningPort_);
    }

    void TearDown() override
    {
        {
            // The hook holds references to locals of the test body, which are gone by now. It is
            // removed before terminate so that a callback starting from here on finds none.
            std::lock_guard<std::mutex> lock(Observed().mutex);
            Observed().during = nullptr;
        }
        if (running_) Kelto().terminate();
    }

    // Asks the message factory linked into the test whether it can build a notification from a
    // sample frame. Tests that depend on events skip themselves when it returns null.
    bool EventsHaveClasses()
    {
        fake::Bytes event = NotificationEvent(1, 1, 1);
        std::unique_ptr<CMsg> message(CreateMsg(event.data(), static_cast<int32_t>(event.size())));
        return message != nullptr;
    }

    // Writes the configuration, lets adjust change it first, and starts the library with the
    // notification callback as the only one set. True means System_Initialize returned 1.
    bool Start(const std::function<void(fake::ClientConfig&)>& adjust = nullptr)
    {
        fake::ClientConfig config(listeningPort_, unit1_.Port(), unit2_.Port());
        if (adjust) adjust(config);
        config.Write(configPath_);
        // Set before the call, so TearDown terminates the library even when the start fails part
        // way.
        running_ = true;
        return Kelto().initialize(configPath_.c_str(), logPath_.c_str(), nullptr, nullptr, nullptr, &OnNotification,
                                  nullptr) == 1;
    }

    void SetDuring(std::function<void(int)> during)
    {
        std::lock_guard<std::mutex> lock(Observed().mutex);
        Observed().during = std::move(during);
    }

    // Reads the file anew on each call, so it can be polled inside WaitFor.
    std::string Log() const { return fake::ReadFile(logPath_); }

    // Declared before the two paths because their initializers ask it for file names.
    fake::TempDir dir_;
    std::string configPath_ = dir_.File("client.ini");
    std::string logPath_ = dir_.File("client.log");
    uint16_t listeningPort_ = 0;
    FakeUnit unit1_{"127.0.0.2"};
    FakeUnit unit2_{"127.0.0.3"};
    bool running_ = false;
};

TEST_F(KeltoLibraryTest, StartsAndStopsThroughItsPlainExports)
{
    ASSERT_TRUE(Start()) << Log();
    EXPECT_EQ(Kelto().unitsCount(), 2);
    Kelto().terminate();
    running_ = false;
    // The export must still answer after the library has stopped, with 0 and not the former 2.
    EXPECT_EQ(Kelto().unitsCount(), 0);
    EXPECT_FALSE(fake::LinesWith(Log(), "System: Initialized").empty());
}

TEST_F(KeltoLibraryTest, StartUpNotificationIsAcknowledgedBeforeItsCallbackAndDeliveredOnce)
{
    if (!EventsHaveClasses()) GTEST_SKIP() << "the event message classes are not built yet";
    // -1 means the callback has not run, 0 that the acknowledgement did not come within 3 seconds,
    // 1 that it did. Were it sent only after the callback returned, the wait inside the callback
    // would run out and leave 0.
    std::atomic<int> ackSeenInCallback{-1};
    SetDuring([&](int code) {
        if (code != 1) return;
        // The acknowledgement left before the callback: it reaches the fake unit without waiting for us.
        ackSeenInCallback = fake::WaitFor([&] { return unit1_.AcksFor(1001) >= 1; }, 3000) ? 1 : 0;
    });
    ASSERT_TRUE(Start()) << Log();
    fake::UdpPeer sender("127.0.0.2");
    ASSERT_TRUE(sender.SendTo(NotificationEvent(1, 1001, 1), listeningPort_));
    ASSERT_TRUE(fake::WaitFor([&] { return ackSeenInCallback.load() != -1; })) << Log();
    EXPECT_EQ(ackSeenInCallback.load(), 1);
    EXPECT_EQ(CountCode(1), 1u);

    // The same event again: acknowledged again, not delivered again.
    ASSERT_TRUE(sender.SendTo(NotificationEvent(1, 1001, 1), listeningPort_));
    ASSERT_TRUE(fake::WaitFor([&] { return unit1_.AcksFor(1001) == 2; })) << Log();
    // A later event proves the repeat was not merely slow.
    ASSERT_TRUE(sender.SendTo(NotificationEvent(1, 1003, 7), listeningPort_));
    ASSERT_TRUE(fake::WaitFor([&] { return CountCode(7) == 1; })) << Log();
    EXPECT_EQ(CountCode(1), 1u);
    std::lock_guard<std::mutex> lock(Observed().mutex);
    for (const auto& n : Observed().notifications) {
        // Other codes may be in the record, so only the two sent here are tied to unit 1.
        if (n.first == 1 || n.first == 7) {
            EXPECT_EQ(n.second, 1);
        }
    }
}

TEST_F(KeltoLibraryTest, WithAPassPhraseEventsAndAcknowledgementsTravelInTheEnvelope)
{
    if (!EventsHaveClasses()) GTEST_SKIP() << "the event message classes are not built yet";
    const std::string passPhrase = "seventeen bytes!!";  // 17 bytes: AES-192
    // A bare socket replaces the fake unit because the test has to open the raw datagrams itself.
    fake::UdpPeer configured("127.0.0.2");               // unit 1's configured port, read directly here
    ASSERT_TRUE(Start([&](fake::ClientConfig& c) {
        c.Set("Network/Password", passPhrase.c_str());
        c.Set("Unit1/Port", configured.Port());
    })) << Log();
    fake::UdpPeer sender("127.0.0.2");
    // A plain event is noise to an enciphering library: no acknowledgement.
    ASSERT_TRUE(sender.SendTo(NotificationEvent(1, 6001, 4), listeningPort_));
    ASSERT_TRUE(sender.SendTo(fake::Seal(NotificationEvent(1, 6003, 3), passPhrase), listeningPort_));
    // The plain event left the same socket first, so once code 3 is delivered, the absence of code
    // 4 below means refused and not late.
    ASSERT_TRUE(fake::WaitFor([&] { return CountCode(3) == 1; })) << Log();
    EXPECT_EQ(CountCode(4), 0u);
    // What reaches the unit's configured port are envelopes: the status poll and the acknowledgement.
    bool acknowledged = false;
    int64_t end = fake::NowMs() + 5000;
    // Receive waits at most 200 ms at a time, so the 5 second limit holds even when nothing
    // arrives. Other frames, such as status queries, are checked and passed over.
    while (!acknowledged && fake::NowMs() < end) {
        fake::Bytes datagram, frame;
        if (!configured.Receive(datagram, 200)) continue;
        ASSERT_TRUE(fake::Open(datagram, passPhrase, frame)) << "not an envelope of " << datagram.size() << " bytes";
        fake::Frame f;
        ASSERT_TRUE(fake::Decode(frame, f));
        EXPECT_TRUE(f.checkOk && f.frameOk);
        EXPECT_NE(f.id, 6001u);
        if (f.type == kAck && f.id == 6003) acknowledged = true;
    }
    EXPECT_TRUE(acknowledged);
    EXPECT_EQ(Log().find(passPhrase), std::string::npos) << "the pass phrase reached the log";
}

TEST_F(KeltoLibraryTest, EventsFromUnconfiguredHostsGetNothing)
{
    if (!EventsHaveClasses()) GTEST_SKIP() << "the event message classes are not built yet";
    ASSERT_TRUE(Start()) << Log();
    fake::UdpPeer foreign("127.0.0.9");
    ASSERT_TRUE(foreign.SendTo(NotificationEvent(1, 2001, 5), listeningPort_));   // unit 1's id, wrong host
    ASSERT_TRUE(foreign.SendTo(NotificationEvent(99, 2003, 5), listeningPort_));  // nobody's
    fake::UdpPeer impostor("127.0.0.3");
    ASSERT_TRUE(impostor.SendTo(NotificationEvent(1, 2005, 5), listeningPort_));  // unit 1's id from unit 2's host
    // Unit 2's own event comes through and shows the three above were handled before it.
    ASSERT_TRUE(impostor.SendTo(NotificationEvent(2, 2007, 6), listeningPort_));
    ASSERT_TRUE(fake::WaitFor([&] { return CountCode(6) == 1; })) << Log();
    EXPECT_EQ(CountCode(5), 0u);
    // Neither the unit whose id was used nor the one at the sending host may have been sent an
    // acknowledgement.
    EXPECT_EQ(unit1_.AcksFor(2001) + unit1_.AcksFor(2003) + unit1_.AcksFor(2005), 0u);
    EXPECT_EQ(unit2_.AcksFor(2001) + unit2_.AcksFor(2003) + unit2_.AcksFor(2005), 0u);
    EXPECT_TRUE(fake::WaitFor([&] { return unit2_.AcksFor(2007) == 1; }));
    std::string log = Log();
    // The two refusals differ: id 99 belongs to no unit, while id 1 exists but is configured at
    // another address.
    EXPECT_FALSE(fake::LinesWith(log, "CanHandleMsg Received message 2003 from inexistent unit 127.0.0.9").empty());
    EXPECT_FALSE(fake::LinesWith(log, "CanHandleMsg Received message from unit 1 (wrong ip Addr '127.0.0.9') valid "
                                      "addr '127.0.0.2', ignore msg")
                     .empty());
}

TEST_F(KeltoLibraryTest, TerminateReturnsPromptlyWhileAStatusPollWaitsOnALongTimeOut)
{
    unit1_.SetAnswerStatus(false);
    unit2_.SetAnswerStatus(false);
    ASSERT_TRUE(Start([](fake::ClientConfig& c) {
        // One unanswered query would wait 60 seconds, so ending within the 5 seconds allowed below
        // proves the wait was interrupted.
        c.Set("Network/Timeout", 60000);
        c.Set("Network/Retries", 3);
    })) << Log();
    // The monitoring thread now waits for unit 1's answer; the receiver waits on its socket.
    ASSERT_TRUE(fake::WaitFor([&] { return unit1_.StatusQueries() >= 1; })) << Log();
    int64_t start = fake::NowMs();
    Kelto().terminate();
    running_ = false;
    EXPECT_LT(fake::NowMs() - start, 5000) << "System_Terminate waited for a time-out";
    // Still one query: stopping must not set off a retry.
    EXPECT_EQ(unit1_.StatusQueries(), 1);
}

TEST_F(KeltoLibraryTest, TerminateReturnsPromptlyWithLongTimeOutsAndACallbackRunning)
{
    if (!EventsHaveClasses()) GTEST_SKIP() << "the event message classes are not built yet";
    unit1_.SetAnswerStatus(false);
    unit2_.SetAnswerStatus(false);
    std::atomic<bool> inCallback{false};
    // Each event of code 5 holds the callback for 300 ms. The 31 sent would take 9.3 seconds, more
    // than the 5 allowed, so terminate has to drop what is queued.
    SetDuring([&](int code) {
        if (code != 5) return;
        inCallback = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    });
    ASSERT_TRUE(Start([](fake::ClientConfig& c) {
        c.Set("Network/Timeout", 60000);
        c.Set("Network/Retries", 3);
    })) << Log();
    fake::UdpPeer sender("127.0.0.2");
    // Events queued behind a slow callback, and a start-up notification whose status poll waits on a
    // unit that never answers.
    ASSERT_TRUE(sender.SendTo(NotificationEvent(1, 3001, 5), listeningPort_));
    for (uint32_t i = 0; i < 30; ++i) ASSERT_TRUE(sender.SendTo(NotificationEvent(1, 3003 + 2 * i, 5), listeningPort_));
    ASSERT_TRUE(sender.SendTo(NotificationEvent(1, 4001, 1), listeningPort_));
    ASSERT_TRUE(fake::WaitFor([&] { return inCallback.load(); })) << Log();
    // This event was sent last, yet it is acknowledged while the callbacks are still busy:
    // receiving does not wait for delivery.
    ASSERT_TRUE(fake::WaitFor([&] { return unit1_.AcksFor(4001) == 1; })) << Log();
    int64_t start = fake::NowMs();
    Kelto().terminate();
    running_ = false;
    int64_t elapsed = fake::NowMs() - start;
    EXPECT_LT(elapsed, 5000) << "System_Terminate waited for a time-out";
    EXPECT_LT(CountCode(5), 31u) << "every queued event was still delivered";
    EXPECT_EQ(CountCode(1), 0u);
}

TEST_F(KeltoLibraryTest, TerminateFromACallbackIsRefused)
{
    if (!EventsHaveClasses()) GTEST_SKIP() << "the event message classes are not built yet";
    std::atomic<bool> returned{false};
    SetDuring([&](int code) {
        if (code != 9) return;
        // Called on the thread that delivers callbacks. It must return without stopping anything;
        // if it blocked, returned would stay false and the wait below would fail.
        Kelto().terminate();
        returned = true;
    });
    ASSERT_TRUE(Start()) << Log();
    fake::UdpPeer sender("127.0.0.2");
    ASSERT_TRUE(sender.SendTo(NotificationEvent(1, 5001, 9), listeningPort_));
    ASSERT_TRUE(fake::WaitFor([&] { return returned.load(); })) << Log();
    EXPECT_EQ(Kelto().unitsCount(), 2);  // still running
    // The same call from the test thread is accepted.
    Kelto().terminate();
    running_ = false;
    EXPECT_FALSE(fake::LinesWith(Log(), "[DLL] System_Terminate called from a library callback: refused.").empty())
        << Log();
}

TEST_F(KeltoLibraryTest, EventWithAnUnconfiguredIdIsTakenAsItsHostsUnit)
{
    if (!EventsHaveClasses()) GTEST_SKIP() << "the event message classes are not built yet";
    ASSERT_TRUE(Start()) << Log();
    fake::UdpPeer sender("127.0.0.3");
    // Id 42 is not configured, but the sending host is unit 2's, so callback and acknowledgement
    // must both carry 2.
    ASSERT_TRUE(sender.SendTo(NotificationEvent(42, 7001, 8), listeningPort_));
    ASSERT_TRUE(fake::WaitFor([&] { return CountCode(8) == 1; })) << Log();
    {
        std::lock_guard<std::mutex> lock(Observed().mutex);
        for (const auto& n : Observed().notifications) {
            if (n.first == 8) {
                EXPECT_EQ(n.second, 2) << "the callback did not get unit 2";
            }
        }
    }
    ASSERT_TRUE(fake::WaitFor([&] { return unit2_.AcksFor(7001) == 1; })) << Log();
    EXPECT_EQ(unit2_.AckUnitFor(7001), 2u);
    EXPECT_EQ(unit1_.AcksFor(7001), 0u);
}

// Standard output and error belong to the application: an export called with no system, and datagrams
// of a type without a class from the network, reach neither (the unknown types go to the log).
TEST_F(KeltoLibraryTest, WritesNothingOnStandardOutputOrStandardError)
{
    constexpr uint16_t kTypeWithoutClass = 44;
    constexpr int kUnknownDatagrams = 40;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(Kelto().unitsCount(), 0);
    // Results are kept and asserted only after the capture ends; a fatal failure before that would
    // leave the test with both streams still captured.
    const bool started = Start();
    fake::UdpPeer sender("127.0.0.3");
    for (int i = 0; i < kUnknownDatagrams; ++i)
        sender.SendTo(fake::Encode(2, kTypeWithoutClass, 0, 9001 + 2 * i, fake::Bytes{0}), listeningPort_);
    const bool logged = fake::WaitFor([&] {
        // One line is logged for every twenty datagrams of an unknown type, so 40 give 2.
        return fake::LinesWith(Log(), "CreateMsg: Unknown message type 44").size() == 2;
    });
    // Stopped inside the capture, so output written while shutting down would be caught too.
    Kelto().terminate();
    running_ = false;
    EXPECT_EQ(Kelto().unitsCount(), 0);
    const std::string printed = testing::internal::GetCapturedStdout();
    const std::string echoed = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(started) << Log();
    EXPECT_TRUE(logged) << "one line in twenty expected:\n" << Log();
    EXPECT_EQ(printed, "");
    EXPECT_EQ(echoed, "");
}

}  // namespace
