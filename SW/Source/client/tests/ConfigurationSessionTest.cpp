// ctest-labels: threaded
// The configuration session against a scripted configuration server on 127.0.0.2 over real sockets. The
// server decodes and encodes frames with the tests' own codec and answers to 127.0.0.1 at the reply port.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CConfigGetEntriesCountMsgQ.h"
#include "CConfigSyncTimeMsgQ.h"
#include "CConfigSystemInformationMsgQ.h"
#include "CConfiguration.h"
#include "CMsg.h"
#include "ConfigServerFixture.h"
#include "FakeUnit.h"
#include "aLog.h"
#include "aScopedLock.h"

namespace {

using namespace configtest;
using fake::Bytes;
using fake::Frame;

// Exercises one unit's session end to end: settings, the reply socket shared by the units of the
// process, login state, and the attempt loop that takes, retries or abandons a reply. Tests make
// the configuration, log in where a session number is needed, install a script and compare request
// counts, results and log lines. The login itself is a request, so absolute counts include it.
// Tests that call Transact or TransactResult directly take the configuration's lock first, while
// the ordinary calls are made without it. Reply port, reply socket and lowered message versions
// are process-wide and outlast a single object.
class ConfigurationSessionTest : public ConfigServerFixture {};

// ---- initialisation ----

TEST_F(ConfigurationSessionTest, InitializesWithItsLinesAndPrefix)
{
    // Make only reads settings. Session number -1, a cleared login flag and socket port 0 together
    // describe a configuration that has not yet talked to its unit.
    ASSERT_TRUE(Make());
    // This first line has a single space after "Unit", whereas the later ones use the padded
    // prefix checked below, so the two texts must be compared exactly as written.
    EXPECT_TRUE(log_->Has(aLog::LevelVerbose, "Unit 1, Configuration: Initializing unit"));
    EXPECT_TRUE(log_->Has(aLog::LevelVerbose, "Unit  1,  Configuration: Initialized"));
    EXPECT_STREQ(configuration_->LogPrefix().CStr(), "Unit  1, ");
    EXPECT_EQ(configuration_->GetSessionId(), -1);
    EXPECT_FALSE(configuration_->IsLoggedIn());
    EXPECT_EQ(configuration_->GetRetries(), 2);
    EXPECT_EQ(configuration_->GetTimeout(), 300);
    EXPECT_EQ(configuration_->GetConfigPort(), server_->Port());
    EXPECT_EQ(CConfiguration::GetReplyPort(), replyPort_);
    // Nothing is bound before the first ping or login.
    EXPECT_EQ(CConfiguration::GetReplySocketPort(), 0);
    ASSERT_NE(configuration_->GetVariables(), nullptr);
    EXPECT_EQ(configuration_->GetVariables()->GetOwner(), configuration_.get());
    EXPECT_EQ(configuration_->GetDetectors()->GetOwner(), configuration_.get());
    EXPECT_EQ(configuration_->GetTrafficLights()->GetOwner(), configuration_.get());
    EXPECT_EQ(configuration_->GetOutputActuators()->GetOwner(), configuration_.get());
}

// Changes one key at a time from a working set, so the logged line must name that key. A key that
// is absent or not a number is reported as missing or wrong; a number out of range is reported as
// invalid with its value. For ports, 0 and 65536 are the nearest values outside the range.
TEST_F(ConfigurationSessionTest, RefusesBadSettingsWithTheirLines)
{
    // A single label of 70 letters is longer than the 63 that DNS permits in a name, so it cannot
    // resolve on any network.
    const std::string longHost(70, 'a');
    struct Case {
        const char* key;
        std::string value;
        std::string line;
    } cases[] = {
        {"Unit1/Host", "<none>", "Unit  1,  Configuration: Missing or wrong configuration parameter (Unit1/Host)"},
        {"Unit1/Host", longHost,
         "Unit  1,  Configuration: Invalid configuration parameter (Unit1/Host=" + longHost +
             "): The address can't be resolved"},
        {"Unit1/ConfigPort", "<none>",
         "Unit  1,  Configuration: Missing or wrong configuration parameter (Unit1/ConfigPort)"},
        {"Unit1/ConfigPort", "x1", "Unit  1,  Configuration: Missing or wrong configuration parameter (Unit1/ConfigPort)"},
        {"Unit1/ConfigPort", "0", "Unit  1,  Configuration: Invalid configuration parameter (Unit1/ConfigPort=0)"},
        {"Unit1/ConfigPort", "65536", "Unit  1,  Configuration: Invalid configuration parameter (Unit1/ConfigPort=65536)"},
        {"Network/ConfigPort", "<none>",
         "Unit  1,  Configuration: Missing or wrong configuration parameter (Network/ConfigPort)"},
        {"Network/ConfigPort", "0", "Unit  1,  Configuration: Invalid configuration parameter (Network/ConfigPort=0)"},
        {"Network/Timeout", "<none>", "Unit  1,  Configuration: Missing or wrong configuration parameter (Network/Timeout)"},
        {"Network/Timeout", "0", "Unit  1,  Configuration: Invalid configuration parameter (Network/Timeout=0)"},
        {"Network/Retries", "<none>", "Unit  1,  Configuration: Missing or wrong configuration parameter (Network/Retries)"},
        {"Network/Retries", "0", "Unit  1,  Configuration: Invalid configuration parameter (Network/Retries=0)"},
        {"Network/Retries", "-3", "Unit  1,  Configuration: Invalid configuration parameter (Network/Retries=-3)"},
    };
    // The working settings are restored at the start of each pass, otherwise the bad value of one
    // case would still be there in the next and its line could appear instead.
    const auto good = settings_;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        settings_ = good;
        settings_[c.key] = c.value;
        // The reply port is read once and then kept for the process. Without forgetting it here,
        // the cases that spoil Network/ConfigPort would never be read and Make would succeed.
        CConfiguration::CloseReplyChannel();
        // A fresh log keeps a line from an earlier case from satisfying this one. It must be
        // replaced before Make, which writes the lines being checked.
        log_.reset(new CapturedLog());
        EXPECT_FALSE(Make());
        EXPECT_TRUE(log_->Has(aLog::LevelError, c.line)) << log_->All();
        EXPECT_FALSE(log_->Contains("Configuration: Initialized"));
        // The parts exist even when the settings were refused.
        EXPECT_NE(configuration_->GetDetectors(), nullptr);
    }
}

