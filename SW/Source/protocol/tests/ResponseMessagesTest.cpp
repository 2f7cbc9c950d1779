// Responses of the unit protocol: golden bytes, build/read round trips with the response flag, the
// chunk rules (64-bit sums, at most 64,000 bytes), snapshot layouts and their Dump file, detector
// information responses of every kind and version upgraded on read, traffic-light responses.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "CConfigGetQueueDetectorMsgR.h"
#include "CDetectorTasksMsgR.h"
#include "CDetectorsCountMsgR.h"
#include "CIOMsgR.h"
#include "CImageMsgR.h"
#include "CPresenceDetectorInfoMsgR.h"
#include "CQueueDetectorInfoMsgR.h"
#include "CRedLightDetectorInfoMsgR.h"
#include "CSnapshotMsgR.h"
#include "CSpeedDetectorInfoMsgR.h"
#include "CStatusMsgR.h"
#include "CStoppedCarDetectorInfoMsgR.h"
#include "CTrafficLightInfoMsgR.h"
#include "CTrafficLightsCountMsgR.h"
#include "CUnitTasksMsgR.h"
#include "CVersionMsgR.h"
#include "CVideoMsgR.h"
#include "DetectorRecords.h"
#include "TestFrame.h"
#include "TestSupport.h"

using namespace testframe;
using namespace testrecords;
using namespace testsupport;

namespace {

// Some tests lower entries of the message version table, which outlives a single test. Resetting
// it before each one keeps the results independent of the order in which they run.
class ResponseMessagesTest : public testing::Test {
protected:
    void SetUp() override { ResetMsgVersionsForTesting(1); }
};

// Byte i is (7 * i + 3) mod 256: 3, 10, 17 and so on, with 255 at i = 36 followed by 6. Because 7
// is odd, values repeat only after 256 bytes, so a chunk copied from a slightly wrong offset does
// not match.
std::vector<uint8_t> Pattern(size_t n)
{
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    return bytes;
}

// Lengths of the detector-information responses by kind and version, as the protocol gives them.
int ExpectedLength(int32_t kind, int version)
{
    // These are whole frames: 17 header bytes, the record and 2 closing bytes. Version 3 is 57
    // bytes shorter than version 2 for every kind, for example 186 - 129 for kind 2. Only kind 4
    // also differs among the older versions, so its table is indexed by version, which must be 0
    // to 3.
    switch (kind) {
    case 1: return version == 3 ? 90 : 147;
    case 2: return version == 3 ? 129 : 186;
    case 3: return version == 3 ? 65 : 122;
    case 4: { const int l[] = {159, 172, 176, 119}; return l[version]; }
    case 5: return version == 3 ? 86 : 143;
    }
    // No frame has length 0, so an unknown kind fails the caller's length check.
    return 0;
}

// Builds a reply of the kind at a version, reads it back through the factory and checks the
// upgrade: version 3 in the header, the version-3 length, ids kept, the record equal to expected.
template <class Msg, class Data>
void CheckDetectorReply(const Data& record, const Data& expected, int version)
{
    // The kind comes from the record itself, so a message class paired with the wrong record fails
    // at the type byte or the length.
    const int32_t kind = record.GetType();
    Msg built(7, 0x55, static_cast<uint16_t>(version), record);
    const std::vector<uint8_t> f = Bytes(built);
    // The same checks run for many kinds and versions; this label tells which combination failed.
    const std::string where = "kind " + std::to_string(kind) + " v" + std::to_string(version);
    ASSERT_EQ(static_cast<int>(f.size()), ExpectedLength(kind, version)) << where;
    EXPECT_EQ(U16At(f, 11), version) << where;
    EXPECT_TRUE(FrameIntact(f)) << where;
    EXPECT_TRUE(built.IsResponse()) << where;
    // The payload begins at offset 17, so this is byte 21 of the frame.
    EXPECT_EQ(f[17 + 4], kind) << where;  // the type byte sits at 4 of every layout

    // From here on the expected values no longer depend on the version that was built: reading
    // alone must have converted the frame to version 3.
    auto read = Read<Msg>(f);
    ASSERT_TRUE(read) << where;
    EXPECT_TRUE(read->IsFrameOk()) << where;
    EXPECT_TRUE(read->IsVersionSupported()) << where;
    EXPECT_TRUE(read->IsResponse()) << where;
    EXPECT_EQ(read->GetVersion(), 3) << where;
    EXPECT_EQ(read->GetFrameLength(), ExpectedLength(kind, 3)) << where;
    EXPECT_EQ(read->GetId(), 0x55u) << where;
    EXPECT_EQ(read->GetUnitId(), 7u) << where;
    // The conversion changes version, length and payload, so the check byte has to be computed
    // again for the new frame.
    EXPECT_TRUE(FrameIntact(Bytes(*read))) << where;
    Data back;
    ASSERT_TRUE(read->ReadRecord(back)) << where;
    // Callers pass a separate expected record because an older layout may not carry every field of
    // the one that was built.
    EXPECT_TRUE(back == expected) << where;
}

// For kinds whose older layouts carry the whole record, so the record itself is what must come
// back from each version. Msg has to be named by the caller, while Data is deduced.
template <class Msg, class Data>
void CheckEveryVersion(const Data& record)
{
    for (int version = 0; version <= 3; ++version) CheckDetectorReply<Msg>(record, record, version);
}

// The file named on the "Image saved to " line of a snapshot Dump.
std::string SavedPath(const std::string& dump)
{
    const std::string label = "Image saved to ";
    const size_t at = dump.find(label);
    // Without the label the result is an empty path, so opening it fails in the test.
    if (at == std::string::npos) return std::string();
    const size_t from = at + label.size();
    // Stops before the line break. If there is none, the count becomes very large and substr ends
    // at the end of the text.
    return dump.substr(from, dump.find('\n', from) - from);
}

}  // namespace

