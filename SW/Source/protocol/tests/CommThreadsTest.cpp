// ctest-labels: threaded
// Identifiers, downgrades and the enciphered datagram layer under several threads.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "CAckMsg.h"
#include "CMsg.h"
#include "Comm.h"
#include "TestSupport.h"

using namespace testsupport;

namespace {

// Runs the process-wide parts of the message layer from several threads at once: the id counter,
// the version table and the shared key. The tests collect results in atomics, a locked set or one
// vector per thread, and read them after joining the threads. Receivers that wait without limit
// are released with CommShutdownSocket, which has to come before the join. The fixture resets ids
// and versions before each test and drops the key afterwards.
class CommThreads : public ::testing::Test {
protected:
    void SetUp() override { ResetMsgVersionsForTesting(RandomFirstMsgId()); }
    void TearDown() override { CommCleanup(); }
};

TEST_F(CommThreads, IdsFromEightThreadsAreUniqueAndOdd)
{
    constexpr int kThreads = 8, kEach = 100000;
    std::vector<std::vector<uint32_t>> ids(kThreads);
    std::vector<std::thread> threads;
    // The outer vector has its full size before the first thread starts and each thread touches
    // only its own entry, so no lock is needed around the ids.
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&ids, t] {
            ids[t].reserve(kEach);
            for (int i = 0; i < kEach; ++i) ids[t].push_back(NextMsgId());
        });
    }
    for (auto& th : threads) th.join();
    std::vector<uint32_t> all;
    for (auto& v : ids) all.insert(all.end(), v.begin(), v.end());
    // The set drops duplicates, so its size equals the 800000 collected ids only if no two threads
    // were given the same one.
    std::set<uint32_t> unique(all.begin(), all.end());
    EXPECT_EQ(unique.size(), all.size());
    for (uint32_t id : all) ASSERT_EQ(id & 1u, 1u);
}

TEST_F(CommThreads, EightThreadsDowngradingCopiesOfOneMessageLowerTheTableOnce)
{
    for (int round = 0; round < 20; ++round) {
        // Each round starts again from the full version table, otherwise only the first round
        // would have a version 3 to lower.
        ResetMsgVersionsForTesting(1);
        // A detector-information query (type 41) of version 3.
        CAckMsg base(1, 1);
        std::vector<uint8_t> f(base.GetFrame(), base.GetFrame() + 19);
        // Four bytes go in before the two check bytes, so the frame grows from 19 to 23. Its
        // length field at byte 5 has to follow, and the checksum is computed last, over the
        // finished bytes.
        f.insert(f.begin() + 17, {1, 0, 0, 0});
        f[5] = 23;
        f[9] = 41;
        f[11] = 3;
        CommSetChecksum(f.data(), 23);
        const CMsg original(f.data(), 23);
        ASSERT_TRUE(original.IsFrameOk());
        std::atomic<int> lowered{0};
        // The threads make their copies first and then spin on this flag, so that the Downgrade
        // calls run as close together as possible.
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t) {
            threads.emplace_back([&] {
                CMsg copy(original);
                while (!go.load()) {
                }
                if (copy.Downgrade() && copy.GetVersion() == 2) lowered.fetch_add(1);
            });
        }
        go.store(true);
        for (auto& th : threads) th.join();
        // All eight copies go from version 3 to 2, yet the table also stands at 2: calls for the
        // same old version must not lower it step by step.
        EXPECT_EQ(lowered.load(), 8);
        EXPECT_EQ(GetMsgCurrentVersion(41), 2);
    }
}