// The reply port belongs to the process, not to a unit. The second unit initialises although the
// key is gone, because the first has already read it; the value is looked up again only while no
// port is known.
TEST_F(ConfigurationSessionTest, ReadsTheReplyPortOnceForAllUnits)
{
    ASSERT_TRUE(Make());
    settings_["Unit2/Host"] = "127.0.0.3";
    settings_["Unit2/ConfigPort"] = "4000";
    settings_["Network/ConfigPort"] = "<none>";  // a later unit does not read it again
    CConfiguration second;
    EXPECT_TRUE(second.Initialize(2, WriteSettings().c_str()));
    EXPECT_EQ(CConfiguration::GetReplyPort(), replyPort_);

    // While no unit could read it, the next one reads it again.
    CConfiguration::CloseReplyChannel();
    // Fails because the port was just forgotten and the key is still missing. The failed attempt
    // leaves the port at 0, which is what lets the fourth configuration read 4001.
    CConfiguration third;
    EXPECT_FALSE(third.Initialize(2, WriteSettings().c_str()));
    EXPECT_EQ(CConfiguration::GetReplyPort(), 0);
    settings_["Network/ConfigPort"] = "4001";
    CConfiguration fourth;
    EXPECT_TRUE(fourth.Initialize(2, WriteSettings().c_str()));
    EXPECT_EQ(CConfiguration::GetReplyPort(), 4001);
}

// Destroying the last configuration must release both the port number and the socket. If either
// survived, a system started again in the same process would keep listening on the old port while
// its new settings name another.
TEST_F(ConfigurationSessionTest, TheLastConfigurationGoneTheReplyPortIsReadAnew)
{
    ASSERT_TRUE(Make());
    server_->SetScript(Always(Ack));
    ASSERT_TRUE(configuration_->Ping());
    EXPECT_EQ(CConfiguration::GetReplySocketPort(), replyPort_);
    configuration_.reset();
    EXPECT_EQ(CConfiguration::GetReplyPort(), 0);
    EXPECT_EQ(CConfiguration::GetReplySocketPort(), 0);
    // A system started again in this process takes its own port.
    const int newPort = fake::FreeUdpPort();
    settings_["Network/ConfigPort"] = std::to_string(newPort);
    // The fake server sends its answers to a fixed reply port, so a new one is needed for the new
    // port. Its own port changes with it and must be in the settings before Make reads them.
    server_.reset(new FakeConfigServer("127.0.0.2", newPort));
    settings_["Unit1/ConfigPort"] = std::to_string(server_->Port());
    server_->SetScript(Always(Ack));
    ASSERT_TRUE(Make());
    EXPECT_TRUE(configuration_->Ping());
    EXPECT_EQ(CConfiguration::GetReplySocketPort(), newPort);
    // The ping announces the reply port in its first four payload bytes, so this shows that the
    // unit is told the new port and not the one used before.
    EXPECT_EQ(ReadU32(server_->Requests().back().payload, 0), static_cast<uint32_t>(newPort));
}

// Three attempts of 60 seconds would keep the ping waiting for three minutes. Finishing within
// five seconds therefore proves that StopTransactions wakes a waiting request and also cancels the
// attempts still left.
TEST_F(ConfigurationSessionTest, StoppingEndsAWaitingRequestAtOnce)
{
    settings_["Network/Timeout"] = "60000";
    settings_["Network/Retries"] = "3";
    ASSERT_TRUE(Make());
    server_->SetScript(nullptr);
    // Polled by the main thread while the ping runs, so it has to be atomic. The plain flag pinged
    // is read only after the join, which orders the two threads.
    std::atomic<bool> finished{false};
    bool pinged = true;
    std::thread ping([&] {
        pinged = configuration_->Ping();
        finished = true;
    });
    // Waits until the datagram has arrived, so the stop hits a request that has already been sent
    // and not one about to start.
    ASSERT_TRUE(fake::WaitFor([&] { return RequestCount() == 1; }));
    const int64_t start = fake::NowMs();
    CConfiguration::StopTransactions();
    EXPECT_TRUE(fake::WaitFor([&] { return finished.load(); }, 5000));
    ping.join();
    EXPECT_LT(fake::NowMs() - start, 5000);
    EXPECT_FALSE(pinged);
    EXPECT_EQ(RequestCount(), 1u);
    // Nothing more leaves while stopping; the sessions of a system started again talk.
    EXPECT_FALSE(configuration_->Ping());
    EXPECT_EQ(RequestCount(), 1u);
    // Destroying the only configuration ends the stopped state. The one made next can talk again,
    // now with a short timeout.
    configuration_.reset();
    settings_["Network/Timeout"] = "300";
    ASSERT_TRUE(Make());
    server_->SetScript(Always(Ack));
    EXPECT_TRUE(configuration_->Ping());
}

// ---- login, logout, ping ----

TEST_F(ConfigurationSessionTest, LoginCarriesPasswordAndReplyPortAndKeepsTheSession)
{
    // Follows the session number from the login reply into later requests: 4242 after the first
    // login, 77 after the second, and -1 once a logout is acknowledged.
    ASSERT_TRUE(Make());
    LogIn(4242);
    EXPECT_TRUE(configuration_->IsLoggedIn());
    EXPECT_EQ(CConfiguration::GetReplySocketPort(), replyPort_);
    auto requests = server_->Requests();
    ASSERT_EQ(requests.size(), 1u);
    const Frame& login = requests[0];
    EXPECT_EQ(login.type, 128);
    EXPECT_EQ(login.version, 0);
    EXPECT_EQ(login.unitId, 1u);
    // The 87 bytes are 17 of header, a 64-byte password field, 4 for the reply port and 2 closing
    // bytes. The port field therefore starts at 17 + 64 = 81. A login carries no session number,
    // so its password starts at 17 and not at 21.
    EXPECT_EQ(login.size, 87u);
    EXPECT_TRUE(login.checkOk && login.frameOk);
    EXPECT_EQ(TextAt(login, 17, 64), "secret");
    EXPECT_EQ(ReadU32(login.payload, 81 - 17), static_cast<uint32_t>(replyPort_));
    EXPECT_TRUE(log_->Has(aLog::LevelVerbose, "Unit  1,  Configuration: Login()"));
    EXPECT_TRUE(log_->Has(aLog::LevelVerbose, "Unit  1,  Configuration: Logged in (4242)"));

    // Every later request carries the session number.
    server_->SetScript(Always(Ack));
    EXPECT_TRUE(configuration_->SyncTime());
    requests = server_->Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].type, 131);
    EXPECT_EQ(static_cast<int32_t>(ReadU32(requests[1].payload, 0)), 4242);

    // A later login replaces the number.
    LogIn(77);
    server_->SetScript(Always(Ack));
    EXPECT_TRUE(configuration_->Logout());
    EXPECT_EQ(static_cast<int32_t>(ReadU32(server_->Requests().back().payload, 0)), 77);
    EXPECT_EQ(server_->Requests().back().type, 129);
    EXPECT_FALSE(configuration_->IsLoggedIn());
    EXPECT_EQ(configuration_->GetSessionId(), -1);
    EXPECT_TRUE(log_->Has(aLog::LevelVerbose, "Unit  1,  Configuration: Logged out"));
    // The password shows nowhere in the log.
    EXPECT_FALSE(log_->Contains("secret"));
}

