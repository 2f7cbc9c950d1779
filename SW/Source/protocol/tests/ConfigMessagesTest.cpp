// Configuration messages: session fields at their positions, bounded texts, the set-detector
// requests' downgrade chains and upgrades, the set-traffic-light and update-image steps to version
// 0, system information layouts, replies, output-actuator records, escaping of network paths.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CConfigApplyChangesMsgQ.h"
#include "CConfigDiscardChangesMsgQ.h"
#include "CConfigExportConfigurationMsgQ.h"
#include "CConfigExportStatusMsgQ.h"
#include "CConfigFormatRWPartitionMsgQ.h"
#include "CConfigGetDetectorsCountMsgQ.h"
#include "CConfigGetDetectorsCountMsgR.h"
#include "CConfigGetEntriesCountMsgQ.h"
#include "CConfigGetEntriesCountMsgR.h"
#include "CConfigGetLanguageMsgQ.h"
#include "CConfigGetLanguageMsgR.h"
#include "CConfigGetOutputActuatorMsgQ.h"
#include "CConfigGetOutputActuatorsCountMsgQ.h"
#include "CConfigGetOutputActuatorsCountMsgR.h"
#include "CConfigGetTrafficLightMsgQ.h"
#include "CConfigGetTrafficLightsCountMsgQ.h"
#include "CConfigGetTrafficLightsCountMsgR.h"
#include "CConfigImportConfigurationMsgQ.h"
#include "CConfigLogoutMsgQ.h"
#include "CConfigRemoveOutputActuatorMsgQ.h"
#include "CConfigRemoveTrafficLightMsgQ.h"
#include "CConfigRestartMsgQ.h"
#include "CConfigRestoreEntryMsgQ.h"
#include "CConfigRestoreFirmwareMsgQ.h"
#include "CConfigSetLanguageMsgQ.h"
#include "CConfigSyncTimeMsgQ.h"
#include "CConfigSystemInformationMsgQ.h"
#include "CConfigExportLogMsgQ.h"
#include "CConfigGetDetectorMsgQ.h"
#include "CConfigGetEntryMsgQ.h"
#include "CConfigGetEntryMsgR.h"
#include "CConfigGetOutputActuatorMsgR.h"
#include "CConfigGetRedLightDetectorMsgR.h"
#include "CConfigGetStoppedCarDetectorMsgR.h"
#include "CConfigGetTrafficLightMsgR.h"
#include "CConfigLoginMsgQ.h"
#include "CConfigLoginMsgR.h"
#include "CConfigPasswordChangeMsgQ.h"
#include "CConfigPingMsgQ.h"
#include "CConfigRemoveDetectorMsgQ.h"
#include "CConfigSetEntryMsgQ.h"
#include "CConfigSetOutputActuatorMsgQ.h"
#include "CConfigSetPresenceDetectorMsgQ.h"
#include "CConfigSetQueueDetectorMsgQ.h"
#include "CConfigSetRedLightDetectorMsgQ.h"
#include "CConfigSetSpeedDetectorMsgQ.h"
#include "CConfigSetStoppedCarDetectorMsgQ.h"
#include "CConfigSetTimeMsgQ.h"
#include "CConfigSetTrafficLightMsgQ.h"
#include "CConfigSystemInformationMsgR.h"
#include "CConfigUpdateFirmwareMsgQ.h"
#include "CConfigUpdateImageMsgQ.h"
#include "DetectorRecords.h"
#include "MsgFields.h"
#include "TestFrame.h"
#include "WireCodec.h"

using namespace testframe;
using namespace testrecords;

