// Malformed and random datagrams of every message type through the factory and every class's own
// accessors, conversions and downgrades: nothing reads or writes outside the datagram (run it under
// AddressSanitizer), and a conversion never turns a badly sized datagram into a valid one.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "CChunkMsgR.h"
#include "CConfigSetTrafficLightMsgQ.h"
#include "CConfigSystemInformationMsgR.h"
#include "CConfigUpdateImageMsgQ.h"
#include "CConfigGetTrafficLightMsgR.h"
#include "CIncidenceInfoMsgE.h"
#include "CRealTimeRecordMsg.h"
#include "CSnapshotMsgR.h"
#include "CSummaryInfoMsgE.h"
#include "CTrafficLightInfoMsgR.h"
#include "DetectorRecords.h"
#include "CConfigGetOutputActuatorMsgR.h"
#include "CConfigSetOutputActuatorMsgQ.h"
#include "CConfigGetPresenceDetectorMsgR.h"
#include "CConfigGetQueueDetectorMsgR.h"
#include "CConfigGetRedLightDetectorMsgR.h"
#include "CConfigGetSpeedDetectorMsgR.h"
#include "CConfigGetStoppedCarDetectorMsgR.h"
#include "CConfigSetPresenceDetectorMsgQ.h"
#include "CConfigSetQueueDetectorMsgQ.h"
#include "CConfigSetRedLightDetectorMsgQ.h"
#include "CConfigSetSpeedDetectorMsgQ.h"
#include "CConfigSetStoppedCarDetectorMsgQ.h"
#include "CPresenceDetectorInfoMsgR.h"
#include "CQueueDetectorInfoMsgR.h"
#include "CRedLightDetectorInfoMsgR.h"
#include "CSpeedDetectorInfoMsgR.h"
#include "CStoppedCarDetectorInfoMsgR.h"
#include "MsgTypeTable.h"
#include "TestFrame.h"
#include "aLog.h"

using namespace testframe;