// Login flag and session number change separately. A login that fails touches neither, a refused
// logout clears only the flag, and an acknowledged logout resets both. Code that wants to know
// whether it is logged in must ask the flag, because an old number can remain.
TEST_F(ConfigurationSessionTest, FailedLoginAndLogoutLeaveTheirStates)
{
    ASSERT_TRUE(Make());
    LogIn(9);
    // Silence: the login fails and leaves flag and session as they were.
    server_->SetScript(nullptr);
    EXPECT_FALSE(configuration_->Login("other"));
    EXPECT_TRUE(log_->Has(aLog::LevelError, "Unit  1,  Configuration: Can't login"));
    EXPECT_TRUE(configuration_->IsLoggedIn());
    EXPECT_EQ(configuration_->GetSessionId(), 9);

    // A refused logout clears the flag and keeps the session number.
    server_->SetScript(Always([](const Frame& f) { return Nak(f, 3, 0); }));
    EXPECT_FALSE(configuration_->Logout());
    EXPECT_FALSE(configuration_->IsLoggedIn());
    EXPECT_EQ(configuration_->GetSessionId(), 9);
    EXPECT_TRUE(log_->Has(aLog::LevelError, "Unit  1,  Configuration: Can't logout"));
    // From there a login opens a session again.
    LogIn(10);
    EXPECT_TRUE(configuration_->IsLoggedIn());
}

// Code 8 means different things by request. For a login it is a wrong password, final after one
// datagram, and the existing session stays valid. For another request it means the session is
// lost.
TEST_F(ConfigurationSessionTest, AWrongPasswordIsSentOnceAndKeepsTheSession)
{
    settings_["Network/Retries"] = "3";
    ASSERT_TRUE(Make());
    LogIn(9);
    const size_t before = RequestCount();
    server_->SetScript(Always([](const Frame& f) { return Nak(f, 8, 0); }));
    EXPECT_FALSE(configuration_->Login("wrong"));
    EXPECT_EQ(RequestCount() - before, 1u);
    EXPECT_TRUE(log_->Has(aLog::LevelError, "Unit  1,  Configuration: Received NAK with code (8) and subcode (0)"));
    EXPECT_TRUE(log_->Has(aLog::LevelError, "Unit  1,  Configuration: Can't login"));
    EXPECT_TRUE(configuration_->IsLoggedIn());
    EXPECT_EQ(configuration_->GetSessionId(), 9);
    // Any other request refused with code 8 has lost its session: sent on every attempt, flag cleared.
    EXPECT_FALSE(configuration_->SyncTime());
    // One datagram for the login and three for SyncTime, which uses its whole allowance of
    // attempts before failing.
    EXPECT_EQ(RequestCount() - before, 4u);
    EXPECT_FALSE(configuration_->IsLoggedIn());
}

// A ping carries the reply port where other requests carry the session number, and it opens the
// reply socket itself, which is why it works before a login. Its 23 bytes are 17 of header, 4 of
// port and 2 closing bytes.
TEST_F(ConfigurationSessionTest, PingCarriesTheReplyPortAndNeedsNoLogin)
{
    ASSERT_TRUE(Make());
    server_->SetScript(Always(Ack));
    EXPECT_TRUE(configuration_->Ping());
    auto requests = server_->Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].type, 51);
    EXPECT_EQ(requests[0].size, 23u);
    EXPECT_EQ(ReadU32(requests[0].payload, 0), static_cast<uint32_t>(replyPort_));
    EXPECT_TRUE(log_->Has(aLog::LevelVerbose, "Unit  1,  Configuration: Ping()"));
    EXPECT_TRUE(log_->Has(aLog::LevelVerbose, "Unit  1,  Configuration: Ping done"));

    server_->SetScript(nullptr);
    EXPECT_FALSE(configuration_->Ping());
    EXPECT_TRUE(log_->Has(aLog::LevelWarning, "Unit  1,  Configuration: Can't ping"));
    // One acknowledged ping and two unanswered attempts. A failed ping is logged as a warning, not
    // as an error.
    EXPECT_EQ(RequestCount(), 3u);
}

// Only a ping or a login opens the reply socket that requests are sent through. SyncTime opens
// nothing, so both attempts fail at writing, are logged one by one, and nothing reaches the
// server.
TEST_F(ConfigurationSessionTest, RequestsBeforeThePingOrLoginCannotBeWritten)
{
    ASSERT_TRUE(Make());
    server_->SetScript(Always(Ack));
    EXPECT_FALSE(configuration_->SyncTime());
    EXPECT_EQ(log_->Count(aLog::LevelWarning, "Unit  1,  Configuration: Timeout 0 writting"), 1u);
    EXPECT_EQ(log_->Count(aLog::LevelWarning, "Unit  1,  Configuration: Timeout 1 writting"), 1u);
    EXPECT_TRUE(log_->Has(aLog::LevelError, "Unit  1,  Configuration: Can't syncronize time."));
    EXPECT_EQ(RequestCount(), 0u);
}

