// Client-built queries sent over 127.0.0.1 to a python peer that decodes them with its own decoder
// (another process): each arrives whole, with its fields where the peer looks for them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "CConfigExportLogMsgQ.h"
#include "CConfigGetEntryMsgQ.h"
#include "CConfigLoginMsgQ.h"
#include "CConfigPingMsgQ.h"
#include "CConfigRemoveDetectorMsgQ.h"
#include "CConfigSetEntryMsgQ.h"
#include "CConfigSetOutputActuatorMsgQ.h"
#include "CConfigSetTrafficLightMsgQ.h"
#include "COutputMsgQ.h"
#include "CImageMsgQ.h"
#include "CSetDetectorTasksMsgQ.h"
#include "CSnapshotMsgQ.h"
#include "CVersionMsgQ.h"
#include "Comm.h"
#include "DetectorRecords.h"
#include "MsgBuild.h"
#include "TestSupport.h"

namespace {

// Writes an output-actuator record byte by byte: Id 5, Operator 2, OutputId 3, Time 1500, two
// conditions (100, 1, 2, -7) and (101, 0, 1, 40).
struct TwoConditionActuator {
    // Clearing the record first leaves zeros behind the second condition. The copies reach up to
    // byte 31, so size must be at least that; the whole size is returned as the length written.
    size_t Store(uint8_t* record, size_t size) const
    {
        std::memset(record, 0, size);
        // Numbers are little-endian: 0xDC, 0x05 is 0x05DC = 1500. The last of these 11 bytes is
        // the number of conditions.
        const uint8_t head[] = {5, 0, 0, 0, 2, 3, 0xDC, 0x05, 0, 0, 2};
        // A condition takes 10 bytes: a 4-byte id, two single bytes and a signed 4-byte value,
        // here 0xFFFFFFF9 = -7. The second condition therefore starts at 11 + 10 = 21.
        const uint8_t first[] = {100, 0, 0, 0, 1, 2, 0xF9, 0xFF, 0xFF, 0xFF};
        const uint8_t second[] = {101, 0, 0, 0, 0, 1, 40, 0, 0, 0};
        std::memcpy(record, head, sizeof head);
        std::memcpy(record + 11, first, sizeof first);
        std::memcpy(record + 21, second, sizeof second);
        return size;
    }
};

// Waits for the peer's next line and drops the newline. End of output gives an empty string, so a
// peer that stops early fails the comparisons instead of leaving the test waiting.
std::string Line(FILE* peer)
{
    char line[512] = {};
    if (!std::fgets(line, sizeof line, peer)) return std::string();
    std::string text(line);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

}  // namespace

TEST(QueryPeerTest, APeerDecodesTheBuiltQueriesFieldByField)
{
    ResetMsgVersionsForTesting(1);
    // The ping query gets no port in its constructor, yet the peer must report replyport=6010. The
    // port therefore has to be set here, before the queries are built and sent.
    SetConfigReplyPort(6010);
    ASSERT_EQ(CommInit(nullptr, 0), 1);

    CTrafficLightData light;
    testrecords::TwoLamps(light, 21);
    std::vector<std::unique_ptr<CMsg>> queries;
    // The order of this list is the order of sending and must match the expected lines below,
    // which are compared by index.
    queries.emplace_back(new CVersionMsgQ(3));
    queries.emplace_back(new CImageMsgQ(3, 77, 2, 75000, 75000));
    // The corners are passed as right, bottom, left, top: 400, 300, 100, 50 arrive as left=100
    // top=50 right=400 bottom=300.
    queries.emplace_back(new CSnapshotMsgQ(3, 400, 300, 100, 50, -1, 1, 64000, 75000));
    queries.emplace_back(new CSetDetectorTasksMsgQ(3, 9, true, false, true, false, true));
    queries.emplace_back(new COutputMsgQ(3, 4, 2500));
    queries.emplace_back(new CConfigPingMsgQ(3));
    queries.emplace_back(new CConfigLoginMsgQ(3, "Secret", 6010));
    queries.emplace_back(new CConfigExportLogMsgQ(3, 99, 2, "/logs/a"));
    queries.emplace_back(new CConfigGetEntryMsgQ(3, 99, "", 4));
    queries.emplace_back(new CConfigSetEntryMsgQ(3, 99, "Network/Port", "6000"));
    queries.emplace_back(new CConfigRemoveDetectorMsgQ(3, 99, -1, 12));
    queries.emplace_back(new CConfigSetTrafficLightMsgQ(3, 99, 3, light, 19));
    queries.emplace_back(new CConfigSetOutputActuatorMsgQ(3, 99, 1, 4, TwoConditionActuator()));

    const std::string script = std::string(KIT_SOURCE_DIR) + "/SW/Source/protocol/tests/peers/query_peer.py";
    const std::string command =
        std::string(KIT_PYTHON) + " '" + script + "' " + std::to_string(queries.size());
    FILE* peer = popen(command.c_str(), "r");
    ASSERT_NE(peer, nullptr);
    // Reading the port first makes the test wait until the peer has announced where it listens, so
    // no query is sent before that.
    const std::string portLine = Line(peer);
    // rfind with position 0 tests for a prefix. It must come before the conversion, because stoi
    // throws on text that is not a number.
    ASSERT_EQ(portLine.rfind("PORT ", 0), 0u) << portLine;
    const uint16_t port = static_cast<uint16_t>(std::stoi(portLine.substr(5)));

    const int socket = CommSocket();
    for (const auto& query : queries) ASSERT_TRUE(query->Send(socket, testsupport::kLoopback, port));
    std::vector<std::string> lines;
    for (size_t i = 0; i < queries.size(); ++i) lines.push_back(Line(peer));
    // pclose waits for the peer to end and returns its exit status, so a failure inside the peer
    // shows here as a value other than 0.
    EXPECT_EQ(pclose(peer), 0);
    CommCloseSocket(socket);

    const std::vector<std::string> fields = {
        "32 v0 unit=3 payload=0",
        "36 v0 unit=3 incidence=77 image=2 offset=75000 length=75000",
        "37 v1 unit=3 left=100 top=50 right=400 bottom=300 capture=-1 zoom=1 offset=64000 length=75000",
        "48 v0 unit=3 detector=9 flags=10101",
        "49 v0 unit=3 output=4 time=2500",
        "51 v0 unit=3 replyport=6010",
        "128 v0 unit=3 password=Secret replyport=6010",
        "136 v0 unit=3 session=99 logtype=2 path=/logs/a",
        "151 v0 unit=3 session=99 name= index=4",
        "152 v0 unit=3 session=99 name=Network/Port value=6000",
        "161 v0 unit=3 session=99 index=-1 id=12",
        "170 v1 unit=3 session=99 action=3 light=21 lamps=0:400,80,12/1:400,120,12 old=19",
        "178 v0 unit=3 session=99 action=1 id=5 op=2 output=3 time=1500 conditions=100,1,2,-7/101,0,1,40 old=4",
    };
    ASSERT_EQ(lines.size(), fields.size());
    for (size_t i = 0; i < fields.size(); ++i) {
        // The peer prints the id after the version: take it out before comparing.
        const std::string id = " id=" + std::to_string(queries[i]->GetId());
        std::string got = lines[i];
        // The first match is the message id, since it follows the version directly. Lines such as
        // those for 161 and 178 contain another id field further on, which must stay in the text.
        const size_t at = got.find(id);
        ASSERT_NE(at, std::string::npos) << got;
        got.erase(at, id.size());
        EXPECT_EQ(got, fields[i]);
    }
    // The reply port outlives this test, so it is put back to 0.
    SetConfigReplyPort(0);
}
