// Older and current layouts encoded by a python peer (its own encoder, another process) arrive over
// 127.0.0.1 and are read, upgraded and compared with what this library builds from the same values.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "CConfigSetPresenceDetectorMsgQ.h"
#include "CConfigSystemInformationMsgR.h"
#include "CConfigUpdateImageMsgQ.h"
#include "CIncidenceInfoMsgE.h"
#include "CPresenceDetectorInfoMsgR.h"
#include "CSnapshotMsgR.h"
#include "Comm.h"
#include "DetectorRecords.h"
#include "TestFrame.h"
#include "TestSupport.h"

using namespace testframe;
using namespace testrecords;
using namespace testsupport;

namespace {

class MessagePeerTest : public testing::Test {
protected:
    void SetUp() override
    {
        ResetMsgVersionsForTesting(1);
        ASSERT_EQ(CommInit(nullptr, 0), 1);
        fd_ = CommSocket();
        ASSERT_TRUE(CommBind(fd_, 0));
        ASSERT_TRUE(CommLocalPort(fd_, &port_));
    }
    void TearDown() override { CommCloseSocket(fd_); }

    // Runs the peer and collects its frames by (type, version), waiting up to 10 s for each.
    std::map<std::pair<int, int>, std::vector<uint8_t>> ReceiveFromPeer(size_t expected)
    {
        const std::string script = std::string(KIT_SOURCE_DIR) + "/SW/Source/protocol/tests/peers/layout_peer.py";
        const std::string command = std::string(KIT_PYTHON) + " '" + script + "' " + std::to_string(port_);
        FILE* peer = popen(command.c_str(), "r");
        EXPECT_NE(peer, nullptr);
        std::map<std::pair<int, int>, std::vector<uint8_t>> frames;
        std::vector<uint8_t> buffer(65536);
        for (size_t i = 0; i < expected; ++i) {
            int32_t length = 0;
            uint8_t from[4] = {};
            if (!CommReceiveFrom(fd_, buffer.data(), &length, from, 10000) || length <= 0) break;
            EXPECT_EQ(std::memcmp(from, kLoopback, 4), 0);
            std::vector<uint8_t> f(buffer.begin(), buffer.begin() + length);
            frames[{U16At(f, 9), U16At(f, 11)}] = f;
        }
        if (peer) {
            char line[128] = {};
            const bool said = std::fgets(line, sizeof line, peer) != nullptr;
            EXPECT_TRUE(said);
            EXPECT_EQ(std::string(line), "SENT " + std::to_string(expected) + "\n");
            EXPECT_EQ(pclose(peer), 0);
        }
        return frames;
    }

    int fd_ = kCommNoSocket;
    uint16_t port_ = 0;
};

}  // namespace

TEST_F(MessagePeerTest, PeerLayoutsMatchOursAndUpgradeOnRead)
{
    auto frames = ReceiveFromPeer(10);
    ASSERT_EQ(frames.size(), 10u);

    // Incidence: every version equals our build at that version.
    const CIncidenceData incidence = Incidence();
    for (int version = 2; version >= 0; --version) {
        ResetMsgVersionsForTesting(1);
        for (int v = 2; v > version; --v) LowerMsgVersion(3, v);
        const std::vector<uint8_t>& theirs = frames[{3, version}];
        EXPECT_EQ(WithId(Bytes(CIncidenceInfoMsgE(incidence, 7)), U32At(theirs, 13)), theirs) << version;
        ResetMsgVersionsForTesting(1);
        auto read = Read<CIncidenceInfoMsgE>(theirs);
        ASSERT_TRUE(read);
        EXPECT_TRUE(read->IsFrameOk());
        CIncidenceData back;
        ASSERT_TRUE(read->ReadIncidence(back));
        EXPECT_EQ(back.GetSpeed(), 57) << version;
    }

    // Presence detector information at 3, 1 and 0: ours at the same version is byte-identical, and
    // each reads as the same version-3 reply.
    const CPresenceDetectorData presence = Presence();
    const std::vector<uint8_t> v3 = frames[{75, 3}];
    for (int version : {3, 1, 0}) {
        const std::vector<uint8_t>& theirs = frames[{75, version}];
        EXPECT_EQ(Bytes(CPresenceDetectorInfoMsgR(7, U32At(theirs, 13), static_cast<uint16_t>(version), presence)), theirs)
            << version;
        auto read = Read<CPresenceDetectorInfoMsgR>(theirs);
        ASSERT_TRUE(read);
        EXPECT_EQ(Bytes(*read), WithId(v3, U32At(theirs, 13))) << version;
    }

    // The version-0 set-presence request reads as version 3 with its session, action and old id.
    auto set = Read<CConfigSetPresenceDetectorMsgQ>(frames[{163, 0}]);
    ASSERT_TRUE(set);
    EXPECT_TRUE(set->IsFrameOk());
    EXPECT_EQ(set->GetVersion(), 3);
    EXPECT_EQ(set->GetFrameLength(), 75);
    EXPECT_EQ(set->GetSessionId(), 0x12345678);
    EXPECT_EQ(set->GetOldId(), -5);
    CPresenceDetectorData record;
    ASSERT_TRUE(set->ReadRecord(record));
    EXPECT_TRUE(record == presence);

    // Snapshot version 0, upgraded, equals our version-1 build from the same values.
    auto snapshot = Read<CSnapshotMsgR>(frames[{69, 0}]);
    ASSERT_TRUE(snapshot);
    EXPECT_TRUE(snapshot->IsFrameOk());
    EXPECT_EQ(snapshot->GetDetectorStatus(1), 0x209u);
    ASSERT_TRUE(snapshot->Upgrade());
    const uint32_t states[2] = {0x105, 0x209};
    const uint8_t red[1] = {1};
    const uint8_t chunk[5] = {0, 1, 2, 3, 4};
    EXPECT_EQ(Bytes(*snapshot), Bytes(CSnapshotMsgR(7, 15, 1, 812, 2, states, 1, red, 3, 33, 300, chunk, 5)));

    // System information version 0: the version bytes become the second version.
    auto system = Read<CConfigSystemInformationMsgR>(frames[{181, 0}]);
    ASSERT_TRUE(system);
    ASSERT_TRUE(system->Upgrade());
    const uint8_t zero[3] = {0, 0, 0};
    const uint8_t second[3] = {4, 5, 6};
    EXPECT_EQ(Bytes(*system), Bytes(CConfigSystemInformationMsgR(7, 17, "Unit A", zero, 1600000000, "SN-0001",
                                                                 "00:11:22:33:44:55", 1700000000, second)));

    // Update image version 0: the unit reads the same file name and exposure.
    auto image = Read<CConfigUpdateImageMsgQ>(frames[{171, 0}]);
    ASSERT_TRUE(image);
    EXPECT_TRUE(image->IsFrameOk());
    EXPECT_STREQ(image->GetFileName().CStr(), "snap.bmp");
    EXPECT_EQ(image->GetExposure(), 5);
    ASSERT_TRUE(image->Upgrade());
    EXPECT_EQ(image->GetFrameLength(), 100);
}
