// ctest-labels: threaded
// The monitoring pass as this core drives it: every unit is polled at start, its status and communication
// follow the answers, each change reaches the application as a code-0 notification, and the system's
// status says whether every unit communicates.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "ClientFixture.h"
#include "Kelto.h"
#include "platform/Clock.h"

namespace {

using fake::U32;
using namespace fake::msg;

// A clock whose wall time can be stepped; ticks and sleeps stay real.
class SteppedWallClock : public platform::ClockSource {
public:
    int64_t NowMicroseconds() override { return platform::SystemClock().NowMicroseconds() + offset_.load(); }
    uint32_t TickCount() override { return platform::SystemClock().TickCount(); }
    void SleepMs(int32_t ms) override { platform::SystemClock().SleepMs(ms); }
    void Step(int64_t microseconds) { offset_ += microseconds; }

private:
    std::atomic<int64_t> offset_{0};
};

class MonitoringTest : public fake::ClientFixture {
protected:
    void TearDown() override
    {
        stopAnswering_ = true;
        for (std::thread& t : answerers_) t.join();
        fake::ClientFixture::TearDown();
    }

    // Answers unit's status queries with a fixed start-up time.
    void AnswerStatus(fake::UdpPeer& unit)
    {
        answerers_.emplace_back([this, &unit] {
            while (!stopAnswering_) {
                fake::Frame query;
                if (!unit.ReceiveType(kStatusQuery, query, 20)) continue;
                ++statusQueries_;
                unit.SendTo(fake::Encode(query.unitId, kStatusResponse, 0, query.id, {0x78, 0x56, 0x34, 0x12}),
                            listeningPort_);
            }
        });
    }

    int Notifications0For(int unitId)
    {
        int n = 0;
        for (const fake::SeenNotification& s : fake::Callbacks().Notifications()) n += s.code == 0 && s.unitId == unitId;
        return n;
    }

    std::atomic<bool> stopAnswering_{false};
    std::atomic<int> statusQueries_{0};
    std::vector<std::thread> answerers_;
};

TEST_F(MonitoringTest, AnsweringUnitsCommunicateAndTheSystemIsUp)
{
    AnswerStatus(*unit1_);
    AnswerStatus(*unit2_);
    ASSERT_TRUE(Start()) << Log();
    ASSERT_TRUE(fake::WaitFor([&] { return Notifications0For(1) == 1 && Notifications0For(2) == 1; })) << Log();
    KeltoUnitStatus* status1 = Unit_get_Status(System_get_Units_Id(1));
    EXPECT_EQ(UnitStatus_get_Status(status1), 1);
    EXPECT_EQ(UnitStatus_get_Communication(status1), 1);
    ASSERT_TRUE(fake::WaitFor([&] { return System_get_Status() == 1; }));
    // The monitoring period (an hour) has not passed again: no second poll, no further notification.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(statusQueries_.load(), 2);
    EXPECT_EQ(Notifications0For(1), 1);
}

TEST_F(MonitoringTest, SilentUnitGoesDownAndTheSystemWithIt)
{
    AnswerStatus(*unit2_);
    ASSERT_TRUE(Start()) << Log();
    ASSERT_TRUE(fake::WaitFor([&] { return Notifications0For(1) == 1 && Notifications0For(2) == 1; })) << Log();
    KeltoUnitStatus* status1 = Unit_get_Status(System_get_Units_Id(1));
    EXPECT_EQ(UnitStatus_get_Status(status1), 0);
    EXPECT_EQ(UnitStatus_get_Communication(status1), 0);
    EXPECT_EQ(UnitStatus_get_Communication(Unit_get_Status(System_get_Units_Id(2))), 1);
    ASSERT_TRUE(fake::WaitFor([&] { return System_get_Status() == 0; }));
    EXPECT_FALSE(fake::LinesWith(Log(), "Unit 2, UpdateStatus Update UnitItems").empty()) << Log();
}

// A scripted unit 1 on its own ports: status answers with a start-up time that the case may change or
// silence, empty item lists, and a configuration server that acknowledges pings while it is allowed to.
class MonitoredUnitTest : public fake::ClientFixture {
protected:
    void SetUp() override
    {
        fake::ClientFixture::SetUp();
        replyPort_ = fake::FreeUdpPort();
        unit_.reset(new fake::Responder("127.0.0.2", [this](const fake::Frame& f, fake::UdpPeer& peer) {
            uint16_t type = 0;
            fake::Bytes payload;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                seen_.push_back(f.type);
                if (f.type == kStatusQuery) statusTimes_.push_back(fake::NowMs());
                if (f.type == kStatusQuery && statusAnswers_) type = kStatusResponse, payload = U32(upTime_);
            }
            if (f.type == kDetectorsCountQuery) type = kDetectorsCountResponse, payload = U32(0);
            if (f.type == kLightsCountQuery) type = kLightsCountResponse, payload = U32(0);
            if (type != 0) peer.SendTo(fake::Encode(f.unitId, type, 0, f.id, payload), listeningPort_);
        }));
        config_.reset(new fake::Responder("127.0.0.2", [this](const fake::Frame& f, fake::UdpPeer& peer) {
            ++pings_;
            if (pingAnswers_) peer.SendTo(fake::Encode(f.unitId, kAck, 0, f.id), static_cast<uint16_t>(replyPort_));
        }));
    }
    void TearDown() override
    {
        fake::ClientFixture::TearDown();
        unit_->Stop();
        config_->Stop();
        platform::SetClockSource(nullptr);
    }
    void Adjust(fake::ClientConfig& config) override
    {
        config.Set("Units/UnitsList", "1");
        config.Set("Units/MonitoringPeriod", period_);
        config.Set("Unit1/Port", unit_->Port());
        config.Set("Unit1/ConfigPort", config_->Port());
        config.Set("Network/ConfigPort", replyPort_);
        config.Set("Network/Retries", 1);
    }
    int Seen(uint16_t type)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        int n = 0;
        for (uint16_t t : seen_) n += t == type;
        return n;
    }
    // When each status query arrived (steady milliseconds).
    std::vector<int64_t> StatusTimes()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return statusTimes_;
    }
    void SetUpTime(uint32_t upTime)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        upTime_ = upTime;
    }
    void SetStatusAnswers(bool answers)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        statusAnswers_ = answers;
    }
    int Codes0() { return static_cast<int>(fake::Callbacks().CountCode(0)); }
    KeltoUnitStatus* Status() { return Unit_get_Status(System_get_Units_Id(1)); }

    // Outlives TearDown, which stops the library before it puts the system clock back.
    SteppedWallClock wallClock_;
    int period_ = 1;
    int replyPort_ = 0;
    std::unique_ptr<fake::Responder> unit_;
    std::unique_ptr<fake::Responder> config_;
    std::mutex mutex_;
    std::vector<uint16_t> seen_;
    std::vector<int64_t> statusTimes_;
    uint32_t upTime_ = 1000;
    bool statusAnswers_ = true;
    std::atomic<bool> pingAnswers_{true};
    std::atomic<int> pings_{0};
};

