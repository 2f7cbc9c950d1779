// The table of all 96 message types, held against the rules written out here: for every type, a
// datagram of each rule's length (and one byte shorter and longer) at every version from 0 to
// current + 1 gives the right flags, and the factory gives the type's class (or null while the class
// is not built).
#include <gtest/gtest.h>

#include <cxxabi.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

#include "CMsg.h"
#include "MsgTypeTable.h"

namespace {

// One type's expected data, written apart from the table under test so that the two can disagree.
// The version loop goes up to current + 1, and Parse turns rule into numbers.
struct Expected {
    int type;
    const char* className;
    int current;
    // A<n>: n at any version; V0:<n>: n at version 0 only; P:a,b,c,d: per version (-1 none);
    // N<n>: n at version 0, any length above; C<field>+<fixed>[/<field>+<fixed>]: chunk length field.
    const char* rule;
};

// The number before each rule is the current version. Row 37, with A40 and current version 1,
// leads to nine datagrams: versions 0, 1 and 2, each at 39, 40 and 41 bytes. At 40 bytes the frame
// is good even at version 2, which is then flagged only as unsupported.
const Expected kExpected[] = {
    {0, "CInputChangedMsgE", 0, "A21"},
    {1, "CNotificationMsgE", 0, "A20"},
    {2, "CSummaryInfoMsgE", 0, "V0:216"},
    {3, "CIncidenceInfoMsgE", 2, "P:67,96,104,-1"},
    {4, "CRealTimeInfoMsgE", 0, "A46"},
    {32, "CVersionMsgQ", 0, "A19"},
    {33, "CRealTimeMsgQ", 0, "A23"},
    {34, "CStatusMsgQ", 0, "A19"},
    {35, "CIOMsgQ", 0, "A19"},
    {36, "CImageMsgQ", 0, "A33"},
    {37, "CSnapshotMsgQ", 1, "A40"},
    {38, "CUnitTasksMsgQ", 0, "A19"},
    {39, "CDetectorTasksMsgQ", 0, "A23"},
    {40, "CDetectorsCountMsgQ", 0, "A19"},
    {41, "CDetectorInfoMsgQ", 3, "A23"},
    {45, "CTrafficLightsCountMsgQ", 0, "A19"},
    {46, "CTrafficLightInfoMsgQ", 1, "A23"},
    {47, "CSetUnitTasksMsgQ", 0, "A20"},
    {48, "CSetDetectorTasksMsgQ", 0, "A28"},
    {49, "COutputMsgQ", 0, "A24"},
    {50, "CRebootMsgQ", 0, "A20"},
    {51, "CConfigPingMsgQ", 0, "V0:23"},
    {52, "CVideoMsgQ", 0, "A31"},
    {64, "CVersionMsgR", 0, "A86"},
    {65, "CRealTimeMsgR", 0, "A46"},
    {66, "CStatusMsgR", 0, "A23"},
    {67, "CIOMsgR", 0, "A27"},
    {68, "CImageMsgR", 0, "C21+27"},
    {69, "CSnapshotMsgR", 1, "C104+110/204+210"},
    {70, "CUnitTasksMsgR", 0, "A20"},
    {71, "CDetectorTasksMsgR", 0, "A28"},
    {72, "CDetectorsCountMsgR", 0, "A23"},
    {73, "CRedLightDetectorInfoMsgR", 3, "P:159,172,176,119"},
    {74, "CSpeedDetectorInfoMsgR", 3, "P:147,147,147,90"},
    {75, "CPresenceDetectorInfoMsgR", 3, "P:122,122,122,65"},
    {76, "CQueueDetectorInfoMsgR", 3, "P:186,186,186,129"},
    {77, "CTrafficLightsCountMsgR", 0, "A23"},
    {78, "CTrafficLightInfoMsgR", 1, "P:59,59,-1,-1"},
    {79, "CStoppedCarDetectorInfoMsgR", 3, "P:143,143,143,86"},
    {84, "CVideoMsgR", 0, "C21+27"},
    {128, "CConfigLoginMsgQ", 0, "V0:87"},
    {129, "CConfigLogoutMsgQ", 0, "V0:23"},
    {130, "CConfigPasswordChangeMsgQ", 0, "V0:87"},
    {131, "CConfigSyncTimeMsgQ", 0, "V0:23"},
    {132, "CConfigSetTimeMsgQ", 0, "V0:27"},
    {133, "CConfigUpdateFirmwareMsgQ", 0, "V0:87"},
    {134, "CConfigRestoreFirmwareMsgQ", 0, "V0:23"},
    {135, "CConfigFormatRWPartitionMsgQ", 0, "V0:23"},
    {136, "CConfigExportLogMsgQ", 0, "V0:88"},
    {137, "CConfigSystemInformationMsgQ", 1, "P:23,23,-1,-1"},
    {138, "CConfigExportStatusMsgQ", 0, "V0:87"},
    {139, "CConfigImportConfigurationMsgQ", 0, "V0:87"},
    {140, "CConfigExportConfigurationMsgQ", 0, "V0:87"},
    {141, "CConfigApplyChangesMsgQ", 0, "V0:23"},
    {142, "CConfigDiscardChangesMsgQ", 0, "V0:23"},
    {143, "CConfigRestartMsgQ", 0, "V0:23"},
    {150, "CConfigGetEntriesCountMsgQ", 0, "V0:23"},
    {151, "CConfigGetEntryMsgQ", 0, "V0:91"},
    {152, "CConfigSetEntryMsgQ", 0, "V0:151"},
    {153, "CConfigRestoreEntryMsgQ", 0, "V0:87"},
    {160, "CConfigGetDetectorsCountMsgQ", 0, "V0:23"},
    {161, "CConfigRemoveDetectorMsgQ", 0, "V0:31"},
    {162, "CConfigGetDetectorMsgQ", 3, "A31"},
    {163, "CConfigSetPresenceDetectorMsgQ", 3, "P:132,132,132,75"},
    {164, "CConfigSetQueueDetectorMsgQ", 3, "P:196,196,196,139"},
    {165, "CConfigSetRedLightDetectorMsgQ", 3, "P:169,182,186,129"},
    {166, "CConfigSetSpeedDetectorMsgQ", 3, "P:157,157,157,100"},
    {167, "CConfigGetTrafficLightsCountMsgQ", 0, "V0:23"},
    {168, "CConfigRemoveTrafficLightMsgQ", 0, "V0:31"},
    {169, "CConfigGetTrafficLightMsgQ", 1, "P:31,31,-1,-1"},
    {170, "CConfigSetTrafficLightMsgQ", 1, "P:69,69,-1,-1"},
    {171, "CConfigUpdateImageMsgQ", 1, "P:91,100,-1,-1"},
    {172, "CConfigSetStoppedCarDetectorMsgQ", 3, "P:153,153,153,96"},
    {173, "CConfigGetLanguageMsgQ", 0, "V0:23"},
    {174, "CConfigSetLanguageMsgQ", 0, "V0:31"},
    {175, "CConfigGetOutputActuatorsCountMsgQ", 0, "V0:23"},
    {176, "CConfigRemoveOutputActuatorMsgQ", 0, "V0:31"},
    {177, "CConfigGetOutputActuatorMsgQ", 0, "A31"},
    {178, "CConfigSetOutputActuatorMsgQ", 0, "V0:200"},
    {180, "CConfigLoginMsgR", 0, "V0:23"},
    {181, "CConfigSystemInformationMsgR", 1, "P:127,130,-1,-1"},
    {182, "CConfigGetEntriesCountMsgR", 0, "V0:23"},
    {183, "CConfigGetEntryMsgR", 0, "V0:659"},
    {184, "CConfigGetDetectorsCountMsgR", 0, "V0:23"},
    {185, "CConfigGetPresenceDetectorMsgR", 3, "P:122,122,122,65"},
    {186, "CConfigGetQueueDetectorMsgR", 3, "P:186,186,186,129"},
    {187, "CConfigGetRedLightDetectorMsgR", 3, "P:159,172,176,119"},
    {188, "CConfigGetSpeedDetectorMsgR", 3, "P:147,147,147,90"},
    {189, "CConfigGetTrafficLightsCountMsgR", 0, "V0:23"},
    {190, "CConfigGetTrafficLightMsgR", 1, "P:59,59,-1,-1"},
    {191, "CConfigGetStoppedCarDetectorMsgR", 3, "P:143,143,143,86"},
    {192, "CAckMsg", 0, "A19"},
    {193, "CNakMsg", 0, "N21"},
    {197, "CConfigGetLanguageMsgR", 0, "V0:27"},
    {198, "CConfigGetOutputActuatorsCountMsgR", 0, "V0:23"},
    {199, "CConfigGetOutputActuatorMsgR", 0, "V0:190"},
};

// The numeric form of a rule, where -1 stands for a length or field that does not exist. Kind P
// indexes lengths by version, while A, V and N use the first slot alone. For kind C, fields is the
// offset of the chunk length and fixed counts all the bytes around the chunk: 21 before the field,
// 4 for the field, then checksum and end byte make 27.
struct Rule {
    char kind = 0;
    int lengths[4] = {-1, -1, -1, -1};
    int fields[2] = {-1, -1};
    int fixed[2] = {-1, -1};
};

Rule Parse(const char* text)
{
    Rule r;
    std::string s(text);
    r.kind = s[0];
    if (s[0] == 'A' || s[0] == 'N') {
        r.lengths[0] = std::atoi(s.c_str() + 1);
    } else if (s.rfind("V0:", 0) == 0) {
        r.kind = 'V';
        r.lengths[0] = std::atoi(s.c_str() + 3);
    } else if (s[0] == 'P') {
        const char* p = s.c_str() + 2;
        for (int i = 0; i < 4; ++i) {
            // strtol stores the end of the number in p, so each pass starts where the last one
            // stopped, and it takes the minus sign too: P:67,96,104,-1 gives 67, 96, 104 and -1.
            r.lengths[i] = static_cast<int>(std::strtol(p, const_cast<char**>(&p), 10));
            if (*p == ',') ++p;
        }
    } else if (s[0] == 'C') {
        const char* p = s.c_str() + 1;
        // A rule with one layout ends the loop early and leaves the second slot at -1, which the
        // test reads as one layout for all versions. C104+110/204+210 fills both: fields 104 and
        // 204, fixed 110 and 210.
        for (int i = 0; i < 2 && *p; ++i) {
            r.fields[i] = static_cast<int>(std::strtol(p, const_cast<char**>(&p), 10));
            ++p;  // '+'
            r.fixed[i] = static_cast<int>(std::strtol(p, const_cast<char**>(&p), 10));
            if (*p == '/') ++p;
        }
    }
    return r;
}

bool IsResponseType(int t) { return (t >= 64 && t <= 84) || (t >= 180 && t <= 199); }

// Builds a datagram that is consistent in itself: start byte, unit id at 1, true length at 5 with
// the low byte first, type at 9, version at 11, message id at 13, then checksum and end byte. A
// frame check on it can therefore fail only because the length does not suit the type, version or
// chunk length. The length must be at least 16, so that the tail does not fall on the header bytes
// set here.
std::vector<uint8_t> Datagram(int type, int version, int length, int chunkField = -1, uint32_t chunk = 0)
{
    std::vector<uint8_t> f(static_cast<size_t>(length), 0);
    f[0] = 0x02;
    for (int i = 0; i < 4; ++i) f[1 + i] = static_cast<uint8_t>(0x11 * (i + 1));
    for (int i = 0; i < 4; ++i) f[5 + i] = static_cast<uint8_t>(static_cast<uint32_t>(length) >> (8 * i));
    f[9] = static_cast<uint8_t>(type);
    f[11] = static_cast<uint8_t>(version);
    f[13] = 0x21;
    if (chunkField >= 0 && chunkField + 4 <= length)
        for (int i = 0; i < 4; ++i) f[chunkField + i] = static_cast<uint8_t>(chunk >> (8 * i));
    uint8_t x = 0;
    for (int i = 0; i < length - 2; ++i) x ^= f[i];
    f[length - 2] = x;
    f[length - 1] = 0x03;
    return f;
}

// Whether the written-out rule accepts a datagram of this length at this version.
bool Accepts(const Rule& r, int version, int length, int chunkLengthPlusFixed = -1)
{
    switch (r.kind) {
    case 'A': return length == r.lengths[0];
    case 'V': return version == 0 && length == r.lengths[0];
    // Above version 0 any length passes, so CNakMsg at version 1 has a good frame at 20, 21 and 22
    // bytes, although that version is unsupported.
    case 'N': return version != 0 || length == r.lengths[0];
    // Types with current version 3 are also tried at version 4, which would index past the four
    // lengths without the bound.
    case 'P': return version >= 0 && version <= 3 && r.lengths[version] >= 0 && length == r.lengths[version];
    case 'C': return length == chunkLengthPlusFixed;
    }
    return false;
}

// typeid on the reference gives the class of the object the factory made, provided CMsg is
// polymorphic. If demangling fails, the raw name is returned and shows up as a mismatch in the
// test.
std::string Demangled(const CMsg& m)
{
    int status = 0;
    char* name = abi::__cxa_demangle(typeid(m).name(), nullptr, nullptr, &status);
    std::string s = status == 0 && name ? name : typeid(m).name();
    std::free(name);
    return s;
}

class MsgTypeTableTest : public ::testing::Test {
protected:
    // Current versions are state shared by the whole process, so each test here starts by
    // resetting them.
    void SetUp() override { ResetMsgVersionsForTesting(1); }
};

TEST_F(MsgTypeTableTest, HoldsThe96TypesWithTheirNamesClassesAndVersions)
{
    size_t count = 0;
    const SMsgTypeInfo* rows = GetMsgTypeTable(&count);
    // The count leaves out an end marker of type -1 that follows the last row.
    EXPECT_EQ(rows[count].type, -1);
    std::set<std::string> names, classes;
    int withClass = 0;
    for (size_t i = 0; i < count; ++i) {
        if (i > 0) {
            EXPECT_LT(rows[i - 1].type, rows[i].type);
        }
        // A row may lack a class only for types 144 to 149; such rows are left out of the count
        // and the sets below.
        if (!rows[i].className) {
            EXPECT_TRUE(rows[i].type >= 144 && rows[i].type <= 149) << rows[i].type;
            continue;
        }
        ++withClass;
        names.insert(rows[i].name);
        classes.insert(rows[i].className);
        EXPECT_EQ(std::string(rows[i].name).rfind("MT_", 0), 0u);
    }
    EXPECT_EQ(withClass, 96);
    EXPECT_EQ(names.size(), 96u);
    EXPECT_EQ(classes.size(), 96u);
    EXPECT_EQ(sizeof(kExpected) / sizeof(kExpected[0]), 96u);
    for (const Expected& e : kExpected) {
        const SMsgTypeInfo* info = GetMsgTypeInfo(static_cast<uint32_t>(e.type));
        ASSERT_NE(info, nullptr) << e.type;
        EXPECT_STREQ(info->className, e.className);
        EXPECT_EQ(info->currentVersion, e.current) << e.type;
        EXPECT_EQ(info->minimumVersion, 0) << e.type;
        EXPECT_EQ(info->isResponse, IsResponseType(e.type)) << e.type;
        EXPECT_TRUE(IsKnownMsgType(static_cast<uint32_t>(e.type)));
    }
    // Most of these lie at the edges of gaps, such as 5 and 31 between types 4 and 32. 144 falls
    // in the range where rows may lack a class.
    for (uint32_t t : {5u, 31u, 42u, 44u, 53u, 80u, 85u, 127u, 144u, 179u, 194u, 200u, 255u, 256u, 0xFFFFu})
        EXPECT_FALSE(IsKnownMsgType(t)) << t;
}

// Each datagram is read as a plain CMsg and, where the class is built, again through CreateMsg,
// with the same flags expected. Length and version are judged apart: a version that is too new may
// still have a good frame.
TEST_F(MsgTypeTableTest, EveryTypeAtEveryVersionAndLengthGetsTheRightFlagsAndClass)
{
    int built = 0;
    for (const Expected& e : kExpected) {
        const Rule rule = Parse(e.rule);
        for (int version = 0; version <= e.current + 1; ++version) {
            std::vector<int> lengths;
            int field = -1, fixed = -1;
            if (rule.kind == 'C') {
                // CSnapshotMsgR has layouts for versions 0 and 1 but is also tried at version 2,
                // which must not index the two-element arrays; it borrows the second layout just
                // to have lengths to try.
                const int slot = rule.fields[1] < 0 ? 0 : version;
                if (slot > 1) {
                    field = rule.fields[1];
                    fixed = rule.fixed[1];  // a version without a layout: any length fails
                } else {
                    field = rule.fields[slot];
                    fixed = rule.fixed[slot];
                }
                // The chunk is 100 bytes, so CSnapshotMsgR at version 0 is tried at 209, 210 and
                // 211, and only 210, which is 110 + 100, may pass.
                lengths = {fixed + 100 - 1, fixed + 100, fixed + 100 + 1};
            } else {
                // The lengths of all versions are tried at each version, so CIncidenceInfoMsgE at
                // version 0 has to accept 67 and reject 96 and 104, which belong to versions 1 and
                // 2. Equal lengths are simply tried again.
                for (int l : rule.lengths)
                    if (l > 0) lengths.insert(lengths.end(), {l - 1, l, l + 1});
            }
            for (int length : lengths) {
                std::vector<uint8_t> f = Datagram(e.type, version, length, field, 100);
                const bool versionTooNew = version > e.current;
                const bool lengthOk = rule.kind == 'C'
                                          ? (rule.fields[1] < 0 || version <= 1) && length == fixed + 100
                                          : Accepts(rule, version, length);
                CMsg base(f.data(), length);
                const std::string where = std::string(e.className) + " v" + std::to_string(version) + " length " +
                                          std::to_string(length);
                EXPECT_EQ(base.IsFrameOk(), lengthOk) << where;
                EXPECT_TRUE(base.IsChecksumOk()) << where;
                EXPECT_EQ(base.IsVersionSupported(), !versionTooNew) << where;
                EXPECT_EQ(base.IsResponse(), IsResponseType(e.type)) << where;

                const SMsgTypeInfo* info = GetMsgTypeInfo(static_cast<uint32_t>(e.type));
                // gtest allows one stdout capture at a time, so the output is fetched right after
                // the call, before a failing assertion could leave the loop with the capture still
                // open.
                testing::internal::CaptureStdout();
                std::unique_ptr<CMsg> m(CreateMsg(f.data(), length));
                const std::string printed = testing::internal::GetCapturedStdout();
                if (!info->create) {
                    EXPECT_EQ(m, nullptr) << where;
                    continue;
                }
                ASSERT_NE(m, nullptr) << where;
                ++built;
                EXPECT_EQ(printed.find("ID "), std::string::npos) << where;
                EXPECT_EQ(Demangled(*m), e.className) << where;
                EXPECT_EQ(m->IsResponse(), IsResponseType(e.type)) << where;
                EXPECT_EQ(m->IsVersionSupported(), !versionTooNew) << where;
                EXPECT_EQ(m->IsFrameOk(), lengthOk) << where;
                EXPECT_EQ(m->GetType(), e.type) << where;
                // The id fills bytes 13 to 16. In an 18-byte datagram the checksum sits at byte 16
                // and would be read as the top byte of the id.
                if (length >= 19) {
                    EXPECT_EQ(m->GetId(), 0x21u) << where;
                }
            }
        }
    }
    EXPECT_GT(built, 0);
}

TEST_F(MsgTypeTableTest, ChunkLengthsAreAddedWithoutWrapping)
{
    // 26 bytes holding a chunk length of 0xFFFFFFFF: 0xFFFFFFFF + 27 wraps to 26 in 32 bits.
    for (int type : {68, 84}) {
        std::vector<uint8_t> f = Datagram(type, 0, 26, 21, 0xFFFFFFFFu);
        CMsg m(f.data(), 26);
        EXPECT_FALSE(m.IsFrameOk()) << type;
        std::vector<uint8_t> tooShort = Datagram(type, 0, 24);  // cannot even hold the field
        CMsg s(tooShort.data(), 24);
        EXPECT_FALSE(s.IsFrameOk()) << type;
    }
    std::vector<uint8_t> snapshot = Datagram(69, 1, 209, 204, 0xFFFFFFFFu);  // + 210 wraps to 209
    CMsg m(snapshot.data(), 209);
    EXPECT_FALSE(m.IsFrameOk());
    std::vector<uint8_t> empty = Datagram(68, 0, 27, 21, 0);  // an empty chunk is fine
    CMsg e(empty.data(), 27);
    EXPECT_TRUE(e.IsFrameOk());
}

TEST_F(MsgTypeTableTest, DowngradeKindsAndUpgradesFollowTheLayouts)
{
    // These types keep one length through all their versions, so only the version field needs to
    // differ. Type 170 also keeps one length, 69, but its coordinates are scaled by version, and
    // it is expected to be re-encoded.
    const std::set<int> versionField = {37, 41, 46, 137, 162, 169};
    const std::set<int> reencode = {3, 163, 164, 165, 166, 170, 171, 172};
    const std::set<int> onRead = {73, 74, 75, 76, 79, 163, 164, 165, 166, 172, 185, 186, 187, 188, 191};
    const std::set<int> beforeAccess = {3, 69, 78, 171, 181, 190};
    for (const Expected& e : kExpected) {
        const SMsgTypeInfo* info = GetMsgTypeInfo(static_cast<uint32_t>(e.type));
        const MsgDowngrade dg = versionField.count(e.type)
                                    ? MsgDowngrade::VersionField
                                    : reencode.count(e.type) ? MsgDowngrade::Reencode : MsgDowngrade::Base;
        EXPECT_EQ(info->downgrade, dg) << e.type;
        const MsgUpgrade up = onRead.count(e.type)
                                  ? MsgUpgrade::OnRead
                                  : beforeAccess.count(e.type) ? MsgUpgrade::BeforeAccess : MsgUpgrade::None;
        EXPECT_EQ(info->upgrade, up) << e.type;
    }
}

TEST_F(MsgTypeTableTest, LookupsByAnyNumberAreSafe)
{
    // Going past 65535 shows that numbers are not cut to 16 bits: 65576 is 65536 + 40 and must
    // give null, although 40 is a known type.
    for (uint32_t t = 0; t < 70000; t += 7) {
        const SMsgTypeInfo* info = GetMsgTypeInfo(t);
        if (t > 255) {
            EXPECT_EQ(info, nullptr) << t;
        } else if (info) {
            EXPECT_EQ(info->type, static_cast<int32_t>(t));
        }
    }
    // As a signed number this is -1, the type of the end marker, which must not be found as a
    // match.
    EXPECT_EQ(GetMsgTypeInfo(0xFFFFFFFFu), nullptr);
}

}  // namespace