// Another socket already holds the reply port on all addresses. Make still succeeds, because
// binding waits for the first ping or login; the ping then fails, and the socket port must go on
// reading 0.
TEST_F(ConfigurationSessionTest, BindFailureIsReportedAndTriedAgain)
{
    fake::UdpPeer squatter("0.0.0.0", static_cast<uint16_t>(replyPort_));
    ASSERT_TRUE(squatter.IsOpen());
    ASSERT_TRUE(Make());
    server_->SetScript(Always(Ack));
    EXPECT_FALSE(configuration_->Ping());
    EXPECT_TRUE(log_->Has(aLog::LevelError, "Unit  1,  Configuration: Can't bind configuration socket"));
    EXPECT_EQ(CConfiguration::GetReplySocketPort(), 0);
}

// ---- acknowledged requests ----

struct AckCase {
    const char* name;
    // A std::function and not a plain pointer, because several cases capture the path.
    std::function<bool(CConfiguration&)> call;
    uint16_t type;
    size_t size;
    // Checks the fields after the session number. Null for requests that have no such field; the
    // loop tests for that before calling it.
    std::function<void(const Frame&)> checkPayload;
    // The three texts are kept without the "Unit  1,  Configuration: " prefix, which the loop puts
    // in front. Start and success are looked up as verbose lines and failure as an error.
    std::string start;
    std::string success;
    std::string failure;
};

// Puts eleven requests that are answered by a bare acknowledgement through one pattern: an
// accepted call, then a refused one. The sizes follow from the fields: 17 of header, 4 of session
// and 2 closing bytes give 23; a time adds 4 for 27, a text adds 64 for 87, and a text with a log
// type adds 65 for 88.
TEST_F(ConfigurationSessionTest, AcknowledgedRequestsSendTheirFieldsAndLogTheirLines)
{
    // Declared before the table because its lambdas hold a reference to this string.
    const std::string path = "/mnt/usb/export.tgz";
    const AckCase cases[] = {
        {"ChangePassword", [](CConfiguration& c) { return c.ChangePassword("n3wPass"); }, 130, 87,
         [](const Frame& f) { EXPECT_EQ(TextAt(f, 21, 64), "n3wPass"); }, "ChangePassword()", "password changed",
         "Can't change password"},
        {"SyncTime", [](CConfiguration& c) { return c.SyncTime(); }, 131, 23, nullptr, "Sync time()",
         "time syncronized.", "Can't syncronize time."},
        {"SetTime", [](CConfiguration& c) { return c.SetTime(1700000000); }, 132, 27,
         [](const Frame& f) { EXPECT_EQ(ReadU32(f.payload, 4), 1700000000u); }, "Set time()", "time set.",
         "Can't set time."},
        {"UpdateFirmware", [&](CConfiguration& c) { return c.UpdateFirmware(path.c_str()); }, 133, 87,
         [&](const Frame& f) { EXPECT_EQ(TextAt(f, 21, 64), path); }, "UpdateFirmware() " + path,
         "firmware updated.", "Can't update firmware."},
        {"RestoreFirmware", [](CConfiguration& c) { return c.RestoreFirmware(); }, 134, 23, nullptr,
         "RestoreFirmware()", "firmware restored.", "Can't restore firmware."},
        {"ExportLog", [&](CConfiguration& c) { return c.ExportLog(3, path.c_str()); }, 136, 88,
         [&](const Frame& f) {
             // The log type takes one byte at 21, which moves the path to 22; the other texts in
             // the table start at 21.
             EXPECT_EQ(f.payload[21 - 17], 3);
             EXPECT_EQ(TextAt(f, 22, 64), path);
         },
         "ExportLog() - 3 " + path, "log exported " + path + ".", "Can't export log."},
        {"ExportStatus", [&](CConfiguration& c) { return c.ExportStatus(path.c_str()); }, 138, 87,
         [&](const Frame& f) { EXPECT_EQ(TextAt(f, 21, 64), path); }, "ExportStatus() " + path,
         "status exported " + path + ".", "Can't export status."},
        {"ImportConfiguration", [&](CConfiguration& c) { return c.ImportConfiguration(path.c_str()); }, 139, 87,
         [&](const Frame& f) { EXPECT_EQ(TextAt(f, 21, 64), path); }, "ImportConfiguration()",
         "configuration imported", "Can't import configuration."},
        {"ExportConfiguration", [&](CConfiguration& c) { return c.ExportConfiguration(path.c_str()); }, 140, 87,
         [&](const Frame& f) { EXPECT_EQ(TextAt(f, 21, 64), path); }, "ExportConfiguration()",
         "configuration exported", "Can't export configuration."},
        {"ApplyChanges", [](CConfiguration& c) { return c.ApplyChanges(); }, 141, 23, nullptr, "ApplyChanges()",
         "changes applied", "Can't apply changes."},
        {"DiscardChanges", [](CConfiguration& c) { return c.DiscardChanges(); }, 142, 23, nullptr,
         "DiscardChanges()", "changes discarted", "Can't discard changes."},
    };
    ASSERT_TRUE(Make());
    LogIn(31);
    const std::string prefix = "Unit  1,  Configuration: ";
    for (const AckCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The baseline for both halves of the case: one datagram more after the acknowledged call,
        // two more after the refused one. A refusal that was sent again would raise the second
        // number.
        size_t before = RequestCount();
        server_->SetScript(Always(Ack));
        EXPECT_TRUE(c.call(*configuration_));
        auto requests = server_->Requests();
        ASSERT_EQ(requests.size(), before + 1);
        const Frame& f = requests.back();
        EXPECT_EQ(f.type, c.type);
        EXPECT_EQ(f.size, c.size);
        EXPECT_EQ(f.version, 0);
        EXPECT_TRUE(f.checkOk && f.frameOk);
        EXPECT_EQ(static_cast<int32_t>(ReadU32(f.payload, 0)), 31);
        if (c.checkPayload) c.checkPayload(f);
        EXPECT_TRUE(log_->Has(aLog::LevelVerbose, prefix + c.start)) << log_->All();
        EXPECT_TRUE(log_->Has(aLog::LevelVerbose, prefix + c.success));

        // A refusal with code 3 or 4 ends the request at once, as a failure.
        server_->SetScript(Always([](const Frame& q) { return Nak(q, 3, 1); }));
        EXPECT_FALSE(c.call(*configuration_));
        EXPECT_EQ(RequestCount(), before + 2);
        EXPECT_TRUE(log_->Has(aLog::LevelError, prefix + c.failure));
    }
    // Checked after both the accepted and the refused password change, so neither outcome may
    // write the new password to the log.
    EXPECT_FALSE(log_->Contains("n3wPass"));
}