TEST_F(CommThreads, FourEncipheringSendersAndOneReceiver)
{
    ASSERT_EQ(CommInit("four senders", 12), 1);
    Socket receiver;
    ASSERT_NE(receiver.port, 0);
    constexpr int kSenders = 4, kEach = 150;
    std::atomic<int> badFrames{0}, unexpected{0};
    std::mutex seenLock;
    std::set<std::pair<uint32_t, uint32_t>> seen;  // (sender port, id)

    // The receiver acknowledges every frame to the port that the frame carries as its unit id.
    std::thread receiverThread([&] {
        std::vector<uint8_t> buffer(kCommMaxFrame);
        for (;;) {
            int32_t length = 0;
            // A timeout of 0 waits without limit, so only the shutdown after the senders have
            // finished ends this thread.
            if (!CommReceiveFrom(receiver.fd, buffer.data(), &length, nullptr, 0)) return;  // shut down
            std::unique_ptr<CMsg> m(CreateMsg(buffer.data(), length));
            if (!m || !m->IsFrameOk() || !m->IsChecksumOk()) {
                badFrames.fetch_add(1);
                continue;
            }
            // The unit id serves as the reply port here, so it has to lie between 1 and 65535
            // before it is narrowed to 16 bits.
            if (m->GetUnitId() == 0 || m->GetUnitId() > 65535) {
                unexpected.fetch_add(1);
                continue;
            }
            {
                std::lock_guard<std::mutex> guard(seenLock);
                // A repeated frame has the same port and id and is stored once, so retries do not
                // change the final count.
                seen.insert({m->GetUnitId(), m->GetId()});
            }
            CAckMsg(m->GetUnitId(), m->GetId()).Send(receiver.fd, kLoopback, static_cast<uint16_t>(m->GetUnitId()));
        }
    });

    std::atomic<int> acknowledged{0};
    std::vector<std::thread> senders;
    for (int s = 0; s < kSenders; ++s) {
        senders.emplace_back([&] {
            Socket own;
            std::vector<uint8_t> buffer(kCommMaxFrame);
            for (int i = 0; i < kEach; ++i) {
                const uint32_t id = NextMsgId();
                bool done = false;
                // UDP may drop the frame or its acknowledgement, so the same id is sent up to 20
                // times, with a wait of 2 s for each answer.
                for (int attempt = 0; attempt < 20 && !done; ++attempt) {
                    if (!CAckMsg(own.port, id).Send(own.fd, kLoopback, receiver.port)) continue;
                    int32_t length = 0;
                    // An acknowledgement left over from an earlier attempt carries another id. The
                    // loop reads past it and keeps waiting for the right one.
                    while (!done && CommReceiveFrom(own.fd, buffer.data(), &length, nullptr, 2000)) {
                        std::unique_ptr<CMsg> m(length ? CreateMsg(buffer.data(), length) : nullptr);
                        done = m && m->IsChecksumOk() && m->GetId() == id;
                    }
                }
                if (done) acknowledged.fetch_add(1);
            }
        });
    }
    for (auto& th : senders) th.join();
    // Only after all senders have joined, as an earlier shutdown would leave their last frames
    // unanswered.
    CommShutdownSocket(receiver.fd);
    receiverThread.join();
    EXPECT_EQ(acknowledged.load(), kSenders * kEach);
    EXPECT_EQ(badFrames.load(), 0);
    EXPECT_EQ(unexpected.load(), 0);
    EXPECT_EQ(seen.size(), static_cast<size_t>(kSenders * kEach));
}

TEST_F(CommThreads, ASenderIsNotStalledByAReceiverWaitingWithoutLimit)
{
    ASSERT_EQ(CommInit("no stall", 8), 1);
    Socket waiting, target, sender;
    std::atomic<bool> returned{false};
    std::thread receiverThread([&] {
        std::vector<uint8_t> buffer(kCommMaxFrame);
        int32_t length = 0;
        const bool got = CommReceiveFrom(waiting.fd, buffer.data(), &length, nullptr, 0);
        EXPECT_FALSE(got);  // released by the shutdown below, not by a datagram
        returned.store(true);
    });
    // While the receiver waits, this thread enciphers, sends and receives freely.
    std::vector<uint8_t> buffer(kCommMaxFrame);
    // Were a lock held during the endless wait of the other thread, these 50 rounds of
    // enciphering, sending and receiving would block.
    for (uint32_t id = 1; id <= 50; ++id) {
        ASSERT_TRUE(CAckMsg(1, id).Send(sender.fd, kLoopback, target.port));
        int32_t length = 0;
        ASSERT_TRUE(CommReceiveFrom(target.fd, buffer.data(), &length, nullptr, 10000));
        ASSERT_EQ(length, 19);
    }
    // Shows that the other thread was still waiting during all rounds, so they did run beside a
    // blocked receiver.
    EXPECT_FALSE(returned.load());
    CommShutdownSocket(waiting.fd);
    receiverThread.join();
    EXPECT_TRUE(returned.load());
}

}  // namespace