namespace {

// The versions at which messages are built live in one table shared by the whole process, and many
// tests here lower it. The fixture gives these tests a common starting table, so the result of one
// does not depend on which ran before it.
class ConfigMessagesTest : public testing::Test {
protected:
    // After this reset the set-detector requests are built at version 3, and the
    // set-traffic-light, update-image and system information messages start at version 1. Tests
    // call the same reset again midway when they need to play a peer whose table has not been
    // lowered.
    void SetUp() override { ResetMsgVersionsForTesting(1); }
};

// Runs work with standard output redirected and returns the text it printed. Google Test allows
// one stdout capture at a time, so work must not call Captured itself. An ASSERT inside the lambda
// leaves only the lambda, and the calling test carries on.
std::string Captured(const std::function<void()>& work)
{
    testing::internal::CaptureStdout();
    work();
    return testing::internal::GetCapturedStdout();
}

// Builds a set-detector request at every version from 3 down to 0 (lowering the table) and checks
// that the refusal chain of one request built at 3 goes through exactly those bytes.
template <class Msg, class Data>
void CheckSetDetectorChain(uint16_t type, const Data& record, const std::vector<size_t>& lengths,
                           const std::string& expectedPrints)
{
    // Reference frames, newest first: fresh[0] is version 3 and fresh[3] is version 0. Each comes
    // from a newly built request while the table stands at that version, so the chain below is
    // compared with direct construction and not with its own output.
    std::vector<std::vector<uint8_t>> fresh;
    for (int version = 3; version >= 0; --version) {
        fresh.push_back(Bytes(Msg(7, 0x12345678, 2, -5, record)));
        // The second argument is the version being given up, so passing 3 moves the table from 3
        // to 2. Nothing is lowered after version 0 has been built.
        if (version > 0) LowerMsgVersion(type, version);
    }
    // The loop above left the table at 0. Without this reset the request below would be built at
    // version 0 and there would be no chain to walk.
    ResetMsgVersionsForTesting(1);
    Msg sent(7, 0x12345678, 2, -5, record);
    // Each constructed request has its own id, while a downgrade must keep the id it was sent
    // with. The reference frames are therefore compared after this id has been written into them.
    const uint32_t id = sent.GetId();
    std::string printed;
    for (int version = 3; version >= 0; --version) {
        const std::vector<uint8_t> f = Bytes(sent);
        const std::string where = "type " + std::to_string(type) + " v" + std::to_string(version);
        // The lengths are listed from version 3 down, so the index is 3 minus the version: version
        // 3 uses lengths[0] and version 0 uses lengths[3]. ASSERT works here because the helper
        // returns void, but a failure ends only this helper, not the test that called it.
        ASSERT_EQ(f.size(), lengths[3 - version]) << where;
        EXPECT_EQ(f, WithId(fresh[3 - version], id)) << where;
        EXPECT_EQ(U16At(f, 11), version) << where;
        EXPECT_TRUE(FrameIntact(f)) << where;
        // The session, action and old id are read back at each version, because the fields around
        // the detector record have to be found again whenever the record changes size.
        EXPECT_EQ(sent.GetSessionId(), 0x12345678) << where;
        EXPECT_EQ(sent.GetAction(), 2) << where;
        EXPECT_EQ(sent.GetOldId(), -5) << where;
        Data back;
        ASSERT_TRUE(sent.ReadRecord(back)) << where;
        EXPECT_TRUE(back == record) << where;  // coordinates are multiples of 4
        if (version > 0) {
            // One call makes one version step, rewriting the request in place and lowering the
            // table with it. The output of all three steps is collected, so the final comparison
            // also checks the order of the lines.
            printed += Captured([&] { ASSERT_TRUE(sent.Downgrade()) << where; });
            EXPECT_EQ(GetMsgCurrentVersion(type), version - 1) << where;
        }
    }
    EXPECT_EQ(printed, expectedPrints);
    const std::vector<uint8_t> atMinimum = Bytes(sent);
    // At version 0 there is nothing further down: the call returns false and must leave both the
    // frame bytes and the table entry as they were.
    EXPECT_FALSE(sent.Downgrade());
    EXPECT_EQ(Bytes(sent), atMinimum);
    EXPECT_EQ(GetMsgCurrentVersion(type), 0);

    // The server reads the version-0 request as a version-3 one with the same fields.
    ResetMsgVersionsForTesting(1);
    // Unlike the update-image and system information messages, which wait for an Upgrade call, a
    // set-detector request is already in the version 3 layout when Read returns it.
    auto read = Read<Msg>(atMinimum);
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->IsFrameOk());
    EXPECT_FALSE(read->IsResponse());
    EXPECT_EQ(read->GetVersion(), 3);
    EXPECT_EQ(static_cast<size_t>(read->GetFrameLength()), lengths[0]);
    // The upgraded request must match a version 3 request byte for byte apart from the id. This
    // holds only for records whose values survive version 0, so callers have to pass such records.
    EXPECT_EQ(Bytes(*read), WithId(fresh[0], id));
}

}  // namespace

TEST_F(ConfigMessagesTest, RequestsReadTheirFieldsAfterTheSession)
{
    const std::string name = "Communications/ListeningPort";
    // The ping is the exception in this test: it carries no session, and its reply port is the
    // first payload field, at offset 17. The other requests here start with a signed 4-byte
    // session number.
    auto ping = Read<CConfigPingMsgQ>(Frame(7, 51, 0, 1, Payload().U32(50123).bytes));
    ASSERT_TRUE(ping);
    EXPECT_EQ(ping->GetReplyPort(), 50123u);
    // A negative session checks that the number is read as signed, while the time after it is read
    // as unsigned.
    auto time = Read<CConfigSetTimeMsgQ>(Frame(7, 132, 0, 1, Payload().I32(-77).U32(1700000000).bytes));
    ASSERT_TRUE(time);
    EXPECT_EQ(time->GetSessionId(), -77);
    EXPECT_EQ(time->GetTime(), 1700000000u);
    auto log = Read<CConfigExportLogMsgQ>(Frame(7, 136, 0, 1, Payload().I32(9).U8(4).Text("/media/usb", 64).bytes));
    ASSERT_TRUE(log);
    EXPECT_TRUE(log->IsFrameOk());
    EXPECT_EQ(log->GetLogType(), 4);
    EXPECT_STREQ(log->GetPath().CStr(), "/media/usb");
    // An empty name still fills its 64 bytes, so the index is found at the same place whether or
    // not a name is given: 17 + 4 + 64 = 85.
    auto entry = Read<CConfigGetEntryMsgQ>(Frame(7, 151, 0, 1, Payload().I32(9).Text("", 64).U32(12).bytes));
    ASSERT_TRUE(entry);
    EXPECT_TRUE(entry->GetName().IsEmpty());
    EXPECT_EQ(entry->GetIndex(), 12u);
    // Reading "Global/DefaultLanguage" uses the same layout: a session number at 17 (the server does
    // not check it) and the name at 21.
    auto language = Read<CConfigGetEntryMsgQ>(Frame(7, 151, 0, 1, Payload().I32(0).Text("Global/DefaultLanguage", 64).U32(0).bytes));
    ASSERT_TRUE(language);
    EXPECT_TRUE(language->IsFrameOk());
    EXPECT_STREQ(language->GetName().CStr(), "Global/DefaultLanguage");
    auto set = Read<CConfigSetEntryMsgQ>(Frame(7, 152, 0, 1, Payload().I32(9).Text(name, 64).Text("8080", 64).bytes));
    ASSERT_TRUE(set);
    EXPECT_EQ(std::string(set->GetName().CStr()), name);
    EXPECT_STREQ(set->GetValue().CStr(), "8080");
    // The index is signed and the detector id is not, so -1 has to come back as -1 and leave the
    // id behind it untouched.
    auto remove = Read<CConfigRemoveDetectorMsgQ>(Frame(7, 161, 0, 1, Payload().I32(9).I32(-1).U32(31).bytes));
    ASSERT_TRUE(remove);
    EXPECT_EQ(remove->GetIndex(), -1);
    EXPECT_EQ(remove->GetDetectorId(), 31u);
    // These are plain pointers borrowed from the unique_ptr variables above, which stay alive
    // until the end of the test. The casts to the base class let one loop check the frame and the
    // request flag of differing types.
    for (const CMsg* m : std::vector<const CMsg*>{ping.get(), time.get(), log.get(), entry.get(), set.get(), remove.get()}) {
        EXPECT_TRUE(m->IsFrameOk()) << m->GetType();
        EXPECT_FALSE(m->IsResponse()) << m->GetType();
    }
}