TEST_F(ResponseMessagesTest, VersionResponseCutsTheNameAndReadsBack)
{
    // Seventy characters do not fit the 64-byte name field. 63 are kept and the last byte of the
    // field, at 17 + 63 = 80, stays zero as the terminator.
    const std::string longName(70, 'n');
    CVersionMsgR built(7, 9, longName.c_str(), 1, 5, 0);
    const std::vector<uint8_t> f = Bytes(built);
    EXPECT_EQ(f, Frame(7, 64, 0, 9, Payload().Text(longName, 64).U8(1).U8(5).U8(0).bytes));
    EXPECT_EQ(f[80], 0);
    EXPECT_TRUE(built.IsResponse());
    auto read = Read<CVersionMsgR>(f);
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->IsResponse());
    EXPECT_EQ(std::string(read->GetName().CStr()), std::string(63, 'n'));
    EXPECT_EQ(read->GetMinor(), 5);

    CVersionMsgR simu(7, 9, "Dunmarrow PX Plus Simu", 1, 5, 0);
    EXPECT_EQ(DumpOf(simu),
              "CVersionMsgR::Dump() BEGIN ...\n"
              "Etx      = 3\n"
              "Name     = Dunmarrow PX Plus Simu\n"
              "Major    = 1\n"
              "Minor    = 5\n"
              "Revision = 0\n"
              "CVersionMsgR::Dump() END\n\n");
}

