// ctest-labels: threaded
// The configuration interface used by a program written in C and linked with libKelto.so, against a
// scripted configuration server standing in for unit 1; the library's log lines are read from its file.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "ClientConfig.h"
#include "ConfigServerFixture.h"
#include "FakeUnit.h"

namespace {

using namespace configtest;
using fake::Bytes;
using fake::Frame;

class ConfigurationFromCTest : public ConfigServerFixture {};

// Answers as a configuration server does for the program's requests.
std::vector<FakeConfigServer::Out> Answer(const Frame& f)
{
    switch (f.type) {
    case 128:  // login
        return {{Reply(f, kLoginReply, U32(77))}};
    case 151: {
        Bytes payload(640, 0);
        std::memcpy(payload.data(), "Global/Name", 11);
        return {{Reply(f, 183, payload)}};
    }
    default:
        return {{Ack(f)}};
    }
}

TEST_F(ConfigurationFromCTest, AProgramInCRunsTheConfigurationRules)
{
    server_->SetScript([](const Frame& f, int) { return Answer(f); });
    fake::ClientConfig config(fake::FreeUdpPort(), fake::FreeUdpPort(), fake::FreeUdpPort());
    config.Set("Units/UnitsList", "1");
    config.Set("Network/ConfigPort", replyPort_);
    config.Set("Unit1/ConfigPort", server_->Port());
    const std::string configPath = dir_.File("client.ini");
    const std::string logPath = dir_.File("client.log");
    config.Write(configPath);

    std::string output;
    const std::string command =
        std::string(KIT_KELTO_CONFIGURATION_C_CLIENT) + " " + configPath + " " + logPath + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[512];
    while (std::fgets(line, sizeof line, pipe) != nullptr) output += line;
    const int status = pclose(pipe);
    EXPECT_EQ(status, 0) << output;
    EXPECT_EQ(output.find("FAIL"), std::string::npos) << output;
    EXPECT_NE(output.find("done\n"), std::string::npos) << output;

    const std::string log = fake::ReadFile(logPath);
    for (const char* text : {"[DLL] Configuration_TrafficLight_get_Lights_Item Index out of range.",
                             "[DLL] ConfigurationTrafficLight_get_Lights_Delete index not found.",
                             "[DLL] ConfigurationTrafficLight_get_Lights_Delete Index out of range."})
        EXPECT_EQ(fake::LinesWith(log, text).size(), 1u) << text << "\n" << log;
    // The detector went to the unit as its request with action 0, old id 7 and Id 8.
    bool applied = false;
    for (const Frame& f : server_->Requests())
        if (f.type == 163) applied = ReadU32(f.payload, 23 - 17) == 7 && ReadU32(f.payload, 27 - 17) == 8;
    EXPECT_TRUE(applied);
}

}  // namespace