TEST_F(ConfigMessagesTest, VersionZeroOnlyLengthsRefuseOtherVersions)
{
    // The length is right for this type, 17 header bytes + 12 payload bytes + 2 trailing bytes =
    // 31, so the version label alone makes the frame badly formatted.
    auto removeV1 = Read<CConfigRemoveDetectorMsgQ>(Frame(7, 161, 1, 1, Payload().I32(9).I32(0).U32(31).bytes));
    ASSERT_TRUE(removeV1);
    EXPECT_FALSE(removeV1->IsFrameOk());
    // The get request has the same payload but separates two questions: the frame is well formed
    // at all four versions tried, while version 4 is reported as unsupported. A caller has to ask
    // both.
    for (uint16_t version : {uint16_t(0), uint16_t(2), uint16_t(3), uint16_t(4)}) {
        auto get = Read<CConfigGetDetectorMsgQ>(Frame(7, 162, version, 1, Payload().I32(9).I32(0).U32(31).bytes));
        ASSERT_TRUE(get);
        EXPECT_TRUE(get->IsFrameOk()) << version;
        EXPECT_EQ(get->IsVersionSupported(), version <= 3) << version;
    }
}

TEST_F(ConfigMessagesTest, TextFieldsAreReadWithinTheirField)
{
    // A 70-character password sent without a NUL: the reader stops at the field's 64 bytes and the
    // reply port behind it is intact.
    std::vector<uint8_t> payload(64, 'p');
    // The port is little-endian, so the bytes 39 30 00 00 read as 0x3039, which is 12345. They
    // follow the password directly, and a reader running past the 64th character would take them
    // into the text.
    payload.push_back(0x39);
    payload.push_back(0x30);
    payload.push_back(0);
    payload.push_back(0);
    auto login = Read<CConfigLoginMsgQ>(Frame(7, 128, 0, 1, payload));
    ASSERT_TRUE(login);
    EXPECT_TRUE(login->IsFrameOk());
    // The full 64 characters come back although the field holds no terminator, so the length has
    // to be bounded by the field and not by a search for a NUL.
    EXPECT_EQ(login->GetPassword().GetLength(), 64);
    EXPECT_EQ(login->GetReplyPort(), 0x3039u);
    // The usual form: 63 characters and a NUL at 80.
    auto cut = Read<CConfigLoginMsgQ>(Frame(7, 128, 0, 1, Payload().Text(std::string(70, 'q'), 64).U32(12345).bytes));
    ASSERT_TRUE(cut);
    EXPECT_EQ(std::string(cut->GetPassword().CStr()), std::string(63, 'q'));
    EXPECT_EQ(cut->GetReplyPort(), 12345u);
    // No configuration message prints anything, so no password reaches standard output.
    EXPECT_EQ(Captured([&] { cut->Dump(); }), "");
    auto change = Read<CConfigPasswordChangeMsgQ>(Frame(7, 130, 0, 1, Payload().I32(3).Text("Secret9", 64).bytes));
    ASSERT_TRUE(change);
    EXPECT_STREQ(change->GetPassword().CStr(), "Secret9");
    EXPECT_EQ(Captured([&] { change->Dump(); }), "");
}

