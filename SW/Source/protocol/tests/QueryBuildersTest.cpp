// The client's query builders: every builder's bytes against frames encoded here, the version it
// writes (the current one of its type at the moment of building), fresh message ids, bounded texts,
// and every built query read back through the factory as a valid query.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CConfigApplyChangesMsgQ.h"
#include "CConfigDiscardChangesMsgQ.h"
#include "CConfigExportConfigurationMsgQ.h"
#include "CConfigExportLogMsgQ.h"
#include "CConfigExportStatusMsgQ.h"
#include "CConfigGetDetectorMsgQ.h"
#include "CConfigGetDetectorsCountMsgQ.h"
#include "CConfigGetEntriesCountMsgQ.h"
#include "CConfigGetEntryMsgQ.h"
#include "CConfigGetOutputActuatorMsgQ.h"
#include "CConfigGetOutputActuatorsCountMsgQ.h"
#include "CConfigGetTrafficLightMsgQ.h"
#include "CConfigGetTrafficLightsCountMsgQ.h"
#include "CConfigImportConfigurationMsgQ.h"
#include "CConfigLoginMsgQ.h"
#include "CConfigLogoutMsgQ.h"
#include "CConfigPasswordChangeMsgQ.h"
#include "CConfigPingMsgQ.h"
#include "CConfigRemoveDetectorMsgQ.h"
#include "CConfigRemoveOutputActuatorMsgQ.h"
#include "CConfigRemoveTrafficLightMsgQ.h"
#include "CConfigRestoreEntryMsgQ.h"
#include "CConfigRestoreFirmwareMsgQ.h"
#include "CConfigSetEntryMsgQ.h"
#include "CConfigSetOutputActuatorMsgQ.h"
#include "CConfigSetTimeMsgQ.h"
#include "CConfigSetTrafficLightMsgQ.h"
#include "CConfigSyncTimeMsgQ.h"
#include "CConfigSystemInformationMsgQ.h"
#include "CConfigUpdateFirmwareMsgQ.h"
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
#include "DetectorRecords.h"
#include "MsgBuild.h"
#include "TestFrame.h"

using namespace testframe;
using testrecords::TwoLamps;