TEST_F(ResponseMessagesTest, FixedResponsesRoundTripWithTheResponseFlag)
{
    // Each built message is compared with a frame put together by the test helpers, so a mistake
    // shared by the building and reading code cannot hide in a round trip.
    CStatusMsgR status(7, 11, 1700000000);
    EXPECT_EQ(Bytes(status), Frame(7, 66, 0, 11, Payload().U32(1700000000).bytes));
    CIOMsgR io(7, 12, 0x3, 0x2A);
    EXPECT_EQ(Bytes(io), Frame(7, 67, 0, 12, Payload().U32(3).U32(0x2A).bytes));
    CUnitTasksMsgR unitTasks(7, 13, true);
    EXPECT_EQ(Bytes(unitTasks), Frame(7, 70, 0, 13, Payload().U8(1).bytes));
    // The five flags alternate, so exchanging any two neighbours changes the bytes here and the
    // Dump text below.
    CDetectorTasksMsgR tasks(7, 14, 31, true, false, true, false, true);
    EXPECT_EQ(Bytes(tasks), Frame(7, 71, 0, 14, Payload().U32(31).U8(1).U8(0).U8(1).U8(0).U8(1).bytes));
    CDetectorsCountMsgR count(7, 15, 0, 4);
    EXPECT_EQ(Bytes(count), Frame(7, 72, 0, 15, Payload().U32(4).bytes));
    CTrafficLightsCountMsgR lights(7, 16, 2);
    EXPECT_EQ(Bytes(lights), Frame(7, 77, 0, 16, Payload().U32(2).bytes));

    // The factory sees only the raw bytes, so the response flag has to be set on the message it
    // creates and cannot be carried over from the one that was built.
    for (const CMsg* m : std::vector<const CMsg*>{&status, &io, &unitTasks, &tasks, &count, &lights}) {
        std::unique_ptr<CMsg> read(CreateMsg(m->GetFrame(), m->GetFrameLength()));
        ASSERT_TRUE(read);
        EXPECT_TRUE(read->IsResponse()) << m->GetType();
        EXPECT_TRUE(read->IsFrameOk()) << m->GetType();
    }
    auto readTasks = Read<CDetectorTasksMsgR>(Bytes(tasks));
    ASSERT_TRUE(readTasks);
    EXPECT_EQ(readTasks->GetDetectorId(), 31u);
    EXPECT_TRUE(readTasks->GetSendRT());
    EXPECT_FALSE(readTasks->GetSendInc());
    EXPECT_EQ(Read<CIOMsgR>(Bytes(io))->GetOutputChannels(), 0x2Au);
    EXPECT_EQ(Read<CStatusMsgR>(Bytes(status))->GetUpTime(), 1700000000u);

    EXPECT_EQ(DumpOf(unitTasks),
              "CUnitTasksMsgR::Dump() BEGIN ...\nSendInputChangeds     = Yes\nCUnitTasksMsgR::Dump() END\n\n");
    EXPECT_EQ(DumpOf(tasks),
              "CDetectorTasksMsgR::Dump() BEGIN ...\n"
              "DetectorId = 31\n"
              "DetectSum  = Yes\n"
              "DetectInc  = No\n"
              "SendSum    = Yes\n"
              "SendInc    = No\n"
              "SendRT     = Yes\n"
              "CDetectorTasksMsgR::Dump() END\n\n");
    // Channels are printed in decimal: 0x2A appears as 42.
    EXPECT_EQ(DumpOf(io), "CIOMsgR::Dump() BEGIN ...\nInputChannels = 3\nOutputChannels = 42\nCIOMsgR::Dump() END\n\n");
    EXPECT_EQ(DumpOf(count), "CDetectorsCountMsgR::Dump() BEGIN ...\nCount = 4\nCDetectorsCountMsgR::Dump() END\n\n");
    EXPECT_EQ(DumpOf(status), "CStatusMsgR::Dump() BEGIN ...\nUpTime = 1700000000\nCStatusMsgR::Dump() END\n\n");
}

TEST_F(ResponseMessagesTest, ChunkResponsesCutTheirChunkAt64000Bytes)
{
    // 6,000 bytes more than one chunk may hold.
    const std::vector<uint8_t> bytes = Pattern(70000);
    CImageMsgR big(7, 3, 70000, bytes.data(), 70000);
    std::vector<uint8_t> f = Bytes(big);
    // 17 header bytes, 4 for the size, 4 for the chunk length, 64000 of data and 2 closing bytes
    // make 64027.
    ASSERT_EQ(f.size(), 64027u);
    // The size field keeps the full 70000, while the length field next to it tells what this frame
    // really carries. Cutting both would hide from the receiver that more data exists.
    EXPECT_EQ(U32At(f, 17), 70000u);
    EXPECT_EQ(U32At(f, 21), 64000u);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + 64000, f.begin() + 25));
    EXPECT_TRUE(FrameIntact(f));
    auto read = Read<CImageMsgR>(f);
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->IsFrameOk());
    EXPECT_TRUE(read->IsResponse());
    ASSERT_NE(read->GetChunk(), nullptr);
    // Index 63999 is the last byte that was kept, so this also catches a chunk pointer that is off
    // by one.
    EXPECT_EQ(read->GetChunk()[63999], bytes[63999]);

    // With no data the requested length of 100 becomes 0, but the size of 500 is still sent. The
    // frame is then the smallest possible, 27 bytes.
    CImageMsgR empty(7, 3, 500, nullptr, 100);
    EXPECT_EQ(Bytes(empty), Frame(7, 68, 0, 3, Payload().U32(500).U32(0).bytes));
    CVideoMsgR video(7, 4, 1000, bytes.data(), 10);
    EXPECT_EQ(Bytes(video), Frame(7, 84, 0, 4, Payload().U32(1000).U32(10).Raw({bytes.begin(), bytes.begin() + 10}).bytes));
    EXPECT_EQ(DumpOf(video), "CVideoMsgR::Dump() BEGIN ...\nEtx         = 3\nSize        = 1000\nLength      = 10\nCVideoMsgR::Dump() END\n\n");
}