// A text field has 64 bytes, of which the last is kept for the terminator: 63 characters fit and
// 64 do not. Longer texts are refused, since a shortened password or path would be a different
// one. The single request counted is the login from the start of the test.
TEST_F(ConfigurationSessionTest, TextsThatAFieldWouldCutAreRefusedBeforeSending)
{
    ASSERT_TRUE(Make());
    LogIn(5);
    const std::string fits(63, 'p');
    const std::string tooLong(64, 'p');
    // Made of another letter than the passwords, so the final search of the log for "ppp" looks
    // for passwords only and cannot be confused by a logged path.
    const std::string tooLongPath(64, 'q');
    server_->SetScript(Always(Ack));
    EXPECT_FALSE(configuration_->ChangePassword(tooLong.c_str()));
    EXPECT_FALSE(configuration_->UpdateFirmware(tooLongPath.c_str()));
    EXPECT_FALSE(configuration_->ExportLog(1, tooLongPath.c_str()));
    EXPECT_FALSE(configuration_->Login(tooLong.c_str()));
    // The log type travels in one byte, so 256 is the first value that does not fit.
    EXPECT_FALSE(configuration_->ExportLog(256, "/tmp/x"));
    EXPECT_EQ(RequestCount(), 1u);
    EXPECT_TRUE(log_->Has(aLog::LevelError, "Unit  1,  Configuration: Password too long (64 characters, at most 63)"));
    EXPECT_TRUE(log_->Has(aLog::LevelError, "Unit  1,  Configuration: Path too long (64 characters, at most 63)"));
    EXPECT_TRUE(log_->Has(aLog::LevelError, "Unit  1,  Configuration: Invalid log type 256"));
    EXPECT_TRUE(configuration_->ChangePassword(fits.c_str()));
    EXPECT_EQ(TextAt(server_->Requests().back(), 21, 64), fits);
    EXPECT_FALSE(log_->Contains("ppp"));
}

// The client checks only that the type fits its byte; which types exist is left to the unit. Type
// 7 is therefore sent as it is, and the call fails through the unit's refusal.
TEST_F(ConfigurationSessionTest, ALogTypeGoesThroughUnchangedAndItsRefusalFails)
{
    ASSERT_TRUE(Make());
    LogIn(5);
    server_->SetScript(Always([](const Frame& q) { return q.payload[21 - 17] <= 4 ? Ack(q) : Nak(q, 3, 1); }));
    EXPECT_TRUE(configuration_->ExportLog(4, "/a"));
    EXPECT_FALSE(configuration_->ExportLog(7, "/a"));
    EXPECT_EQ(server_->Requests().back().payload[21 - 17], 7);
    EXPECT_EQ(RequestCount(), 3u);
}

// ---- transaction ----

TEST_F(ConfigurationSessionTest, SilenceCostsEveryAttempt)
{
    // With three attempts of 150 ms the silent request is given up after about half a second. The
    // four requests counted are the login and three copies of ApplyChanges.
    settings_["Network/Retries"] = "3";
    settings_["Network/Timeout"] = "150";
    ASSERT_TRUE(Make());
    LogIn(1);
    server_->SetScript(nullptr);
    EXPECT_FALSE(configuration_->ApplyChanges());
    EXPECT_EQ(RequestCount(), 4u);
    for (int attempt = 0; attempt < 3; ++attempt)
        EXPECT_TRUE(log_->Has(aLog::LevelWarning,
                              "Unit  1,  Configuration: Timeout " + std::to_string(attempt) + " reading"));
    // The same datagram, message id included, is sent again.
    auto requests = server_->Requests();
    // Index 0 is the login, so these are the first and third copies. An unchanged id lets a late
    // answer to the first copy still match the request.
    EXPECT_EQ(requests[1].id, requests[3].id);
}

// Datagrams already waiting when a request starts are thrown away before it is sent and cost no
// attempt. The sender does not matter: both the foreign host and the unit's own address are
// drained, giving two log lines and only one new request.
TEST_F(ConfigurationSessionTest, StaleDatagramsAreDrainedAndTheRequestStillGetsItsReply)
{
    ASSERT_TRUE(Make());
    LogIn(8);
    fake::UdpPeer other("127.0.0.5");
    server_->SetScript(Always(Ack));
    // Two stale datagrams wait on the reply socket: one from another host, one answering an older message.
    ASSERT_TRUE(other.SendTo(fake::Encode(1, kAck, 0, 12345), static_cast<uint16_t>(replyPort_)));
    fake::UdpPeer sameHost("127.0.0.2");
    ASSERT_TRUE(sameHost.SendTo(fake::Encode(1, kAck, 0, 12347), static_cast<uint16_t>(replyPort_)));
    size_t before = RequestCount();
    EXPECT_TRUE(configuration_->SyncTime());
    EXPECT_EQ(RequestCount(), before + 1);
    EXPECT_EQ(log_->Count(aLog::LevelVerbose, "Unit  1,  Configuration: removing spurious messages from input channel"),
              2u);
}

TEST_F(ConfigurationSessionTest, ALateReplyOfTheSameRequestIsTakenInsteadOfResending)
{
    // The first answer is garbage and the real acknowledgement follows at once: the next attempt finds it
    // waiting and takes it, so a resend cannot be refused as a duplicate add.
    ASSERT_TRUE(Make());
    // The server answers one request twice: first with a reply carrying unit 9, then with the real
    // acknowledgement. The first costs an attempt, yet only one datagram is sent and the result is
    // 0, because the second attempt looks for a waiting reply before it sends.
    LogIn(8);
    server_->SetScript([](const Frame& q, int) {
        return std::vector<FakeConfigServer::Out>{{Reply(q, kAck, Bytes(), 9)}, {Ack(q)}};
    });
    CConfigSyncTimeMsgQ query(1, 8);
    // TransactResult is called directly here, below the calls that take the lock themselves, so
    // the test has to hold it.
    aScopedLock lock(configuration_->GetLock());
    size_t before = RequestCount();
    EXPECT_EQ(configuration_->TransactResult(&query), 0);
    EXPECT_EQ(RequestCount(), before + 1);
    EXPECT_TRUE(log_->Has(aLog::LevelError, "Unit  1,  Configuration: Incorrect UnitId (1,9)"));
}