namespace {

// Four different bytes, so that a swapped byte order shows in the frame; the session id below does
// the same.
constexpr uint32_t kUnit = 0x0A0B0C0D;
constexpr int32_t kSession = 0x11223344;

// Message versions and the ping's reply port are shared by the whole process. They are reset
// before a test so that it does not depend on earlier ones, and after it so that its changes do
// not reach later ones, even when an assertion ends it early.
class QueryBuildersTest : public testing::Test {
protected:
    void SetUp() override
    {
        ResetMsgVersionsForTesting(1);
        SetConfigReplyPort(0);
    }
    void TearDown() override
    {
        ResetMsgVersionsForTesting(1);
        SetConfigReplyPort(0);
    }
};

// One builder call with the frame it must give. The payload is what lies between the 17-byte
// header and the 2-byte tail, encoded here by Payload and not by the builder, so the two are
// independent.
struct BuildCase {
    const char* name;
    uint16_t type;
    uint16_t version;  // the current version of the type after InitMsgVersions
    // Each call makes a new message with its own id; the caller owns the pointer, and the tests
    // put it in a unique_ptr at once.
    std::function<CMsg*()> build;
    std::vector<uint8_t> payload;
};

Payload Session() { return Payload().I32(kSession); }

// Making the list builds no message and uses up no id, since the lambdas run only when a test
// calls build. The versions given hold after the reset in SetUp, not after a LowerMsgVersion.
// Texts go into 64-byte fields that take at most 63 characters: a password of 70 is expected to be
// cut to 63, and a null text to give 64 zeros.
std::vector<BuildCase> Cases()
{
    // ExportStatus captures this string by value, because its lambda runs after this function has
    // returned; a reference would then point to a dead local.
    const std::string longPath(80, 'p');
    return {
        {"Version", 32, 0, [] { return new CVersionMsgQ(kUnit); }, {}},
        {"Status", 34, 0, [] { return new CStatusMsgQ(kUnit); }, {}},
        {"IO", 35, 0, [] { return new CIOMsgQ(kUnit); }, {}},
        {"UnitTasks", 38, 0, [] { return new CUnitTasksMsgQ(kUnit); }, {}},
        {"DetectorsCount", 40, 0, [] { return new CDetectorsCountMsgQ(kUnit); }, {}},
        {"TrafficLightsCount", 45, 0, [] { return new CTrafficLightsCountMsgQ(kUnit); }, {}},
        {"RealTime", 33, 0, [] { return new CRealTimeMsgQ(kUnit, 0xA1B2C3D4); }, Payload().U32(0xA1B2C3D4).bytes},
        {"DetectorTasks", 39, 0, [] { return new CDetectorTasksMsgQ(kUnit, 7); }, Payload().U32(7).bytes},
        {"DetectorInfo", 41, 3, [] { return new CDetectorInfoMsgQ(kUnit, 2); }, Payload().U32(2).bytes},
        {"TrafficLightInfo", 46, 1, [] { return new CTrafficLightInfoMsgQ(kUnit, 1); }, Payload().U32(1).bytes},
        {"Image", 36, 0, [] { return new CImageMsgQ(kUnit, 77, 2, 75000, 74000); },
         Payload().U32(77).U16(2).U32(75000).U32(74000).bytes},
        {"Video", 52, 0, [] { return new CVideoMsgQ(kUnit, 77, 150000, 75000); },
         Payload().U32(77).U32(150000).U32(75000).bytes},
        // Arguments RoiX2, RoiY2, RoiX1, RoiY1; the wire holds RoiY2, RoiX1, RoiY1, RoiX2.
        {"Snapshot", 37, 1, [] { return new CSnapshotMsgQ(kUnit, 400, 300, 100, -50, -1, 1, 64000, 75000); },
         Payload().U16(300).U16(100).U16(static_cast<uint16_t>(-50)).U16(400).I32(-1).U8(1).U32(64000)
             .U32(75000).bytes},
        {"SetUnitTasks", 47, 0, [] { return new CSetUnitTasksMsgQ(kUnit, true); }, Payload().U8(1).bytes},
        {"SetUnitTasksOff", 47, 0, [] { return new CSetUnitTasksMsgQ(kUnit, false); }, Payload().U8(0).bytes},
        {"SetDetectorTasks", 48, 0, [] { return new CSetDetectorTasksMsgQ(kUnit, 9, true, false, true, false, true); },
         Payload().U32(9).U8(1).U8(0).U8(1).U8(0).U8(1).bytes},
        {"Output", 49, 0, [] { return new COutputMsgQ(kUnit, 3, 1500); }, Payload().U8(3).I32(1500).bytes},
        {"Reboot", 50, 0, [] { return new CRebootMsgQ(kUnit, 2); }, Payload().U8(2).bytes},
        {"Login", 128, 0, [] { return new CConfigLoginMsgQ(kUnit, "Secret", 6001); },
         Payload().Text("Secret", 64).U32(6001).bytes},
        {"LoginLongPassword", 128, 0, [] { return new CConfigLoginMsgQ(kUnit, std::string(70, 'x').c_str(), 6001); },
         Payload().Text(std::string(63, 'x'), 64).U32(6001).bytes},
        {"LoginEmptyPassword", 128, 0, [] { return new CConfigLoginMsgQ(kUnit, "", 7); },
         Payload().Zeros(64).U32(7).bytes},
        {"LoginNullPassword", 128, 0, [] { return new CConfigLoginMsgQ(kUnit, nullptr, 7); },
         Payload().Zeros(64).U32(7).bytes},
        {"Logout", 129, 0, [] { return new CConfigLogoutMsgQ(kUnit, kSession); }, Session().bytes},
        {"SyncTime", 131, 0, [] { return new CConfigSyncTimeMsgQ(kUnit, kSession); }, Session().bytes},
        {"RestoreFirmware", 134, 0, [] { return new CConfigRestoreFirmwareMsgQ(kUnit, kSession); }, Session().bytes},
        {"SystemInformation", 137, 1, [] { return new CConfigSystemInformationMsgQ(kUnit, kSession); },
         Session().bytes},
        {"ApplyChanges", 141, 0, [] { return new CConfigApplyChangesMsgQ(kUnit, kSession); }, Session().bytes},
        {"DiscardChanges", 142, 0, [] { return new CConfigDiscardChangesMsgQ(kUnit, kSession); }, Session().bytes},
        {"GetEntriesCount", 150, 0, [] { return new CConfigGetEntriesCountMsgQ(kUnit, kSession); }, Session().bytes},
        {"GetDetectorsCount", 160, 0, [] { return new CConfigGetDetectorsCountMsgQ(kUnit, kSession); },
         Session().bytes},
        {"GetTrafficLightsCount", 167, 0, [] { return new CConfigGetTrafficLightsCountMsgQ(kUnit, kSession); },
         Session().bytes},
        {"GetOutputActuatorsCount", 175, 0, [] { return new CConfigGetOutputActuatorsCountMsgQ(kUnit, kSession); },
         Session().bytes},
        {"SetTime", 132, 0, [] { return new CConfigSetTimeMsgQ(kUnit, kSession, 1700000000); },
         Session().U32(1700000000).bytes},
        {"PasswordChange", 130, 0, [] { return new CConfigPasswordChangeMsgQ(kUnit, kSession, "NewPass"); },
         Session().Text("NewPass", 64).bytes},
        {"UpdateFirmware", 133, 0, [] { return new CConfigUpdateFirmwareMsgQ(kUnit, kSession, "/fw/image.bin"); },
         Session().Text("/fw/image.bin", 64).bytes},
        {"ExportStatus", 138, 0, [longPath] { return new CConfigExportStatusMsgQ(kUnit, kSession, longPath.c_str()); },
         Session().Text(std::string(63, 'p'), 64).bytes},
        {"ImportConfiguration", 139, 0, [] { return new CConfigImportConfigurationMsgQ(kUnit, kSession, "in.cfg"); },
         Session().Text("in.cfg", 64).bytes},
        {"ExportConfiguration", 140, 0, [] { return new CConfigExportConfigurationMsgQ(kUnit, kSession, nullptr); },
         Session().Zeros(64).bytes},
        {"RestoreEntry", 153, 0, [] { return new CConfigRestoreEntryMsgQ(kUnit, kSession, "Global/Name"); },
         Session().Text("Global/Name", 64).bytes},
        {"ExportLog", 136, 0, [] { return new CConfigExportLogMsgQ(kUnit, kSession, 4, "/logs/x"); },
         Session().U8(4).Text("/logs/x", 64).bytes},
        {"GetEntryByIndex", 151, 0, [] { return new CConfigGetEntryMsgQ(kUnit, kSession, "", 5); },
         Session().Zeros(64).U32(5).bytes},
        {"GetEntryByName", 151, 0, [] { return new CConfigGetEntryMsgQ(kUnit, kSession, "Network/Port", 0); },
         Session().Text("Network/Port", 64).U32(0).bytes},
        {"SetEntry", 152, 0, [] { return new CConfigSetEntryMsgQ(kUnit, kSession, "Network/Port", "6000"); },
         Session().Text("Network/Port", 64).Text("6000", 64).bytes},
        {"RemoveDetector", 161, 0, [] { return new CConfigRemoveDetectorMsgQ(kUnit, kSession, -1, 12); },
         Session().I32(-1).U32(12).bytes},
        {"GetDetector", 162, 3, [] { return new CConfigGetDetectorMsgQ(kUnit, kSession, 3, 0); },
         Session().I32(3).U32(0).bytes},
        {"RemoveTrafficLight", 168, 0, [] { return new CConfigRemoveTrafficLightMsgQ(kUnit, kSession, -1, 20); },
         Session().I32(-1).U32(20).bytes},
        {"GetTrafficLight", 169, 1, [] { return new CConfigGetTrafficLightMsgQ(kUnit, kSession, 0, 21); },
         Session().I32(0).U32(21).bytes},
        {"RemoveOutputActuator", 176, 0, [] { return new CConfigRemoveOutputActuatorMsgQ(kUnit, kSession, 2, 5); },
         Session().I32(2).U32(5).bytes},
        {"GetOutputActuator", 177, 0, [] { return new CConfigGetOutputActuatorMsgQ(kUnit, kSession, -1, 5); },
         Session().I32(-1).U32(5).bytes},
    };
}

// The lengths the builders must have, as the protocol lists them per type.
int32_t ExpectedLength(uint16_t type)
{
    // Each length is 17 bytes of header, the payload, and 2 bytes for checksum and end byte. A
    // query without payload therefore has 19, and type 152 has 17 + 4 for the session + 64 + 64 +
    // 2 = 151. The values are written out rather than summed, as a check apart from the payloads
    // in Cases.
    switch (type) {
    case 32: case 34: case 35: case 38: case 40: case 45: return 19;
    case 33: case 39: case 41: case 46: case 51: return 23;
    case 36: return 33;
    case 52: return 31;
    case 37: return 40;
    case 47: case 50: return 20;
    case 48: return 28;
    case 49: return 24;
    // Type 128 has a 64-byte password and a 4-byte port, the others a 4-byte session and a 64-byte
    // text, so the sum is the same: 17 + 68 + 2 = 87.
    case 128: case 130: case 133: case 138: case 139: case 140: case 153: return 87;
    case 132: return 27;
    case 136: return 88;
    case 151: return 91;
    case 152: return 151;
    case 161: case 162: case 168: case 169: case 176: case 177: return 31;
    // Serves the queries that carry just a session, 17 + 4 + 2 = 23, but also any type not listed,
    // so a new case with another length needs its own label. Types 170 and 178 are longer and have
    // their lengths checked in their own tests.
    default: return 23;
    }
}

// A minimal output actuator for the set-output-actuator builder: its Store writes a marker record.
struct MarkerActuator {
    size_t Store(uint8_t* record, size_t size) const
    {
        // Counting from 1 makes each of the 171 bytes used here non-zero and different from the
        // rest, so a record that is shifted by one byte or left unfilled is seen.
        for (size_t i = 0; i < size; ++i) record[i] = static_cast<uint8_t>(i + 1);
        return size;
    }
};

}  // namespace

