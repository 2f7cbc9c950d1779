// ctest-labels: threaded
// The Python example examples/kelto_session.py, an application written with ctypes, runs a whole session
// against the session fake unit: the test hosts the unit, sends it an incidence once the library has loaded
// the unit's detectors, and reads the script's verdict.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

#include "ClientConfig.h"
#include "FakeUnit.h"
#include "SessionUnit.h"

namespace {

bool Sanitized()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return true;
#else
    return false;
#endif
}

TEST(KeltoSessionScriptTest, APythonApplicationRunsAWholeSession)
{
    // A sanitized library cannot be loaded into a plain interpreter; the C++ tests cover those builds.
    if (Sanitized()) GTEST_SKIP() << "the sanitizer runtime must come first in the process";
    fake::TempDir dir;
    uint16_t listeningPort = fake::FreeUdpPort();
    fake::SessionUnit unit("127.0.0.2");
    unit.SetListeningPort(listeningPort);
    fake::UdpPeer silent("127.0.0.3");
    fake::ClientConfig config(listeningPort, unit.Port(), silent.Port());
    config.Write(dir.File("client.ini"));

    // Sends the incidence every two seconds once the detectors were asked for, until the script has it.
    std::atomic<bool> incidenceSeen{false};
    std::atomic<bool> done{false};
    std::thread events([&] {
        int64_t next = 0;
        while (!done && !incidenceSeen) {
            bool loaded = unit.Received(fake::msg::kLightInfoQuery).size() >= 1;
            if (loaded && fake::NowMs() >= next) {
                unit.SendIncidence();
                next = fake::NowMs() + 2000;
            }
            fake::WaitFor([&] { return done || incidenceSeen; }, 50);
        }
    });

    std::string command = std::string("'") + KIT_PYTHON + "' '" + KIT_KELTO_SESSION_SCRIPT + "' '" +
                          KIT_KELTO_PATH + "' '" + dir.File("client.ini") + "' '" + dir.File("client.log") +
                          "' 2>&1";
    std::string output;
    int status = -1;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char line[4096];
        while (std::fgets(line, sizeof line, pipe)) {
            output += line;
            if (std::string(line).find("ok   incidence") == 0) incidenceSeen = true;
        }
        status = pclose(pipe);
    }
    done = true;
    events.join();
    EXPECT_EQ(status, 0) << output << "\nlog:\n" << fake::ReadFile(dir.File("client.log"));
    for (const char* step : {"ok   System_Initialize", "ok   detector kinds and loops", "ok   snapshot of 100000",
                             "ok   pictures [70000, 1000]", "ok   video 640 wide, 130000 bytes",
                             "ok   historic incidences", "session done"})
        EXPECT_NE(output.find(step), std::string::npos) << step << " missing from:\n" << output;
}

}  // namespace