TEST_F(ConfigMessagesTest, NetworkPathsAreCarriedAndEscapedForTheLog)
{
    // The message returns the path exactly as it arrived, control characters included. Escaping is
    // a separate step for whoever writes the path to a log, where the raw newline would begin a
    // second line reading like an entry of its own.
    auto firmware = Read<CConfigUpdateFirmwareMsgQ>(Frame(7, 133, 0, 1, Payload().I32(3).Text("../../etc/x\n[Error] fake", 64).bytes));
    ASSERT_TRUE(firmware);
    EXPECT_STREQ(firmware->GetPath().CStr(), "../../etc/x\n[Error] fake");  // carried as received
    EXPECT_STREQ(EscapeControlChars(firmware->GetPath().CStr()).CStr(), "../../etc/x\\x0A[Error] fake");
    struct Case {
        const char* in;
        const char* out;
    };
    // Control characters and 0x7F become a backslash, an x and two upper-case hex digits. A
    // backslash in the input is doubled, so the text \x0A typed by a sender stays distinct from an
    // escaped newline.
    const Case cases[] = {
        {"image.bmp", "image.bmp"},
        {"a\rb", "a\\x0Db"},
        {"tab\there", "tab\\x09here"},
        {"C:\\data\\x0A", "C:\\\\data\\\\x0A"},  // a backslash cannot pass for an escape
        {"\x1b[31mred", "\\x1B[31mred"},
        {"del\x7f", "del\\x7F"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_STREQ(EscapeControlChars(c.in).CStr(), c.out) << c.in;
    // A null pointer is accepted and gives an empty string, so callers need no check of their own
    // before logging.
    EXPECT_STREQ(EscapeControlChars(nullptr).CStr(), "");
}

TEST_F(ConfigMessagesTest, SetPresenceDowngradesThroughEveryLayout)
{
    // The step from 3 to 2 adds 57 bytes (75 to 132). Versions 2, 1 and 0 share one length, so the
    // length alone cannot tell them apart and the version field has to. The empty string requires
    // the steps to print nothing.
    CheckSetDetectorChain<CConfigSetPresenceDetectorMsgQ>(163, Presence(), {75, 132, 132, 132}, "");
}

TEST_F(ConfigMessagesTest, SetRedLightDowngradesThroughItsOwnLayouts)
{
    // A changeable copy is needed because the chain compares the record at each version, down to
    // 0, with the one it started from. A value that version 0 cannot carry would come back
    // different there.
    CRedLightDetectorData record = RedLight();
    // Version 0 has no amber input, video or picture delay: keep them at the values it reads back.
    record.SetAmberInput(-1);
    record.SetIsVideoEnabled(false);
    record.SetPreVideoTimeMs(0);
    record.SetPostVideoTimeMs(0);
    record.SetLastPictureDelayTimeMs(0);
    // Here the length changes at each step: 57 bytes more from 3 to 2, then 4 fewer, then 13
    // fewer. Each step prints the version it reached, and the text is compared exactly, spelling
    // and line ends included.
    CheckSetDetectorChain<CConfigSetRedLightDetectorMsgQ>(165, record, {129, 186, 182, 169},
                                                          "Versoin 2\nVersoin 1\nVersoin 0\n");
}

TEST_F(ConfigMessagesTest, OtherSetDetectorRequestsDowngradeToo)
{
    // These three grow by the same 57 bytes between versions 3 and 2, for example 139 to 196 for
    // the queue request, then keep their length down to version 0 and print nothing.
    CheckSetDetectorChain<CConfigSetQueueDetectorMsgQ>(164, Queue(), {139, 196, 196, 196}, "");
    CheckSetDetectorChain<CConfigSetSpeedDetectorMsgQ>(166, Speed(), {100, 157, 157, 157}, "");
    CheckSetDetectorChain<CConfigSetStoppedCarDetectorMsgQ>(172, StoppedCar(), {96, 153, 153, 153}, "");
}

TEST_F(ConfigMessagesTest, SetDetectorDowngradeStepsFromTheDatagramsOwnVersion)
{
    // A second session's 129-byte version-3 request is refused after the first session's refusals
    // lowered the table to 1: it becomes the 186-byte version-2 layout, not a "2 to 1" step applied
    // to version-3 bytes, and the table is not lowered again.
    const CRedLightDetectorData record = RedLight();
    // This request must be built before the table is lowered, because the constructor takes its
    // layout from the table at that moment. Built after the two calls below, it would already be a
    // version 1 request.
    CConfigSetRedLightDetectorMsgQ late(7, 1, 1, -1, record);
    ASSERT_EQ(late.GetFrameLength(), 129);
    LowerMsgVersion(165, 3);
    LowerMsgVersion(165, 2);
    ASSERT_EQ(GetMsgCurrentVersion(165), 1);
    const std::string printed = Captured([&] { ASSERT_TRUE(late.Downgrade()); });
    EXPECT_EQ(printed, "Versoin 2\n");
    EXPECT_EQ(late.GetFrameLength(), 186);
    EXPECT_EQ(late.GetVersion(), 2);
    EXPECT_TRUE(FrameIntact(Bytes(late)));
    // The request ends at version 2 while the table stays at 1. A late refusal must not push the
    // table down once more, or later requests would lose a version that the server had not
    // refused.
    EXPECT_EQ(GetMsgCurrentVersion(165), 1);
    CRedLightDetectorData back;
    ASSERT_TRUE(late.ReadRecord(back));
    // This record keeps the amber, video and delay values that the version 0 chain had to
    // neutralise, so equality here shows that version 2 still carries them.
    EXPECT_TRUE(back == record);
    // Built now, a request takes the table's version directly.
    EXPECT_EQ(CConfigSetRedLightDetectorMsgQ(7, 1, 1, -1, record).GetFrameLength(), 182);
}

TEST_F(ConfigMessagesTest, UpgradedRequestsAndRepliesCarryVersion3WithALoweredTable)
{
    // Older layouts read while the table of their type stands at 1: the header names the layout
    // now held (3), not the table's version, so nothing converts these bytes a second time.
    struct Case {
        uint16_t type;
        int32_t version;
        std::function<std::vector<uint8_t>()> build;  // a frame in the layout of version
        // Returns a message owned by the caller, which has to take hold of it at once; the loop
        // below wraps it in a unique_ptr.
        std::function<CMsg*(const std::vector<uint8_t>&)> read;
        // Frame length once the layout is version 3. A reply is 10 bytes shorter than the matching
        // set request, 119 against 129 for red light and 86 against 96 for stopped car, because it
        // has no session (4), action (2) or old id (4).
        size_t length3;
    };
    const CRedLightDetectorData red = RedLight();
    const CPresenceDetectorData presence = Presence();
    const CStoppedCarDetectorData stopped = StoppedCar();
    // Steps the table down one version at a time from its start value until it reaches the wanted
    // one, then builds. Requests take their version from the table, while the replies are given it
    // as their third argument. The table is left lowered, so the caller has to reset it
    // afterwards.
    auto buildAt = [](uint16_t type, int32_t version, const std::function<std::vector<uint8_t>()>& build) {
        ResetMsgVersionsForTesting(1);
        for (int32_t from = GetMsgCurrentVersion(type); from > version; --from) LowerMsgVersion(type, from);
        return build();
    };
    const std::vector<Case> cases = {
        {163, 0, [&] { return Bytes(CConfigSetPresenceDetectorMsgQ(7, 11, 2, -5, presence)); },
         [](const std::vector<uint8_t>& f) { return Read<CConfigSetPresenceDetectorMsgQ>(f).release(); }, 75},
        {165, 2, [&] { return Bytes(CConfigSetRedLightDetectorMsgQ(7, 11, 2, -5, red)); },
         [](const std::vector<uint8_t>& f) { return Read<CConfigSetRedLightDetectorMsgQ>(f).release(); }, 129},
        {187, 1, [&] { return Bytes(CConfigGetRedLightDetectorMsgR(7, 9, 1, red)); },
         [](const std::vector<uint8_t>& f) { return Read<CConfigGetRedLightDetectorMsgR>(f).release(); }, 119},
        {191, 0, [&] { return Bytes(CConfigGetStoppedCarDetectorMsgR(7, 9, 0, stopped)); },
         [](const std::vector<uint8_t>& f) { return Read<CConfigGetStoppedCarDetectorMsgR>(f).release(); }, 86},
    };
    for (const Case& c : cases) {
        const std::string where = "type " + std::to_string(c.type) + " v" + std::to_string(c.version);
        const std::vector<uint8_t> older = buildAt(c.type, c.version, c.build);
        ASSERT_EQ(U16At(older, 11), c.version) << where;
        // The older frame already exists as plain bytes, so the table can now be set to 1 without
        // changing it. The reading side thus has a table that matches neither the incoming layout
        // in three of the cases nor the version 3 result.
        ResetMsgVersionsForTesting(1);
        LowerMsgVersion(c.type, 3);
        LowerMsgVersion(c.type, 2);
        ASSERT_EQ(GetMsgCurrentVersion(c.type), 1) << where;
        std::unique_ptr<CMsg> m(c.read(older));
        ASSERT_TRUE(m) << where;
        EXPECT_EQ(m->GetVersion(), 3) << where;
        EXPECT_EQ(static_cast<size_t>(m->GetFrameLength()), c.length3) << where;
        // The length stored at offset 5 counts the whole frame and must be rewritten along with
        // the layout. The checksum and the id are checked next, since the upgrade recomputes the
        // first and has to keep the second.
        EXPECT_EQ(U32At(Bytes(*m), 5), c.length3) << where;
        EXPECT_TRUE(FrameIntact(Bytes(*m))) << where;
        EXPECT_EQ(m->GetId(), U32At(older, 13)) << where;
        // Read again, the upgraded bytes stay as they are.
        std::unique_ptr<CMsg> again(c.read(Bytes(*m)));
        ASSERT_TRUE(again) << where;
        EXPECT_EQ(Bytes(*again), Bytes(*m)) << where;
    }
}

TEST_F(ConfigMessagesTest, SetTrafficLightStepsOnlyToVersionZero)
{
    CTrafficLightData light;
    TwoLamps(light, 6);
    uint8_t record[40] = {};
    // The record takes 40 bytes, which places the old id at 17 + 4 + 2 + 40 = 63, the offset
    // checked after the downgrade.
    ASSERT_EQ(light.ToWire(record, sizeof record), 40u);
    const std::vector<uint8_t> f =
        Frame(7, 170, 1, 9, Payload().I32(4).U16(1).Raw(std::vector<uint8_t>(record, record + 40)).I32(-3).bytes);
    auto m = Read<CConfigSetTrafficLightMsgQ>(f);
    ASSERT_TRUE(m);
    EXPECT_TRUE(m->IsFrameOk());
    EXPECT_EQ(m->GetOldId(), -3);
    EXPECT_EQ(m->GetAction(), 1);
    ASSERT_TRUE(m->Downgrade());
    std::vector<uint8_t> f0 = Bytes(*m);
    // Both layouts are 69 bytes long, 17 + 50 + 2, so the step changes the values inside the
    // record and the version field but moves nothing. The record starts at 23, behind the session
    // and the action.
    ASSERT_EQ(f0.size(), 69u);
    EXPECT_EQ(U16At(f0, 11), 0);
    EXPECT_EQ(U16At(f0, 23 + 6), 100);  // lamp 0 x at a quarter
    EXPECT_EQ(U16At(f0, 23 + 8), 20);
    EXPECT_EQ(U32At(f0, 63), static_cast<uint32_t>(-3));
    EXPECT_TRUE(FrameIntact(f0));
    EXPECT_EQ(GetMsgCurrentVersion(170), 0);
    EXPECT_FALSE(m->Downgrade());
    EXPECT_EQ(Bytes(*m), f0);

    // A datagram labelled version 2 has no step to 1: refused without touching the table.
    ResetMsgVersionsForTesting(1);
    std::vector<uint8_t> v2 = f;
    // Only the low byte of the little-endian version at 11 needs changing. The byte before the
    // last is the XOR of everything ahead of it, so it is recomputed; otherwise the frame would be
    // damaged as well and the test would no longer isolate the version.
    v2[11] = 2;
    v2[v2.size() - 2] = Xor(v2, v2.size() - 2);
    auto odd = Read<CConfigSetTrafficLightMsgQ>(v2);
    ASSERT_TRUE(odd);
    EXPECT_FALSE(odd->Downgrade());
    EXPECT_EQ(Bytes(*odd), v2);
    EXPECT_EQ(GetMsgCurrentVersion(170), 1);
}

TEST_F(ConfigMessagesTest, UpdateImageDowngradesAndUpgradesBetweenItsLayouts)
{
    CConfigUpdateImageMsgQ built(7, 99, 5, "snap.bmp", true, 10, 20, 30, 40);
    std::vector<uint8_t> f = Bytes(built);
    // The four zoom numbers are passed as 10, 20, 30, 40 but travel as 20, 30, 40, 10, followed by
    // the zoom flag. The expected frame is written out by hand to pin this order, which a round
    // trip through the class alone would not show.
    EXPECT_EQ(f, Frame(7, 171, 1, built.GetId(),
                       Payload().I32(99).I32(5).Text("snap.bmp", 64).U16(20).U16(30).U16(40).U16(10).U8(1).bytes));
    EXPECT_FALSE(built.IsResponse());

    ASSERT_TRUE(built.Downgrade());
    const std::vector<uint8_t> v0 = Bytes(built);
    ASSERT_EQ(v0.size(), 91u);
    // The downgrade also lowered the table, so a request built now comes out in the version 0
    // layout and can serve as the reference.
    EXPECT_EQ(v0, WithId(Bytes(CConfigUpdateImageMsgQ(7, 99, 5, "snap.bmp", true, 10, 20, 30, 40)), built.GetId()));
    EXPECT_FALSE(built.Downgrade());
    EXPECT_EQ(Bytes(built), v0);

    ResetMsgVersionsForTesting(1);
    auto read = Read<CConfigUpdateImageMsgQ>(v0);
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->IsFrameOk());
    EXPECT_STREQ(read->GetFileName().CStr(), "snap.bmp");
    EXPECT_EQ(read->GetExposure(), 5);
    EXPECT_EQ(read->GetSessionId(), 99);
    // Version 0 ends after the file name and has no zoom fields, so the getters report off and
    // zero instead of reading the bytes that follow the name.
    EXPECT_FALSE(read->GetZoomOn());
    EXPECT_EQ(read->GetZoomX1(), 0);
    ASSERT_TRUE(read->Upgrade());
    std::vector<uint8_t> up = Bytes(*read);
    ASSERT_EQ(up.size(), 100u);
    EXPECT_EQ(U16At(up, 11), 1);
    // Offsets 89 to 97 are the nine bytes the upgrade inserts, four 2-byte numbers and the flag:
    // 91 + 9 = 100. They have to be cleared, because 89 and 90 held the old trailing bytes.
    for (size_t i = 89; i <= 97; ++i) EXPECT_EQ(up[i], 0) << i;
    // The session, exposure and file name occupy 17 to 88 in both layouts and are copied
    // unchanged.
    EXPECT_TRUE(std::equal(v0.begin() + 17, v0.begin() + 89, up.begin() + 17));
    EXPECT_TRUE(FrameIntact(up));
    EXPECT_STREQ(read->GetFileName().CStr(), "snap.bmp");

    // The lengths: 91 only at 0, 100 only at 1.
    std::vector<uint8_t> wrong = v0;
    wrong[11] = 1;
    wrong[wrong.size() - 2] = Xor(wrong, wrong.size() - 2);
    auto bad = Read<CConfigUpdateImageMsgQ>(wrong);
    ASSERT_TRUE(bad);
    EXPECT_FALSE(bad->IsFrameOk());
    // An upgrade relies on the length and version agreeing, so a frame that fails the format check
    // is refused and not converted.
    EXPECT_FALSE(bad->Upgrade());
}

TEST_F(ConfigMessagesTest, SystemInformationHasTwoLayouts)
{
    const uint8_t hardware[3] = {2, 1, 7};
    const uint8_t second[3] = {4, 5, 6};
    CConfigSystemInformationMsgR v1(7, 3, "Unit A", hardware, 1600000000, "SN-0001", "00:11:22:33:44:55", 1700000000, second);
    std::vector<uint8_t> f = Bytes(v1);
    EXPECT_EQ(f, Frame(7, 181, 1, 3,
                       Payload().Text("Unit A", 64).U8(2).U8(1).U8(7).U32(1600000000).Text("SN-0001", 15)
                           .Text("00:11:22:33:44:55", 18).U32(1700000000).U8(4).U8(5).U8(6).bytes));
    EXPECT_TRUE(v1.IsResponse());

    // Replies of this type also follow the table, so it has to be lowered before the version 0
    // message is constructed.
    ASSERT_TRUE(LowerMsgVersion(181, 1));
    CConfigSystemInformationMsgR v0(7, 3, "Unit A", hardware, 1600000000, "SN-0001", "00:11:22:33:44:55", 1700000000, second);
    const std::vector<uint8_t> f0 = Bytes(v0);
    ASSERT_EQ(f0.size(), 127u);
    // Version 0 has a single version triple, directly after the 64-byte name at 17 + 64 = 81, and
    // it holds the values that version 1 keeps at the end of its payload. Hence 127 bytes against
    // 130.
    EXPECT_EQ(f0[81], 4);
    ResetMsgVersionsForTesting(1);
    auto read = Read<CConfigSystemInformationMsgR>(f0);
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->IsFrameOk());
    EXPECT_TRUE(read->IsResponse());
    // The triple at 81 must not be mistaken for the hardware version, which sits at that offset in
    // version 1. Version 0 does not carry a hardware version, so it reads as zero.
    EXPECT_EQ(read->GetHardwareVersion(0), 0);
    EXPECT_EQ(read->GetSecondVersion(2), 6);
    EXPECT_STREQ(read->GetMacAddress().CStr(), "00:11:22:33:44:55");
    ASSERT_TRUE(read->Upgrade());
    // The upgrade moves the triple to the end and fills the hardware version with zeros, so the
    // reference is built with zeros and not with the hardware values used above.
    const uint8_t zero[3] = {0, 0, 0};
    EXPECT_EQ(Bytes(*read),
              Bytes(CConfigSystemInformationMsgR(7, 3, "Unit A", zero, 1600000000, "SN-0001", "00:11:22:33:44:55",
                                                 1700000000, second)));
    EXPECT_EQ(read->GetSecondVersion(0), 4);

    // 127 bytes labelled version 1 are badly formatted.
    std::vector<uint8_t> wrong = f0;
    wrong[11] = 1;
    wrong[wrong.size() - 2] = Xor(wrong, wrong.size() - 2);
    auto bad = Read<CConfigSystemInformationMsgR>(wrong);
    ASSERT_TRUE(bad);
    EXPECT_FALSE(bad->IsFrameOk());
}