// Lists the ways a reply can be unacceptable: sender, type, length, version, framing, check byte,
// unit, message id, reply type, size and a refusal that is not final. In each case the first
// answer is bad and the resend is acknowledged, so the call must succeed with exactly two
// datagrams of the same id.
TEST_F(ConfigurationSessionTest, BadRepliesCostOneAttemptEach)
{
    fake::UdpPeer& otherHost = otherHost_;
    struct Case {
        const char* name;
        // Returns the bytes together with the socket to send them from; when no socket is given
        // the server's own is used.
        std::function<FakeConfigServer::Out(const Frame&)> bad;
        int level;
        // Empty where the expected line contains the message id, which is not known when the table
        // is built. Those two lines are checked after the loop.
        std::string line;
    } cases[] = {
        {"other host", [&](const Frame& q) { return FakeConfigServer::Out{Ack(q), &otherHost}; }, aLog::LevelWarning,
         "Configuration: Spurious message received from IP address 127.0.0.4"},
        {"unknown type", [](const Frame& q) { return FakeConfigServer::Out{Reply(q, 250)}; }, aLog::LevelError,
         "Configuration: Unknown message"},
        {"too short", [](const Frame&) { return FakeConfigServer::Out{Bytes{0x02, 1, 0, 0, 0, 10}}; },
         aLog::LevelError, "Configuration: Unknown message"},
        {"version", [](const Frame& q) { return FakeConfigServer::Out{Reply(q, kAck, Bytes(), 1, 7)}; },
         aLog::LevelError, ""},
        {"no ETX",
         [](const Frame& q) {
             Bytes b = Ack(q);
             // The last byte closes the frame and the one before it is the check byte, which the
             // "check byte" case alters at size - 2. Changing just one of them separates the
             // framing error from the checksum error.
             b.back() = 0x04;
             return FakeConfigServer::Out{b};
         },
         aLog::LevelError, "Configuration: Invalid message 192"},
        {"wrong length",
         [](const Frame& q) { return FakeConfigServer::Out{Reply(q, kLoginReply, Bytes{1, 2})}; },
         aLog::LevelError, "Configuration: Invalid message 180"},
        {"check byte",
         [](const Frame& q) {
             Bytes b = Ack(q);
             b[b.size() - 2] ^= 0x55;
             return FakeConfigServer::Out{b};
         },
         aLog::LevelError, "Configuration: Wrong message checksum"},
        {"unit id", [](const Frame& q) { return FakeConfigServer::Out{Reply(q, kAck, Bytes(), 3)}; }, aLog::LevelError,
         "Configuration: Incorrect UnitId (1,3)"},
        {"message id", [](const Frame& q) { return FakeConfigServer::Out{fake::Encode(1, kAck, 0, q.id + 2)}; },
         aLog::LevelError, ""},
        {"reply type", [](const Frame& q) { return FakeConfigServer::Out{Reply(q, 182, U32(4))}; },
         aLog::LevelWarning, "Configuraton: invalid response type (182)"},
        {"longer than 659", [](const Frame& q) { return FakeConfigServer::Out{Reply(q, 183, Bytes(700, 0x41))}; },
         aLog::LevelError, "Configuration: Message longer than 659 bytes dropped"},
        {"refusal code 2", [](const Frame& q) { return FakeConfigServer::Out{Nak(q, 2, 1)}; }, aLog::LevelError,
         "Configuration: Received NAK with code (2) and subcode (1)"},
    };
    ASSERT_TRUE(Make());
    LogIn(6);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log_.reset(new CapturedLog());
        // Copied so that the script owns its function and does not depend on the loop's reference
        // when the server's thread calls it.
        auto bad = c.bad;
        server_->SetScript([bad](const Frame& q, int index) {
            // Each request's first datagram gets the bad answer, its resend the acknowledgement.
            static thread_local uint32_t lastId = 0;
            // A resend repeats the message id while a new request has a new one, so comparing with
            // the last id tells a first datagram from its repeat. The remembered id is kept from
            // case to case, which works because the next request differs from it.
            bool first = q.id != lastId;
            lastId = q.id;
            (void)index;
            return std::vector<FakeConfigServer::Out>{first ? bad(q) : FakeConfigServer::Out{Ack(q)}};
        });
        size_t before = RequestCount();
        EXPECT_TRUE(configuration_->SyncTime());
        auto requests = server_->Requests();
        ASSERT_EQ(requests.size(), before + 2);
        EXPECT_EQ(requests[before].id, requests[before + 1].id);
        if (!c.line.empty()) {
            EXPECT_TRUE(log_->Has(c.level, "Unit  1,  " + c.line)) << log_->All();
        }
    }
    // The two lines whose numbers the case could not know.
    log_.reset(new CapturedLog());
    server_->SetScript(Always([](const Frame& q) { return Reply(q, kAck, Bytes(), 1, 7); }));
    // Built by the test itself so that its id can be put into the expected text. With the same bad
    // answer to every attempt, Transact runs out and returns null.
    CConfigSyncTimeMsgQ query(1, 6);
    {
        aScopedLock lock(configuration_->GetLock());
        EXPECT_EQ(configuration_->Transact(&query), nullptr);
    }
    EXPECT_TRUE(log_->Has(aLog::LevelError, "Unit  1,  Configuration: Incompatible message version (" +
                                                std::to_string(query.GetId()) + ",192,7)"));
    server_->SetScript(Always([](const Frame& q) { return fake::Encode(1, kAck, 0, q.id + 2); }));
    {
        aScopedLock lock(configuration_->GetLock());
        EXPECT_EQ(configuration_->Transact(&query), nullptr);
    }
    EXPECT_TRUE(log_->Has(aLog::LevelError, "Unit  1,  Configuration: Incorrect message id (" +
                                                std::to_string(query.GetId()) + "-" +
                                                std::to_string(query.GetId() + 2) + ")"));
}

