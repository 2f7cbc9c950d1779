// ctest-labels: threaded
// The configuration's variables and system information against a scripted configuration server that
// keeps a table of variables, decoding requests and encoding replies with the tests' own codec.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "CConfiguration.h"
#include "CSettingsEntry.h"
#include "CSystemInformation.h"
#include "ConfigServerFixture.h"
#include "FakeUnit.h"
#include "aLog.h"

namespace {

using namespace configtest;
using fake::Bytes;
using fake::Frame;

// Reply types that the scripted server puts on its answers: the count answers request 150, the
// entry answers 151, and the last one carries the system information.
constexpr uint16_t kEntriesCountReply = 182;
constexpr uint16_t kEntryReply = 183;
constexpr uint16_t kSystemInformationReply = 181;

// Writes a field of exactly size bytes, padding short text with zeros. Text of size bytes or more
// is cut without a terminator, so callers keep it shorter: the 255-character description still
// leaves one zero in its field of 256.
void PutText(Bytes& payload, const std::string& text, size_t size)
{
    for (size_t i = 0; i < size; ++i) payload.push_back(i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
}

// Lays out the fields at fixed places, 64 + 64 + 256 + 256 = 640 bytes whatever the texts are. The
// default value is not part of the reply, so a client can see it only after a restore.
Bytes EntryPayload(const std::string& name, const std::string& value, const std::string& d1, const std::string& d2)
{
    Bytes payload;
    PutText(payload, name, 64);
    PutText(payload, value, 64);
    PutText(payload, d1, 256);
    PutText(payload, d2, 256);
    return payload;
}

struct Variable {
    std::string name, value, defaultValue, description1, description2;
};

// A server with variables, answering the entry requests as a configuration server does: 3/1 for an
// unknown name, 3/2 for a position out of range.
class VariableServer {
public:
    // The order is the position that a read by index uses. In Global/Name the value and the
    // default differ, so a restore can be told from a set that did nothing.
    std::vector<Variable> variables{
        {"Global/SystemId", "1", "1", "Unit identifier", "Identificador"},
        {"Communications/Password", "old", "", "Pass phrase", "Clave"},
        {"Global/Name", "Crossing 4", "Unit", std::string(255, 'd'), "Nombre"},
    };

    std::vector<FakeConfigServer::Out> Answer(const Frame& f)
    {
        // Requests 152 and 153 change the table that 151 reads, so one answer is finished before
        // the next starts.
        std::lock_guard<std::mutex> hold(mutex_);
        switch (f.type) {
        case 150:
            return {{Reply(f, kEntriesCountReply, U32(static_cast<uint32_t>(variables.size())))}};
        case 151: {
            const std::string name = TextAt(f, 21, 64);
            // TextAt counts from the start of the frame and ReadU32 from the start of the payload,
            // which begins at byte 17; hence 85 - 17 = 68. The payload holds the session number in
            // bytes 0 to 3, the name in 4 to 67 and then the index.
            const uint32_t index = ReadU32(f.payload, 85 - 17);
            // A name that is not empty wins and the index is ignored. With an empty name the index
            // chooses: 2 gives Global/Name, while 7 is past the three variables, gives null and is
            // refused with 3/2.
            const Variable* found = name.empty() ? (index < variables.size() ? &variables[index] : nullptr) : Find(name);
            if (found == nullptr) return {{Nak(f, 3, name.empty() ? 2 : 1)}};
            return {{Reply(f, kEntryReply,
                           EntryPayload(found->name, found->value, found->description1, found->description2))}};
        }
        case 152: {
            Variable* found = Find(TextAt(f, 21, 64));
            if (found == nullptr) return {{Nak(f, 3, 1)}};
            // The new value takes the place right after the name, where request 151 carries its
            // index.
            found->value = TextAt(f, 85, 64);
            return {{Ack(f)}};
        }
        case 153: {
            Variable* found = Find(TextAt(f, 21, 64));
            if (found == nullptr) return {{Nak(f, 3, 1)}};
            // Copies the stored default over the value, so Global/Name goes back to "Unit" and not
            // to "Crossing 4", its value at the start.
            found->value = found->defaultValue;
            return {{Ack(f)}};
        }
        default:
            return {{Nak(f, 0)}};
        }
    }

private:
    // Compares names exactly, including case, and returns a pointer into the table so that the
    // caller can change the variable in place. Null means an unknown name.
    Variable* Find(const std::string& name)
    {
        for (Variable& v : variables)
            if (v.name == name) return &v;
        return nullptr;
    }
    std::mutex mutex_;
};

class ConfigurationEntriesTest : public ConfigServerFixture {
protected:
    void SetUp() override
    {
        ConfigServerFixture::SetUp();
        ASSERT_TRUE(Make());
        LogIn();
        // Installed after the login, because Answer knows just the four entry requests and refuses
        // other types.
        server_->SetScript([this](const Frame& f, int) { return variables_.Answer(f); });
        // Taken last, so that the frames sent up to and including the login are left out of
        // NewRequests.
        requestsBefore_ = RequestCount();
    }
    // Gives the frames sent since SetUp ended, not since the previous call, so the counts expected
    // within one test add up.
    std::vector<Frame> NewRequests()
    {
        std::vector<Frame> all = server_->Requests();
        return std::vector<Frame>(all.begin() + static_cast<long>(requestsBefore_), all.end());
    }
    // Turns the client's string into std::string, so that EXPECT_EQ compares the characters and
    // prints them on failure.
    static std::string Text(const aString& text) { return text.CStr(); }

    VariableServer variables_;
    size_t requestsBefore_ = 0;
};

TEST_F(ConfigurationEntriesTest, ReadsEveryEntryByPositionInOrderAndByName)
{
    const int32_t count = configuration_->GetEntriesCount();
    ASSERT_EQ(count, 3);
    EXPECT_TRUE(log_->Has(aLog::LevelVerbose, "Unit  1,  Configuration: GetEntriesCount (3)"));
    for (int32_t i = 0; i < count; ++i) {
        CSettingsEntry* entry = configuration_->GetEntryByIndex(i);
        ASSERT_NE(entry, nullptr) << i;
        EXPECT_EQ(Text(entry->GetName()), variables_.variables[i].name);
        EXPECT_EQ(Text(entry->GetValue()), variables_.variables[i].value);
        EXPECT_EQ(Text(entry->GetDescription(1)), variables_.variables[i].description1);
        EXPECT_EQ(Text(entry->GetDescription(2)), variables_.variables[i].description2);
        // Descriptions are numbered from 1; numbers on either side of 1 and 2 give an empty text
        // instead of failing.
        EXPECT_EQ(Text(entry->GetDescription(0)), "");
        EXPECT_EQ(Text(entry->GetDescription(3)), "");
        // The caller owns a reference to each entry it gets and must give it back.
        entry->Release();
    }
    CSettingsEntry* byName = configuration_->GetEntryByName("Global/SystemId");
    ASSERT_NE(byName, nullptr);
    EXPECT_EQ(Text(byName->GetValue()), "1");
    byName->Release();

    // Requests: the count, three reads by position (empty name), one by name (index 0).
    const std::vector<Frame> sent = NewRequests();
    // One count, three reads by position and one by name make 5. The read by name is sent even
    // though the same entry was already fetched by position, so entries are not served from a
    // cache.
    ASSERT_EQ(sent.size(), 5u);
    EXPECT_EQ(sent[0].type, 150);
    EXPECT_EQ(ReadU32(sent[0].payload, 0), 4242u);  // the session number
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(sent[1 + i].type, 151);
        EXPECT_EQ(TextAt(sent[1 + i], 21, 64), "");
        EXPECT_EQ(ReadU32(sent[1 + i].payload, 85 - 17), static_cast<uint32_t>(i));
    }
    EXPECT_EQ(TextAt(sent[4], 21, 64), "Global/SystemId");
    EXPECT_EQ(ReadU32(sent[4].payload, 85 - 17), 0u);
}

TEST_F(ConfigurationEntriesTest, SetThenGetAndRestoreBringsBackTheDefault)
{
    ASSERT_TRUE(configuration_->SetEntry("Global/Name", "Bridge 2"));
    EXPECT_TRUE(log_->Has(aLog::LevelVerbose, "Unit  1,  Configuration: SetEntry(Global/Name, Bridge 2)"));
    EXPECT_TRUE(log_->Has(aLog::LevelVerbose, "Unit  1,  Configuration: entry set"));
    // Reads go back to the server, so this shows what the table now holds and not what the client
    // remembers sending.
    CSettingsEntry* entry = configuration_->GetEntryByName("Global/Name");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(Text(entry->GetValue()), "Bridge 2");
    entry->Release();

    ASSERT_TRUE(configuration_->RestoreEntry("Global/Name"));
    EXPECT_TRUE(log_->Has(aLog::LevelVerbose, "Unit  1,  Configuration: RestoreEntry() Global/Name"));
    EXPECT_TRUE(log_->Has(aLog::LevelVerbose, "Unit  1,  Configuration: entry restored"));
    entry = configuration_->GetEntryByName("Global/Name");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(Text(entry->GetValue()), "Unit");
    entry->Release();
}

TEST_F(ConfigurationEntriesTest, RefusalsOfSetAndRestoreEndAtOnceAndReadsAreSentAgain)
{
    EXPECT_FALSE(configuration_->SetEntry("No/Such", "1"));
    EXPECT_TRUE(log_->Has(aLog::LevelError, "Unit  1,  Configuration: Can't set entry"));
    EXPECT_FALSE(configuration_->RestoreEntry("No/Such"));
    EXPECT_TRUE(log_->Has(aLog::LevelError, "Unit  1,  Configuration: Can't restore entry No/Such"));
    // One frame for the set and one for the restore: a refusal of either is final and is not tried
    // again.
    EXPECT_EQ(NewRequests().size(), 2u);

    // Reads refused with 3/1 and 3/2 are sent once per attempt (Retries 2), then give null.
    EXPECT_EQ(configuration_->GetEntryByName("No/Such"), nullptr);
    EXPECT_TRUE(log_->Has(aLog::LevelError, "Unit  1,  Configuration: Can't get entry \"No/Such\""));
    EXPECT_EQ(configuration_->GetEntryByIndex(7), nullptr);
    // A read by position carries an empty name, and that is what the log line shows in place of
    // the index.
    EXPECT_TRUE(log_->Has(aLog::LevelError, "Unit  1,  Configuration: Can't get entry \"\""));
    // The 2 frames from before plus two failed reads of 2 attempts each: 2 + 2 * 2 = 6.
    EXPECT_EQ(NewRequests().size(), 6u);
}

TEST_F(ConfigurationEntriesTest, APasswordValueNeverReachesTheLog)
{
    ASSERT_TRUE(configuration_->SetEntry("Communications/Password", "abc"));
    EXPECT_TRUE(log_->Has(aLog::LevelVerbose, "Unit  1,  Configuration: SetEntry(Communications/Password, ******)"));
    // Searches the whole log, so the value may not slip out through some other line than the
    // masked one.
    EXPECT_FALSE(log_->Contains("abc")) << log_->All();
    const std::vector<Frame> sent = NewRequests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(TextAt(sent[0], 85, 64), "abc");  // the unit still receives it
}

TEST_F(ConfigurationEntriesTest, RefusesBadNamesAndValuesBeforeSending)
{
    // One character too many: a field has 64 bytes and the client keeps one for the ending zero,
    // so 63 is the longest name or value.
    const std::string longText(64, 'x');
    struct Case {
        std::string name;
        std::string value;
        const char* line;
    } cases[] = {
        {"", "1", "Unit  1,  Configuration: Can't set an entry without a name"},
        {"Global/Name", "a\rb", "Unit  1,  Configuration: Value holds a control character (0x0D at 1): refused"},
        {"Global/Name", "a\nb", "Unit  1,  Configuration: Value holds a control character (0x0A at 1): refused"},
        {"Global/Name", "\vb", "Unit  1,  Configuration: Value holds a control character (0x0B at 0): refused"},
        {"Global/Name", "b\f", "Unit  1,  Configuration: Value holds a control character (0x0C at 1): refused"},
        {"Global/Name", "\x1b[2J", "Unit  1,  Configuration: Value holds a control character (0x1B at 0): refused"},
        {"Global/Name", "x\x7f", "Unit  1,  Configuration: Value holds a control character (0x7F at 1): refused"},
        {"Global/\x01Name", "1", "Unit  1,  Configuration: Name holds a control character (0x01 at 7): refused"},
        {"Global/Name", longText, "Unit  1,  Configuration: Value too long (64 characters, at most 63)"},
        {longText, "1", "Unit  1,  Configuration: Name too long (64 characters, at most 63)"},
    };
    // The position in each message counts from 0, so "a\rb" reports 0x0D at 1. Looking for the
    // exact line proves which check refused the text, as the return value is false in all the
    // cases.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_FALSE(configuration_->SetEntry(c.name.c_str(), c.value.c_str()));
        EXPECT_TRUE(log_->Has(aLog::LevelError, c.line)) << log_->All();
    }
    // A value with a NUL inside is cut there by the C boundary; an aString that holds one is refused.
    aString withNul("a");
    withNul += '\0';
    withNul += "b";
    // Runs the check just when aString kept all three characters; if it drops or stops at the
    // zero, there is nothing to refuse.
    if (withNul.GetLength() == 3) {
        EXPECT_FALSE(configuration_->SetEntry("Global/Name", withNul));
        EXPECT_TRUE(log_->Has(aLog::LevelError, "Unit  1,  Configuration: Value holds a control character (0x00 at 1): refused"));
    }
    EXPECT_FALSE(configuration_->RestoreEntry(""));
    EXPECT_FALSE(configuration_->RestoreEntry("a\nb"));
    EXPECT_EQ(configuration_->GetEntryByName(""), nullptr);
    EXPECT_TRUE(log_->Has(aLog::LevelError, "Unit  1,  Configuration: Can't get entry without a name"));
    EXPECT_EQ(configuration_->GetEntryByName("a\rb"), nullptr);
    // A TAB is an ordinary character.
    EXPECT_TRUE(configuration_->SetEntry("Global/Name", "a\tb"));
    // The value with the TAB is the single frame sent, which proves that the refusals above
    // happened before anything reached the server.
    EXPECT_EQ(NewRequests().size(), 1u);
}

