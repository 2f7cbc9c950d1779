// ctest-labels: threaded
// Builders whose length depends on the version, while another thread keeps lowering and restoring
// the version table: every frame built must have the length its own version gives and hold a
// readable record, whatever the table did in the middle of the build.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "CConfigSetRedLightDetectorMsgQ.h"
#include "CConfigSystemInformationMsgR.h"
#include "CSnapshotMsgR.h"
#include "DetectorRecords.h"
#include "TestFrame.h"

using namespace testframe;
using namespace testrecords;

namespace {

// The total length the protocol gives each type at a version (written out here, not taken from the
// type table).
size_t ExpectedLength(uint16_t type, uint16_t version, uint32_t chunk)
{
    switch (type) {
    case 165: { const size_t l[] = {169, 182, 186, 129}; return version <= 3 ? l[version] : 0; }
    case 69: return version == 0 ? chunk + 110 : version == 1 ? chunk + 210 : 0;
    case 181: return version == 0 ? 127 : version == 1 ? 130 : 0;
    }
    return 0;
}

}  // namespace

TEST(MessageBuildThreadsTest, FramesKeepTheLengthOfTheirVersionWhileTheTableChanges)
{
    ResetMsgVersionsForTesting(1);
    std::atomic<bool> stop{false};
    std::thread lowering([&] {
        while (!stop.load()) {
            ResetMsgVersionsForTesting(1);
            for (int32_t from = 3; from >= 1; --from) LowerMsgVersion(165, from);
            LowerMsgVersion(69, 1);
            LowerMsgVersion(181, 1);
        }
    });

    const CRedLightDetectorData red = RedLight();
    const uint32_t states[2] = {5, 9};
    const uint8_t flags[1] = {1};
    const uint8_t chunk[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    const uint8_t hardware[3] = {1, 2, 3};
    const uint8_t second[3] = {4, 5, 6};
    std::vector<std::string> faults;
    for (int i = 0; i < 20000 && faults.size() < 5; ++i) {
        CConfigSetRedLightDetectorMsgQ set(7, 1, 1, -1, red);
        CSnapshotMsgR snapshot(7, 3, 1, 812, 2, states, 1, flags, 3, 33, 300, chunk, sizeof chunk);
        CConfigSystemInformationMsgR system(7, 5, "Unit", hardware, 1, "SN", "00:11:22:33:44:55", 2, second);
        for (const CMsg* m : {static_cast<const CMsg*>(&set), static_cast<const CMsg*>(&snapshot),
                              static_cast<const CMsg*>(&system)}) {
            const std::vector<uint8_t> f = Bytes(*m);
            const size_t expected = ExpectedLength(m->GetType(), m->GetVersion(), sizeof chunk);
            if (f.size() != expected || !FrameIntact(f))
                faults.push_back("type " + std::to_string(m->GetType()) + " v" + std::to_string(m->GetVersion()) +
                                 ": " + std::to_string(f.size()) + " bytes");
        }
        CRedLightDetectorData back;
        if (!set.ReadRecord(back)) faults.push_back("red-light record not written at v" + std::to_string(set.GetVersion()));
        if (snapshot.GetDetectorStatus(1) != 9 || !snapshot.GetChunk())
            faults.push_back("snapshot fields misplaced at v" + std::to_string(snapshot.GetVersion()));
    }
    stop.store(true);
    lowering.join();
    ResetMsgVersionsForTesting(1);
    EXPECT_TRUE(faults.empty()) << faults.size() << " faults, the first: " << faults.front();
}
