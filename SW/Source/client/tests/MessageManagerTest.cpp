// ctest-labels: threaded
// The message manager against a scripted fake unit on 127.0.0.2, over real sockets. A small pump stands
// in for the receiver task: it reads the listening socket and dispatches every response.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "CMessageManager.h"
#include "CMsg.h"
#include "CNakMsg.h"
#include "Comm.h"
#include "FakeUnit.h"
#include "MsgTypeTable.h"
#include "TestQuery.h"

namespace {

// Each test sends a query through SendAndWait and checks both what comes back and which frames the
// fake unit recorded. A query travels from the manager to a responder thread, which stores the
// frame and runs the test's script; an answer goes to the listening socket, where the pump turns
// it into a message and dispatches it to the waiting caller. The recorded frames are shared
// between threads under one mutex. Message versions outlive a single manager, so the fixture
// resets them before and after every test.
constexpr uint16_t kAck = 192;
constexpr uint16_t kNak = 193;
constexpr uint16_t kDetectorInfoQuery = 41;    // current version 3, same layout in every version
constexpr uint16_t kDetectorsCountQuery = 40;  // version 0 only

aIpAddr Address(const char* text)
{
    aIpAddr address;
    address.Resolve(text);
    return address;
}

struct Received {
    fake::Frame frame;
    int64_t atMs;
};

class MessageManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(CommInit(nullptr, 0), 1);
        ResetMsgVersionsForTesting(1);
        receiveSocket_ = CommSocket();
        ASSERT_NE(receiveSocket_, kCommNoSocket);
        // Port 0 lets the system choose a free port, which is read back below because the manager
        // and the fake answers both need it.
        ASSERT_TRUE(CommBind(receiveSocket_, 0));
        uint16_t port = 0;
        ASSERT_TRUE(CommLocalPort(receiveSocket_, &port));
        listeningPort_ = port;
        // A time-out of 200 ms and 3 sendings, unless a test sets its own.
        manager_.SetParameters(listeningPort_, 200, 3);
        manager_.SetSendSocket(CommSocket());
        // Started last, since the thread uses the socket and the manager at once.
        pump_ = std::thread([this] { Pump(); });
    }

    void TearDown() override
    {
        // The order matters: the flag and the shutdown get the pump out of its loop, and the
        // socket is closed only after the join, so the thread never reads a closed descriptor.
        stopPump_ = true;
        CommShutdownSocket(receiveSocket_);
        pump_.join();
        CommCloseSocket(receiveSocket_);
        manager_.CloseSendSocket();
        ResetMsgVersionsForTesting(1);
    }

    void Pump()
    {
        std::vector<uint8_t> buffer(65536);
        while (!stopPump_) {
            int32_t length = 0;
            uint8_t address[4] = {};
            // A wait that brings nothing, or an empty datagram, leads back to the stop flag.
            if (!CommReceiveFrom(receiveSocket_, buffer.data(), 65536, &length, address, 20) || length <= 0) continue;
            CMsg* message = CreateMsg(buffer.data(), length);
            if (message == nullptr) continue;
            // The pump deletes what it does not dispatch. A response passes to the manager with
            // Dispatch and is not touched here afterwards.
            if (!message->IsResponse()) {
                delete message;
                continue;
            }
            aIpAddr sender;
            sender.SetAddress(address);
            manager_.Dispatch(message, sender);
        }
    }

    // A fake unit on ip that records every frame and answers through script (which may do nothing).
    std::unique_ptr<fake::Responder> Unit(const char* ip,
                                          std::function<void(const fake::Frame&, fake::UdpPeer&, int index)> script)
    {
        return std::unique_ptr<fake::Responder>(new fake::Responder(ip, [this, script](const fake::Frame& f, fake::UdpPeer& peer) {
            int index;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                received_.push_back(Received{f, fake::NowMs()});
                // The position in order of arrival, from 0, lets a script treat the first sending
                // differently from later ones.
                index = static_cast<int>(received_.size()) - 1;
            }
            // Called after the lock is released, so a slow script does not block ReceivedFrames
            // and a script may call it without a deadlock.
            script(f, peer, index);
        }));
    }

    std::vector<Received> ReceivedFrames()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Returns a copy, so a test can go through the frames while the responder adds more.
        return received_;
    }

    void Answer(fake::UdpPeer& peer, const fake::Frame& query, uint16_t type, const fake::Bytes& payload = {})
    {
        // Repeats the unit and id of the query, as the id ties a response to its caller. It goes
        // to the listening port and not to the port the query came from.
        peer.SendTo(fake::Encode(query.unitId, type, 0, query.id, payload), static_cast<uint16_t>(listeningPort_));
    }

    CMessageManager manager_;
    int receiveSocket_ = kCommNoSocket;
    int32_t listeningPort_ = 0;
    std::thread pump_;
    std::atomic<bool> stopPump_{false};
    std::mutex mutex_;
    std::vector<Received> received_;
};