TEST_F(ResponseMessagesTest, ReceivedChunkLengthsAreCheckedWithoutWrapping)
{
    // field is the chunk length the frame claims, total the number of bytes it really has, and ok
    // whether the two agree within the limit.
    struct Case {
        uint32_t field;
        size_t total;
        bool ok;
    };
    // A frame is good when total equals field + 27 and field is at most 64000. A claim of 5 needs
    // 32 bytes, so 31 is refused, and 64001 is refused although its total of 64028 fits exactly.
    const Case cases[] = {
        {0xFFFFFFFFu, 26, false},  // + 27 wraps to 26 in 32 bits
        {0xFFFFFFF0u, 26, false},
        {64000, 64027, true},
        {64001, 64028, false},     // longer than a unit ever sends
        {0, 27, true},
        {5, 31, false},
    };
    for (uint16_t type : {uint16_t(68), uint16_t(84)}) {
        for (const Case& c : cases) {
            std::vector<uint8_t> payload = Payload().U32(1).U32(c.field).bytes;
            // 19 is the header plus the two closing bytes. For a total of 26 the payload shrinks
            // to seven bytes, one less than the size and length fields need, so the frame ends
            // before its own length field is complete.
            payload.resize(c.total - 19, 0xAB);
            const std::vector<uint8_t> f = Frame(7, type, 0, 3, payload);
            std::unique_ptr<CMsg> m(CreateMsg(f.data(), static_cast<int32_t>(f.size())));
            ASSERT_TRUE(m);
            EXPECT_EQ(m->IsFrameOk(), c.ok) << type << " " << c.field << " in " << c.total;
            // Both types must derive from CChunkMsgR; a reference cast throws if one does not.
            const CChunkMsgR& chunk = dynamic_cast<const CChunkMsgR&>(*m);
            // For a claim above the limit the message must not hand out a chunk at all, since a
            // caller would trust the claimed length when reading it.
            if (!c.ok && c.field > 64000) {
                EXPECT_EQ(chunk.GetChunk(), nullptr);
            }
        }
    }
    // A snapshot response claiming 0xFFFFFFFF bytes in 209 (+ 210 wraps) or 64,001.
    for (uint32_t field : {0xFFFFFFFFu, 64001u}) {
        // 190 payload bytes and 19 around them give the 209 bytes wanted, one less than the 210 an
        // empty version-1 snapshot takes.
        std::vector<uint8_t> payload(190, 0);
        std::vector<uint8_t> f = Frame(7, 69, 1, 3, payload);
        // The chunk length sits at offset 204, low byte first.
        for (int i = 0; i < 4; ++i) f[204 + i] = static_cast<uint8_t>(field >> (8 * i));
        // For 64001 the frame is given exactly the length it claims, so only the 64,000 limit can
        // refuse it. The total of 64211 still fits the 16-bit length field.
        f.resize(field == 64001u ? 64001 + 210 : 209);
        f[f.size() - 1] = 0x03;
        f[5] = static_cast<uint8_t>(f.size());
        f[6] = static_cast<uint8_t>(f.size() >> 8);
        // The end byte and the length at offsets 5 and 6 were just changed. The check byte has to
        // come last because it covers the bytes before it, the length included.
        f[f.size() - 2] = Xor(f, f.size() - 2);
        auto m = Read<CSnapshotMsgR>(f);
        ASSERT_TRUE(m);
        EXPECT_FALSE(m->IsFrameOk()) << field;
        EXPECT_EQ(m->GetChunk(), nullptr);
    }
}