TEST_F(ConfigurationEntriesTest, AnEntryIsReleasedOnAnotherThread)
{
    CSettingsEntry* entry = configuration_->GetEntryByIndex(0);
    ASSERT_NE(entry, nullptr);
    // Two references are now held, one from GetEntryByIndex and one from here. The other thread
    // gives back one, so the entry must still be readable after the join.
    entry->AddRef();
    std::thread other([entry] { entry->Release(); });
    other.join();
    EXPECT_EQ(Text(entry->GetName()), "Global/SystemId");
    entry->Release();  // the last reference: LSan sees no leak
}

// Builds 64 + 3 + 4 + 15 + 18 + 4 = 108 bytes, and version 1 adds a second triple at the end for
// 111. The first triple stays at the same place in both, but its meaning depends on the version
// sent with the reply.
Bytes SystemInformationPayload(bool version1)
{
    Bytes payload;
    PutText(payload, "Unit Four", 64);
    const Bytes first{2, 7, 9};
    payload.insert(payload.end(), first.begin(), first.end());
    const Bytes production = U32(1600000000);
    payload.insert(payload.end(), production.begin(), production.end());
    PutText(payload, "SN-0042", 15);
    PutText(payload, "00:11:22:33:44:55", 18);
    const Bytes boot = U32(1700000000);
    payload.insert(payload.end(), boot.begin(), boot.end());
    if (version1) payload.insert(payload.end(), {3, 1, 4});
    return payload;
}