TEST_F(MonitoredUnitTest, AUnitIsPolledOncePerPeriod)
{
    period_ = 2;
    ASSERT_TRUE(Start()) << Log();
    ASSERT_TRUE(fake::WaitFor([&] { return Seen(kStatusQuery) >= 4; }, 20000)) << Seen(kStatusQuery);
    // Never two polls within a period, and three periods take about 6 s, give or take the pass under way.
    const std::vector<int64_t> times = StatusTimes();
    for (size_t i = 1; i < times.size(); ++i)
        EXPECT_GE(times[i] - times[i - 1], 1500) << "poll " << i << " came early";
    EXPECT_LE(times[3] - times[0], 10500);
}

TEST_F(MonitoredUnitTest, AWallClockStepBackwardsDoesNotStopThePolls)
{
    platform::SetClockSource(&wallClock_);
    ASSERT_TRUE(Start()) << Log();
    ASSERT_TRUE(fake::WaitFor([&] { return Seen(kStatusQuery) >= 1; }));
    wallClock_.Step(-3600LL * 1000000);
    const int before = Seen(kStatusQuery);
    EXPECT_TRUE(fake::WaitFor([&] { return Seen(kStatusQuery) >= before + 2; }, 6000)) << Seen(kStatusQuery);
}

TEST_F(MonitoredUnitTest, SilenceThenAPingThenNothingEachChangeNotifiedOnce)
{
    ASSERT_TRUE(Start()) << Log();
    ASSERT_TRUE(fake::WaitFor([&] { return Codes0() == 1 && System_get_Status() == 1; })) << Log();

    // The unit falls silent; its configuration server still answers: status down, communication kept.
    SetStatusAnswers(false);
    ASSERT_TRUE(fake::WaitFor([&] { return Codes0() == 2; })) << Log();
    EXPECT_EQ(UnitStatus_get_Status(Status()), 0);
    EXPECT_EQ(UnitStatus_get_Communication(Status()), 1);
    EXPECT_GE(pings_.load(), 1);
    const int pingsBefore = pings_.load();
    ASSERT_TRUE(fake::WaitFor([&] { return pings_.load() >= pingsBefore + 2; })) << Log();
    EXPECT_EQ(Codes0(), 2);  // nothing changed on the later passes
    EXPECT_EQ(System_get_Status(), 1);

    // Now the server falls silent too: a second change, and the system is down.
    pingAnswers_ = false;
    ASSERT_TRUE(fake::WaitFor([&] { return Codes0() == 3; })) << Log();
    EXPECT_EQ(UnitStatus_get_Communication(Status()), 0);
    EXPECT_TRUE(fake::WaitFor([&] { return System_get_Status() == 0; }));
}

TEST_F(MonitoredUnitTest, ANewStartUpTimeReloadsTheItemsThenNotifies)
{
    ASSERT_TRUE(Start()) << Log();
    ASSERT_TRUE(fake::WaitFor([&] { return Codes0() == 1 && Seen(kDetectorsCountQuery) == 1; })) << Log();
    SetUpTime(2000);
    ASSERT_TRUE(fake::WaitFor([&] { return Seen(kDetectorsCountQuery) == 2 && Codes0() == 2; })) << Log();
    // The new stamp is kept: the next polls reload nothing.
    const int polls = Seen(kStatusQuery);
    ASSERT_TRUE(fake::WaitFor([&] { return Seen(kStatusQuery) >= polls + 2; })) << Log();
    EXPECT_EQ(Seen(kDetectorsCountQuery), 2);
    EXPECT_EQ(Codes0(), 2);
}

}  // namespace