TEST_F(MessageManagerTest, SilentUnitGetsRetriesSendingsATimeOutApartThenNull)
{
    auto unit = Unit("127.0.0.2", [](const fake::Frame&, fake::UdpPeer&, int) {});
    TestQuery query(kDetectorsCountQuery, 1);
    int64_t start = fake::NowMs();
    CMsg* response = manager_.SendAndWait(&query, Address("127.0.0.2"), unit->Port());
    int64_t elapsed = fake::NowMs() - start;
    EXPECT_EQ(response, nullptr);
    // Three waits of 200 ms make 600; 30 ms are allowed for timer inaccuracy.
    EXPECT_GE(elapsed, 3 * 200 - 30);
    // The responder records on its own thread, so the last frame may appear shortly after
    // SendAndWait has returned.
    fake::WaitFor([&] { return ReceivedFrames().size() >= 3; }, 1000);
    std::vector<Received> frames = ReceivedFrames();
    ASSERT_EQ(frames.size(), 3u);
    for (size_t i = 0; i < frames.size(); ++i) {
        // A retry keeps the id, so an answer to any of the sendings fits the query.
        EXPECT_EQ(frames[i].frame.id, query.GetId());
        EXPECT_EQ(frames[i].frame.type, kDetectorsCountQuery);
        EXPECT_TRUE(frames[i].frame.checkOk);
        if (i > 0) {
            EXPECT_GE(frames[i].atMs - frames[i - 1].atMs, 150) << "sending " << i;
        }
    }
}

TEST_F(MessageManagerTest, ImmediateAnswerIsReturnedAfterOneSending)
{
    auto unit = Unit("127.0.0.2", [this](const fake::Frame& f, fake::UdpPeer& peer, int) { Answer(peer, f, kAck); });
    // With such a long time-out, returning in less than 5000 ms proves that the answer itself
    // ended the wait.
    manager_.SetParameters(listeningPort_, 5000, 3);
    TestQuery query(kDetectorsCountQuery, 7);
    int64_t start = fake::NowMs();
    std::unique_ptr<CMsg> response(manager_.SendAndWait(&query, Address("127.0.0.2"), unit->Port()));
    ASSERT_NE(response, nullptr);
    EXPECT_LT(fake::NowMs() - start, 5000);
    EXPECT_EQ(response->GetType(), kAck);
    EXPECT_EQ(response->GetId(), query.GetId());
    EXPECT_EQ(ReceivedFrames().size(), 1u);
}

TEST_F(MessageManagerTest, RefusalWithBadParametersIsReturnedAtOnce)
{
    auto unit = Unit("127.0.0.2", [this](const fake::Frame& f, fake::UdpPeer& peer, int) {
        Answer(peer, f, kNak, fake::NakPayload(NKC_BAD_PARAMETERS, 9));
    });
    manager_.SetParameters(listeningPort_, 5000, 3);
    TestQuery query(kDetectorsCountQuery, 1);
    std::unique_ptr<CMsg> response(manager_.SendAndWait(&query, Address("127.0.0.2"), unit->Port()));
    ASSERT_NE(response, nullptr);
    ASSERT_EQ(response->GetType(), kNak);
    // The cast depends on the type assertion just above, which leaves the test if the response is
    // of another type.
    EXPECT_EQ(static_cast<CNakMsg*>(response.get())->GetCode(), NKC_BAD_PARAMETERS);
    EXPECT_EQ(static_cast<CNakMsg*>(response.get())->GetSubcode(), 9);
    EXPECT_EQ(ReceivedFrames().size(), 1u);
}

