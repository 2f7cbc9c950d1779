// Frame, factory, flags, identifiers, version table, downgrade, names, acknowledgement and refusal.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "CAckMsg.h"
#include "CMsg.h"
#include "CNakMsg.h"
#include "MsgTypeTable.h"
#include "aLog.h"

namespace {

// An encoder written here, apart from the code under test.
std::vector<uint8_t> Frame(uint32_t unit, uint16_t type, uint16_t version, uint32_t id, std::vector<uint8_t> payload)
{
    // Layout by offset: 0 the start byte, 1 to 4 the unit, 5 to 8 the length, 9 and 10 the type,
    // 11 and 12 the version, 13 to 16 the id, then the payload from 17, the check byte and the end
    // byte.
    std::vector<uint8_t> f;
    auto u32 = [&](uint32_t v) {
        // Least significant byte first: 0x01020304 goes out as 04 03 02 01.
        for (int i = 0; i < 4; ++i) f.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    // The length counts the whole frame, itself included: 17 header bytes, the payload, the check
    // byte and the end byte.
    const uint32_t length = static_cast<uint32_t>(payload.size() + 19);
    f.push_back(0x02);
    u32(unit);
    u32(length);
    f.push_back(static_cast<uint8_t>(type));
    f.push_back(static_cast<uint8_t>(type >> 8));
    f.push_back(static_cast<uint8_t>(version));
    f.push_back(static_cast<uint8_t>(version >> 8));
    u32(id);
    f.insert(f.end(), payload.begin(), payload.end());
    uint8_t x = 0;
    // The XOR runs over everything so far, start byte included. The end byte is appended
    // afterwards and stays outside it, which the corruption cases below depend on.
    for (uint8_t b : f) x ^= b;
    f.push_back(x);
    f.push_back(0x03);
    return f;
}

// Takes a copy, so bytes saved before a change can be compared with those after it.
std::vector<uint8_t> Bytes(const CMsg& m) { return std::vector<uint8_t>(m.GetFrame(), m.GetFrame() + m.GetFrameLength()); }

// The version table and the id counter belong to the process, so they are reset on both sides of
// each test. A version lowered by one test would otherwise change what the next one sees.
class MsgCore : public ::testing::Test {
protected:
    void SetUp() override { ResetMsgVersionsForTesting(1); }
    void TearDown() override { ResetMsgVersionsForTesting(1); }
};

TEST_F(MsgCore, AcknowledgementFromUnit7ForId9HasTheGoldenBytes)
{
    CAckMsg ack(7, 9);
    // Written out by hand instead of through Frame, so an error shared by the encoder and the
    // library would show. 0x13 is the length 19 and 0xC0 the type 192; the check byte works out as
    // 02 ^ 07 ^ 13 ^ C0 ^ 09 = DF.
    std::vector<uint8_t> expected = {0x02, 0x07, 0, 0, 0, 0x13, 0, 0, 0, 0xC0, 0x00, 0x00, 0x00, 0x09, 0, 0, 0};
    uint8_t x = 0;
    for (uint8_t b : expected) x ^= b;
    expected.push_back(x);
    expected.push_back(0x03);
    EXPECT_EQ(Bytes(ack), expected);
    EXPECT_TRUE(ack.IsResponse());
    EXPECT_TRUE(ack.IsFrameOk());
}

TEST_F(MsgCore, RefusalCarriesCodeSubcodeAndRefusedId)
{
    CNakMsg nak(0x01020304, 0xA1B2C3D5, NKC_INCOMPATIBLE_VERSION, 17);
    // The refused message's id travels in the header's id field, and the payload holds just the
    // code and the subcode, 21 bytes in all.
    EXPECT_EQ(Bytes(nak), Frame(0x01020304, 193, 0, 0xA1B2C3D5, {6, 17}));
    EXPECT_EQ(nak.GetCode(), 6);
    EXPECT_EQ(nak.GetSubcode(), 17);
    EXPECT_TRUE(nak.IsResponse());
}

TEST_F(MsgCore, ReceivedRefusalOfHigherVersionWithoutCodeGivesNoCode)
{
    std::vector<uint8_t> f = Frame(1, 193, 1, 5, {});  // 19 bytes, version 1: any length passes
    CNakMsg nak(f.data(), static_cast<int32_t>(f.size()));
    EXPECT_TRUE(nak.IsFrameOk());
    EXPECT_FALSE(nak.IsVersionSupported());
    EXPECT_FALSE(nak.HasCode());
    // -1 lies outside the 0 to 255 of a real code byte, so an absent code cannot be mistaken for
    // one.
    EXPECT_EQ(nak.GetCode(), -1);
    EXPECT_EQ(nak.GetSubcode(), -1);
    testing::internal::CaptureStdout();
    nak.Dump();
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Code    = Unknown\n"), std::string::npos);
}

TEST_F(MsgCore, RefusalAtVersion0MustBe21Bytes)
{
    // One payload byte makes 20 bytes: the code is there but the subcode is not.
    std::vector<uint8_t> f = Frame(1, 193, 0, 5, {1});
    std::unique_ptr<CMsg> m(CreateMsg(f.data(), static_cast<int32_t>(f.size())));
    ASSERT_TRUE(m);
    EXPECT_FALSE(m->IsFrameOk());
    // The type alone makes it a response, even when the frame is refused.
    EXPECT_TRUE(m->IsResponse());
}

// The three flags are independent: frameOk covers the layout, checkOk the check byte and versionOk
// the version table. A bad start byte clears two of them because it is also part of the XOR, while
// a bad end byte clears only frameOk.
TEST_F(MsgCore, ReceivedFrameFlagsFollowCheckByteEtxAndVersion)
{
    struct Case {
        const char* what;
        int corruptAt;  // -1 none; -2 last byte (ETX); -3 check byte
        uint16_t type, version;
        bool frameOk, checkOk, versionOk;
    } cases[] = {
        {"intact ack", -1, 192, 0, true, true, true},
        {"bad check byte", -3, 192, 0, true, false, true},
        {"bad ETX (outside the check byte)", -2, 192, 0, false, true, true},
        {"bad STX", 0, 192, 0, false, false, true},
        {"ack of version 1", -1, 192, 1, true, true, false},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> f = Frame(3, c.type, c.version, 11, {});
        const int n = static_cast<int>(f.size());
        if (c.corruptAt == -2) f[n - 1] ^= 0x40;
        if (c.corruptAt == -3) f[n - 2] ^= 0x01;
        // Only a real offset gets here; the negative markers were handled above. Flipping one bit
        // guarantees a changed byte.
        if (c.corruptAt >= 0) f[c.corruptAt] ^= 0x10;
        std::unique_ptr<CMsg> m(CreateMsg(f.data(), n));
        ASSERT_TRUE(m) << c.what;
        EXPECT_EQ(m->IsFrameOk(), c.frameOk) << c.what;
        EXPECT_EQ(m->IsChecksumOk(), c.checkOk) << c.what;
        EXPECT_EQ(m->IsVersionSupported(), c.versionOk) << c.what;
    }
}

TEST_F(MsgCore, IncidenceEventOfVersion3IsNotSupported)
{
    // 104 is the full length of the version-2 event, so the payload is 85 bytes. Both frames have
    // this size, and only the version tells them apart.
    std::vector<uint8_t> f = Frame(1, 3, 3, 1, std::vector<uint8_t>(104 - 19, 0));
    CMsg m(f.data(), static_cast<int32_t>(f.size()));
    EXPECT_FALSE(m.IsVersionSupported());
    EXPECT_FALSE(m.IsFrameOk());  // no version-3 layout either
    std::vector<uint8_t> g = Frame(1, 3, 2, 1, std::vector<uint8_t>(104 - 19, 0));
    CMsg v2(g.data(), static_cast<int32_t>(g.size()));
    EXPECT_TRUE(v2.IsVersionSupported());
    EXPECT_TRUE(v2.IsFrameOk());
}

TEST_F(MsgCore, FactoryRefusesShortDatagramsAndTypesWithoutClass)
{
    std::vector<uint8_t> ack = Frame(1, 192, 0, 1, {});
    // The buffer holds a whole frame, but the length passed in counts: 16 is one byte short of the
    // header.
    EXPECT_EQ(CreateMsg(ack.data(), 16), nullptr);
    EXPECT_EQ(CreateMsg(nullptr, 19), nullptr);

    // 256 and 0xFFFF have a non-zero high byte. If only the low byte were looked up, 256 would
    // pass for type 0, which has a class.
    for (uint16_t type : {44, 144, 149, 255, 256, 0xFFFF}) {
        std::vector<uint8_t> f = Frame(1, type, 0, 1, {0});
        testing::internal::CaptureStdout();
        EXPECT_EQ(CreateMsg(f.data(), static_cast<int32_t>(f.size())), nullptr) << type;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << type;
    }
}

// Any peer can send them: they go to the log at the Verbose level, one datagram in twenty, and never to
// standard output.
TEST_F(MsgCore, TypesWithoutClassAreLoggedThinnedAtVerbose)
{
    const std::string logPath = testing::TempDir() + "MsgCoreUnknownTypes.log";
    // Lines left by an earlier run would upset the count below.
    std::remove(logPath.c_str());
    std::vector<uint8_t> f = Frame(1, 44, 0, 1, {0});
    {
        // The log lives only inside this block, so it is finished before the file is read back.
        aLog log(logPath.c_str(), 0, false, false);
        log.SetLevel(aLog::LevelVerbose);
        testing::internal::CaptureStdout();
        for (int i = 0; i < 40; ++i) EXPECT_EQ(CreateMsg(f.data(), static_cast<int32_t>(f.size())), nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        // At this level the next forty datagrams must add no line.
        log.SetLevel(aLog::LevelMessage);
        for (int i = 0; i < 40; ++i) EXPECT_EQ(CreateMsg(f.data(), static_cast<int32_t>(f.size())), nullptr);
    }
    std::FILE* file = std::fopen(logPath.c_str(), "r");
    ASSERT_NE(file, nullptr);
    std::vector<std::string> lines;
    char line[2048];
    while (std::fgets(line, sizeof(line), file) != nullptr) lines.push_back(line);
    std::fclose(file);
    std::remove(logPath.c_str());
    // One in twenty of the first forty gives two lines. Forty calls in a row contain two logged
    // ones wherever the count stood when the test began, so datagrams dropped by earlier tests do
    // not matter.
    ASSERT_EQ(lines.size(), 2u);
    for (const std::string& l : lines) {
        EXPECT_NE(l.find(" | Verbose  | "), std::string::npos) << l;
        EXPECT_NE(l.find("CreateMsg: Unknown message type 44, dropped"), std::string::npos) << l;
    }
}

TEST_F(MsgCore, FactoryAccepts17And18ByteDatagramsWithFrameNotOk)
{
    std::vector<uint8_t> f = Frame(1, 192, 0, 1, {});
    // 17 bytes hold just the header and 18 add one byte more, so the end byte is missing in both.
    // The length field still says 19.
    for (int32_t n : {17, 18}) {
        std::unique_ptr<CMsg> m(CreateMsg(f.data(), n));
        ASSERT_TRUE(m) << n;
        EXPECT_FALSE(m->IsFrameOk()) << n;
        // GetFrameLength is the size received, not the 19 that the header claims.
        EXPECT_EQ(m->GetFrameLength(), n);
    }
}

TEST_F(MsgCore, AccessorsAreBoundedAndReadTheHeader)
{
    std::vector<uint8_t> f = Frame(0xDEADBEEF, 192, 0, 0x12345677, {});
    std::unique_ptr<CMsg> m(CreateMsg(f.data(), 19));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->GetUnitId(), 0xDEADBEEFu);
    EXPECT_EQ(m->GetLength(), 19u);
    EXPECT_EQ(m->GetType(), 192);
    EXPECT_EQ(m->GetId(), 0x12345677u);
    // Bytes 16 to 19 are asked for, but the last offset is 18. The result is 0, not a value made
    // from the bytes that exist.
    EXPECT_EQ(m->GetU32(16), 0u);  // runs past the end
    EXPECT_EQ(m->GetU8(19), 0);
    EXPECT_EQ(m->GetU8(-1), 0);
    // Offsets 10 to 19 would need a 20-byte frame, so the pointer is null instead of a shorter
    // range.
    EXPECT_EQ(m->GetBytes(10, 10), nullptr);
    EXPECT_EQ(m->GetText(15, 8).GetLength(), 0);
    EXPECT_EQ(m->GetTypeName(), "MT_ACK");

    // A message without a datagram still answers its accessors, with zeros and false flags.
    CMsg empty(nullptr, 0);
    EXPECT_EQ(empty.GetType(), 0);
    EXPECT_FALSE(empty.IsFrameOk());
    EXPECT_FALSE(empty.IsChecksumOk());
}

TEST_F(MsgCore, SetUnitIdChangesOnlyTheUnitBytes)
{
    CAckMsg ack(7, 9);
    std::vector<uint8_t> before = Bytes(ack);
    ack.SetUnitId(0x0A0B0C0D);
    std::vector<uint8_t> after = Bytes(ack);
    // The check byte is among the bytes that must not change, so after SetUnitId it no longer fits
    // the frame.
    for (size_t i = 0; i < before.size(); ++i) {
        if (i >= 1 && i <= 4) continue;
        EXPECT_EQ(before[i], after[i]) << i;
    }
    EXPECT_EQ(ack.GetUnitId(), 0x0A0B0C0Du);
    // Whoever changes the unit must call this before the frame is used; only then does it equal a
    // frame encoded with the new unit.
    ack.UpdateChecksum();
    EXPECT_EQ(Bytes(ack), Frame(0x0A0B0C0D, 192, 0, 9, {}));
}

TEST_F(MsgCore, IdsStartAtTheGivenValueAndGrowByTwo)
{
    EXPECT_EQ(NextMsgId(), 1u);
    EXPECT_EQ(NextMsgId(), 3u);
    EXPECT_EQ(NextMsgId(), 5u);
    InitMsgVersions(101);  // already set up: changes nothing
    EXPECT_EQ(NextMsgId(), 7u);
    ResetMsgVersionsForTesting(0xFFFFFFFF);
    EXPECT_EQ(NextMsgId(), 0xFFFFFFFFu);
    // 0xFFFFFFFF + 2 is 1 in 32 bits, so the ids stay odd across the wrap and 0 is never produced
    // here.
    EXPECT_EQ(NextMsgId(), 1u);  // wraps at 2^32
}

TEST_F(MsgCore, RandomFirstIdsAreOddAndDiffer)
{
    uint32_t a = RandomFirstMsgId(), b = RandomFirstMsgId(), c = RandomFirstMsgId();
    EXPECT_EQ(a & 1u, 1u);
    EXPECT_EQ(b & 1u, 1u);
    EXPECT_EQ(c & 1u, 1u);
    // Two random values may be equal by chance, so only three equal ones count as a failure.
    EXPECT_FALSE(a == b && b == c);
}

TEST_F(MsgCore, VersionTableHoldsTheCompiledVersions)
{
    // Pairs of type and current version. A type not listed is expected to be at 0, so raising a
    // version in the library needs an entry here.
    const std::pair<int, int> nonZero[] = {{3, 2},   {37, 1},  {41, 3},  {46, 1},  {69, 1},  {73, 3},  {74, 3},
                                           {75, 3},  {76, 3},  {78, 1},  {79, 3},  {137, 1}, {162, 3}, {163, 3},
                                           {164, 3}, {165, 3}, {166, 3}, {169, 1}, {170, 1}, {171, 1}, {172, 3},
                                           {181, 1}, {185, 3}, {186, 3}, {187, 3}, {188, 3}, {190, 1}, {191, 3}};
    int expected[256] = {};
    for (auto& p : nonZero) expected[p.first] = p.second;
    for (int t = 0; t < 256; ++t) {
        EXPECT_EQ(GetMsgCurrentVersion(t), expected[t]) << t;
        EXPECT_EQ(GetMsgMinimumVersion(t), 0) << t;
    }
    // Types beyond the 256 table entries must give 0 and not read outside the table.
    EXPECT_EQ(GetMsgCurrentVersion(1000), 0);
    EXPECT_EQ(GetMsgCurrentVersion(0xFFFFFFFFu), 0);
}

TEST_F(MsgCore, DowngradeOfDetectorInformationQueryStepsToZeroThenFails)
{
    std::vector<uint8_t> f = Frame(2, 41, 3, 77, {5, 0, 0, 0});
    CMsg m(f.data(), static_cast<int32_t>(f.size()));
    ASSERT_TRUE(m.IsFrameOk());
    // Each step lowers the table and the message together. The payload is the same in these
    // versions, so only the version field and the check byte change.
    for (int expected = 2; expected >= 0; --expected) {
        ASSERT_TRUE(m.Downgrade());
        EXPECT_EQ(GetMsgCurrentVersion(41), expected);
        EXPECT_EQ(m.GetVersion(), expected);
        EXPECT_EQ(Bytes(m), Frame(2, 41, static_cast<uint16_t>(expected), 77, {5, 0, 0, 0}));
    }
    std::vector<uint8_t> before = Bytes(m);
    // At version 0 there is nothing older: the call fails and leaves both the datagram and the
    // table as they were.
    EXPECT_FALSE(m.Downgrade());
    EXPECT_EQ(Bytes(m), before);
    EXPECT_EQ(GetMsgCurrentVersion(41), 0);
}

TEST_F(MsgCore, DowngradeStepsFromTheMessagesOwnVersionOnce)
{
    std::vector<uint8_t> f = Frame(2, 41, 3, 77, {5, 0, 0, 0});
    // Both messages are version 3, as if two requests had been sent before the first refusal came
    // back. 23 bytes is the empty frame plus the 4-byte payload.
    CMsg a(f.data(), 23), b(f.data(), 23);
    ASSERT_TRUE(a.Downgrade());
    // The step is taken from the message's own version, so b goes from 3 to 2 and meets the table
    // already there. Stepping from the table would have taken it down to 1.
    ASSERT_TRUE(b.Downgrade());  // a second refusal of the same version 3 lowers nothing more
    EXPECT_EQ(GetMsgCurrentVersion(41), 2);
    EXPECT_EQ(b.GetVersion(), 2);
}

TEST_F(MsgCore, BaseDowngradeLowersTheTableAndKeepsTheDatagram)
{
    // The version-3 speed response (90 bytes) uses the base downgrade.
    std::vector<uint8_t> f = Frame(2, 74, 3, 9, std::vector<uint8_t>(90 - 19, 0x5A));
    CMsg m(f.data(), static_cast<int32_t>(f.size()));
    // True here means that the table went from 3 to 2; the datagram itself still says version 3.
    ASSERT_TRUE(m.Downgrade());
    EXPECT_EQ(GetMsgCurrentVersion(74), 2);
    EXPECT_EQ(Bytes(m), f);
    // Refused again, the unchanged datagram lowers nothing more: false, so it is not sent again for ever.
    EXPECT_FALSE(m.Downgrade());
    EXPECT_EQ(GetMsgCurrentVersion(74), 2);
    EXPECT_EQ(Bytes(m), f);
}

TEST_F(MsgCore, ReencodingTypeWithoutItsClassRefusesToDowngrade)
{
    // A bare CMsg has no older layout to build: nothing changes.
    std::vector<uint8_t> f = Frame(2, 3, 2, 9, std::vector<uint8_t>(104 - 19, 0));
    CMsg m(f.data(), static_cast<int32_t>(f.size()));
    // Version 2 of this type differs in layout from the older ones, so changing the version field
    // alone would give a wrong frame. Without the class to re-encode it, the call must fail before
    // it lowers the table.
    EXPECT_FALSE(m.Downgrade());
    EXPECT_EQ(GetMsgCurrentVersion(3), 2);
    EXPECT_EQ(Bytes(m), f);
}

TEST_F(MsgCore, DowngradeAtVersionZeroIsFalse)
{
    CAckMsg ack(1, 1);
    EXPECT_FALSE(ack.Downgrade());
}

TEST_F(MsgCore, LoweredVersionRefusesNewerReceivedVersions)
{
    std::vector<uint8_t> f = Frame(2, 41, 3, 77, {5, 0, 0, 0});
    CMsg m(f.data(), 23);
    ASSERT_TRUE(m.Downgrade());
    CMsg again(f.data(), 23);
    // The same bytes as m at first, but the table is now at 2, so version 3 counts as too new.
    // Support is judged by the lowered table, not by the compiled version.
    EXPECT_FALSE(again.IsVersionSupported());
}

TEST_F(MsgCore, TypeAndRefusalNames)
{
    EXPECT_EQ(GetMsgTypeName(150), "MT_CNF_GET_ENTRIES_COUNT_QUERY");
    EXPECT_EQ(GetMsgTypeName(0), "MT_INPUT_CHANGED");
    EXPECT_EQ(GetMsgTypeName(199), "MT_CNF_GET_OUTPUT_ACTUATOR_RESPONSE");
    // Gaps inside the table and numbers beyond it get the same fallback name.
    for (uint32_t t : {44u, 144u, 149u, 200u, 256u, 70000u}) EXPECT_EQ(GetMsgTypeName(t), "Error-Switch") << t;

    const char* names[] = {"NKC_UNKNOWN_MESSAGE", "NKC_BAD_FORMAT",        "NKC_UNKNOWN_ERROR",
                           "NKC_BAD_PARAMETERS",  "NKC_CANT_COMPLETE",     "NKC_INCORRECT_UNIT_ID",
                           "NKC_INCOMPATIBLE_VERSION"};
    for (int code = 0; code < 7; ++code) EXPECT_EQ(GetNakCodeName(code), names[code]);
    // Both the first code past the list and a negative one must miss the name array.
    for (int code : {7, 8, 9, 255, -1}) EXPECT_EQ(GetNakCodeName(code), "Unknown") << code;
}

TEST_F(MsgCore, DumpsOfAcknowledgementAndRefusal)
{
    CAckMsg ack(1, 2);
    testing::internal::CaptureStdout();
    ack.Dump();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "CAckMsg::Dump() BEGIN ...\nEtx = 3\nCAckMsg::Dump() END\n\n");

    CNakMsg nak(1, 2, NKC_BAD_FORMAT, 4);
    testing::internal::CaptureStdout();
    nak.Dump();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "CNakMsg::Dump() BEGIN ...\nEtx     = 3\nCode    = NKC_BAD_FORMAT\nSubcode = 4\nCNakMsg::Dump() END\n\n");