TEST_F(QueryBuildersTest, EveryBuilderWritesItsFrameByteForByte)
{
    for (const BuildCase& c : Cases()) {
        std::unique_ptr<CMsg> m(c.build());
        ASSERT_TRUE(m) << c.name;
        const std::vector<uint8_t> f = Bytes(*m);
        EXPECT_EQ(static_cast<int32_t>(f.size()), ExpectedLength(c.type)) << c.name;
        // The id depends on how many messages were built before, so it is taken from the message
        // itself; EachBuildTakesTheNextMessageId checks how ids advance.
        EXPECT_EQ(f, Frame(kUnit, c.type, c.version, m->GetId(), c.payload)) << c.name;
        EXPECT_FALSE(m->IsResponse()) << c.name;
    }
}

TEST_F(QueryBuildersTest, BuiltQueriesReadBackAsValidQueries)
{
    for (const BuildCase& c : Cases()) {
        std::unique_ptr<CMsg> m(c.build());
        const std::vector<uint8_t> f = Bytes(*m);
        // f stays alive as long as the object read from it, so the test does not depend on whether
        // CreateMsg copies the bytes.
        std::unique_ptr<CMsg> read(CreateMsg(f.data(), static_cast<int32_t>(f.size())));
        ASSERT_TRUE(read) << c.name;
        EXPECT_EQ(read->GetType(), c.type) << c.name;
        EXPECT_TRUE(read->IsFrameOk()) << c.name;
        EXPECT_TRUE(read->IsChecksumOk()) << c.name;
        EXPECT_TRUE(read->IsVersionSupported()) << c.name;
        EXPECT_FALSE(read->IsResponse()) << c.name;
        // Creating the object must leave the frame as it was, with no rewriting of a query that is
        // already at its current version.
        EXPECT_EQ(Bytes(*read), f) << c.name;
    }
}