// With a single attempt the unwelcome answer uses it up: the call fails instead of waiting on for
// a proper reply. The two requests are the login and this one.
TEST_F(ConfigurationSessionTest, AReplyFromAnotherHostFailsWithOneAttempt)
{
    settings_["Network/Retries"] = "1";
    ASSERT_TRUE(Make());
    LogIn(6);
    fake::UdpPeer& otherHost = otherHost_;
    server_->SetScript([&](const Frame& q, int) { return std::vector<FakeConfigServer::Out>{{Ack(q), &otherHost}}; });
    EXPECT_FALSE(configuration_->DiscardChanges());
    EXPECT_EQ(RequestCount(), 2u);
}

// Maps the outcome of an acknowledged request to a number. Refusal 3 returns its subcode, so 3/0
// gives 0 just as an acknowledgement does, and only the log tells them apart. Refusal 4 gives 1.
// Anything that does not settle the request, including a data reply where an acknowledgement was
// due, gives 2 after three attempts.
TEST_F(ConfigurationSessionTest, ResultCodesOfSetRequests)
{
    struct Case {
        const char* name;
        std::function<Bytes(const Frame&)> answer;  // null: silence
        int32_t result;
        size_t datagrams;
    } cases[] = {
        {"acknowledged", Ack, 0, 1},
        {"refused 3/5", [](const Frame& q) { return Nak(q, 3, 5); }, 5, 1},
        {"refused 3/0", [](const Frame& q) { return Nak(q, 3, 0); }, 0, 1},
        {"refused 4", [](const Frame& q) { return Nak(q, 4, 0); }, 1, 1},
        {"refused 2/1", [](const Frame& q) { return Nak(q, 2, 1); }, 2, 3},
        {"refused 0", [](const Frame& q) { return Nak(q, 0, 0); }, 2, 3},
        {"data reply", [](const Frame& q) { return Reply(q, 184, U32(3)); }, 2, 3},
        {"silence", nullptr, 2, 3},
    };
    settings_["Network/Retries"] = "3";
    settings_["Network/Timeout"] = "150";
    ASSERT_TRUE(Make());
    LogIn(6);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server_->SetScript(c.answer ? Always(c.answer) : FakeConfigServer::Script());
        CConfigSyncTimeMsgQ query(1, 6);  // an acknowledged request
        // Taken after the login and for each case anew, so the expected number is that of this
        // query alone. The lock taken next is released at the end of each pass.
        size_t before = RequestCount();
        aScopedLock lock(configuration_->GetLock());
        EXPECT_EQ(configuration_->TransactResult(&query), c.result);
        EXPECT_EQ(RequestCount(), before + c.datagrams);
    }
}

// The same refusal 3/1 that ends an acknowledged request at once is retried when the request asks
// for data. The count of entries is sent three times, the refusal is logged three times, and
// Transact returns null.
TEST_F(ConfigurationSessionTest, RefusalsToADataRequestCostAttempts)
{
    settings_["Network/Retries"] = "3";
    ASSERT_TRUE(Make());
    LogIn(6);
    server_->SetScript(Always([](const Frame& q) { return Nak(q, 3, 1); }));
    CConfigGetEntriesCountMsgQ query(1, 6);
    aScopedLock lock(configuration_->GetLock());
    EXPECT_EQ(configuration_->Transact(&query), nullptr);
    EXPECT_EQ(RequestCount(), 4u);
    EXPECT_EQ(log_->Count(aLog::LevelError, "Unit  1,  Configuration: Received NAK with code (3) and subcode (1)"), 3u);

    server_->SetScript(Always([](const Frame& q) { return Reply(q, 182, U32(57)); }));
    // The reply belongs to the caller, and the unique_ptr deletes it. Its value is read at
    // position 17 because replies carry no session number before their data.
    std::unique_ptr<CMsg> reply(configuration_->Transact(&query));
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply->GetType(), 182);
    EXPECT_EQ(reply->GetU32(17), 57u);
}

// Losing the authorisation clears the flag but leaves the number, and it does not stop later
// requests: ApplyChanges is still sent with 21. Only a new login brings the flag back, here with
// number 22.
TEST_F(ConfigurationSessionTest, LostAuthorisationClearsTheFlagAndKeepsTheSession)
{
    settings_["Network/Retries"] = "3";
    ASSERT_TRUE(Make());
    LogIn(21);
    server_->SetScript(Always([](const Frame& q) { return Nak(q, 8, 0); }));
    EXPECT_FALSE(configuration_->SyncTime());
    EXPECT_EQ(RequestCount(), 4u);
    EXPECT_FALSE(configuration_->IsLoggedIn());
    EXPECT_EQ(configuration_->GetSessionId(), 21);
    EXPECT_EQ(log_->Count(aLog::LevelError, "Unit  1,  Configuration: Received NAK with code (8) and subcode (0)"), 3u);
    // Later requests still carry the old number.
    EXPECT_FALSE(configuration_->ApplyChanges());
    EXPECT_EQ(static_cast<int32_t>(ReadU32(server_->Requests().back().payload, 0)), 21);
    LogIn(22);
    EXPECT_TRUE(configuration_->IsLoggedIn());
}

// Refusal code 6 means the unit does not know the message version. The query is lowered by one
// version and sent again as the next attempt: version 1 is refused, version 0 is answered, so two
// datagrams follow the login.
TEST_F(ConfigurationSessionTest, VersionRefusalStepsTheQueryDownWithoutRestartingTheCount)
{
    settings_["Network/Retries"] = "3";
    ASSERT_TRUE(Make());
    LogIn(6);
    // System information: version 1, answered only at version 0.
    server_->SetScript(Always([](const Frame& q) {
        if (q.version != 0) return Nak(q, 6, 0);
        // The version 0 reply is 127 bytes long, of which 17 are header and 2 close the frame. The
        // remaining 108 must be exact, or the reply would be dropped for its length.
        Bytes info(127 - 19, 0);
        info[0] = 'U';
        return Reply(q, 181, info);
    }));
    CConfigSystemInformationMsgQ query(1, 6);
    // Stops the test if the version has already been lowered in this process, since the step from
    // 1 to 0 could not be observed then.
    ASSERT_EQ(query.GetVersion(), 1);
    aScopedLock lock(configuration_->GetLock());
    std::unique_ptr<CMsg> reply(configuration_->Transact(&query));
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply->GetType(), 181);
    auto requests = server_->Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1].version, 1);
    EXPECT_EQ(requests[2].version, 0);
    // The version is part of the checked bytes, so the check byte has to be computed again after
    // lowering it.
    EXPECT_TRUE(requests[2].checkOk);
    EXPECT_TRUE(log_->Has(aLog::LevelError, "Unit  1,  Configuration: Incompatible version 1"));
    // The version stays lowered for the process.
    EXPECT_EQ(GetMsgCurrentVersion(137), 0);

    // At the minimum a refusal ends the transaction at once.
    server_->SetScript(Always([](const Frame& q) { return Nak(q, 6, 0); }));
    CConfigSystemInformationMsgQ again(1, 6);
    size_t before = RequestCount();
    // The new query starts at version 0, as the lowered version is kept outside the query. Nothing
    // lies below it, so the refusal ends the request after one datagram although three attempts
    // are allowed.
    EXPECT_EQ(configuration_->Transact(&again), nullptr);
    EXPECT_EQ(RequestCount(), before + 1);
    EXPECT_TRUE(log_->Has(aLog::LevelError, "Unit  1,  Configuration: Incompatible version 0"));
}