TEST_F(ConfigurationEntriesTest, SystemInformationOfBothVersions)
{
    struct Case {
        uint16_t version;
        int hardware[3];
        int second[3];
    } cases[] = {
        {1, {2, 7, 9}, {3, 1, 4}},
        {0, {0, 0, 0}, {2, 7, 9}},
    };
    CSystemInformation* first = nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        // Captures the case by value, so the script does not depend on the loop variable after the
        // round ends.
        server_->SetScript(Always([c](const Frame& f) {
            return Reply(f, kSystemInformationReply, SystemInformationPayload(c.version == 1), 1, c.version);
        }));
        CSystemInformation* information = configuration_->GetSystemInformation();
        ASSERT_NE(information, nullptr);
        // One object per configuration, refreshed in place.
        if (first == nullptr) first = information;
        EXPECT_EQ(information, first);
        EXPECT_EQ(Text(information->GetName()), "Unit Four");
        EXPECT_EQ(Text(information->GetSerialNumber()), "SN-0042");
        EXPECT_EQ(Text(information->GetMacAddress()), "00:11:22:33:44:55");
        EXPECT_EQ(information->GetProductionDate(), 1600000000);
        EXPECT_EQ(information->GetBootTime(), 1700000000);
        CVersionInfo& hardware = information->GetHardwareVersion();
        CVersionInfo& second = information->GetSecondVersion();
        // The version numbers come without a name of their own; both objects take the unit's name
        // from the reply.
        EXPECT_EQ(Text(hardware.GetName()), "Unit Four");
        EXPECT_EQ(Text(second.GetName()), "Unit Four");
        EXPECT_EQ(hardware.GetMajor(), c.hardware[0]);
        EXPECT_EQ(hardware.GetMinor(), c.hardware[1]);
        EXPECT_EQ(hardware.GetRevision(), c.hardware[2]);
        EXPECT_EQ(second.GetMajor(), c.second[0]);
        EXPECT_EQ(second.GetMinor(), c.second[1]);
        EXPECT_EQ(second.GetRevision(), c.second[2]);
    }
    EXPECT_TRUE(log_->Has(aLog::LevelVerbose, "Unit  1,  Configuration: System information obtained"));

    server_->SetScript(nullptr);  // silence
    EXPECT_EQ(configuration_->GetSystemInformation(), nullptr);
    EXPECT_TRUE(log_->Has(aLog::LevelError, "Unit  1,  Configuration: Can't get system information"));
    // A failed count comes back as 0, so a loop up to the count simply does nothing; the log line
    // tells of the failure.
    EXPECT_EQ(configuration_->GetEntriesCount(), 0);
    EXPECT_TRUE(log_->Has(aLog::LevelError, "Unit  1,  Configuration: Can't get entries count"));
}

TEST(VersionInfoCopy, CopiesNameAndNumbers)
{
    CVersionInfo source;
    source.Set("Unit", 1, 5, 7);
    CVersionInfo copy(source);
    // Changing the source after the copy shows that the copy holds its own name and numbers and
    // does not share them.
    source.Set("Other", 0, 0, 0);
    EXPECT_STREQ(copy.GetName().CStr(), "Unit");
    EXPECT_EQ(copy.GetMajor(), 1);
    EXPECT_EQ(copy.GetMinor(), 5);
    EXPECT_EQ(copy.GetRevision(), 7);
}

}  // namespace
