// ctest-labels: threaded
// A client configuration of 500 units: the system starts, every unit takes its own settings as written,
// and terminating does not wait for the units that never answer.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "CConfiguration.h"
#include "CSystem.h"
#include "CUnit.h"
#include "ClientConfig.h"
#include "FakeUnit.h"
#include "Kelto.h"

namespace {

// Writes a settings file, starts the whole system from it, compares every unit with what was
// written and then times the shutdown. The host and port helpers compute their values from the
// unit id alone, so the same formulas fill the file and give the expected results. The fixture
// remembers whether the system has to be terminated, because a failed ASSERT leaves the test
// before its own call.
constexpr int kUnits = 500;

std::string HostOf(int id) { return "127.0." + std::to_string(id / 200) + "." + std::to_string(id % 200 + 2); }
int PortOf(int id) { return 20000 + id; }
int ConfigPortOf(int id) { return 40000 + id; }

class ManyUnitsTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (running_) System_Terminate();
    }

    // Must stay before the two paths, whose initializers call it; members are initialized in order
    // of declaration.
    fake::TempDir dir_;
    std::string configPath_ = dir_.File("client.ini");
    std::string logPath_ = dir_.File("logs/client.log");
    bool running_ = false;
};

TEST_F(ManyUnitsTest, FiveHundredUnitsStartEachWithItsOwnSettings)
{
    fake::ClientConfig config(fake::FreeUdpPort(), 1, 1);
    config.Set("Units/MonitoringPeriod", 1);
    config.Set("Network/Retries", 1);
    std::string list;
    for (int id = 1; id <= kUnits; ++id) {
        list += (id > 1 ? "," : "") + std::to_string(id);
        const std::string unit = "Unit" + std::to_string(id);
        config.Set(unit + "/Host", HostOf(id).c_str());
        config.Set(unit + "/Port", PortOf(id));
        config.Set(unit + "/ConfigPort", ConfigPortOf(id));
    }
    config.Set("Units/UnitsList", list.c_str());
    config.Write(configPath_);

    // Set before the call, so TearDown also terminates a system whose initialization failed.
    running_ = true;
    ASSERT_EQ(System_Initialize(configPath_.c_str(), logPath_.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr), 1)
        << fake::ReadFile(logPath_);
    CSystem* system = CSystem::GetCurrent();
    ASSERT_NE(system, nullptr);
    ASSERT_EQ(system->GetUnits().GetCount(), kUnits);
    for (int id = 1; id <= kUnits; ++id) {
        SCOPED_TRACE(id);
        CUnit* unit = system->GetUnitById(id);
        ASSERT_NE(unit, nullptr);
        EXPECT_EQ(std::string(unit->GetHost().CStr()), HostOf(id));
        EXPECT_EQ(unit->GetPort(), PortOf(id));
        EXPECT_EQ(unit->GetConfiguration()->GetConfigPort(), ConfigPortOf(id));
        char folder[16];
        // At least two digits: id 7 gives /Unit07 and id 500 gives /Unit500. Only this ending of
        // the path is compared.
        std::snprintf(folder, sizeof folder, "/Unit%.2d", id);
        const std::string path = unit->GetFolder().CStr();
        EXPECT_EQ(path.substr(path.size() - std::string(folder).size()), folder);
        // The search by address can give back this very unit only because no two ids share a host.
        EXPECT_EQ(system->GetUnitByIp(HostOf(id).c_str()), unit);
    }
    // The first pass is waiting on silent units; terminating ends it at once.
    const int64_t before = fake::NowMs();
    System_Terminate();
    // Keeps TearDown from terminating a second time.
    running_ = false;
    EXPECT_LT(fake::NowMs() - before, 3000);
    EXPECT_EQ(CSystem::GetCurrent(), nullptr);
}

}  // namespace