// The refusal uses up the only attempt, so this query fails even though a lower version exists.
// The lowering is still recorded, and the next query of this type would start at version 0.
TEST_F(ConfigurationSessionTest, WithOneAttemptAVersionRefusalLowersTheVersionAndFails)
{
    settings_["Network/Retries"] = "1";
    ASSERT_TRUE(Make());
    LogIn(6);
    server_->SetScript(Always([](const Frame& q) { return Nak(q, 6, 0); }));
    CConfigSystemInformationMsgQ query(1, 6);
    aScopedLock lock(configuration_->GetLock());
    EXPECT_EQ(configuration_->Transact(&query), nullptr);
    EXPECT_EQ(RequestCount(), 2u);
    EXPECT_EQ(GetMsgCurrentVersion(137), 0);
}

// Proves that the lock is not released between attempts. If it were, the ping could get in after
// the first unanswered SyncTime, and the order of types would be 131, 51, 131 instead of 131, 131,
// 51.
TEST_F(ConfigurationSessionTest, TheLockIsHeldForTheWholeRequest)
{
    settings_["Network/Retries"] = "2";
    ASSERT_TRUE(Make());
    LogIn(6);
    std::atomic<int> heldWhileServing{0};
    CConfiguration* configuration = configuration_.get();
    // Runs for each request the server receives and adds 1 when the lock has an owner. Installed
    // after the login, so the expected 3 are two SyncTime datagrams and one ping.
    server_->SetOnRequest([&] { heldWhileServing += configuration->GetLock().GetOwner() != -1; });
    // The first attempt goes unanswered; a ping from another thread waits for the whole request.
    server_->SetScript([](const Frame& q, int index) {
        // The index counts requests from 0 with the login included, so 1 is the first SyncTime
        // attempt. Leaving it unanswered keeps the request alive for a whole timeout, during which
        // the ping can try to get in.
        return index == 1 ? std::vector<FakeConfigServer::Out>{} : std::vector<FakeConfigServer::Out>{{Ack(q)}};
    });
    std::atomic<bool> pinged{false};
    std::thread pinger;
    bool done = false;
    {
        // Start the ping only once the request holds the lock.
        std::thread request([&] { done = configuration_->SyncTime(); });
        // Two requests are the login and the first SyncTime attempt, so from here on the lock is
        // known to be taken and the ping must wait.
        ASSERT_TRUE(fake::WaitFor([&] { return RequestCount() >= 2; }));
        pinger = std::thread([&] { pinged = configuration->Ping(); });
        request.join();
    }
    pinger.join();
    EXPECT_TRUE(done);
    EXPECT_TRUE(pinged);
    auto requests = server_->Requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[1].type, 131);
    EXPECT_EQ(requests[2].type, 131);
    EXPECT_EQ(requests[3].type, 51);
    EXPECT_EQ(heldWhileServing.load(), 3);
    // IsLoggedIn needs no lock.
    EXPECT_TRUE(configuration_->IsLoggedIn());
}

// Two units send and receive through one reply socket. With a single attempt, a thread that picked
// up the other unit's answer would log it as spurious and fail its ping, so 25 successes on both
// sides and no such line show that the exchanges do not mix.
TEST_F(ConfigurationSessionTest, TwoUnitsOnTwoThreadsShareTheReplySocket)
{
    settings_["Network/Retries"] = "1";
    settings_["Network/Timeout"] = "2000";
    // Uses the same reply port as the first server but its own address, because the sender's
    // address is what distinguishes the two units' answers.
    FakeConfigServer second("127.0.0.3", replyPort_);
    settings_["Unit2/Host"] = "127.0.0.3";
    settings_["Unit2/ConfigPort"] = std::to_string(second.Port());
    ASSERT_TRUE(Make());
    CConfiguration other;
    ASSERT_TRUE(other.Initialize(2, WriteSettings().c_str()));
    server_->SetScript(Always(Ack));
    // The fifth unit field cannot be left at its default here: unit 2 expects its own number and
    // would reject an acknowledgement for unit 1.
    second.SetScript(Always([](const Frame& q) { return Reply(q, kAck, Bytes(), 2); }));
    constexpr int kRounds = 25;
    std::atomic<int> okFirst{0};
    std::atomic<int> okSecond{0};
    std::thread a([&] {
        for (int i = 0; i < kRounds; ++i) okFirst += configuration_->Ping();
    });
    std::thread b([&] {
        for (int i = 0; i < kRounds; ++i) okSecond += other.Ping();
    });
    a.join();
    b.join();
    EXPECT_EQ(okFirst.load(), kRounds);
    EXPECT_EQ(okSecond.load(), kRounds);
    EXPECT_FALSE(log_->Contains("Spurious message received"));
}

// The whole output is compared, so neither the session number nor any setting may be printed even
// while a session is open.
TEST_F(ConfigurationSessionTest, DumpPrintsOnlyItsFrame)
{
    ASSERT_TRUE(Make());
    LogIn(6);
    testing::internal::CaptureStdout();
    configuration_->Dump();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "CConfiguration::Dump() BEGIN ...\nCConfiguration::Dump() END\n\n");
}

}  // namespace
