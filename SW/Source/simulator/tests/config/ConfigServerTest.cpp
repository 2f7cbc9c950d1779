// ctest-labels: threaded
// The configuration server across real sockets on 127.0.0.1: requests written by the test's own
// encoder, replies read byte by byte, files in a temporary folder, the log read back from its file.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <mutex>
#include <vector>

#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include "CConfigurationServer.h"
#include "Comm.h"
#include "DetectionFixtures.h"
#include "IConfigurationServerHost.h"
#include "NetworkFixtures.h"
#include "VersionInfo.h"
#include "aLog.h"
#include "platform/Clock.h"

using nettest::Bytes;
using nettest::RawSocket;

namespace {

constexpr uint32_t kUnit = 7;
constexpr int32_t kNoSession = -2;  // the request carries no session field

// Independent request encoder: the configuration frame with payload fields put by hand.
void PutU32(Bytes& f, size_t at, uint32_t v)
{
    // Little-endian order is spelled out by shifting, so the frame comes out the same whatever the
    // host's own byte order. For 300, which is 0x012C, the bytes written are 2C 01 00 00.
    for (int i = 0; i < 4; ++i)
        f[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void PutU16(Bytes& f, size_t at, uint16_t v)
{
    f[at] = static_cast<uint8_t>(v);
    f[at + 1] = static_cast<uint8_t>(v >> 8);
}
// Copies the characters alone, without a terminator or a length check. The text has to fit its
// field: a longer one would run into the next field or past the end of the vector. A frame already
// sealed needs nettest::Reseal afterwards, because its check byte covers these bytes.
void PutText(Bytes& f, size_t at, const std::string& text)
{
    std::memcpy(f.data() + at, text.data(), text.size());
}
uint32_t U32(const Bytes& f, size_t at)
{
    // The first three bytes are promoted to int and stay below 2^24 after their shifts. The top
    // byte is cast to uint32_t first, since a value of 0x80 or more shifted by 24 would not fit in
    // a signed int.
    return f[at] | (f[at + 1] << 8) | (f[at + 2] << 16) | (static_cast<uint32_t>(f[at + 3]) << 24);
}
uint16_t U16(const Bytes& f, size_t at) { return static_cast<uint16_t>(f[at] | (f[at + 1] << 8)); }
std::string Text(const Bytes& f, size_t at, size_t size)
{
    // Takes the whole fixed-width field and cuts it at the first NUL. A field filled to its last
    // byte has no NUL; find then gives npos and substr keeps the full width.
    std::string s(reinterpret_cast<const char*>(f.data() + at), size);
    return s.substr(0, s.find('\0'));
}

// Builds a request of the given total length. 17 header bytes come first and two trailer bytes
// last, so the shortest frame with a session is 17 + 4 + 2 = 23 bytes. Callers that add payload
// must reseal the result. Wrong lengths, versions and units can be passed on purpose to provoke
// refusals.
Bytes Request(uint16_t type, int32_t length, uint32_t id, int32_t session = kNoSession, uint16_t version = 0,
              uint32_t unit = kUnit)
{
    Bytes f = nettest::Frame(unit, type, version, id, length);
    // The session takes bytes 17 to 20, so it is written only when the frame has at least 21
    // bytes. A 19-byte request is left without it rather than written past its end.
    if (session != kNoSession && f.size() >= 21)
        PutU32(f, 17, static_cast<uint32_t>(session));
    nettest::Reseal(f);
    return f;
}

// Recomputes the check byte independently: the XOR of everything except the last two bytes, STX
// included. In a 23-byte frame that is bytes 0 to 20, compared with byte 21, while byte 22 must be
// ETX.
bool CheckByteOk(const Bytes& f)
{
    uint8_t x = 0;
    // Written as i + 2 < size because size - 2 would wrap round for a frame of fewer than two
    // bytes. The size test in the return likewise comes first, so a short or empty frame gives
    // false before any byte is indexed.
    for (size_t i = 0; i + 2 < f.size(); ++i)
        x ^= f[i];
    return f.size() >= 19 && f[f.size() - 2] == x && f[0] == 0x02 && f.back() == 0x03;
}

// Passes time readings through from the system clock but shortens the sleeps. The 30-second
// countdown of a simulated reboot therefore takes a small fraction of that, while timestamps in
// replies remain comparable with real time.
class FastClock : public platform::ClockSource {
public:
    int64_t NowMicroseconds() override { return platform::SystemClock().NowMicroseconds(); }
    uint32_t TickCount() override { return platform::SystemClock().TickCount(); }
    void SleepMs(int32_t ms) override
    {
        // Sleeps of a second or more are counted by the length asked for, not the time spent. A
        // test can thus prove that the countdown waited its 30 steps although hardly any time went
        // by.
        if (ms >= 1000)
            longSleeps.fetch_add(1);
        // A positive sleep still gives up the processor for a millisecond, so a loop that waits
        // through this clock does not spin. Zero and negative values are passed on as zero.
        platform::SystemClock().SleepMs(ms > 0 ? 1 : 0);
    }
    std::atomic<int> longSleeps{0};
};

// Records what the server asks of the simulation. The members are atomic because the server
// answers on a thread of its own while the test thread reads the counts.
class FakeHost : public IConfigurationServerHost {
public:
    void SetSimulationPaused(bool paused) override
    {
        (paused ? pauses : resumes).fetch_add(1);
        // The parameter hides the member of the same name: the line above chooses its counter by
        // the parameter, and this-> is needed here to reach the stored state.
        this->paused.store(paused);
    }
    std::atomic<bool> paused{false};
    std::atomic<int> pauses{0};
    std::atomic<int> resumes{0};
};

class ConfigServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the six X characters, so the pattern has to be a
        // writable array and not a pointer to a literal.
        char pattern[] = "/tmp/configserver-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        VersionInfo::SetAt("Product name", "Kelto");
        VersionInfo::SetAt("Product version", "1.5.0");
        // The clock and the log are in place before a test calls Start, so the server works with
        // them from its first step. The clock is a member of the fixture and stays registered
        // globally until TearDown takes it out.
        platform::SetClockSource(&clock);
        logPath = folder + "/server.log";
        log.reset(new aLog(logPath.c_str(), 0, false, false));
        log->SetLevel(aLog::LevelDebug);
        // The port must be chosen before GlobalsText runs at the end of SetUp, because that text
        // embeds both this number and the port of the unit socket.
        serverPort = nettest::FreePort();
        globals = folder + "/globals.ini";
        defaults = folder + "/defaults.ini";
        passwordFile = folder + "/password.txt";
        detectors = folder + "/detectors.ini";
        nettest::WriteFile(folder, "detectors.ini", "[Global]\nNumDetectors = 0\n");
        nettest::WriteFile(folder, "password.txt", "kelto\n");
        nettest::WriteFile(folder, "defaults.ini", DefaultsText());
        nettest::WriteFile(folder, "globals.ini", GlobalsText(""));
    }

    void TearDown() override
    {
        // The order matters. The server goes first, while its log, clock and host still exist; the
        // log is closed before its folder is removed; and the clock is unregistered before the
        // fixture that owns it is destroyed, which would leave a dangling global pointer.
        server.reset();
        log.reset();
        platform::SetClockSource(nullptr);
        CommCleanup();
        std::system(("rm -rf '" + folder + "'").c_str());
    }

    std::string GlobalsText(const std::string& passPhrase) const
    {
        // Eight variables in file order: three under Global and five under Communications, so
        // positions run from 0 to 7. SystemId matches kUnit. Blanks around "=" are mixed, and
        // Description1 has two inner blanks, to show that the reader accepts the first and
        // preserves the second. Several tests edit this text by exact match, so spacing changes
        // here affect them.
        return "[Global]\nSystemId=7\nDefaultLanguage = 1\nDescription1 = Crossing  north\n"
               "[Communications]\nConfigurationServerPort = " +
               std::to_string(serverPort) + "\nListeningPort = " + std::to_string(unit.Port()) +
               "\nTimeout = 500\nIP = 127.0.0.1\nPassword = " + passPhrase + "\n";
    }
    static std::string DefaultsText()
    {
        // Each variable of GlobalsText needs an entry here, since start-up refuses a variable
        // without a default. The values differ from the loaded ones where a test must tell them
        // apart: restoring ListeningPort gives 5000, and the default language is 0 against 1 in
        // the globals.
        return "[Global]\nSystemId = 1\nDefaultLanguage = 0\nDescription1 =\n[Communications]\n"
               "ConfigurationServerPort = 5001\nListeningPort = 5000\nTimeout = 1000\nIP = 127.0.0.1\nPassword =\n";
    }

    bool Start()
    {
        // The new object is constructed before reset destroys the old one. A test that starts a
        // second server therefore empties the pointer first, so that the two do not overlap.
        server.reset(new CConfigurationServer(&host));
        return server->Initialize(globals.c_str(), detectors.c_str(), defaults.c_str(), passwordFile.c_str(), 1);
    }

    bool Send(const Bytes& request) { return client.SendTo(request, static_cast<uint16_t>(serverPort)); }
    // Sends one request and takes the next datagram on the client socket as its answer. Nothing
    // matches the ids here, so a reply left unread by an earlier step would be mistaken for this
    // one. The checks are EXPECT because ASSERT cannot be used in a function that returns a value.
    Bytes Transact(const Bytes& request)
    {
        Bytes reply;
        EXPECT_TRUE(Send(request));
        EXPECT_TRUE(client.Receive(reply, 10000)) << "no reply to type " << nettest::TypeOf(request);
        return reply;
    }
    // A login carries no session: its 64-byte password field starts at 17, where other requests
    // have theirs, and the reply port follows at 17 + 64 = 81. With the two trailer bytes that
    // makes 87. The answer goes to the port named here, not necessarily to the sending socket.
    Bytes LoginRequest(const std::string& password, uint32_t id, uint32_t replyPort)
    {
        Bytes f = Request(128, 87, id);
        PutText(f, 17, password);
        PutU32(f, 81, replyPort);
        nettest::Reseal(f);
        return f;
    }
    int32_t Login(const std::string& password = "kelto")
    {
        const Bytes reply = Transact(LoginRequest(password, 101, client.Port()));
        EXPECT_EQ(nettest::TypeOf(reply), 180);
        EXPECT_EQ(reply.size(), 23u);
        EXPECT_TRUE(CheckByteOk(reply));
        // The session number sits at 17 in a 23-byte reply. A shorter reply yields -1, which
        // callers catch by requiring a positive number.
        return reply.size() >= 21 ? static_cast<int32_t>(U32(reply, 17)) : -1;
    }
    // The code and detail of a refusal, or -1 for another reply.
    static std::pair<int, int> Refusal(const Bytes& reply)
    {
        // A refusal is 17 header bytes, the code, the detail and the two trailer bytes: 21 in
        // total. Both type and size must match before bytes 17 and 18 are read.
        if (nettest::TypeOf(reply) != 193 || reply.size() != 21)
            return {-1, -1};
        return {reply[17], reply[18]};
    }
    std::string LogText() const { return TempFolder::Read(logPath); }
    bool WaitForLog(const std::string& text) const
    {
        // Polls for at least 1000 x 10 ms, ten seconds, before giving up. It sleeps through the
        // standard library because the platform clock would cut each wait to a millisecond. Use it
        // for lines that may be written after the reply; LogText alone suits lines already written
        // by then.
        for (int i = 0; i < 1000; ++i) {
            if (LogText().find(text) != std::string::npos)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    std::string folder, logPath, globals, defaults, passwordFile, detectors;
    int32_t serverPort = 0;
    FastClock clock;
    FakeHost host;
    RawSocket unit;    // stands in for the unit's listening port
    RawSocket client;  // the configuration client's reply socket
    std::unique_ptr<aLog> log;
    std::unique_ptr<CConfigurationServer> server;
};

TEST_F(ConfigServerTest, RefusesEveryRequestBeforeLoginWithoutAnswering)
{
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Send(Request(150, 23, 5, 0)));
    // Waiting for the log line first proves that the request was handled. Without it, the silence
    // checked below could simply mean that the server had not got to the datagram yet.
    ASSERT_TRUE(WaitForLog("ConfigServer: Bad authorization"));
    Bytes reply;
    EXPECT_FALSE(client.Receive(reply, 300)) << "a client without session got type " << nettest::TypeOf(reply);
}

TEST_F(ConfigServerTest, LoginLogoutAndTheSessionRule)
{
    ASSERT_TRUE(Start());
    // Wrong password: refusal 8 with the login's own id at the reply port the login named.
    const Bytes wrong = Transact(LoginRequest("nope", 77, client.Port()));
    EXPECT_EQ(Refusal(wrong), std::make_pair(8, 0));
    EXPECT_EQ(nettest::IdOf(wrong), 77u);

    // The stored password is "kelto": capitals in the login match.
    const int32_t session = Login("KeLtO");
    EXPECT_GT(session, 0);

    const Bytes count = Transact(Request(150, 23, 9, session));
    EXPECT_EQ(nettest::TypeOf(count), 182);
    EXPECT_EQ(nettest::IdOf(count), 9u);
    EXPECT_EQ(U32(count, 17), 8u);  // eight variables in the globals file

    // A number one away from the valid session gets refusal 8, and the logout that follows with
    // the right number still works: a wrong session number does not end the open session.
    EXPECT_EQ(Refusal(Transact(Request(150, 23, 10, session + 1))), std::make_pair(8, 0));
    const Bytes logout = Transact(Request(129, 23, 11, session));
    EXPECT_EQ(nettest::TypeOf(logout), 192);
    EXPECT_EQ(nettest::IdOf(logout), 11u);
    EXPECT_EQ(logout.size(), 19u);
    EXPECT_TRUE(CheckByteOk(logout));
    EXPECT_EQ(Refusal(Transact(Request(150, 23, 12, session))), std::make_pair(8, 0));
    EXPECT_TRUE(WaitForLog("Logout(): Ok."));
    EXPECT_NE(LogText().find("Login(******, 127.0.0.1, " + std::to_string(client.Port()) + "): Ok, SessionId=" +
                             std::to_string(session) + "."),
              std::string::npos);
}

TEST_F(ConfigServerTest, AClientInAnotherProcessWalksThroughASession)
{
    ASSERT_TRUE(Start());
    const std::string output = RunCommand(std::string(KIT_PYTHON) + " " + KIT_SOURCE_DIR +
                                             "/SW/Source/simulator/tests/peers/config_client.py " +
                                             std::to_string(serverPort) + " 7 kelto");
    // The session number is random, so the output is compared in two parts around it. The fixed
    // opening must stand at position 0, and the remainder is searched for as one block, which also
    // fixes the order of its lines.
    EXPECT_EQ(output.find("PING 192\nBADLOGIN 193 8\nSESSION "), 0u) << output;
    EXPECT_EQ(output.find("SESSION -1"), std::string::npos) << output;
    const std::string variables =
        "COUNT 8\nVAR Global/SystemId=7\nVAR Global/DefaultLanguage=1\nVAR Global/Description1=Crossing  north\n"
        "VAR Communications/ConfigurationServerPort=" + std::to_string(serverPort) +
        "\nVAR Communications/ListeningPort=" + std::to_string(unit.Port()) +
        "\nVAR Communications/Timeout=500\nVAR Communications/IP=127.0.0.1\nVAR Communications/Password=\n"
        "SET 192\nVAR Global/DefaultLanguage=3\nLOGOUT 192\nAFTER 193 8\n";
    EXPECT_NE(output.find(variables), std::string::npos) << output;
}

TEST_F(ConfigServerTest, APasswordFileWithCapitalsAndACarriageReturnWorks)
{
    nettest::WriteFile(folder, "password.txt", "KeLto\r\nsecond line\n");
    ASSERT_TRUE(Start());
    // The stored password is the first line only, without its CR and in lower case. The refusals
    // below show that a CR sent in the login is not trimmed in the same way, and that an empty
    // password does not match.
    EXPECT_GT(Login("kelto"), 0);
    EXPECT_EQ(Refusal(Transact(LoginRequest("kelto\r", 30, client.Port()))), std::make_pair(8, 0));
    EXPECT_EQ(Refusal(Transact(LoginRequest("", 31, client.Port()))), std::make_pair(8, 0));
}

TEST_F(ConfigServerTest, AWrongLoginFromASecondClientLeavesTheSessionAlone)
{
    ASSERT_TRUE(Start());
    const int32_t session = Login();
    RawSocket second;
    // The login names the second socket's port, so the refusal arrives there. The first client's
    // socket stays empty, and the Transact below reads the answer to its own request.
    Bytes f = LoginRequest("guess", 40, second.Port());
    ASSERT_TRUE(second.SendTo(f, static_cast<uint16_t>(serverPort)));
    Bytes reply;
    ASSERT_TRUE(second.Receive(reply, 10000));
    EXPECT_EQ(Refusal(reply), std::make_pair(8, 0));
    EXPECT_EQ(nettest::TypeOf(Transact(Request(131, 23, 41, session))), 192);
    EXPECT_NE(LogText().find("Login(******, 127.0.0.1, " + std::to_string(second.Port()) + "): Error, wrong password."),
              std::string::npos);
}

TEST_F(ConfigServerTest, TheSessionIsValidOnlyForTheAddressThatLoggedIn)
{
    nettest::Relay relay;
    ASSERT_TRUE(relay.Ready());
    ASSERT_TRUE(Start());
    const int32_t session = Login();
    ASSERT_TRUE(relay.Send("127.0.0.3", serverPort, Request(131, 23, 50, session)));
    ASSERT_TRUE(WaitForLog("ConfigServer: Bad authorization"));
    EXPECT_TRUE(WaitForLog("No reply to 127.0.0.3"));
    // This has to be checked before the next request, because the valid SyncTime sent below writes
    // the very line that must be absent here.
    EXPECT_EQ(LogText().find("SyncTime(): Ok."), std::string::npos);
    EXPECT_EQ(nettest::TypeOf(Transact(Request(131, 23, 51, session))), 192);
    EXPECT_TRUE(WaitForLog("SyncTime(): Ok."));
}

TEST_F(ConfigServerTest, SessionNumbersAreRandomPositiveAndNew)
{
    ASSERT_TRUE(Start());
    std::vector<int32_t> seen;
    // 40 logins give 39 comparisons with the number before, as the first has none. A counter going
    // up would score 39 and one going down 0, so both ends are excluded; independent random
    // numbers would come out fully sorted only once in 40! runs. Each login is accepted although
    // the previous session was not logged out.
    int rising = 0;
    for (int i = 0; i < 40; ++i) {
        const int32_t session = Login();
        ASSERT_GT(session, 0);
        for (int32_t old : seen)
            ASSERT_NE(old, session);
        if (!seen.empty() && session > seen.back())
            ++rising;
        seen.push_back(session);
    }
    EXPECT_LT(rising, 39) << "session numbers only grow";
    EXPECT_GT(rising, 0) << "session numbers only fall";
}

TEST_F(ConfigServerTest, APingWithoutSessionIsAnsweredAtThePortItNames)
{
    ASSERT_TRUE(Start());
    RawSocket pinger;
    RawSocket answers;
    Bytes ping = Request(51, 23, 60);
    // A ping holds its reply port at 17, where most requests hold the session. Sending from one
    // socket and listening on another shows that the answer follows this field and not the
    // datagram's source port.
    PutU32(ping, 17, answers.Port());
    nettest::Reseal(ping);
    ASSERT_TRUE(pinger.SendTo(ping, static_cast<uint16_t>(serverPort)));
    Bytes reply;
    ASSERT_TRUE(answers.Receive(reply, 10000));
    EXPECT_EQ(nettest::TypeOf(reply), 192);
    EXPECT_EQ(nettest::IdOf(reply), 60u);
    EXPECT_EQ(U32(reply, 1), kUnit);
    EXPECT_TRUE(CheckByteOk(reply));
    // The ping did not open a session.
    EXPECT_TRUE(WaitForLog("ConfigServer: Ping(127.0.0.1," + std::to_string(answers.Port()) + ") unit:7 id:60"));
}

TEST_F(ConfigServerTest, RefusesBadFramesWithTheirOwnId)
{
    ASSERT_TRUE(Start());
    const int32_t session = Login();
    struct Case {
        const char* what;
        Bytes request;
        int code;
        const char* line;
    };
    Bytes badCheck = Request(131, 23, 201, session);
    // In a 23-byte frame byte 21 is the check byte. Flipping one of its bits after sealing breaks
    // the checksum and leaves the rest of the frame valid.
    badCheck[21] ^= 0x40;
    Bytes noStx = Request(131, 23, 202, session);
    noStx[0] = 0x05;
    // Resealed so that the check byte agrees with the changed first byte. Otherwise the checksum
    // refusal would come up and the STX test would not be reached. The ETX case below needs no
    // reseal, because the check byte does not cover the last byte.
    nettest::Reseal(noStx);
    Bytes noEtx = Request(131, 256, 203, session);
    noEtx[255] = 0x04;
    // 19 bytes leave no room for a session, and the cut to 18 puts the frame below header plus
    // trailer. The 17 header bytes are still complete, so the refusal can carry the id 204.
    Bytes shortFrame = Request(131, 19, 204, session);
    shortFrame.resize(18);
    const std::vector<Case> cases = {
        {"bad check byte", badCheck, 1, "ConfigServer: Wrong checksum"},
        {"18 bytes", shortFrame, 1, "ConfigServer: Wrong checksum"},
        {"no STX", noStx, 1, "ConfigServer: No STX found on msg"},
        {"256 bytes without ETX", noEtx, 1, "ConfigServer: No ETX found on msg"},
        {"set time at version 1", Request(132, 27, 205, session, 1), 6, "ConfigServer: Incompatible message version"},
        {"system information at version 0", Request(137, 23, 206, session, 0), 6, "Incompatible message version"},
        {"type above 199", Request(200, 23, 207, session), 6, "Incompatible message version"},
        {"other unit", Request(131, 23, 208, session, 0, 8), 5, "ConfigServer: Incorrect SystemId(8)"},
        {"set time short for its type", Request(132, 23, 209, session), 1, "ConfigServer: Wrong length (23)"},
        {"login short for its type", Request(128, 40, 210), 1, "ConfigServer: Wrong length (40)"},
        {"unknown type", Request(145, 23, 211, session), 0, "ConfigServer: Unknown message type 145"},
        {"output actuators count", Request(175, 23, 212, session), 0, "ConfigServer: Unknown message type 175"},
    };
    for (const Case& c : cases) {
        const Bytes reply = Transact(c.request);
        const uint32_t id = c.request.size() >= 17 ? nettest::IdOf(c.request) : 0;
        EXPECT_EQ(Refusal(reply), std::make_pair(c.code, 0)) << c.what;
        if (c.request.size() >= 17) {
            EXPECT_EQ(nettest::IdOf(reply), id) << c.what;
        }
        EXPECT_TRUE(CheckByteOk(reply)) << c.what;
        // The line is looked for without waiting, so this relies on the server writing it before
        // it sends the refusal. Moving the logging after the send would make the check depend on
        // timing.
        EXPECT_NE(LogText().find(c.line), std::string::npos) << c.what;
    }
    // A datagram longer than 256 bytes is not read in part.
    EXPECT_EQ(Refusal(Transact(Request(131, 300, 213, session))), std::make_pair(1, 0));
    EXPECT_NE(LogText().find("ConfigServer: Message longer than 256 bytes"), std::string::npos);
    // The session survived all of it.
    EXPECT_EQ(nettest::TypeOf(Transact(Request(131, 23, 214, session))), 192);
}

TEST_F(ConfigServerTest, MaintenanceOperationsAreAcknowledgedWithTheirLines)
{
    ASSERT_TRUE(Start());
    const int32_t session = Login();
    // Puts a text at a given offset of a session request and seals it again. The offset is 21,
    // right after the session, except for the log export, whose log type byte takes 21 and pushes
    // the name to 22; hence its length of 88 instead of 87.
    auto withText = [&](uint16_t type, int32_t length, uint32_t id, size_t at, const std::string& text) {
        Bytes f = Request(type, length, id, session);
        PutText(f, at, text);
        nettest::Reseal(f);
        return f;
    };
    Bytes setTime = Request(132, 27, 300, session);
    PutU32(setTime, 21, 1234567);
    nettest::Reseal(setTime);
    struct Case {
        Bytes request;
        int replyType;
        const char* line;
    };
    std::vector<Case> cases = {
        {Request(131, 23, 301, session), 192, "SyncTime(): Ok."},
        {setTime, 192, "SetTime(1234567): Ok."},
        {Request(135, 23, 302, session), 192, "FormatRWPartition(): Ok."},
        {withText(138, 87, 303, 21, "/status.txt"), 192, "ExportStatus(/status.txt): Ok."},
        {withText(139, 87, 304, 21, "in.cfg"), 192, "ImportConfiguration(in.cfg): Ok."},
        {withText(140, 87, 305, 21, "out.cfg"), 192, "ExportConfiguration(out.cfg): Ok."},
        {withText(140, 87, 306, 21, "a\nb"), 192, "ExportConfiguration(a\\x0Ab): Ok."},
    };
    const char* const logNames[] = {"RECOGNIZER", "COMBRIDGE", "CONFIG", "ILESYSTEM", "INTEGRATION"};
    for (uint8_t type = 0; type < 5; ++type) {
        Bytes f = withText(136, 88, 310 + type, 22, "log.zip");
        // The type byte is set after withText has sealed the frame, so a second reseal is
        // required. Types 0 to 4 index logNames in order; their log lines are checked by name
        // after the loop, which is why the case carries a null line.
        f[21] = type;
        nettest::Reseal(f);
        cases.push_back({f, 192, nullptr});
    }
    for (size_t i = 0; i < cases.size(); ++i) {
        const Bytes reply = Transact(cases[i].request);
        EXPECT_EQ(nettest::TypeOf(reply), cases[i].replyType) << i;
        EXPECT_EQ(nettest::IdOf(reply), nettest::IdOf(cases[i].request)) << i;
        if (cases[i].line) {
            EXPECT_NE(LogText().find(cases[i].line), std::string::npos) << cases[i].line;
        }
    }
    for (const char* name : logNames)
        EXPECT_NE(LogText().find(std::string("ExportLog(") + name + ", log.zip): Ok."), std::string::npos) << name;
    Bytes badLog = withText(136, 88, 320, 22, "log.zip");
    badLog[21] = 5;
    nettest::Reseal(badLog);
    EXPECT_EQ(Refusal(Transact(badLog)), std::make_pair(3, 1));
    EXPECT_NE(LogText().find("ExportLog(???, log.zip): Error, unknwon log type."), std::string::npos);
    // None of these operations involves a reboot, so the simulation must not have been paused,
    // unlike after a restart, a firmware operation or applied changes.
    EXPECT_EQ(host.pauses.load(), 0);
}

TEST_F(ConfigServerTest, SystemInformationIsTheVersionOneLayout)
{
    ASSERT_TRUE(Start());
    const int32_t session = Login();
    const int64_t before = platform::NowSeconds();
    const Bytes reply = Transact(Request(137, 23, 400, session, 1));
    // The size is asserted before the fixed offsets below are read. The fields add up to it: 17
    // header, 64 name, 3 version, 4, 15 and 18 characters, 4, 3 zero bytes and 2 trailer bytes
    // make 130. The three version bytes come from the "1.5.0" set in SetUp.
    ASSERT_EQ(reply.size(), 130u);
    EXPECT_TRUE(CheckByteOk(reply));
    EXPECT_EQ(nettest::TypeOf(reply), 181);
    EXPECT_EQ(nettest::VersionOf(reply), 1);
    EXPECT_EQ(U32(reply, 5), 130u);
    EXPECT_EQ(nettest::IdOf(reply), 400u);
    EXPECT_EQ(Text(reply, 17, 64), "Kelto");
    EXPECT_EQ(reply[81], 1);
    EXPECT_EQ(reply[82], 5);
    EXPECT_EQ(reply[83], 0);
    EXPECT_EQ(U32(reply, 84), 1243375200u);
    EXPECT_EQ(Text(reply, 88, 15), "12345678901234");
    EXPECT_EQ(Text(reply, 103, 18), "01:02:03:04:05:06");
    // The value must lie between 3600 and 3699 seconds before the moment noted ahead of the
    // request. With before at 10000 it may be 6301 to 6400.
    EXPECT_LE(static_cast<int64_t>(U32(reply, 121)), before - 3600);
    EXPECT_GT(static_cast<int64_t>(U32(reply, 121)), before - 3700);
    EXPECT_EQ(reply[125] | reply[126] | reply[127], 0);
    EXPECT_TRUE(WaitForLog("GetSystemInfo(): Ok."));
}

TEST_F(ConfigServerTest, RestartPausesTheSimulationAndClosesTheSession)
{
    ASSERT_TRUE(Start());
    const int32_t session = Login();
    // The acknowledgment comes before the pause starts. The next request then waits in the socket
    // until the countdown is over, so its answer also marks the point from which the counters and
    // the log are complete.
    const Bytes ack = Transact(Request(143, 23, 500, session));
    EXPECT_EQ(nettest::TypeOf(ack), 192);
    // Sent during the pause: answered afterwards, and the session is gone by then.
    const Bytes late = Transact(Request(131, 23, 501, session));
    EXPECT_EQ(Refusal(late), std::make_pair(8, 0));
    EXPECT_EQ(host.pauses.load(), 1);
    EXPECT_EQ(host.resumes.load(), 1);
    EXPECT_FALSE(host.paused.load());
    EXPECT_GE(clock.longSleeps.load(), 30);
    const std::string text = LogText();
    EXPECT_NE(text.find("ConfigSever: The unit would reboot now. Simulation will resume in 30 seconds."),
              std::string::npos);
    EXPECT_NE(text.find("Simulated reboot."), std::string::npos);
    size_t at = text.find("Restart(): Ok.");
    ASSERT_NE(at, std::string::npos);
    // Searching on from the last match makes the order count, not just the presence of the 30
    // lines. The blank after the number keeps "in 3 seconds." from matching inside "in 30
    // seconds.", and the last line has the singular.
    for (int n = 30; n >= 1; --n) {
        const std::string line = "Simulation will resume in " + std::to_string(n) + (n > 1 ? " seconds." : " second.");
        at = text.find(line, at);
        ASSERT_NE(at, std::string::npos) << line;
    }
}

TEST_F(ConfigServerTest, FirmwareUpdateAndRestoreEndInASimulatedReboot)
{
    ASSERT_TRUE(Start());
    for (uint16_t type : {133, 134}) {
        // Each operation ends in a reboot that closes the session, so the loop has to log in anew
        // for the second one.
        const int32_t session = Login();
        Bytes f = Request(type, type == 133 ? 87 : 23, 600 + type, session);
        if (type == 133)
            PutText(f, 21, "fw.bin");
        nettest::Reseal(f);
        EXPECT_EQ(nettest::TypeOf(Transact(f)), 192);
        EXPECT_EQ(Refusal(Transact(Request(131, 23, 700 + type, session))), std::make_pair(8, 0));
    }
    EXPECT_EQ(host.pauses.load(), 2);
    EXPECT_NE(LogText().find("UpdateFirmware(fw.bin): Ok."), std::string::npos);
    EXPECT_NE(LogText().find("RestoreFirmware(): Ok."), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// Variables

Bytes GetEntry(uint32_t id, int32_t session, const std::string& name, int32_t index)
{
    // Layout: session at 17, a 64-byte name at 21, the position at 21 + 64 = 85, then the trailer,
    // 91 bytes in all. The position counts only when the name is empty; with a name it is ignored,
    // as the request for position 5 with a name below shows.
    Bytes f = Request(151, 91, id, session);
    PutText(f, 21, name);
    PutU32(f, 85, static_cast<uint32_t>(index));
    nettest::Reseal(f);
    return f;
}
Bytes SetEntry(uint32_t id, int32_t session, const std::string& name, const std::string& value)
{
    // The value field starts at 85, after the 64-byte name, and has 64 bytes of its own: 17 + 4 +
    // 64 + 64 + 2 = 151.
    Bytes f = Request(152, 151, id, session);
    PutText(f, 21, name);
    PutText(f, 85, value);
    nettest::Reseal(f);
    return f;
}
Bytes RestoreEntry(uint32_t id, int32_t session, const std::string& name)
{
    Bytes f = Request(153, 87, id, session);
    PutText(f, 21, name);
    nettest::Reseal(f);
    return f;
}

TEST_F(ConfigServerTest, ReadsVariablesByNameAndByPosition)
{
    ASSERT_TRUE(Start());
    // The default language needs no session (before any login the answer has nowhere to go).
    ASSERT_TRUE(Send(GetEntry(800, 0, "Global/DefaultLanguage", 0)));
    ASSERT_TRUE(WaitForLog("ConfigServer: GetVariable(Global/DefaultLanguage,0)"));
    EXPECT_EQ(LogText().find("Bad authorization"), std::string::npos);
    const int32_t session = Login();
    const Bytes language = Transact(GetEntry(801, 0, "Global/DefaultLanguage", 5));
    ASSERT_EQ(nettest::TypeOf(language), 183);
    // The reply has fixed-width fields: name at 17, value at 81, and two descriptions of 256 bytes
    // at 145 and 401. 401 + 256 + 2 gives 659.
    ASSERT_EQ(language.size(), 659u);
    EXPECT_TRUE(CheckByteOk(language));
    EXPECT_EQ(nettest::IdOf(language), 801u);
    EXPECT_EQ(Text(language, 17, 64), "Global/DefaultLanguage");
    EXPECT_EQ(Text(language, 81, 64), "1");
    EXPECT_EQ(Text(language, 145, 256), "Description of variable Global/DefaultLanguage");
    EXPECT_EQ(Text(language, 401, 256), "Descripci\xC3\xB3n de la variable Global/DefaultLanguage");

    const Bytes first = Transact(GetEntry(802, session, "", 0));
    EXPECT_EQ(Text(first, 17, 64), "Global/SystemId");
    EXPECT_EQ(Text(first, 81, 64), "7");
    const Bytes last = Transact(GetEntry(803, session, "", 7));
    EXPECT_EQ(Text(last, 17, 64), "Communications/Password");
    const Bytes blanks = Transact(GetEntry(804, session, "Global/Description1", 0));
    EXPECT_EQ(Text(blanks, 81, 64), "Crossing  north");

    // Detail 1 stands for a name that is not found, and names are case-sensitive. Detail 2 stands
    // for a position out of range: with eight variables both -1 and 8 are refused, while 7 is the
    // last one served above.
    EXPECT_EQ(Refusal(Transact(GetEntry(805, session, "Global/Nothing", 0))), std::make_pair(3, 1));
    EXPECT_EQ(Refusal(Transact(GetEntry(806, session, "global/systemid", 0))), std::make_pair(3, 1));
    EXPECT_EQ(Refusal(Transact(GetEntry(807, session, "", -1))), std::make_pair(3, 2));
    EXPECT_EQ(Refusal(Transact(GetEntry(808, session, "", 8))), std::make_pair(3, 2));
    // Any other name still needs the session.
    EXPECT_EQ(Refusal(Transact(GetEntry(809, 0, "Global/SystemId", 0))), std::make_pair(8, 0));
}

TEST_F(ConfigServerTest, SetRestoreAndRefusedValues)
{
    ASSERT_TRUE(Start());
    const int32_t session = Login();
    // A set does not check the value against the variable's meaning: "abc" is accepted as a port.
    // The restore that follows returns 5000, the value of the defaults file, and not the port
    // loaded from the globals file.
    EXPECT_EQ(nettest::TypeOf(Transact(SetEntry(900, session, "Communications/ListeningPort", "abc"))), 192);
    EXPECT_EQ(Text(Transact(GetEntry(901, session, "Communications/ListeningPort", 0)), 81, 64), "abc");
    EXPECT_EQ(nettest::TypeOf(Transact(RestoreEntry(902, session, "Communications/ListeningPort"))), 192);
    EXPECT_EQ(Text(Transact(GetEntry(903, session, "Communications/ListeningPort", 0)), 81, 64), "5000");
    EXPECT_EQ(Refusal(Transact(SetEntry(904, session, "Global/Nothing", "1"))), std::make_pair(3, 1));
    EXPECT_EQ(Refusal(Transact(RestoreEntry(905, session, "Global/Nothing"))), std::make_pair(3, 1));
    // Values are written one per line, so a line break inside one would start a new variable in
    // the file. The whole request is refused, and the variable keeps its 7 instead of taking the
    // part before the break.
    EXPECT_EQ(Refusal(Transact(SetEntry(906, session, "Global/SystemId", "1\nInjected = yes"))), std::make_pair(3, 2));
    EXPECT_EQ(Refusal(Transact(SetEntry(907, session, "Global/SystemId", "1\r"))), std::make_pair(3, 2));
    EXPECT_EQ(Text(Transact(GetEntry(908, session, "Global/SystemId", 0)), 81, 64), "7");
    EXPECT_NE(LogText().find("ConfigServer: Wrong variable value"), std::string::npos);
}

// Readers that break lines at VT, FF or others would see lines the server never wrote: every control
// character but TAB is refused in a value and in a new password, as CR and LF are.
TEST_F(ConfigServerTest, ValuesAndPasswordsWithAControlCharacterButTabAreRefused)
{
    ASSERT_TRUE(Start());
    const int32_t session = Login();
    uint32_t id = 1500;
    std::vector<int> refused;
    // Starts at 1 because a NUL would end the text in its field. Without TAB this gives 30
    // characters, and 0x7F makes 31; each is tried in a variable value and in a new password.
    for (int c = 1; c < 0x20; ++c) {
        if (c != '\t')
            refused.push_back(c);
    }
    refused.push_back(0x7F);
    for (int c : refused) {
        const std::string value = "1" + std::string(1, static_cast<char>(c)) + "Injected = yes";
        EXPECT_EQ(Refusal(Transact(SetEntry(id++, session, "Global/Description1", value))), std::make_pair(3, 2))
            << "character 0x" << std::hex << c;
        Bytes change = Request(130, 87, id++, session);
        PutText(change, 21, "pass" + std::string(1, static_cast<char>(c)) + "word");
        nettest::Reseal(change);
        EXPECT_EQ(Refusal(Transact(change)), std::make_pair(3, 2)) << "password character 0x" << std::hex << c;
    }
    EXPECT_EQ(Text(Transact(GetEntry(id++, session, "Global/Description1", 0)), 81, 64), "Crossing  north");
    // TAB and text above 0x7F stay allowed.
    EXPECT_EQ(nettest::TypeOf(Transact(SetEntry(id++, session, "Global/Description1", "north\tgate \xC3\xB1"))), 192);
    EXPECT_EQ(Text(Transact(GetEntry(id++, session, "Global/Description1", 0)), 81, 64), "north\tgate \xC3\xB1");
    EXPECT_EQ(nettest::TypeOf(Transact(Request(141, 23, id++, session))), 192);
    // The file is read as soon as the acknowledgment is in, so the server has to finish writing
    // before it answers.
    const std::string written = TempFolder::Read(globals);
    EXPECT_NE(written.find("Description1 = north\tgate \xC3\xB1\n"), std::string::npos) << written;
    // The cast matters for the two UTF-8 bytes: where char is signed they are negative and would
    // fail the comparison with 0x20.
    for (char c : written)
        EXPECT_TRUE(c == '\n' || c == '\t' || static_cast<unsigned char>(c) >= 0x20) << written;
    EXPECT_EQ(written.find("Injected"), std::string::npos) << written;
    EXPECT_EQ(TempFolder::Read(passwordFile), "kelto\n");
}

TEST_F(ConfigServerTest, ApplyChangesRewritesBothFilesPrivatelyAndReboots)
{
    // A section twice, blanks around "=", a comment and a key before any section.
    nettest::WriteFile(folder, "globals.ini",
                       "Loose=1\n[Global]\n  SystemId   =   7  \n# a comment\nDefaultLanguage=1\n\n[Communications]\n"
                       "ConfigurationServerPort=" + std::to_string(serverPort) +
                           "\nListeningPort=" + std::to_string(unit.Port()) +
                           "\nTimeout=500\nIP=127.0.0.1\nPassword=\n[Global]\nDescription1=x\n");
    // The key before any section needs a default as well, or the server would not start. It brings
    // the count to nine.
    nettest::WriteFile(folder, "defaults.ini", "Loose = 0\n" + DefaultsText());
    ASSERT_TRUE(Start());
    ASSERT_EQ(server->GetVariablesCount(), 9);
    int32_t session = Login();
    EXPECT_EQ(nettest::TypeOf(Transact(SetEntry(1000, session, "Global/DefaultLanguage", "2"))), 192);
    EXPECT_EQ(nettest::TypeOf(Transact(SetEntry(1001, session, "Communications/Password", "Pass-Phrase-42"))), 192);
    Bytes change = Request(130, 87, 1002, session);
    PutText(change, 21, "NewSecret");
    nettest::Reseal(change);
    EXPECT_EQ(nettest::TypeOf(Transact(change)), 192);
    EXPECT_EQ(nettest::TypeOf(Transact(Request(141, 23, 1003, session))), 192);
    EXPECT_EQ(Refusal(Transact(Request(131, 23, 1004, session))), std::make_pair(8, 0));
    EXPECT_EQ(host.pauses.load(), 1);

    // The rewrite keeps the order and the repeated Global section, puts the key without a section
    // under "[]", evens out the blanks around "=" and drops the comment and the empty line.
    const std::string expected = "[]\nLoose = 1\n[Global]\nSystemId = 7\nDefaultLanguage = 2\n[Communications]\n"
                                 "ConfigurationServerPort = " + std::to_string(serverPort) +
                                 "\nListeningPort = " + std::to_string(unit.Port()) +
                                 "\nTimeout = 500\nIP = 127.0.0.1\nPassword = Pass-Phrase-42\n[Global]\n"
                                 "Description1 = x\n";
    EXPECT_EQ(TempFolder::Read(globals), expected);
    // The new password is stored in lower case, so "NewSecret" becomes "newsecret", which lets the
    // later login in capitals succeed.
    EXPECT_EQ(TempFolder::Read(passwordFile), "newsecret\n");
    // An independent reader (python's configparser; it has no room for the key before any section).
    const std::string script =
        "import configparser,sys\n"
        "c=configparser.ConfigParser(strict=False,interpolation=None)\n"
        "c.optionxform=str\n"
        "c.read_string(''.join(open(sys.argv[1]).readlines()[2:]))\n"
        "print(';'.join('%s/%s=%s'%(s,k,v) for s in c.sections() for k,v in c.items(s)))\n";
    nettest::WriteFile(folder, "read.py", script);
    // The script skips the first two lines, "[]" and its key. With strict=False the parser merges
    // the two Global sections, so Description1 is printed ahead of the Communications values
    // although it comes last in the file.
    EXPECT_EQ(RunCommand(std::string(KIT_PYTHON) + " '" + folder + "/read.py' '" + globals + "'"),
              "Global/SystemId=7;Global/DefaultLanguage=2;Global/Description1=x;"
              "Communications/ConfigurationServerPort=" + std::to_string(serverPort) +
                  ";Communications/ListeningPort=" + std::to_string(unit.Port()) +
                  ";Communications/Timeout=500;Communications/IP=127.0.0.1;Communications/Password=Pass-Phrase-42\n");
    // The mode as the stat command reads it.
    EXPECT_EQ(RunCommand("stat -c %a '" + globals + "'"), "600\n");
    EXPECT_EQ(RunCommand("stat -c %a '" + passwordFile + "'"), "600\n");
    // Nothing left behind in the folder but the files themselves.
    EXPECT_NE(system(("ls -a '" + folder + "' | grep -q tmp").c_str()), 0);

    // The new password is compared as it is stored, in any case.
    session = Login("NEWSECRET");
    EXPECT_GT(session, 0);
    const std::string text = LogText();
    EXPECT_EQ(text.find("Pass-Phrase-42"), std::string::npos) << "a pass phrase reached the log";
    // The first letter is left out of these two searches so that a match does not depend on its
    // case.
    EXPECT_EQ(text.find("ewSecret"), std::string::npos) << "a password reached the log";
    EXPECT_EQ(text.find("ewsecret"), std::string::npos) << "a password reached the log";
    EXPECT_EQ(text.find("kelto"), std::string::npos) << "a password reached the log";
    EXPECT_NE(text.find("ConfigServer: SetVariable(Communications/Password,******)"), std::string::npos);
    EXPECT_NE(text.find("ChangePassword(******): Ok."), std::string::npos);

    // The rewritten file starts a server with the same variables.
    server.reset();
    CommCleanup();  // the rewritten file holds a pass phrase now
    ASSERT_TRUE(Start());
    EXPECT_EQ(server->GetVariablesCount(), 9);
}

TEST_F(ConfigServerTest, AFailedWriteIsRefusedAndChangesNothing)
{
    ASSERT_TRUE(Start());
    const int32_t session = Login();
    const std::string before = TempFolder::Read(globals);
    // The temporary file's name is taken by a folder, so the new file cannot be made.
    ASSERT_TRUE(std::filesystem::create_directory(folder + "/.globals.ini.tmp"));
    EXPECT_EQ(nettest::TypeOf(Transact(SetEntry(1100, session, "Global/DefaultLanguage", "3"))), 192);
    // The failed apply answers code 4 and leaves both files as they were. The set value stays
    // pending in memory: the second apply below writes DefaultLanguage = 3 without another set
    // request.
    EXPECT_EQ(Refusal(Transact(Request(141, 23, 1101, session))), std::make_pair(4, 0));
    EXPECT_EQ(TempFolder::Read(globals), before);
    EXPECT_EQ(TempFolder::Read(passwordFile), "kelto\n");
    EXPECT_EQ(host.pauses.load(), 0);
    // No reboot: the session goes on, and the next try succeeds.
    ASSERT_TRUE(std::filesystem::remove(folder + "/.globals.ini.tmp"));
    EXPECT_EQ(nettest::TypeOf(Transact(Request(141, 23, 1102, session))), 192);
    EXPECT_NE(TempFolder::Read(globals).find("DefaultLanguage = 3\n"), std::string::npos);
}

// Watches a folder for new temporary files ("*.tmp") and reads each one's mode the moment it appears.
class TemporaryFileWatcher {
public:
    explicit TemporaryFileWatcher(const std::string& folder) : folder_(folder)
    {
        // If either call fails, the descriptor ends up as -1 and no thread is started. Watching
        // then returns false, and the destructor has nothing to join or close.
        fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ >= 0 && inotify_add_watch(fd_, folder.c_str(), IN_CREATE) < 0) {
            close(fd_);
            fd_ = -1;
        }
        if (fd_ >= 0)
            thread_ = std::thread([this] { Run(); });
    }
    ~TemporaryFileWatcher()
    {
        // The thread must have ended before the descriptor is closed, as it polls and reads it.
        // The poll timeout of 20 ms bounds how long an idle thread takes to notice the flag.
        stop_.store(true);
        if (thread_.joinable())
            thread_.join();
        if (fd_ >= 0)
            close(fd_);
    }
    bool Watching() const { return fd_ >= 0; }
    int Seen() const { return seen_.load(); }
    // Files seen with a group or other permission bit, with their modes.
    std::vector<std::string> Exposed()
    {
        std::lock_guard<std::mutex> hold(mutex_);
        return exposed_;
    }

private:
    void Run()
    {
        // One read can return several events, which are then accessed in place through a cast
        // pointer, so the buffer needs the alignment of the event structure.
        alignas(inotify_event) char buffer[4096];
        while (!stop_.load()) {
            pollfd wait{fd_, POLLIN, 0};
            if (poll(&wait, 1, 20) <= 0)
                continue;
            const ssize_t got = read(fd_, buffer, sizeof(buffer));
            for (ssize_t at = 0; got > 0 && at < got;) {
                const inotify_event* event = reinterpret_cast<const inotify_event*>(buffer + at);
                // Events vary in length, with the padded name counted in len. The offset is
                // advanced before the name is judged, so the continue statements below go on to
                // the next event instead of repeating this one.
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                const std::string name = event->len > 0 ? event->name : "";
                if (name.size() < 4 || name.compare(name.size() - 4, 4, ".tmp") != 0)
                    continue;
                struct stat info {};
                if (lstat((folder_ + "/" + name).c_str(), &info) != 0)
                    continue;  // already renamed into place
                seen_.fetch_add(1);
                // 077 selects the group and other bits. Mode 0644 leaves 044 and is recorded as
                // "644" after the name; mode 0600 leaves 0 and passes.
                if ((info.st_mode & 077) != 0) {
                    std::lock_guard<std::mutex> hold(mutex_);
                    char mode[8];
                    std::snprintf(mode, sizeof(mode), "%o", static_cast<unsigned>(info.st_mode & 0777));
                    exposed_.push_back(name + " " + mode);
                }
            }
        }
    }

    std::string folder_;
    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<int> seen_{0};
    std::mutex mutex_;
    std::vector<std::string> exposed_;
    std::thread thread_;
};

// Restores the process's file creation mask when it goes out of scope.
class CreationMask {
public:
    // umask returns the mask it replaces, which is kept for the destructor. The mask belongs to
    // the whole process, so it also governs files created by the server's thread.
    explicit CreationMask(mode_t mask) : previous_(umask(mask)) {}
    ~CreationMask() { umask(previous_); }

private:
    mode_t previous_;
};

TEST_F(ConfigServerTest, TemporaryFilesOfTheRewritesNeverOpenToOtherUsers)
{
    CreationMask usualMask(022);  // the mask under which a plain fopen gives 0644
    TemporaryFileWatcher watcher(folder);
    ASSERT_TRUE(watcher.Watching());
    ASSERT_TRUE(Start());
    constexpr int kRewrites = 40;
    uint32_t id = 2000;
    for (int i = 0; i < kRewrites; ++i) {
        // Applying changes reboots the unit and ends the session, so each round logs in again. The
        // round uses the request directly instead of Login so that a failure stops the test at
        // once with the number of the rewrite.
        const Bytes reply = Transact(LoginRequest("kelto", id++, client.Port()));
        ASSERT_EQ(nettest::TypeOf(reply), 180) << "rewrite " << i;
        const int32_t session = static_cast<int32_t>(U32(reply, 17));
        const std::string secret = "Phrase-" + std::to_string(i);
        ASSERT_EQ(nettest::TypeOf(Transact(SetEntry(id++, session, "Communications/Password", secret))), 192);
        ASSERT_EQ(nettest::TypeOf(Transact(Request(141, 23, id++, session))), 192) << "rewrite " << i;
    }
    // Both files of the last rewrite are in place: every temporary file has come and gone.
    EXPECT_NE(TempFolder::Read(globals).find("Password = Phrase-" + std::to_string(kRewrites - 1) + "\n"),
              std::string::npos);
    EXPECT_GT(watcher.Seen(), 0) << "no temporary file was caught at all";
    const std::vector<std::string> exposed = watcher.Exposed();
    // The message after the check is evaluated only when the check fails, so front() is not called
    // on an empty vector.
    EXPECT_TRUE(exposed.empty()) << exposed.size() << " exposed, the first: " << exposed.front();
    EXPECT_EQ(RunCommand("stat -c %a '" + globals + "' '" + passwordFile + "'"), "600\n600\n");
}

TEST_F(ConfigServerTest, DiscardChangesRestoresPasswordAndValues)
{
    ASSERT_TRUE(Start());
    int32_t session = Login();
    Bytes change = Request(130, 87, 1200, session);
    PutText(change, 21, "other");
    nettest::Reseal(change);
    EXPECT_EQ(nettest::TypeOf(Transact(change)), 192);
    EXPECT_EQ(nettest::TypeOf(Transact(SetEntry(1201, session, "Global/DefaultLanguage", "4"))), 192);
    EXPECT_EQ(nettest::TypeOf(Transact(Request(142, 23, 1202, session))), 192);
    // Discarding brings back the value loaded from the globals file, 1, and not the default 0.
    // Applying afterwards shows that the pending password was dropped too, since the password file
    // still reads "kelto".
    EXPECT_EQ(Text(Transact(GetEntry(1203, session, "Global/DefaultLanguage", 0)), 81, 64), "1");
    EXPECT_TRUE(WaitForLog("ConfigServer: All changes discarded"));
    EXPECT_EQ(nettest::TypeOf(Transact(Request(141, 23, 1204, session))), 192);
    EXPECT_EQ(TempFolder::Read(passwordFile), "kelto\n");
    EXPECT_NE(TempFolder::Read(globals).find("DefaultLanguage = 1\n"), std::string::npos);
    session = Login("kelto");
    EXPECT_GT(session, 0);
}

TEST_F(ConfigServerTest, AChangedPasswordWithALineBreakIsRefused)
{
    ASSERT_TRUE(Start());
    const int32_t session = Login();
    Bytes change = Request(130, 87, 1300, session);
    PutText(change, 21, "a\nb");
    nettest::Reseal(change);
    EXPECT_EQ(Refusal(Transact(change)), std::make_pair(3, 2));
    EXPECT_EQ(nettest::TypeOf(Transact(Request(141, 23, 1301, session))), 192);
    EXPECT_EQ(TempFolder::Read(passwordFile), "kelto\n");
}

TEST_F(ConfigServerTest, DumpHidesEverySecret)
{
    nettest::WriteFile(folder, "globals.ini", GlobalsText("Very-Secret-Phrase"));
    // A local server instead of the fixture's, destroyed at the end of the test body and so before
    // TearDown removes the log and the clock. No one logs in, which is why the dump shows session
    // -1.
    std::unique_ptr<CConfigurationServer> loaded(new CConfigurationServer(&host));
    ASSERT_TRUE(loaded->Initialize(globals.c_str(), detectors.c_str(), defaults.c_str(), passwordFile.c_str(), 1));
    loaded->Terminate();
    testing::internal::CaptureStdout();
    loaded->Dump();
    const std::string dump = testing::internal::GetCapturedStdout();
    EXPECT_EQ(dump.find("Very-Secret-Phrase"), std::string::npos) << dump;
    EXPECT_EQ(dump.find("kelto"), std::string::npos) << dump;
    EXPECT_NE(dump.find("Password         = ******\n"), std::string::npos);
    EXPECT_NE(dump.find("PreviousPassword = ******\n"), std::string::npos);
    EXPECT_NE(dump.find("Value         = ******\n"), std::string::npos);
    EXPECT_NE(dump.find("SessionId        = -1\n"), std::string::npos);
    EXPECT_NE(dump.find("UnitId           = 7\n"), std::string::npos);
    EXPECT_NE(dump.find("ProductionDate = "), std::string::npos);
    EXPECT_NE(dump.find("HardwareVersion= 1.5.0\n"), std::string::npos);
    EXPECT_NE(dump.find("CConfigurationServer::Dump() END\n"), std::string::npos);
    EXPECT_EQ(LogText().find("Very-Secret-Phrase"), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// Image update

Bytes UpdateImageRequest(uint32_t id, int32_t session, int32_t exposure, const std::string& file, bool zoom)
{
    // Session at 17, exposure at 21, a 64-byte file name at 25, four 16-bit coordinates from 89
    // and the zoom flag at 97; with the trailer that makes 100 bytes. The coordinates travel in
    // the order Y1, X2, Y2, X1, whereas the log prints X1, Y1, X2, Y2. They are filled in even
    // when zoom is off.
    Bytes f = Request(171, 100, id, session, 1);
    PutU32(f, 21, static_cast<uint32_t>(exposure));
    PutText(f, 25, file);
    PutU16(f, 89, 20);   // ZoomY1
    PutU16(f, 91, 300);  // ZoomX2
    PutU16(f, 93, 200);  // ZoomY2
    PutU16(f, 95, 10);   // ZoomX1
    f[97] = zoom ? 1 : 0;
    nettest::Reseal(f);
    return f;
}

void ExpectUpdate(const Bytes& frame, int32_t session, int32_t exposure, const std::string& file, bool zoom)
{
    // The size is asserted first because the checks below index up to byte 97. ASSERT needs a
    // function that returns void, and it leaves only this helper: the calling test carries on.
    ASSERT_EQ(frame.size(), 100u);
    EXPECT_TRUE(CheckByteOk(frame));
    EXPECT_EQ(nettest::TypeOf(frame), 171);
    EXPECT_EQ(nettest::VersionOf(frame), 1);
    EXPECT_EQ(U32(frame, 1), kUnit);
    EXPECT_EQ(static_cast<int32_t>(U32(frame, 17)), session);
    EXPECT_EQ(static_cast<int32_t>(U32(frame, 21)), exposure);
    EXPECT_EQ(Text(frame, 25, 64), file);
    EXPECT_EQ(U16(frame, 89), 20);
    EXPECT_EQ(U16(frame, 91), 300);
    EXPECT_EQ(U16(frame, 93), 200);
    EXPECT_EQ(U16(frame, 95), 10);
    EXPECT_EQ(frame[97], zoom ? 1 : 0);
}

TEST_F(ConfigServerTest, ForwardsImageUpdatesToTheUnitsListeningPort)
{
    ASSERT_TRUE(Start());
    const int32_t session = Login();
    // Two datagrams result from one request: the acknowledgment to the client, read here, and the
    // forwarded image update to the unit's own socket, read below. A negative exposure must
    // survive the trip through the unsigned field.
    EXPECT_EQ(nettest::TypeOf(Transact(UpdateImageRequest(1400, session, -3, "shot.jpg", true))), 192);
    Bytes forwarded;
    uint8_t from[4] = {};
    ASSERT_TRUE(unit.Receive(forwarded, 10000, nullptr, from));
    EXPECT_EQ(from[0], 127);
    ExpectUpdate(forwarded, session, -3, "shot.jpg", true);
    EXPECT_NE(nettest::IdOf(forwarded), 1400u);  // numbered by the simulator itself
    EXPECT_TRUE(WaitForLog("ConfigServer: UpdateImage(-3,shot.jpg,Zoom,10,20,300,200)"));
    EXPECT_TRUE(WaitForLog("ConfigServer: Image updated."));
    EXPECT_EQ(nettest::TypeOf(Transact(UpdateImageRequest(1401, session, 5, "b.jpg", false))), 192);
    ASSERT_TRUE(unit.Receive(forwarded, 10000));
    ExpectUpdate(forwarded, session, 5, "b.jpg", false);
    EXPECT_TRUE(WaitForLog("ConfigServer: UpdateImage(5,b.jpg)"));
}

TEST_F(ConfigServerTest, AnImageUpdateIsEncipheredWithThePassPhrase)
{
    const std::string key = "0123456789abcdef";
    nettest::WriteFile(folder, "globals.ini", GlobalsText(key));
    ASSERT_TRUE(Start());
    const int32_t session = Login();
    EXPECT_EQ(nettest::TypeOf(Transact(UpdateImageRequest(1500, session, 9, "c.jpg", true))), 192);
    Bytes envelope;
    ASSERT_TRUE(unit.Receive(envelope, 10000));
    // The envelope is a 4-byte plain length and a 16-byte initialization vector, followed by the
    // cipher text. AES works in blocks of 16, so the 100-byte frame grows to 7 x 16 = 112.
    ASSERT_EQ(envelope.size(), 20u + 112u);
    EXPECT_EQ(U32(envelope, 0), 100u);
    const std::string cipherPath = folder + "/cipher.bin";
    const std::string plainPath = folder + "/plain.bin";
    {
        // The inner scope closes the stream, which flushes the file before openssl opens it.
        std::ofstream out(cipherPath, std::ios::binary);
        out.write(reinterpret_cast<const char*>(envelope.data() + 20), static_cast<std::streamsize>(envelope.size() - 20));
    }
    // The 16 characters of the pass phrase serve directly as the AES-128 key. With -nopad the
    // filler stays in the output, so 112 bytes come back and only the first 100, the length given
    // in the envelope, are compared as the frame.
    const std::string command = "openssl enc -d -aes-128-cbc -nopad -K " + nettest::Hex(Bytes(key.begin(), key.end())) +
                                " -iv " + nettest::Hex(Bytes(envelope.begin() + 4, envelope.begin() + 20)) + " -in '" +
                                cipherPath + "' -out '" + plainPath + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::string plain = TempFolder::Read(plainPath);
    ASSERT_EQ(plain.size(), 112u);
    ExpectUpdate(Bytes(plain.begin(), plain.begin() + 100), session, 9, "c.jpg", true);
    // The configuration frames themselves stay plain.
    EXPECT_EQ(nettest::TypeOf(Transact(Request(131, 23, 1501, session))), 192);
}

// ---------------------------------------------------------------------------------------------
// Start-up

TEST_F(ConfigServerTest, StartUpFailuresAreLoggedAndRefused)
{
    struct Case {
        const char* what;
        std::string globalsText;
        std::string passwordText;  // "-": no password file
        const char* line;
    };
    const std::string base = GlobalsText("");
    auto without = [&](const std::string& line) {
        std::string text = base;
        // The text has to occur in the base exactly, blanks included: find would otherwise give
        // npos, and erase and replace throw on it. "Password = \n" carries the blank that
        // GlobalsText leaves before an empty pass phrase.
        text.erase(text.find(line), line.size());
        return text;
    };
    auto replace = [&](const std::string& line, const std::string& by) {
        std::string text = base;
        text.replace(text.find(line), line.size(), by);
        return text;
    };
    // Each case breaks one thing in files that are otherwise good. The extra variable is appended
    // at the end and so falls under Communications. The port case puts a 7 before the digits:
    // 40000 becomes 740000, beyond the 65535 a port can have.
    const std::vector<Case> cases = {
        {"no password file", base, "-", "ConfigServer: Can't retrieve password info"},
        {"variable without default", base + "Extra = 1\n", "kelto\n",
         "ConfigServer: variable Communications/Extra not found in "},
        {"no unit id", without("SystemId=7\n"), "kelto\n", "ConfigServer: Can't find variable \"Global/SystemId\""},
        {"unit id not a number", replace("SystemId=7", "SystemId=7a"), "kelto\n",
         "ConfigServer: Wrong value for variable \"Global/SystemId\""},
        {"port out of range", replace("ConfigurationServerPort = ", "ConfigurationServerPort = 7"), "kelto\n",
         "ConfigServer: Invalid configuration parameter (Communications/ConfigurationServerPort=7"},
        {"no timeout", without("Timeout = 500\n"), "kelto\n",
         "ConfigServer: Can't find variable \"Communications/Timeout\""},
        {"bad address", replace("IP = 127.0.0.1", "IP = 300.1.1.1"), "kelto\n",
         "ConfigServer: Wrong value for variable \"Communications/IP\""},
        {"no pass phrase", without("Password = \n"), "kelto\n",
         "ConfigServer: Can't find variable \"Communications/Password\""},
    };
    for (const Case& c : cases) {
        nettest::WriteFile(folder, "globals.ini", c.globalsText);
        if (c.passwordText == "-")
            std::remove(passwordFile.c_str());
        else
            nettest::WriteFile(folder, "password.txt", c.passwordText);
        EXPECT_FALSE(Start()) << c.what;
        EXPECT_NE(LogText().find(c.line), std::string::npos) << c.what;
        // The failed server is dropped before the next case builds another one.
        server.reset();
    }
    // A port in use cannot be bound.
    nettest::WriteFile(folder, "globals.ini", replace("ConfigurationServerPort = " + std::to_string(serverPort),
                                                     "ConfigurationServerPort = " + std::to_string(client.Port())));
    // The client's socket already holds the port written to the globals file, so the settings
    // themselves are valid and the failure comes only when the server opens its socket. The
    // password file is written again to make sure that nothing else stands in the way.
    nettest::WriteFile(folder, "password.txt", "kelto\n");
    EXPECT_FALSE(Start());
    EXPECT_NE(LogText().find("ConfigServer: Can't open receiving socket"), std::string::npos);
    // The log covers the failed starts of the whole test, so this shows that none of them got as
    // far as reporting success.
    EXPECT_EQ(LogText().find("ConfigServer: Initialized"), std::string::npos);
}

TEST_F(ConfigServerTest, StartsAndStopsPromptly)
{
    ASSERT_TRUE(Start());
    EXPECT_EQ(server->GetConfigurationPort(), serverPort);
    EXPECT_TRUE(WaitForLog("ConfigServer: Initialized"));
    // The '1' is the last argument that Start passes to Initialize.
    EXPECT_NE(LogText().find("ConfigServer: product type '1'"), std::string::npos);
    // Destroying the server while it waits for requests is a normal stop, so it must not be logged
    // as a communications error.
    server.reset();
    EXPECT_EQ(LogText().find("Unexpected communications error"), std::string::npos);
}

}  // namespace
