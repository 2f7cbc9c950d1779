// ctest-labels: threaded
// The monitoring pass as this core drives it: every unit is polled at start, its status and communication
// follow the answers, each change reaches the application as a code-0 notification, and the system's
// status says whether every unit communicates.
#include <gtest/gtest.h>

#include <thread>

#include "ClientFixture.h"
#include "Kelto.h"

namespace {

constexpr uint16_t kStatusQuery = 34;
constexpr uint16_t kStatusResponse = 66;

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

}  // namespace
