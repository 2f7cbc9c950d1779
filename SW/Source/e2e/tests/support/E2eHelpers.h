// Helpers shared by the end-to-end tests: a scenario for the simulator, the library's configuration for it and
// running the checking commands.
#pragma once

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>

#include "ClientConfig.h"
#include "FakeUnit.h"
#include "SimulatorProcess.h"

namespace e2e {

// Simulation.ini: two vans crossing on red in every seventeen seconds, up the image as the sample
// detectors expect.
inline constexpr const char* kTwoVansOnRed =
    "0,TRAFFICLIGHT,GREEN\n"
    "0,STATUS,1\n"
    "2000,TRAFFICLIGHT,AMBER\n"
    "2000,TRAFFICLIGHT,RED\n"
    "3000,VAN1,2,-8000\n"
    "4000,VAN1,2,40000\n"
    "0,VAN2,4,-8000\n"
    "4000,VAN2,4,40000\n"
    "1000,TRAFFICLIGHT,GREEN\n"
    "1000,STATUS,1\n";

// The command's standard output as it wrote it (the command line is the test's own).
inline std::string Shell(const std::string& command)
{
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return out;
    char chunk[4096];
    size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0)
        out.append(chunk, n);
    ::pclose(pipe);
    return out;
}

// xmllint's reading of the XPath expression's string value in the file, the line end taken off.
inline std::string XPath(const std::string& file, const std::string& path)
{
    std::string text = Shell("xmllint --xpath 'string(" + path + ")' '" + file + "' 2>/dev/null");
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

// A free UDP port for the library's configuration replies: none of the simulator's ports, nor one of others.
inline int FreeReplyPort(const processtest::SimulatorLayout& layout, std::initializer_list<int> others = {})
{
    for (;;) {
        const int port = fake::FreeUdpPort();
        bool taken = port == layout.ListeningPort() || port == layout.CentralSystemPort() ||
                     port == layout.ConfigurationPort();
        for (int other : others)
            taken = taken || port == other;
        if (!taken)
            return port;
    }
}

// The library's configuration with the simulator of layout as its only unit: unit 1 on 127.0.0.1 at unitPort
// (the simulator's listening port or a relay's) and at the layout's configuration port, unit 2 removed, the
// configuration replies on a free port that is none of the layout's nor of others.
inline fake::ClientConfig OneUnitConfig(const processtest::SimulatorLayout& layout, int unitPort,
                                        std::initializer_list<int> others = {})
{
    fake::ClientConfig config(layout.CentralSystemPort(), unitPort, 0);
    config.Set("Network/ConfigPort", FreeReplyPort(layout, others));
    config.Set("Units/UnitsList", "1");
    config.Set("Unit1/Host", "127.0.0.1");
    config.Set("Unit1/ConfigPort", layout.ConfigurationPort());
    config.Set("Unit2/Host", nullptr);
    config.Set("Unit2/Port", nullptr);
    config.Set("Unit2/ConfigPort", nullptr);
    return config;
}

}  // namespace e2e