TEST_F(QueryBuildersTest, EachBuildTakesTheNextMessageId)
{
    std::vector<uint32_t> ids;
    for (const BuildCase& c : Cases()) {
        std::unique_ptr<CMsg> m(c.build());
        ids.push_back(m->GetId());
    }
    // Ids go up by 2, so this fails if a build takes two ids or none, or if another thread builds
    // a message in the meantime.
    for (size_t i = 1; i < ids.size(); ++i) EXPECT_EQ(ids[i], ids[i - 1] + 2) << i;
}

TEST_F(QueryBuildersTest, ABuilderWritesTheVersionCurrentWhenItBuilds)
{
    // The second argument is the version that is given up, and the one below it becomes current: 3
    // for type 41 leads to version 2, and 1 for types 37 and 137 leads to version 0. The lowering
    // has to come before the messages are constructed.
    ASSERT_TRUE(LowerMsgVersion(37, 1));
    ASSERT_TRUE(LowerMsgVersion(41, 3));
    ASSERT_TRUE(LowerMsgVersion(137, 1));
    CSnapshotMsgQ snapshot(kUnit, 4, 3, 2, 1, 0, 0, 0, 1000);
    CDetectorInfoMsgQ info(kUnit, 0);
    CConfigSystemInformationMsgQ system(kUnit, kSession);
    // The arguments 4, 3, 2, 1 land on the wire as 3, 2, 1, 4. The field layout is the same as at
    // version 1, so only the version in the header shows the lowering.
    EXPECT_EQ(Bytes(snapshot), Frame(kUnit, 37, 0, snapshot.GetId(),
                                     Payload().U16(3).U16(2).U16(1).U16(4).I32(0).U8(0).U32(0).U32(1000).bytes));
    EXPECT_EQ(Bytes(info), Frame(kUnit, 41, 2, info.GetId(), Payload().U32(0).bytes));
    EXPECT_EQ(Bytes(system), Frame(kUnit, 137, 0, system.GetId(), Session().bytes));
}