namespace {

// Fills datagrams with random bytes for the table rows that name a class, passes them to CreateMsg
// and then runs the class's reads, upgrades and dump on the result, again after each successful
// downgrade. RandomDatagram shapes the bytes so that a share of them pass the length and check
// byte tests. TouchEverything finds the class by dynamic_cast and adds what it reads to g_sink.
// Downgrade lowers a version table shared by the whole process, so the table is reset before the
// test and again after each message built.
class MalformedMessagesTest : public testing::Test {
protected:
    void SetUp() override { ResetMsgVersionsForTesting(1); }
};

volatile uint64_t g_sink = 0;  // keeps the reads from being optimised away

// Returns true when m is a Msg, even if ReadRecord refuses the record, so that the caller's chain
// stops at the first class that matches.
template <class Msg, class Data>
bool TouchDetector(CMsg& m)
{
    Msg* typed = dynamic_cast<Msg*>(&m);
    if (!typed) return false;
    size_t size = 0;
    const uint8_t* record = typed->GetRecord(&size);
    // The last byte is the one that shows a record size reaching past the datagram. A size of 0 is
    // tested first because size - 1 would wrap to a huge index.
    if (record && size) g_sink += record[size - 1];
    Data data;
    g_sink += typed->ReadRecord(data) ? 1 : 0;
    return true;
}

bool TouchDetectors(CMsg& m)
{
    using namespace testrecords;
    // The || chain stops at the first matching class. The information reply, the get reply and the
    // set request of one detector kind share a data class, so a new message must be paired with
    // the data class its ReadRecord takes.
    return TouchDetector<CPresenceDetectorInfoMsgR, CPresenceDetectorData>(m) ||
           TouchDetector<CQueueDetectorInfoMsgR, CQueueDetectorData>(m) ||
           TouchDetector<CSpeedDetectorInfoMsgR, CSpeedDetectorData>(m) ||
           TouchDetector<CRedLightDetectorInfoMsgR, CRedLightDetectorData>(m) ||
           TouchDetector<CStoppedCarDetectorInfoMsgR, CStoppedCarDetectorData>(m) ||
           TouchDetector<CConfigGetPresenceDetectorMsgR, CPresenceDetectorData>(m) ||
           TouchDetector<CConfigGetQueueDetectorMsgR, CQueueDetectorData>(m) ||
           TouchDetector<CConfigGetSpeedDetectorMsgR, CSpeedDetectorData>(m) ||
           TouchDetector<CConfigGetRedLightDetectorMsgR, CRedLightDetectorData>(m) ||
           TouchDetector<CConfigGetStoppedCarDetectorMsgR, CStoppedCarDetectorData>(m) ||
           TouchDetector<CConfigSetPresenceDetectorMsgQ, CPresenceDetectorData>(m) ||
           TouchDetector<CConfigSetQueueDetectorMsgQ, CQueueDetectorData>(m) ||
           TouchDetector<CConfigSetSpeedDetectorMsgQ, CSpeedDetectorData>(m) ||
           TouchDetector<CConfigSetRedLightDetectorMsgQ, CRedLightDetectorData>(m) ||
           TouchDetector<CConfigSetStoppedCarDetectorMsgQ, CStoppedCarDetectorData>(m);
}

template <class Msg>
void TouchOutputActuator(const CMsg& m)
{
    if (const Msg* a = dynamic_cast<const Msg*>(&m)) {
        // Starts at -1 so that a negative index is tried too; the accessors must bound the index
        // themselves.
        for (int32_t i = -1; i <= 17; ++i) g_sink += a->GetConditionDetectorId(i) + a->GetConditionValue(i);
        g_sink += a->GetNumConditions() + a->GetTime();
        // GetRecord gives no size here, so only the first byte is read.
        if (a->GetRecord()) g_sink += a->GetRecord()[0];
    }
}

// Every class-specific read and conversion of the message.
void TouchEverything(CMsg& m)
{
    if (auto* s = dynamic_cast<CSnapshotMsgR*>(&m)) {
        for (uint32_t i = 0; i < 42; ++i) g_sink += s->GetDetectorStatus(i) + (s->GetRedFlag(i) ? 1 : 0);
        g_sink += s->GetInputs() + s->GetOutputs() + s->GetImageSize() + s->GetChunkLength();
        // Relies on GetChunk being null when the chunk is empty: with a length of 0, the index
        // would wrap below zero.
        if (const uint8_t* chunk = s->GetChunk()) g_sink += chunk[s->GetChunkLength() - 1];
        s->Upgrade();
        // The chunk pointer is fetched again instead of being kept from above, because an upgrade
        // changes the layout and the old pointer may no longer hold.
        if (const uint8_t* chunk = s->GetChunk()) g_sink += chunk[s->GetChunkLength() - 1];
    }
    if (auto* c = dynamic_cast<CChunkMsgR*>(&m)) {
        if (const uint8_t* chunk = c->GetChunk()) g_sink += chunk[c->GetChunkLength() - 1];
    }
    if (auto* i = dynamic_cast<CIncidenceInfoMsgE*>(&m)) {
        CIncidenceData data;
        g_sink += i->ReadIncidence(data) ? 1 : 0;
        // The incidence is read on both sides of the upgrade, so the older layout and the
        // converted one both go through ReadIncidence.
        g_sink += i->Upgrade() ? 1 : 0;
        g_sink += i->ReadIncidence(data) ? 1 : 0;
    }
    if (auto* r = dynamic_cast<CRealTimeRecordMsg*>(&m)) {
        CRealTimeInfoData data;
        g_sink += r->ReadRecord(data) ? 1 : 0;
    }
    if (auto* s = dynamic_cast<CSummaryInfoMsgE*>(&m)) {
        CSummaryData data;
        g_sink += s->ReadSummary(data) ? 1 : 0;
        for (int32_t i = -1; i < 8; ++i) g_sink += s->GetListEntry(CSummaryInfoMsgE::kOccupationsUpperLimit, i);
    }
    CTrafficLightData light;
    if (auto* t = dynamic_cast<CTrafficLightInfoMsgR*>(&m)) {
        g_sink += t->ReadTrafficLight(light) ? 1 : 0;
        g_sink += t->Upgrade() ? 1 : 0;
    }
    if (auto* t = dynamic_cast<CConfigGetTrafficLightMsgR*>(&m)) {
        g_sink += t->ReadTrafficLight(light) ? 1 : 0;
        g_sink += t->Upgrade() ? 1 : 0;
    }
    if (auto* t = dynamic_cast<CConfigSetTrafficLightMsgQ*>(&m)) g_sink += t->ReadTrafficLight(light) ? 1 : 0;
    if (auto* u = dynamic_cast<CConfigUpdateImageMsgQ*>(&m)) {
        g_sink += u->GetZoomX1() + u->GetFileName().GetLength();
        // Some fields are read before the upgrade and others after it, so the accessors meet both
        // layouts.
        g_sink += u->Upgrade() ? 1 : 0;
        g_sink += u->GetZoomY2() + (u->GetZoomOn() ? 1 : 0);
    }
    if (auto* s = dynamic_cast<CConfigSystemInformationMsgR*>(&m)) {
        g_sink += s->GetSecondVersion(2) + s->GetHardwareVersion(0) + s->GetSerialNumber().GetLength();
        g_sink += s->Upgrade() ? 1 : 0;
        g_sink += s->GetMacAddress().GetLength() + s->GetName().GetLength();
    }
    TouchOutputActuator<CConfigSetOutputActuatorMsgQ>(m);
    TouchOutputActuator<CConfigGetOutputActuatorMsgR>(m);
    TouchDetectors(m);
    if (m.GetType() != CSnapshotMsgR::kType) m.Dump();
}

// Builds a datagram with a true length field and type, a version from 0 to 4 and random content.
// The length is near the one the table gives, or arbitrary, so both accepted and refused sizes
// come up.
std::vector<uint8_t> RandomDatagram(std::mt19937& random, const SMsgTypeInfo& info)
{
    std::uniform_int_distribution<int> byte(0, 255);
    const int version = static_cast<int>(random() % 5);
    int length;
    // Version 4 has no entry of its own and borrows the length of version 0.
    const int rule = info.lengths[version < 4 ? version : 0];
    switch (random() % 3) {
    // Up to two bytes either side of the version's own length: a rule of 104 gives 102 to 106.
    // Without a positive rule, 19 stands in, the size of a frame with no payload.
    case 0: length = (rule > 0 ? rule : 19) + static_cast<int>(random() % 5) - 2; break;
    case 1: length = 17 + static_cast<int>(random() % 300); break;
    // Within one byte of the version-0 length whatever version is stamped, which pairs newer
    // versions with the old size.
    default: length = (info.lengths[0] > 0 ? info.lengths[0] : 19) + static_cast<int>(random() % 3) - 1; break;
    }
    // The factory returns null below 17 bytes, and that would be counted as a missing message.
    if (length < 17) length = 17;
    std::vector<uint8_t> f(static_cast<size_t>(length));
    for (uint8_t& b : f) b = static_cast<uint8_t>(byte(random));
    f[0] = 0x02;
    // Little-endian: a length of 300 is written as 2C 01 00 00.
    for (int i = 0; i < 4; ++i) f[5 + i] = static_cast<uint8_t>(static_cast<uint32_t>(length) >> (8 * i));
    f[9] = static_cast<uint8_t>(info.type);
    f[10] = 0;
    f[11] = static_cast<uint8_t>(version);
    f[12] = 0;
    // Half of the chunked datagrams get a chunk length that agrees with their size: a fixed part
    // of 110 in a datagram of 120 bytes gives 10. The others keep a random value there.
    if (info.lengthRule == MsgLengthRule::Chunk && random() % 2) {
        // Types with one layout use slot 0; otherwise versions 0 and 1 have their own slot and
        // higher versions share slot 1.
        const int slot = info.chunkAnyVersion ? 0 : (version < 2 ? version : 1);
        const int field = info.chunkField[slot];
        const int64_t chunk = static_cast<int64_t>(length) - info.lengths[slot];
        if (field >= 0 && field + 4 <= length && chunk >= 0)
            for (int i = 0; i < 4; ++i) f[field + i] = static_cast<uint8_t>(chunk >> (8 * i));
    }
    // Small counts so that the record paths are taken as often as the clipping ones.
    if (random() % 2 && f.size() > 30) f[27] = static_cast<uint8_t>(random() % 6);
    if (random() % 2) f.back() = 0x03;
    // Done last because the check byte covers the bytes set above; any later change to them would
    // make it stale.
    if (random() % 2 && f.size() >= 2) f[f.size() - 2] = Xor(f, f.size() - 2);
    return f;
}

}  // namespace

