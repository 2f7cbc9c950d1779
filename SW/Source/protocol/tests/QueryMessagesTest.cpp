// Queries of the unit protocol: every field read at its position from bytes encoded here, the
// response flag clear, the same-layout downgrades (version field and check byte), Dump text.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CDetectorInfoMsgQ.h"
#include "CDetectorTasksMsgQ.h"
#include "CDetectorsCountMsgQ.h"
#include "CIOMsgQ.h"
#include "CImageMsgQ.h"
#include "COutputMsgQ.h"
#include "CRealTimeMsgQ.h"
#include "CRebootMsgQ.h"
#include "CSetDetectorTasksMsgQ.h"
#include "CSetUnitTasksMsgQ.h"
#include "CSnapshotMsgQ.h"
#include "CStatusMsgQ.h"
#include "CTrafficLightInfoMsgQ.h"
#include "CTrafficLightsCountMsgQ.h"
#include "CUnitTasksMsgQ.h"
#include "CVersionMsgQ.h"
#include "CVideoMsgQ.h"
#include "TestFrame.h"
#include "TestSupport.h"

using namespace testframe;
using namespace testsupport;

namespace {

class QueryMessagesTest : public testing::Test {
protected:
    // Downgrade lowers the current version of a message type, and GetMsgCurrentVersion goes on
    // reporting the lowered value. Restoring the versions before each test keeps the results
    // independent of the order in which the tests run.
    void SetUp() override { ResetMsgVersionsForTesting(1); }
};

// One row of the table below. The type and payload go into Frame, check receives the parsed
// message once the header checks shared by the rows have run, and name marks the row in a failure
// text.
struct QueryCase {
    const char* name;
    uint16_t type;
    std::vector<uint8_t> payload;
    std::function<void(const CMsg&)> check;
};

// The cast is to a reference, so a message of another class throws std::bad_cast instead of giving
// null. Rows without a payload rely on this: the call reads no field but still proves that
// CreateMsg chose the right class for the type number.
template <class T>
const T& As(const CMsg& m)
{
    return dynamic_cast<const T&>(m);
}

}  // namespace

