// Helpers shared by the end-to-end tests: a scenario for the simulator and running a checking command.
#pragma once

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>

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

}  // namespace e2e