TEST_F(ResponseMessagesTest, SnapshotLayoutsClipCountsAndChunk)
{
    // More states than either layout has room for, 40 in version 1 and 15 in version 0. The values
    // 0x100 + i identify their index and use a second byte, so position and width are both
    // checked.
    std::vector<uint32_t> states(45);
    for (uint32_t i = 0; i < 45; ++i) states[i] = 0x100 + i;
    const uint8_t red[5] = {1, 0, 1, 1, 1};
    const std::vector<uint8_t> image = Pattern(70000);

    CSnapshotMsgR v1(7, 21, 3, 812, 45, states.data(), 5, red, 3, 0x21, 70000, image.data(), 70000);
    std::vector<uint8_t> f = Bytes(v1);
    EXPECT_EQ(U16At(f, 11), 1);  // version 3 asked for: written as the current 1
    // The fixed part is 210 bytes: the chunk starts at 208 and 2 closing bytes follow it.
    ASSERT_EQ(f.size(), 64000u + 210);
    EXPECT_TRUE(FrameIntact(f));
    EXPECT_EQ(U32At(f, 17), 812u);
    // The count itself is clipped, not just the list, so a reader never looks for 45 entries in 40
    // slots.
    EXPECT_EQ(U32At(f, 21), 40u);
    // Slot 39 is the last one, at 25 + 156 = 181; the red flag count follows directly at 185.
    EXPECT_EQ(U32At(f, 25 + 4 * 39), 0x100u + 39);
    // Five flags were given and three are kept, in the bytes 189 to 191.
    EXPECT_EQ(U32At(f, 185), 3u);
    EXPECT_EQ(f[189], 1);
    EXPECT_EQ(f[190], 0);
    EXPECT_EQ(f[191], 1);
    EXPECT_EQ(U32At(f, 192), 3u);
    EXPECT_EQ(U32At(f, 196), 0x21u);
    EXPECT_EQ(U32At(f, 200), 70000u);
    EXPECT_EQ(U32At(f, 204), 64000u);
    EXPECT_EQ(f[208], image[0]);

    // Version 0 has 25 state slots less, which moves every later field forward by 100 bytes: the
    // red count from 185 to 85 and the chunk from 208 to 108.
    CSnapshotMsgR v0(7, 21, 0, 812, 45, states.data(), 5, red, 3, 0x21, 70000, image.data(), 1000);
    f = Bytes(v0);
    ASSERT_EQ(f.size(), 1000u + 110);
    EXPECT_EQ(U16At(f, 11), 0);
    EXPECT_EQ(U32At(f, 21), 15u);
    EXPECT_EQ(U32At(f, 25 + 4 * 14), 0x100u + 14);
    EXPECT_EQ(U32At(f, 85), 3u);
    EXPECT_EQ(f[89], 1);
    EXPECT_EQ(U32At(f, 92), 3u);
    EXPECT_EQ(U32At(f, 96), 0x21u);
    EXPECT_EQ(U32At(f, 100), 70000u);
    EXPECT_EQ(U32At(f, 104), 1000u);
    EXPECT_EQ(f[108], image[0]);

    auto read = Read<CSnapshotMsgR>(f);
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->IsFrameOk());
    EXPECT_TRUE(read->IsResponse());
    EXPECT_EQ(read->GetDetectorsCount(), 15u);
    EXPECT_EQ(read->GetDetectorStatus(14), 0x100u + 14);
    // One past the last state, and below one past the last red flag: both give a neutral value
    // instead of reading the field that follows.
    EXPECT_EQ(read->GetDetectorStatus(15), 0u);
    EXPECT_TRUE(read->GetRedFlag(2));
    EXPECT_FALSE(read->GetRedFlag(3));
    EXPECT_EQ(read->GetImageSize(), 70000u);
    EXPECT_EQ(read->GetChunkLength(), 1000u);

    // Version 0 upgraded: the same frame as a fresh version-1 build with those values.
    ASSERT_TRUE(read->Upgrade());
    // The counts are given as 15 and 3 because that is all version 0 kept. Byte equality also
    // requires the 25 new state slots to hold what a fresh build puts there.
    CSnapshotMsgR fresh(7, 21, 1, 812, 15, states.data(), 3, red, 3, 0x21, 70000, image.data(), 1000);
    EXPECT_EQ(Bytes(*read), Bytes(fresh));
    EXPECT_TRUE(read->Upgrade());  // a second call converts nothing
    EXPECT_EQ(Bytes(*read), Bytes(fresh));
    // The upgrade does not depend on the version table: with current[69] lowered to 0 it still
    // gives the version-1 layout.
    ASSERT_TRUE(LowerMsgVersion(69, 1));
    auto again = Read<CSnapshotMsgR>(f);
    ASSERT_TRUE(again);
    ASSERT_TRUE(again->Upgrade());
    EXPECT_EQ(Bytes(*again), Bytes(fresh));
    // The build below asks for version 1 and expects 210 bytes. A build is written at most in the
    // table's current version, so the lowered entry must not remain.
    ResetMsgVersionsForTesting(1);

    // Null arrays are allowed with counts of 0, and a null image turns the requested 500 bytes
    // into an empty chunk.
    CSnapshotMsgR none(7, 21, 1, 0, 0, nullptr, 0, nullptr, 0, 0, 0, nullptr, 500);
    EXPECT_EQ(none.GetFrameLength(), 210);
    EXPECT_EQ(none.GetChunkLength(), 0u);
    EXPECT_EQ(none.GetChunk(), nullptr);
}