TEST_F(MessageManagerTest, VersionRefusalDowngradesOnceAndRestartsTheCount)
{
    // Refuses version 3 once, then stays silent.
    auto unit = Unit("127.0.0.2", [this](const fake::Frame& f, fake::UdpPeer& peer, int index) {
        // Only the first frame is refused. The sending it answered does not use up one of the
        // three tries: 1 + 3 = 4 frames.
        if (index == 0) Answer(peer, f, kNak, fake::NakPayload(NKC_INCOMPATIBLE_VERSION));
    });
    ASSERT_EQ(GetMsgCurrentVersion(kDetectorInfoQuery), 3);
    TestQuery query(kDetectorInfoQuery, 1, 4);
    CMsg* response = manager_.SendAndWait(&query, Address("127.0.0.2"), unit->Port());
    EXPECT_EQ(response, nullptr);  // the refusal was acted on; nothing else came
    fake::WaitFor([&] { return ReceivedFrames().size() >= 4; }, 1000);
    std::vector<Received> frames = ReceivedFrames();
    ASSERT_EQ(frames.size(), 4u);  // one sending at version 3, then three more at version 2
    EXPECT_EQ(frames[0].frame.version, 3);
    for (size_t i = 1; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].frame.version, 2) << i;
        // The version is part of the frame, so the check must hold again after the query has been
        // changed to version 2.
        EXPECT_TRUE(frames[i].frame.checkOk) << i;
        EXPECT_EQ(frames[i].frame.id, query.GetId()) << i;
    }
    // The lower version stays with the message type, not just with this query.
    EXPECT_EQ(GetMsgCurrentVersion(kDetectorInfoQuery), 2);
}

TEST_F(MessageManagerTest, VersionRefusalAtTheMinimumKeepsTryingAndReturnsTheRefusal)
{
    auto unit = Unit("127.0.0.2", [this](const fake::Frame& f, fake::UdpPeer& peer, int) {
        Answer(peer, f, kNak, fake::NakPayload(NKC_INCOMPATIBLE_VERSION));
    });
    TestQuery query(kDetectorsCountQuery, 1);
    std::unique_ptr<CMsg> response(manager_.SendAndWait(&query, Address("127.0.0.2"), unit->Port()));
    // Version 0 cannot be lowered, so a refusal changes nothing and all three tries are used.
    // Unlike a refusal that led to a downgrade, the last one is handed to the caller instead of
    // null.
    ASSERT_NE(response, nullptr);
    EXPECT_EQ(static_cast<CNakMsg*>(response.get())->GetCode(), NKC_INCOMPATIBLE_VERSION);
    fake::WaitFor([&] { return ReceivedFrames().size() >= 3; }, 1000);
    std::vector<Received> frames = ReceivedFrames();
    ASSERT_EQ(frames.size(), 3u);
    for (const Received& r : frames) EXPECT_EQ(r.frame.version, 0);
    EXPECT_EQ(GetMsgCurrentVersion(kDetectorsCountQuery), 0);
}

TEST_F(MessageManagerTest, SlowAnswerAfterAVersionRefusalLowersTheTypeOnlyOnce)
{
    // Version 3 is refused at once; the answer to version 2 comes 1.5 time-outs late.
    auto unit = Unit("127.0.0.2", [this](const fake::Frame& f, fake::UdpPeer& peer, int index) {
        if (index == 0) Answer(peer, f, kNak, fake::NakPayload(NKC_INCOMPATIBLE_VERSION));
    });
    // A separate peer for replies sent outside the script. It uses the unit's address, because the
    // manager also compares the sender.
    fake::UdpPeer late("127.0.0.2");
    std::thread lateAnswer([&] {
        if (!fake::WaitFor([&] { return ReceivedFrames().size() >= 2; }, 5000)) return;
        // Frame 0 was the refused version 3, so frame 1 is the first sending at version 2.
        fake::Frame second = ReceivedFrames()[1].frame;
        // Longer than the 200 ms time-out, so version 2 is sent again before this answer arrives.
        // The answer still counts, as the id is unchanged.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        Answer(late, second, kAck);
    });
    TestQuery query(kDetectorInfoQuery, 1, 4);
    std::unique_ptr<CMsg> response(manager_.SendAndWait(&query, Address("127.0.0.2"), unit->Port()));
    // Joined before the assertions, because leaving the test with a joinable thread would end the
    // whole program.
    lateAnswer.join();
    ASSERT_NE(response, nullptr);
    EXPECT_EQ(response->GetType(), kAck);
    EXPECT_EQ(GetMsgCurrentVersion(kDetectorInfoQuery), 2);
    EXPECT_EQ(query.GetVersion(), 2);
}