TEST_F(ConfigMessagesTest, RepliesRoundTripWithTheResponseFlag)
{
    CConfigLoginMsgR login(7, 5, 0x7FFF0001);
    EXPECT_EQ(Bytes(login), Frame(7, 180, 0, 5, Payload().I32(0x7FFF0001).bytes));
    const std::string longText(300, 'd');
    CConfigGetEntryMsgR entry(7, 6, "Global/SystemId", "12", longText.c_str(), "second");
    std::vector<uint8_t> f = Bytes(entry);
    // 17 + 64 + 64 + 256 + 256 + 2 = 659. The 300-character description is cut to 255 characters
    // and a NUL, so an overlong text does not change the frame length.
    ASSERT_EQ(f.size(), 659u);
    EXPECT_EQ(f, Frame(7, 183, 0, 6, Payload().Text("Global/SystemId", 64).Text("12", 64).Text(longText, 256).Text("second", 256).bytes));
    auto read = Read<CConfigGetEntryMsgR>(f);
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->IsResponse());
    EXPECT_EQ(read->GetDescription1().GetLength(), 255);
    EXPECT_STREQ(read->GetDescription2().CStr(), "second");
    auto readLogin = Read<CConfigLoginMsgR>(Bytes(login));
    ASSERT_TRUE(readLogin);
    EXPECT_TRUE(readLogin->IsResponse());
    EXPECT_EQ(readLogin->GetSessionId(), 0x7FFF0001);
    EXPECT_EQ(Captured([&] { readLogin->Dump(); read->Dump(); }), "");

    CTrafficLightData light;
    TwoLamps(light, 6);
    // This reply is given its version as an argument, so version 0 can be built while the table
    // stands at 1. Its length is 17 + 40 + 2 = 59.
    CConfigGetTrafficLightMsgR v0(7, 8, 0, light);
    ASSERT_EQ(v0.GetFrameLength(), 59);
    auto readLight = Read<CConfigGetTrafficLightMsgR>(Bytes(v0));
    ASSERT_TRUE(readLight);
    // Reading leaves the reply at version 0; this call converts it. The result must equal a reply
    // built directly at version 1 from the same lamps.
    ASSERT_TRUE(readLight->Upgrade());
    EXPECT_EQ(Bytes(*readLight), Bytes(CConfigGetTrafficLightMsgR(7, 8, 1, light)));
}