TEST_F(ResponseMessagesTest, SnapshotDumpWritesTheChunkToAFreshTemporaryFile)
{
    // mkdtemp replaces the X characters in place, so this has to be a writable array.
    char folderTemplate[] = "/tmp/snapshotdumpXXXXXX";
    char* folder = mkdtemp(folderTemplate);
    ASSERT_NE(folder, nullptr);
    const char* oldTmp = std::getenv("TMPDIR");
    // The text is copied before setenv, which may invalidate the pointer getenv returned.
    // Afterwards oldTmp serves only to tell whether the variable was set.
    const std::string saved = oldTmp ? oldTmp : "";
    // Dump takes its folder from TMPDIR, so pointing it at a new empty folder lets the test
    // account for each file written.
    setenv("TMPDIR", folder, 1);

    const uint32_t states[2] = {5, 9};
    const uint8_t red[1] = {1};
    const std::vector<uint8_t> image = Pattern(300);
    CSnapshotMsgR m(7, 21, 1, 812, 2, states, 1, red, 3, 33, 300, image.data(), 300);
    const std::string first = DumpOf(m);
    const std::string second = DumpOf(m);
    // Ends right after "snapshot_" because the rest of the name differs from one Dump to the next.
    const std::string head = "CSnapshotMsgR::Dump() BEGIN ...\n"
                             "Etx             = 3\n"
                             "Length\t\t     = 300\n"
                             "ImageSize       = 300\n"
                             "Focus\t\t\t = 812\n"
                             "DetectorsStatus = 5,9\n"
                             "Outputs\t\t = 33\n"
                             "Image saved to " + std::string(folder) + "/snapshot_";
    ASSERT_EQ(first.compare(0, head.size(), head), 0) << first;
    ASSERT_EQ(second.compare(0, head.size(), head), 0) << second;
    EXPECT_NE(first, second);  // every Dump takes a new name
    const std::string path = SavedPath(first);
    // The text after the path line must be exactly the END line and a blank line.
    EXPECT_EQ(first.substr(first.find('\n', first.find("Image saved to ")) + 1), "CSnapshotMsgR::Dump() END\n\n");
    std::ifstream file(path, std::ios::binary);
    ASSERT_TRUE(file) << path;
    // The extra parentheses around the first iterator keep the line from being parsed as a
    // function declaration.
    const std::vector<uint8_t> written((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(written, image);
    std::remove(path.c_str());
    std::remove(SavedPath(second).c_str());
    // rmdir succeeds only on an empty folder, so both saved files have to be removed first.
    EXPECT_EQ(rmdir(folder), 0);  // nothing else was left behind
    // A variable that was unset must be unset again; setting it to an empty string would be a
    // different state.
    if (oldTmp) {
        setenv("TMPDIR", saved.c_str(), 1);
    } else {
        unsetenv("TMPDIR");
    }
}

TEST_F(ResponseMessagesTest, DetectorInformationOfEveryKindAndVersionReadsAsVersion3)
{
    // For these four kinds versions 0 to 2 carry everything version 3 does, so nothing may be lost
    // at any version.
    CheckEveryVersion<CPresenceDetectorInfoMsgR>(Presence());
    CheckEveryVersion<CQueueDetectorInfoMsgR>(Queue());
    CheckEveryVersion<CSpeedDetectorInfoMsgR>(Speed());
    CheckEveryVersion<CStoppedCarDetectorInfoMsgR>(StoppedCar());
    // The red-light kind loses what its older layouts lack.
    const CRedLightDetectorData red = RedLight();
    CheckDetectorReply<CRedLightDetectorInfoMsgR>(red, red, 3);
    CheckDetectorReply<CRedLightDetectorInfoMsgR>(red, red, 2);
    // The expected records are built backwards from the full one. Version 1 has no last picture
    // delay, which therefore reads as 0.
    CRedLightDetectorData v1 = RedLight();
    v1.SetLastPictureDelayTimeMs(0);
    CheckDetectorReply<CRedLightDetectorInfoMsgR>(red, v1, 1);
    // Starting from v1 adds the losses up: version 0 also lacks the amber input and the video
    // settings. The missing input reads as -1, not 0.
    CRedLightDetectorData v0 = v1;
    v0.SetAmberInput(-1);
    v0.SetIsVideoEnabled(false);
    v0.SetPreVideoTimeMs(0);
    v0.SetPostVideoTimeMs(0);
    CheckDetectorReply<CRedLightDetectorInfoMsgR>(red, v0, 0);
}

TEST_F(ResponseMessagesTest, UpgradedRepliesCarryVersion3EvenWithALoweredTable)
{
    const std::vector<uint8_t> v0 = Bytes(CQueueDetectorInfoMsgR(7, 8, 0, Queue()));
    // The table is lowered before the read, so an upgrade that took its target from the table
    // would stop at version 2.
    ASSERT_TRUE(LowerMsgVersion(76, 3));  // the table now says 2
    auto read = Read<CQueueDetectorInfoMsgR>(v0);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->GetVersion(), 3);
    EXPECT_EQ(read->GetFrameLength(), 129);
    EXPECT_TRUE(read->IsVersionSupported());  // the flags are those of the datagram as received
    CQueueDetectorData back;
    ASSERT_TRUE(read->ReadRecord(back));
    EXPECT_TRUE(back == Queue());
    // A second read of the upgraded bytes keeps them.
    auto again = Read<CQueueDetectorInfoMsgR>(Bytes(*read));
    ASSERT_TRUE(again);
    EXPECT_EQ(Bytes(*again), Bytes(*read));
}

TEST_F(ResponseMessagesTest, BadlySizedDetectorRepliesAreNotConverted)
{
    std::vector<uint8_t> v0 = Bytes(CQueueDetectorInfoMsgR(7, 8, 0, Queue()));
    // Length field and check byte are corrected afterwards, so the only thing wrong with this
    // frame is that no queue reply has 185 bytes. One byte is enough for the length because it is
    // below 256.
    v0.erase(v0.begin() + 100);  // 185 bytes
    v0[5] = 185;
    v0[v0.size() - 2] = Xor(v0, v0.size() - 2);
    auto read = Read<CQueueDetectorInfoMsgR>(v0);
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->IsFrameOk());
    // A refused frame is kept exactly as received, and no record can be read from it.
    EXPECT_EQ(Bytes(*read), v0);
    CQueueDetectorData back;
    EXPECT_FALSE(read->ReadRecord(back));
    // A red-light reply of 172 bytes is valid only at version 1.
    std::vector<uint8_t> redV1 = Bytes(CRedLightDetectorInfoMsgR(7, 8, 1, RedLight()));
    redV1[11] = 2;
    redV1[redV1.size() - 2] = Xor(redV1, redV1.size() - 2);
    auto wrong = Read<CRedLightDetectorInfoMsgR>(redV1);
    ASSERT_TRUE(wrong);
    EXPECT_FALSE(wrong->IsFrameOk());
    EXPECT_EQ(wrong->GetVersion(), 2);
    // A version-0 record whose coordinate cannot be scaled back (16,400 x 4) is refused as malformed.
    std::vector<uint8_t> huge = Bytes(CPresenceDetectorInfoMsgR(7, 8, 0, Presence()));
    // 0x4010 is 16400, and 16400 * 4 = 65600 does not fit 16 bits. Length and check byte are
    // right, so the refusal comes from the conversion itself, and the version stays 0.
    huge[17 + 71] = 0x10;  // x1 of the coordinates: 16,400
    huge[17 + 72] = 0x40;
    huge[huge.size() - 2] = Xor(huge, huge.size() - 2);
    auto refused = Read<CPresenceDetectorInfoMsgR>(huge);
    ASSERT_TRUE(refused);
    EXPECT_FALSE(refused->IsFrameOk());
    EXPECT_EQ(refused->GetVersion(), 0);
}