TEST_F(QueryBuildersTest, ThePingCarriesTheProcessWideReplyPort)
{
    // Built while the port is still 0 from SetUp. The constructor is given no port, so the value
    // has to come from the process-wide setting.
    CConfigPingMsgQ before(kUnit);
    EXPECT_EQ(Bytes(before), Frame(kUnit, 51, 0, before.GetId(), Payload().U32(0).bytes));
    SetConfigReplyPort(6010);
    CConfigPingMsgQ after(kUnit);
    EXPECT_EQ(Bytes(after), Frame(kUnit, 51, 0, after.GetId(), Payload().U32(6010).bytes));
    EXPECT_EQ(after.GetReplyPort(), 6010u);
}

// The 40-byte traffic-light record, encoded here: Id, lamp count, then Type, X, Y, Radius per lamp.
static std::vector<uint8_t> LightRecord(int32_t id, const std::vector<std::vector<int>>& lamps)
{
    // A lamp takes 7 bytes after the 5 bytes of id and count, so two lamps use 19 and 21 zeros
    // follow. Five lamps fill the 40 bytes exactly; with six, the unsigned subtraction below would
    // wrap, so five is the most to pass in.
    Payload p;
    p.I32(id).U8(static_cast<uint8_t>(lamps.size()));
    for (const auto& lamp : lamps)
        p.U8(static_cast<uint8_t>(lamp[0])).U16(static_cast<uint16_t>(lamp[1])).U16(static_cast<uint16_t>(lamp[2]))
            .U16(static_cast<uint16_t>(lamp[3]));
    p.Zeros(40 - p.bytes.size());
    return p.bytes;
}