TEST_F(ConfigMessagesTest, OutputActuatorRecordsClipTheirConditions)
{
    Payload record;
    // The record head claims 20 conditions, but the layout has room for 16, which the loop below
    // fills with 10 bytes each. The record is therefore 11 + 160 = 171 bytes whatever the count
    // says.
    record.U32(44).U8(1).U8(3).U32(2500).U8(20);
    for (int i = 0; i < 16; ++i) record.U32(100 + i).U8(static_cast<uint8_t>(i)).U8(2).U32(1000 + i);
    auto set = Read<CConfigSetOutputActuatorMsgQ>(Frame(7, 178, 0, 1, Payload().I32(3).U16(1).Raw(record.bytes).I32(-9).bytes));
    ASSERT_TRUE(set);
    EXPECT_TRUE(set->IsFrameOk());
    EXPECT_EQ(set->GetActuatorId(), 44u);
    EXPECT_EQ(set->GetOutputId(), 3);
    EXPECT_EQ(set->GetTime(), 2500u);
    // The count is clipped to the 16 slots, so a caller looping up to it stays inside the record.
    // Index 15 is the last slot, giving 100 + 15 = 115 and 1000 + 15 = 1015, and index 16 reads as
    // 0.
    EXPECT_EQ(set->GetNumConditions(), 16);
    EXPECT_EQ(set->GetConditionDetectorId(15), 115u);
    EXPECT_EQ(set->GetConditionValue(15), 1015u);
    EXPECT_EQ(set->GetConditionField(16), 0);
    // The old id lies behind all 16 slots, at 17 + 4 + 2 + 171 = 194. Locating it from the claimed
    // count of 20 would point past the end of the frame.
    EXPECT_EQ(set->GetOldId(), -9);
    auto reply = Read<CConfigGetOutputActuatorMsgR>(Frame(7, 199, 0, 1, record.bytes));
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->IsFrameOk());
    EXPECT_TRUE(reply->IsResponse());
    EXPECT_EQ(reply->GetConditionOperator(3), 2);
    EXPECT_EQ(reply->GetOperator(), 1);
}