    // A message without a class of its own prints nothing, not even the BEGIN and END lines.
    CMsg bare(nullptr, 0);
    testing::internal::CaptureStdout();
    bare.Dump();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(MsgCore, BuiltMessagesStampTheCurrentVersion)
{
    // Acknowledgement and refusal are at 0 and cannot go lower.
    EXPECT_EQ(CAckMsg(1, 1).GetVersion(), 0);
    EXPECT_EQ(CNakMsg(1, 1, 0, 0).GetVersion(), 0);
    std::vector<uint8_t> nak = Bytes(CNakMsg(1, 1, 0, 0));
    std::unique_ptr<CMsg> read(CreateMsg(nak.data(), static_cast<int32_t>(nak.size())));
    ASSERT_TRUE(read);
    // The factory must pick the class from the type field, since the bytes carry nothing else to
    // tell them apart.
    EXPECT_NE(dynamic_cast<CNakMsg*>(read.get()), nullptr);
    EXPECT_TRUE(read->IsFrameOk() && read->IsChecksumOk() && read->IsVersionSupported() && read->IsResponse());
}

// Run by EveryProcessStartsItsIdsAtARandomOddValue in a fresh process of this program: the start-up
// call the deliverables make, then a later call with 1, which must change nothing.
TEST(MsgIdProcess, PrintFirstIds)
{
    // InitMsgVersions has an effect only the first time in a process, and other tests may already
    // have set the table up. In a normal run this test therefore skips itself.
    if (!std::getenv("KIT_MSG_ID_CHILD")) GTEST_SKIP() << "started only as a child process";
    InitMsgVersions();
    const uint32_t first = NextMsgId();
    InitMsgVersions(1);
    // Must be first + 2. Had the second call restarted the counter, this would be 1.
    const uint32_t second = NextMsgId();
    // The IDS prefix lets the parent find this line among the test framework's own output.
    std::printf("IDS %" PRIu32 " %" PRIu32 "\n", first, second);
}

// The first two ids of a fresh process, read from its standard output; false when none came.
bool FirstIdsOfAFreshProcess(uint32_t* first, uint32_t* second)
{
    // Starts this same program again. The variable is set for the child alone, and the filter
    // limits it to the one test that prints the ids.
    const std::string command = "KIT_MSG_ID_CHILD=1 '" + testing::internal::GetArgvs()[0] +
                                "' --gtest_filter=MsgIdProcess.PrintFirstIds";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return false;
    bool found = false;
    char line[256];
    // Reads on to the end even after the ids are found; closing the pipe early could make the
    // child fail on a later write and spoil its exit status.
    while (std::fgets(line, sizeof line, pipe)) {
        if (!found && std::sscanf(line, "IDS %" SCNu32 " %" SCNu32, first, second) == 2) found = true;
    }
    // pclose comes first in the condition so that the child is waited for even when no ids were
    // found. A child that failed gives false although it printed them.
    return pclose(pipe) == 0 && found;
}

// Two children are needed: one shows that the second set-up call changes nothing, and comparing
// both shows that the starting id differs from process to process.
TEST(MsgIdProcess, EveryProcessStartsItsIdsAtARandomOddValue)
{
    uint32_t a1 = 0, a2 = 0, b1 = 0, b2 = 0;
    ASSERT_TRUE(FirstIdsOfAFreshProcess(&a1, &a2));
    ASSERT_TRUE(FirstIdsOfAFreshProcess(&b1, &b2));
    EXPECT_EQ(a1 & 1u, 1u) << a1;
    EXPECT_EQ(b1 & 1u, 1u) << b1;
    EXPECT_EQ(a2, a1 + 2u);  // a second InitMsgVersions left the counter alone
    EXPECT_EQ(b2, b1 + 2u);
    EXPECT_NE(a1, b1);  // a restarted process does not repeat the ids of the one before
}

}  // namespace