TEST_F(MessageManagerTest, SlowRefusalsOfEveryEarlierSendingLowerTheTypeOnlyOnce)
{
    // A slow unit refuses both sendings at version 3, the first refusal after the second sending has
    // left; the refusal of the second sending then arrives while version 2 waits for its answer.
    manager_.SetParameters(listeningPort_, 1000, 3);
    fake::UdpPeer late("127.0.0.2");
    std::mutex repliesMutex;
    std::vector<std::thread> replies;
    int v3Sendings = 0;
    auto unit = Unit("127.0.0.2", [&](const fake::Frame& f, fake::UdpPeer&, int) {
        int delayMs = 600;  // the answer to version 2
        bool refuse = f.version == 3;
        std::lock_guard<std::mutex> lock(repliesMutex);
        // Version 3 leaves at 0 and 1000 ms, and its refusals arrive at 1200 and 1000 + 500 = 1500
        // ms. Version 2 leaves at about 1200 and is answered at 1800, so the second refusal falls
        // into that wait and must not lower the type to 1.
        if (refuse) delayMs = v3Sendings++ == 0 ? 1200 : 500;
        // The frame is captured by value, since the thread goes on after the script has returned.
        replies.emplace_back([this, f, delayMs, refuse, &late] {
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
            if (refuse)
                Answer(late, f, kNak, fake::NakPayload(NKC_INCOMPATIBLE_VERSION));
            else
                Answer(late, f, kAck);
        });
    });
    TestQuery query(kDetectorInfoQuery, 1, 4);
    std::unique_ptr<CMsg> response(manager_.SendAndWait(&query, Address("127.0.0.2"), unit->Port()));
    // Stopped before the joins, so that no script can add another reply thread to the vector being
    // walked.
    unit->Stop();
    {
        std::lock_guard<std::mutex> lock(repliesMutex);
        for (std::thread& t : replies) t.join();
    }
    ASSERT_NE(response, nullptr);
    EXPECT_EQ(response->GetType(), kAck);
    EXPECT_EQ(query.GetVersion(), 2);
    EXPECT_EQ(GetMsgCurrentVersion(kDetectorInfoQuery), 2);
    std::vector<Received> frames = ReceivedFrames();
    ASSERT_GE(frames.size(), 3u);
    EXPECT_EQ(frames[0].frame.version, 3);
    EXPECT_EQ(frames[1].frame.version, 3);
    for (size_t i = 2; i < frames.size(); ++i) EXPECT_EQ(frames[i].frame.version, 2) << i;
}

TEST_F(MessageManagerTest, ResponseFromAnotherUnitDoesNotWakeTheQuery)
{
    // The unit at 127.0.0.2 stays silent; 127.0.0.3 answers every id it hears about.
    std::atomic<uint32_t> askedId{0};
    auto unit = Unit("127.0.0.2", [&](const fake::Frame& f, fake::UdpPeer&, int) { askedId = f.id; });
    fake::UdpPeer other("127.0.0.3");
    std::thread impostor([&] {
        fake::WaitFor([&] { return askedId.load() != 0; }, 2000);
        // The id is right and only the address is wrong, so a match by id alone would wake the
        // query and fail the test.
        other.SendTo(fake::Encode(1, kAck, 0, askedId.load()), static_cast<uint16_t>(listeningPort_));
    });
    TestQuery query(kDetectorsCountQuery, 1);
    CMsg* response = manager_.SendAndWait(&query, Address("127.0.0.2"), unit->Port());
    impostor.join();
    EXPECT_EQ(response, nullptr);
    // Does nothing for the expected null and frees the message if the expectation failed.
    delete response;
}

TEST_F(MessageManagerTest, LateResponseIsDroppedAndNeverReachesALaterQuery)
{
    std::atomic<int> calls{0};
    fake::Frame first;
    std::mutex firstMutex;
    auto unit = Unit("127.0.0.2", [&](const fake::Frame& f, fake::UdpPeer& peer, int) {
        if (calls++ == 0) {
            std::lock_guard<std::mutex> lock(firstMutex);
            first = f;  // never answered in time
        } else {
            // Answer the old query first, then the new one.
            fake::Frame old;
            {
                std::lock_guard<std::mutex> lock(firstMutex);
                old = first;
            }
            // The old answer goes out first and is a refusal, so if it reached the later query,
            // the type check below would show it.
            Answer(peer, old, kNak, fake::NakPayload(NKC_CANT_COMPLETE));
            Answer(peer, f, kAck);
        }
    });
    // One sending and 100 ms: the early query gives up before the unit ever answers it.
    manager_.SetParameters(listeningPort_, 100, 1);
    TestQuery early(kDetectorsCountQuery, 1);
    EXPECT_EQ(manager_.SendAndWait(&early, Address("127.0.0.2"), unit->Port()), nullptr);
    manager_.SetParameters(listeningPort_, 3000, 1);
    TestQuery later(kDetectorsCountQuery, 1);
    std::unique_ptr<CMsg> response(manager_.SendAndWait(&later, Address("127.0.0.2"), unit->Port()));
    ASSERT_NE(response, nullptr);
    EXPECT_EQ(response->GetType(), kAck);
    EXPECT_EQ(response->GetId(), later.GetId());
}