TEST_F(QueryMessagesTest, EveryQueryReadsItsFieldsAtTheirPositions)
{
    // The numeric fields of a row hold different values, so two fields read from each other's
    // place are noticed. A value such as 0xA1B2C3D4, with four different bytes and the top bit
    // set, also shows a wrong byte order or a narrowed read.
    const std::vector<QueryCase> cases = {
        {"Version", 32, {}, [](const CMsg& m) { (void)As<CVersionMsgQ>(m); }},
        {"Status", 34, {}, [](const CMsg& m) { (void)As<CStatusMsgQ>(m); }},
        {"IO", 35, {}, [](const CMsg& m) { (void)As<CIOMsgQ>(m); }},
        {"UnitTasks", 38, {}, [](const CMsg& m) { (void)As<CUnitTasksMsgQ>(m); }},
        {"DetectorsCount", 40, {}, [](const CMsg& m) { (void)As<CDetectorsCountMsgQ>(m); }},
        {"TrafficLightsCount", 45, {}, [](const CMsg& m) { (void)As<CTrafficLightsCountMsgQ>(m); }},
        {"RealTime", 33, Payload().U32(0xA1B2C3D4).bytes,
         [](const CMsg& m) { EXPECT_EQ(As<CRealTimeMsgQ>(m).GetDetectorId(), 0xA1B2C3D4u); }},
        {"Image", 36, Payload().U32(101).U16(0xBEEF).U32(202).U32(75000).bytes,
         [](const CMsg& m) {
             const auto& q = As<CImageMsgQ>(m);
             EXPECT_EQ(q.GetIncidenceId(), 101u);
             EXPECT_EQ(q.GetImageIndex(), 0xBEEF);
             EXPECT_EQ(q.GetOffset(), 202u);
             EXPECT_EQ(q.GetChunkLength(), 75000u);
         }},
        {"Snapshot", 37, Payload().U16(0xFFFE).U16(40).U16(80).U16(1200).I32(-1).U8(1).U32(64000).U32(75000).bytes,
         [](const CMsg& m) {
             // The rectangle starts with Y2 on the wire, followed by X1, Y1 and X2. Its
             // coordinates are signed 16-bit values, so the bytes of 0xFFFE must come back as -2
             // and not as 65534.
             const auto& q = As<CSnapshotMsgQ>(m);
             EXPECT_EQ(q.GetRoiY2(), -2);
             EXPECT_EQ(q.GetRoiX1(), 40);
             EXPECT_EQ(q.GetRoiY1(), 80);
             EXPECT_EQ(q.GetRoiX2(), 1200);
             EXPECT_EQ(q.GetCapture(), -1);
             EXPECT_EQ(q.GetZoom(), 1);
             EXPECT_EQ(q.GetOffset(), 64000u);
             EXPECT_EQ(q.GetChunkLength(), 75000u);
         }},
        {"DetectorTasks", 39, Payload().U32(77).bytes,
         [](const CMsg& m) { EXPECT_EQ(As<CDetectorTasksMsgQ>(m).GetDetectorId(), 77u); }},
        {"DetectorInfo", 41, Payload().U32(0xFFFFFFFF).bytes,
         [](const CMsg& m) { EXPECT_EQ(static_cast<int32_t>(As<CDetectorInfoMsgQ>(m).GetIndex()), -1); }},
        {"TrafficLightInfo", 46, Payload().U32(2).bytes,
         [](const CMsg& m) { EXPECT_EQ(As<CTrafficLightInfoMsgQ>(m).GetIndex(), 2u); }},
        {"SetUnitTasks", 47, Payload().U8(5).bytes,
         [](const CMsg& m) { EXPECT_TRUE(As<CSetUnitTasksMsgQ>(m).GetSendInputChanges()); }},
        {"SetDetectorTasks", 48, Payload().U32(12).U8(1).U8(0).U8(2).U8(0).U8(1).bytes,
         [](const CMsg& m) {
             // The flag bytes alternate between set and clear, so reading them one byte too late
             // would turn the first four expectations over.
             const auto& q = As<CSetDetectorTasksMsgQ>(m);
             EXPECT_EQ(q.GetDetectId(), 12u);
             EXPECT_TRUE(q.GetDetectSum());
             EXPECT_FALSE(q.GetDetectInc());
             EXPECT_TRUE(q.GetSendSum());  // a message flag is set when not 0
             EXPECT_FALSE(q.GetSendInc());
             EXPECT_TRUE(q.GetSendRT());
         }},
        {"Output", 49, Payload().U8(4).I32(1500).bytes,
         [](const CMsg& m) {
             EXPECT_EQ(As<COutputMsgQ>(m).GetBit(), 4);
             EXPECT_EQ(As<COutputMsgQ>(m).GetTime(), 1500);
         }},
        {"Reboot", 50, Payload().U8(9).bytes, [](const CMsg& m) { EXPECT_EQ(As<CRebootMsgQ>(m).GetOperation(), 9); }},
        {"Video", 52, Payload().U32(303).U32(128000).U32(64000).bytes,
         [](const CMsg& m) {
             const auto& q = As<CVideoMsgQ>(m);
             EXPECT_EQ(q.GetIncidenceId(), 303u);
             EXPECT_EQ(q.GetOffset(), 128000u);
             EXPECT_EQ(q.GetChunkLength(), 64000u);
         }},
    };
    for (const QueryCase& c : cases) {
        // The version is taken from GetMsgCurrentVersion rather than written in the table, so
        // IsVersionSupported must hold for each row. The unit 0x0102 and the id 41 are the same
        // throughout.
        const std::vector<uint8_t> f = Frame(0x0102, c.type, static_cast<uint16_t>(GetMsgCurrentVersion(c.type)), 41, c.payload);
        // CreateMsg picks the class from the type in the bytes and returns an object the caller
        // must delete, hence the unique_ptr.
        std::unique_ptr<CMsg> m(CreateMsg(f.data(), static_cast<int32_t>(f.size())));
        ASSERT_TRUE(m) << c.name;
        EXPECT_TRUE(m->IsFrameOk()) << c.name;
        EXPECT_TRUE(m->IsChecksumOk()) << c.name;
        EXPECT_TRUE(m->IsVersionSupported()) << c.name;
        EXPECT_FALSE(m->IsResponse()) << c.name;
        EXPECT_EQ(m->GetId(), 41u) << c.name;
        c.check(*m);
        // The length covers the whole frame and not just the payload: 17 bytes of header, the
        // payload and 2 closing bytes. A query without fields is therefore 19 bytes long and the
        // image query 17 + 14 + 2 = 33.
        EXPECT_EQ(m->GetLength(), f.size()) << c.name;
        // A field read past a truncated datagram gives 0 instead of reading beyond it.
        if (!c.payload.empty()) {
            // 17 bytes are exactly the header, so the cut falls before the first payload byte and
            // also removes the check byte. CreateMsg still returns an object for such input; the
            // damage shows in IsFrameOk, which a caller has to ask before relying on the fields.
            std::vector<uint8_t> cut(f.begin(), f.begin() + 17);
            std::unique_ptr<CMsg> shortMsg(CreateMsg(cut.data(), static_cast<int32_t>(cut.size())));
            ASSERT_TRUE(shortMsg) << c.name;
            EXPECT_FALSE(shortMsg->IsFrameOk()) << c.name;
        }
    }
}