TEST_F(ResponseMessagesTest, ConfigurationDetectorRepliesUpgradeTheSameWay)
{
    // The configuration reply has the same lengths as the queue information reply: 186 bytes at
    // version 0 and 129 once read.
    const std::vector<uint8_t> v0 = Bytes(CConfigGetQueueDetectorMsgR(7, 8, 0, Queue()));
    ASSERT_EQ(v0.size(), 186u);
    auto read = Read<CConfigGetQueueDetectorMsgR>(v0);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->GetFrameLength(), 129);
    EXPECT_EQ(read->GetVersion(), 3);
    EXPECT_TRUE(read->IsResponse());
    CQueueDetectorData back;
    ASSERT_TRUE(read->ReadRecord(back));
    EXPECT_TRUE(back == Queue());
    // This type prints nothing at all, not even the BEGIN and END lines.
    EXPECT_EQ(DumpOf(*read), "");
}

TEST_F(ResponseMessagesTest, DetectorInformationDumpsPrintOnlyTheirFrame)
{
    // The message holds a full record, yet none of its values may appear in the Dump.
    CSpeedDetectorInfoMsgR m(7, 8, 3, Speed());
    EXPECT_EQ(DumpOf(m), "CSpeedDetectorInfoMsgR::Dump() BEGIN ...\nCSpeedDetectorInfoMsgR::Dump() END\n\n");
    CTrafficLightData light;
    TwoLamps(light, 6);
    CTrafficLightInfoMsgR t(7, 8, 1, light);
    EXPECT_EQ(DumpOf(t), "CTrafficLightInfoMsgR::Dump() BEGIN ...\nCTrafficLightInfoMsgR::Dump() END\n\n");
}