TEST_F(MessageManagerTest, AcknowledgementIsSentOnceWithoutWaiting)
{
    auto unit = Unit("127.0.0.2", [](const fake::Frame&, fake::UdpPeer&, int) {});
    manager_.SetParameters(listeningPort_, 5000, 3);
    std::unique_ptr<CMsg> ack(CreateMsg(fake::Encode(4, kAck, 0, 77).data(), 19));
    ASSERT_NE(ack, nullptr);
    ASSERT_TRUE(ack->IsResponse());
    int64_t start = fake::NowMs();
    // Being a response is what makes SendAndWait return without waiting; null is the normal result
    // here and no sign of a failure.
    EXPECT_EQ(manager_.SendAndWait(ack.get(), Address("127.0.0.2"), unit->Port()), nullptr);
    EXPECT_LT(fake::NowMs() - start, 1000);
    fake::WaitFor([&] { return !ReceivedFrames().empty(); }, 2000);
    // Leaves time for an unwanted second copy to arrive before the frames are counted.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::vector<Received> frames = ReceivedFrames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].frame.type, kAck);
    EXPECT_EQ(frames[0].frame.id, 77u);
}

TEST_F(MessageManagerTest, StopEndsAWaitingQueryAtOnce)
{
    auto unit = Unit("127.0.0.2", [](const fake::Frame&, fake::UdpPeer&, int) {});
    // Five sendings of 60 seconds would take five minutes, so a return within 2 seconds can only
    // come from Stop.
    manager_.SetParameters(listeningPort_, 60000, 5);
    std::atomic<bool> returned{false};
    std::thread caller([&] {
        TestQuery query(kDetectorsCountQuery, 1);
        delete manager_.SendAndWait(&query, Address("127.0.0.2"), unit->Port());
        returned = true;
    });
    // Once the frame has arrived the query has been sent, so Stop meets a call in progress and not
    // one yet to begin.
    ASSERT_TRUE(fake::WaitFor([&] { return !ReceivedFrames().empty(); }));
    manager_.Stop();
    EXPECT_TRUE(fake::WaitFor([&] { return returned.load(); }, 2000));
    caller.join();
    TestQuery after(kDetectorsCountQuery, 1);
    EXPECT_EQ(manager_.SendAndWait(&after, Address("127.0.0.2"), unit->Port()), nullptr);
    // Still one frame: after Stop the manager returns null without sending the new query.
    EXPECT_EQ(ReceivedFrames().size(), 1u);
}

TEST_F(MessageManagerTest, ManyThreadsAnsweredInRandomOrderEachGetTheirOwnResponse)
{
    // The unit collects the queries and answers whatever it holds, shuffled, every few milliseconds.
    std::mutex pendingMutex;
    std::vector<fake::Frame> pending;
    auto unit = Unit("127.0.0.2", [&](const fake::Frame& f, fake::UdpPeer&, int) {
        std::lock_guard<std::mutex> lock(pendingMutex);
        pending.push_back(f);
    });
    std::atomic<bool> answering{true};
    fake::UdpPeer answerer("127.0.0.2");
    std::thread shuffler([&] {
        // A fixed seed repeats the random sequence, though the batches themselves still depend on
        // thread timing.
        std::mt19937 random(12345);
        while (answering) {
            std::vector<fake::Frame> batch;
            {
                std::lock_guard<std::mutex> lock(pendingMutex);
                // Takes all that is pending and leaves the shared vector empty, so the lock is not
                // held while shuffling and sending.
                batch.swap(pending);
            }
            std::shuffle(batch.begin(), batch.end(), random);
            for (const fake::Frame& f : batch)
                answerer.SendTo(fake::Encode(f.unitId, kAck, 0, f.id), static_cast<uint16_t>(listeningPort_));
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
    });
    manager_.SetParameters(listeningPort_, 3000, 3);
    std::atomic<int> wrong{0}, missing{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            // 8 threads with 50 queries each make 400 calls on one manager, each waiting for its
            // own id.
            for (int i = 0; i < 50; ++i) {
                TestQuery query(kDetectorsCountQuery, 1);
                std::unique_ptr<CMsg> response(manager_.SendAndWait(&query, Address("127.0.0.2"), unit->Port()));
                if (!response) {
                    ++missing;
                    continue;
                }
                if (response->GetId() != query.GetId() || response->GetType() != kAck) ++wrong;
            }
        });
    }
    for (std::thread& t : threads) t.join();
    // Cleared only after the callers have finished; otherwise the last queries would go unanswered
    // and count as missing.
    answering = false;
    shuffler.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(missing.load(), 0);
}

}  // namespace