TEST_F(QueryBuildersTest, SetTrafficLightWritesTheFullScaleRecordAndOldId)
{
    CTrafficLightData light;
    TwoLamps(light, 21);
    // The old id 19 differs from the record's own id 21, so a swap of the two would show.
    CConfigSetTrafficLightMsgQ m(kUnit, kSession, 3, light, 19);
    const std::vector<uint8_t> record = LightRecord(21, {{0, 400, 80, 12}, {1, 400, 120, 12}});
    EXPECT_EQ(Bytes(m), Frame(kUnit, 170, 1, m.GetId(), Session().U16(3).Raw(record).I32(19).bytes));
    // 17 bytes of header, 4 of session, a 2-byte number, the 40-byte record, 4 of old id and the
    // 2-byte tail make 69.
    ASSERT_EQ(m.GetFrameLength(), 69);
    std::unique_ptr<CConfigSetTrafficLightMsgQ> read = Read<CConfigSetTrafficLightMsgQ>(Bytes(m));
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->IsFrameOk());
    EXPECT_EQ(read->GetOldId(), 19);
}

TEST_F(QueryBuildersTest, SetTrafficLightIsBuiltAtQuarterScaleWhenVersionZeroIsCurrent)
{
    // The builder takes its scale from the version that is current at construction, so this must
    // come first. At version 0 coordinates and radius are divided by 4: 400, 80 and 12 become 100,
    // 20 and 3. The length stays 69, so a reader can tell the scale only by the version.
    ASSERT_TRUE(LowerMsgVersion(170, 1));
    CTrafficLightData light;
    TwoLamps(light, 21);
    CConfigSetTrafficLightMsgQ m(kUnit, kSession, 2, light, 21);
    const std::vector<uint8_t> record = LightRecord(21, {{0, 100, 20, 3}, {1, 100, 30, 3}});
    EXPECT_EQ(Bytes(m), Frame(kUnit, 170, 0, m.GetId(), Session().U16(2).Raw(record).I32(21).bytes));
}

TEST_F(QueryBuildersTest, SetOutputActuatorPlacesTheRecordBeforeTheOldId)
{
    MarkerActuator actuator;
    CConfigSetOutputActuatorMsgQ m(kUnit, kSession, 1, -7, actuator);
    // The same bytes that MarkerActuator writes, for a record of 171. With the header, session,
    // 2-byte number, old id and tail, 17 + 4 + 2 + 171 + 4 + 2 gives the 200 checked below.
    std::vector<uint8_t> record(171);
    for (size_t i = 0; i < record.size(); ++i) record[i] = static_cast<uint8_t>(i + 1);
    EXPECT_EQ(Bytes(m), Frame(kUnit, 178, 0, m.GetId(), Session().U16(1).Raw(record).I32(-7).bytes));
    EXPECT_EQ(m.GetFrameLength(), 200);
}

TEST_F(QueryBuildersTest, SetUnitIdChangesOnlyBytesOneToFour)
{
    CRealTimeMsgQ m(kUnit, 5);
    std::vector<uint8_t> expected = Bytes(m);
    // The unit id is stored low byte first, so 0x44332211 puts 0x11 in byte 1. The expected bytes
    // were copied before this call, so the message id and payload must stay as built.
    m.SetUnitId(0x44332211);
    expected[1] = 0x11;
    expected[2] = 0x22;
    expected[3] = 0x33;
    expected[4] = 0x44;
    EXPECT_EQ(Bytes(m), expected);
}