TEST_F(QueryMessagesTest, SameLayoutQueriesStepDownTheVersionFieldOnly)
{
    for (uint16_t type : {uint16_t(37), uint16_t(41), uint16_t(46)}) {
        const int32_t current = GetMsgCurrentVersion(type);
        // 21 bytes are four 16-bit coordinates, the 4-byte capture, the zoom byte, and the 4-byte
        // offset and length. The other two queries carry a single 4-byte index.
        const size_t payload = type == 37 ? 21 : 4;
        std::vector<uint8_t> f = Frame(3, type, static_cast<uint16_t>(current), 9, Payload().Zeros(payload).bytes);
        // Each payload byte gets its own position as its value, 17 to 37 for the snapshot query.
        // With zeros, a step that moved or cleared payload bytes would go unseen.
        for (size_t i = 17; i < f.size() - 2; ++i) f[i] = static_cast<uint8_t>(i);
        // Changing the payload made the check byte from Frame stale. It is the last byte but one
        // and is computed over the bytes in front of it.
        f[f.size() - 2] = Xor(f, f.size() - 2);
        std::unique_ptr<CMsg> m(CreateMsg(f.data(), static_cast<int32_t>(f.size())));
        ASSERT_TRUE(m);
        // One step lowers the version by one, so a type whose current version is 1 passes here
        // once, with v = 0. A type already at 0 would skip the loop and go straight to the refusal
        // below.
        for (int32_t v = current - 1; v >= 0; --v) {
            ASSERT_TRUE(m->Downgrade()) << type << " to " << v;
            // The expectation starts from the original frame at each step, so a stray change made
            // by an earlier step cannot slip into it. Just the version byte at 11 and the check
            // byte that depends on it may differ.
            std::vector<uint8_t> expected = f;
            expected[11] = static_cast<uint8_t>(v);
            expected[f.size() - 2] = Xor(expected, f.size() - 2);
            EXPECT_EQ(Bytes(*m), expected) << type << " to " << v;
            // The step is remembered for the type as well as applied to this message, so
            // GetMsgCurrentVersion follows it down.
            EXPECT_EQ(GetMsgCurrentVersion(type), v);
        }
        // Version 0 is the floor: a further Downgrade must return false and change neither the
        // bytes nor the version held for the type.
        const std::vector<uint8_t> atMinimum = Bytes(*m);
        EXPECT_FALSE(m->Downgrade()) << type;
        EXPECT_EQ(Bytes(*m), atMinimum) << type;
        EXPECT_EQ(GetMsgCurrentVersion(type), 0);
    }
}

TEST_F(QueryMessagesTest, FixedLengthQueriesAcceptAnyVersionInLength)
{
    // A 23-byte detector-information query of version 2 passes its length rule; 22 bytes do not.
    std::vector<uint8_t> f = Frame(3, 41, 2, 9, Payload().U32(1).bytes);
    auto ok = Read<CDetectorInfoMsgQ>(f);
    ASSERT_TRUE(ok);
    EXPECT_TRUE(ok->IsFrameOk());
    // Three payload bytes give 17 + 3 + 2 = 22, one short of the 23 needed for a 4-byte index.
    // Read still hands back an object, so the refusal is visible in IsFrameOk.
    std::vector<uint8_t> shortFrame = Frame(3, 41, 2, 9, Payload().U8(1).U8(0).U8(0).bytes);
    auto bad = Read<CDetectorInfoMsgQ>(shortFrame);
    ASSERT_TRUE(bad);
    EXPECT_FALSE(bad->IsFrameOk());
    // Snapshot and traffic-light queries at version 2: right length, version not supported.
    for (uint16_t type : {uint16_t(37), uint16_t(46)}) {
        std::vector<uint8_t> v2 = Frame(3, type, 2, 9, Payload().Zeros(type == 37 ? 21 : 4).bytes);
        std::unique_ptr<CMsg> m(CreateMsg(v2.data(), static_cast<int32_t>(v2.size())));
        ASSERT_TRUE(m);
        // Length and version are judged apart. 40 bytes for the snapshot query and 23 for the
        // other satisfy the frame check, and the unknown version is reported by IsVersionSupported
        // alone.
        EXPECT_TRUE(m->IsFrameOk()) << type;
        EXPECT_FALSE(m->IsVersionSupported()) << type;
    }
}