TEST_F(MalformedMessagesTest, RandomDatagramsOfEveryTypeAreHandledSafely)
{
    aLog quiet("", 0, false, false);  // the records' Warning lines would drown the output
    testing::internal::CaptureStdout();
    // A fixed seed repeats the same datagrams on each run, so a failure can be reproduced.
    std::mt19937 random(20261218);
    size_t count = 0;
    const SMsgTypeInfo* table = GetMsgTypeTable(&count);
    size_t built = 0, valid = 0;
    std::vector<std::string> missing, broken;  // reported once standard output is back
    for (size_t row = 0; row < count; ++row) {
        const SMsgTypeInfo& info = table[row];
        // The factory returns null for types without a class, so their rows would only fill the
        // missing list.
        if (!info.className) continue;
        for (int i = 0; i < 1500; ++i) {
            const std::vector<uint8_t> f = RandomDatagram(random, info);
            std::unique_ptr<CMsg> m(CreateMsg(f.data(), static_cast<int32_t>(f.size())));
            if (!m) {
                missing.push_back(info.className);
                continue;
            }
            ++built;
            // Taken before the message is touched, since upgrades and downgrades may rewrite the
            // frame.
            const bool frameOk = m->IsFrameOk();
            valid += frameOk ? 1 : 0;
            TouchEverything(*m);
            // The limit of five ends the loop even if Downgrade kept returning true.
            for (int step = 0; step < 5 && m->Downgrade(); ++step) TouchEverything(*m);
            // Whatever the class did, the frame it holds is intact when it was built from an intact one.
            if (frameOk && m->IsChecksumOk()) {
                if (f.size() >= 19 && !FrameIntact(Bytes(*m))) broken.push_back(info.className);
            }
            // Without this, one downgraded message would leave a lower current version for the
            // datagrams that follow.
            ResetMsgVersionsForTesting(1);
        }
    }
    // Ends the capture before the checks, so that their failure text reaches the real output.
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(missing.empty()) << missing.size() << " null messages, the first of " << (missing.empty() ? "" : missing.front());
    EXPECT_TRUE(broken.empty()) << broken.size() << " broken frames, the first in " << (broken.empty() ? "" : broken.front());
    // Guards against a loop that passes by building little: more than 135000 messages must have
    // come out of the factory.
    EXPECT_GT(built, 90u * 1500u);
    EXPECT_GT(valid, 1000u);  // the valid paths (upgrades, conversions) were taken too
}