TEST_F(ConfigMessagesTest, EveryOtherRequestAndReplyReadsItsFields)
{
    struct Case {
        uint16_t type;
        std::vector<uint8_t> payload;
        // Receives the message through its base class. The checks cast to a reference, and such a
        // cast throws std::bad_cast when the factory created another class, so a bare cast with
        // its result discarded is still a test of the type.
        std::function<void(const CMsg&)> check;
    };
    // Builds a check that reads the session straight from the frame at offset 17, without going
    // through a message class. The expected number is captured by value because the returned
    // lambda outlives this call.
    const auto session = [](int32_t expected) {
        return [expected](const CMsg& m) {
            const int32_t got = static_cast<int32_t>(wire::LoadU32(m.GetFrame() + 17));
            EXPECT_EQ(got, expected) << m.GetType();
        };
    };
    const std::vector<uint8_t> language = {1, 2, 3, 4, 5, 6, 7, 8};
    const std::vector<Case> cases = {
        {129, Payload().I32(-11).bytes, [](const CMsg& m) { EXPECT_EQ(dynamic_cast<const CConfigLogoutMsgQ&>(m).GetSessionId(), -11); }},
        {131, Payload().I32(12).bytes, [](const CMsg& m) { EXPECT_EQ(dynamic_cast<const CConfigSyncTimeMsgQ&>(m).GetSessionId(), 12); }},
        {134, Payload().I32(13).bytes, session(13)},
        {135, Payload().I32(14).bytes, [](const CMsg& m) { EXPECT_EQ(dynamic_cast<const CConfigFormatRWPartitionMsgQ&>(m).GetSessionId(), 14); }},
        {137, Payload().I32(15).bytes, [](const CMsg& m) { EXPECT_EQ(dynamic_cast<const CConfigSystemInformationMsgQ&>(m).GetSessionId(), 15); }},
        {138, Payload().I32(16).Text("status.txt", 64).bytes,
         [](const CMsg& m) { EXPECT_STREQ(dynamic_cast<const CConfigExportStatusMsgQ&>(m).GetPath().CStr(), "status.txt"); }},
        {139, Payload().I32(17).Text("in.cfg", 64).bytes,
         [](const CMsg& m) { EXPECT_STREQ(dynamic_cast<const CConfigImportConfigurationMsgQ&>(m).GetPath().CStr(), "in.cfg"); }},
        {140, Payload().I32(18).Text("out.cfg", 64).bytes,
         [](const CMsg& m) { EXPECT_STREQ(dynamic_cast<const CConfigExportConfigurationMsgQ&>(m).GetPath().CStr(), "out.cfg"); }},
        {141, Payload().I32(19).bytes, [](const CMsg& m) { (void)dynamic_cast<const CConfigApplyChangesMsgQ&>(m); }},
        {142, Payload().I32(20).bytes, [](const CMsg& m) { (void)dynamic_cast<const CConfigDiscardChangesMsgQ&>(m); }},
        {143, Payload().I32(21).bytes, [](const CMsg& m) { (void)dynamic_cast<const CConfigRestartMsgQ&>(m); }},
        {150, Payload().I32(22).bytes, [](const CMsg& m) { (void)dynamic_cast<const CConfigGetEntriesCountMsgQ&>(m); }},
        {153, Payload().I32(23).Text("OSD/Active", 64).bytes,
         [](const CMsg& m) { EXPECT_STREQ(dynamic_cast<const CConfigRestoreEntryMsgQ&>(m).GetName().CStr(), "OSD/Active"); }},
        {160, Payload().I32(24).bytes, [](const CMsg& m) { (void)dynamic_cast<const CConfigGetDetectorsCountMsgQ&>(m); }},
        {167, Payload().I32(25).bytes, [](const CMsg& m) { (void)dynamic_cast<const CConfigGetTrafficLightsCountMsgQ&>(m); }},
        {168, Payload().I32(26).I32(3).U32(0xCAFE).bytes,
         [](const CMsg& m) {
             EXPECT_EQ(dynamic_cast<const CConfigRemoveTrafficLightMsgQ&>(m).GetIndex(), 3);
             EXPECT_EQ(dynamic_cast<const CConfigRemoveTrafficLightMsgQ&>(m).GetTrafficLightId(), 0xCAFEu);
         }},
        {169, Payload().I32(27).I32(-1).U32(8).bytes,
         [](const CMsg& m) { EXPECT_EQ(dynamic_cast<const CConfigGetTrafficLightMsgQ&>(m).GetTrafficLightId(), 8u); }},
        {173, Payload().I32(28).bytes, [](const CMsg& m) { (void)dynamic_cast<const CConfigGetLanguageMsgQ&>(m); }},
        {174, Payload().I32(29).Raw(language).bytes,
         [&](const CMsg& m) {
             const uint8_t* bytes = dynamic_cast<const CConfigSetLanguageMsgQ&>(m).GetLanguage();
             ASSERT_NE(bytes, nullptr);
             EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 8), language);
         }},
        {175, Payload().I32(30).bytes, [](const CMsg& m) { (void)dynamic_cast<const CConfigGetOutputActuatorsCountMsgQ&>(m); }},
        {176, Payload().I32(31).I32(2).U32(5).bytes,
         [](const CMsg& m) { EXPECT_EQ(dynamic_cast<const CConfigRemoveOutputActuatorMsgQ&>(m).GetIndex(), 2); }},
        {177, Payload().I32(32).I32(-1).U32(6).bytes,
         [](const CMsg& m) { EXPECT_EQ(dynamic_cast<const CConfigGetOutputActuatorMsgQ&>(m).GetActuatorId(), 6u); }},
        {182, Payload().U32(140).bytes, [](const CMsg& m) { EXPECT_EQ(dynamic_cast<const CConfigGetEntriesCountMsgR&>(m).GetCount(), 140u); }},
        {184, Payload().U32(4).bytes, [](const CMsg& m) { EXPECT_EQ(dynamic_cast<const CConfigGetDetectorsCountMsgR&>(m).GetCount(), 4u); }},
        {189, Payload().U32(2).bytes, [](const CMsg& m) { EXPECT_EQ(dynamic_cast<const CConfigGetTrafficLightsCountMsgR&>(m).GetCount(), 2u); }},
        {197, Payload().Raw(language).bytes,
         [&](const CMsg& m) { EXPECT_NE(dynamic_cast<const CConfigGetLanguageMsgR&>(m).GetLanguage(), nullptr); }},
        {198, Payload().U32(0).bytes, [](const CMsg& m) { EXPECT_EQ(dynamic_cast<const CConfigGetOutputActuatorsCountMsgR&>(m).GetCount(), 0u); }},
    };
    for (const Case& c : cases) {
        // The version comes from the table, since the types listed here do not all have to start
        // at the same one. A new entry then needs only its type, payload and check.
        const std::vector<uint8_t> f = Frame(7, c.type, static_cast<uint16_t>(GetMsgCurrentVersion(c.type)), 61, c.payload);
        // The factory picks the class from the frame's bytes, and the unique_ptr takes ownership
        // of the result. It is tested for null before anything else uses it.
        std::unique_ptr<CMsg> m(CreateMsg(f.data(), static_cast<int32_t>(f.size())));
        ASSERT_TRUE(m) << c.type;
        EXPECT_TRUE(m->IsFrameOk()) << c.type;
        // Among the types in this list, numbers from 180 upwards are replies and lower ones are
        // requests. A new entry has to fit this split.
        EXPECT_EQ(m->IsResponse(), c.type >= 180) << c.type;
        EXPECT_EQ(m->GetId(), 61u) << c.type;
        c.check(*m);
        EXPECT_EQ(Captured([&] { m->Dump(); }), "") << c.type;
    }
}