TEST_F(ResponseMessagesTest, TrafficLightResponseIsWrittenAtMostInTheCurrentVersion)
{
    CTrafficLightData light;
    // The four bytes of the id differ, so its byte order is checked too.
    TwoLamps(light, 0x0A0B0C0D);
    // Id, lamp count, then five slots of seven bytes, of which two are used and 21 bytes stay
    // zero. In a slot a leading byte is followed by x, y and radius, low byte first: 0x0190 = 400,
    // 0x0050 = 80 and 0x000C = 12.
    const std::vector<uint8_t> record =
        Payload().U32(0x0A0B0C0D).U8(2).Raw({0x00, 0x90, 0x01, 0x50, 0x00, 0x0C, 0x00}).Raw({0x01, 0x90, 0x01, 0x78, 0x00, 0x0C, 0x00}).Zeros(21).bytes;
    // Version 3 is asked for, but the frame is written as version 1, the current one for this
    // type.
    CTrafficLightInfoMsgR v3(7, 8, 3, light);
    EXPECT_EQ(Bytes(v3), Frame(7, 78, 1, 8, record));

    // Version 0 stores quarter values in the same 59 bytes: 400 becomes 100, 80 becomes 20, 12
    // becomes 3. The second slot starts at 29, so its y is at 32 and holds 120 / 4 = 30.
    CTrafficLightInfoMsgR v0(7, 8, 0, light);
    std::vector<uint8_t> f = Bytes(v0);
    ASSERT_EQ(f.size(), 59u);
    EXPECT_EQ(U16At(f, 11), 0);
    EXPECT_EQ(U16At(f, 23), 100);
    EXPECT_EQ(U16At(f, 25), 20);
    EXPECT_EQ(U16At(f, 27), 3);
    EXPECT_EQ(U16At(f, 32), 30);

    auto read = Read<CTrafficLightInfoMsgR>(f);
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->IsFrameOk());
    EXPECT_TRUE(read->IsResponse());
    EXPECT_EQ(read->GetVersion(), 0);  // kept as received until upgraded
    CTrafficLightData back;
    // Reading the record scales to full size even though the frame is still version 0, so callers
    // get the same units from both versions.
    ASSERT_TRUE(read->ReadTrafficLight(back));
    ASSERT_EQ(back.GetLightsCount(), 2);
    EXPECT_EQ(back.GetLight(0)->GetX(), 400);
    EXPECT_EQ(back.GetLight(1)->GetY(), 120);
    EXPECT_EQ(back.GetLight(0)->GetRadius(), 12);
    ASSERT_TRUE(read->Upgrade());
    // All values are multiples of 4, so nothing was lost and the upgraded frame must match the
    // version-1 build byte for byte.
    EXPECT_EQ(Bytes(*read), Frame(7, 78, 1, 8, record));
}