TEST_F(QueryMessagesTest, DumpsPrintTheirLabels)
{
    auto tasks = Read<CSetDetectorTasksMsgQ>(Frame(1, 48, 0, 3, Payload().U32(12).U8(1).U8(0).U8(1).U8(0).U8(1).bytes));
    ASSERT_TRUE(tasks);
    EXPECT_EQ(DumpOf(*tasks),
              "CSetDetectorTasksMsgQ::Dump() BEGIN ...\n"
              "DetectId   = 12\n"
              "DetectSum  = Yes\n"
              "DetectInc  = No\n"
              "SendSum    = Yes\n"
              "SendInc    = No\n"
              "SendRT     = Yes\n"
              "CSetDetectorTasksMsgQ::Dump() END\n\n");
    auto image = Read<CImageMsgQ>(Frame(1, 36, 0, 3, Payload().U32(101).U16(2).U32(0).U32(75000).bytes));
    ASSERT_TRUE(image);
    EXPECT_EQ(DumpOf(*image),
              "CImageMsgQ::Dump() BEGIN ...\n"
              "Id         = 101\n"
              "ImageIndex = 2\n"
              "Offset     = 0\n"
              "Length     = 75000\n"
              "CImageMsgQ::Dump() END\n\n");
    // Dump writes the bit as a character, so the payload holds the digit '4' (byte value 52) to
    // get a readable 4. In the table above the same field is the plain number 4, because GetBit
    // returns the byte itself.
    auto output = Read<COutputMsgQ>(Frame(1, 49, 0, 3, Payload().U8('4').I32(-20).bytes));
    ASSERT_TRUE(output);
    EXPECT_EQ(DumpOf(*output), "COutputMsgQ::Dump() BEGIN ...\nBit  = 4\nTime = -20\nCOutputMsgQ::Dump() END\n\n");
    // The 13 zero bytes stand for the rectangle (8), the capture (4) and the zoom (1). They are
    // not part of the Dump text, which shows the offset and length that follow them.
    auto snapshot = Read<CSnapshotMsgQ>(Frame(1, 37, 1, 3, Payload().Zeros(13).U32(5).U32(64000).bytes));
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(DumpOf(*snapshot),
              "CSnapshotMsgQ::Dump() BEGIN ...\nOffset   = 5\nLength   = 64000\nCSnapshotMsgQ::Dump() END\n\n");
    auto units = Read<CSetUnitTasksMsgQ>(Frame(1, 47, 0, 3, Payload().U8(0).bytes));
    ASSERT_TRUE(units);
    EXPECT_EQ(DumpOf(*units),
              "CSetUnitTasksMsgQ::Dump() BEGIN ...\nSendInputChanges = No\nCSetUnitTasksMsgQ::Dump() END\n\n");
    // With no fields to print, the text shrinks to its BEGIN and END lines.
    auto version = Read<CVersionMsgQ>(Frame(1, 32, 0, 3, {}));
    ASSERT_TRUE(version);
    EXPECT_EQ(DumpOf(*version), "CVersionMsgQ::Dump() BEGIN ...\nCVersionMsgQ::Dump() END\n\n");
    auto info = Read<CDetectorInfoMsgQ>(Frame(1, 41, 3, 3, Payload().U32(4).bytes));
    ASSERT_TRUE(info);
    EXPECT_EQ(DumpOf(*info), "CDetectorInfoMsgQ::Dump() BEGIN ...\nIndex = 4\nCDetectorInfoMsgQ::Dump() END\n\n");
}

TEST_F(QueryMessagesTest, FieldAccessorsLeaveTheHeaderAccessorsVisible)
{
    // The incidence id and the chunk asked for must not hide the message id and the length field.
    auto image = Read<CImageMsgQ>(Frame(1, 36, 0, 0x99, Payload().U32(101).U16(2).U32(0).U32(75000).bytes));
    ASSERT_TRUE(image);
    // Header and payload numbers are chosen to differ: 0x99 is the message id and 101 the
    // incidence, 33 the frame length and 75000 the chunk. If a field accessor took over a header
    // name, the wrong one of the pair would come back.
    EXPECT_EQ(image->GetId(), 0x99u);
    EXPECT_EQ(image->GetLength(), 33u);
    EXPECT_EQ(image->GetIncidenceId(), 101u);
    EXPECT_EQ(image->GetChunkLength(), 75000u);
    auto video = Read<CVideoMsgQ>(Frame(1, 52, 0, 0x98, Payload().U32(303).U32(0).U32(64000).bytes));
    ASSERT_TRUE(video);
    EXPECT_EQ(video->GetId(), 0x98u);
    EXPECT_EQ(video->GetIncidenceId(), 303u);
    auto realTime = Read<CRealTimeMsgQ>(Frame(1, 33, 0, 0x97, Payload().U32(5).bytes));
    ASSERT_TRUE(realTime);
    EXPECT_EQ(realTime->GetId(), 0x97u);
    EXPECT_EQ(realTime->GetDetectorId(), 5u);
}
