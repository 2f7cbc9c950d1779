/*
 * Plays the unit's side of a session over UDP, so that a client under test has something to talk
 * to. The responder passes each incoming frame to a handler that records it and then switches on
 * its type, building a fixed or query-dependent payload and sending it back with the query's unit
 * and message ids. Large blobs go out in slices at the offset the query names, so the client
 * drives a transfer by asking again. Events are pushed by the test through the same responder and
 * share one id counter. Answers and events go to the listening port, which starts at 0 and must be
 * set before traffic begins.
 */
#include "SessionUnit.h"

#include <algorithm>
#include <cstring>

namespace fake {

using namespace msg;

namespace {

// Keeps a slice and its headers below the 65507 bytes that one UDP datagram over IPv4 can carry.
constexpr uint32_t kChunk = 64000;

// A version-3 detector record: id, type, the five task flags 1, period 15, and a region for the detector
// and every loop place.
struct Kind {
    uint16_t responseType;
    size_t size;
    // Byte offsets of the 16-byte loop regions (eight 16-bit coordinates). The detector's own
    // region is at 14 in every kind, so it is not listed here.
    std::vector<size_t> loopOffsets;
};
// The order is part of the protocol data: entry i answers detector index i and is sent with id 10
// + i and type i + 1. DetectorRecord also picks the extra fields by this index, and Handle checks
// a query against kDetectorsCount, so the table needs that many entries.
const Kind kKinds[] = {
    {74, 71, {39, 55}},                  // speed
    {76, 110, {30, 46, 62, 78, 94}},     // queue
    {75, 46, {30}},                      // presence
    {73, 100, {43, 59}},                 // red light
    {79, 67, {34}},                      // stopped car
};

// The index must already be in range; Handle answers a NAK for others before it gets here.
Bytes DetectorRecord(int index)
{
    const Kind& kind = kKinds[index];
    Bytes b(kind.size, 0);
    PutU32(b, 0, static_cast<uint32_t>(10 + index));
    b[4] = static_cast<uint8_t>(index + 1);
    for (size_t flag = 5; flag <= 9; ++flag) b[flag] = 1;
    PutU32(b, 10, 15);
    const uint16_t quad[8] = {10, 10, 1000, 10, 1000, 900, 10, 900};
    std::vector<size_t> regions = kind.loopOffsets;
    // The detector's region is put first so that r is 0 for it. Adding r to every coordinate makes
    // the regions differ: the detector starts at (10, 10) and its second loop at (12, 12), so a
    // test can tell when two regions are mixed up.
    regions.insert(regions.begin(), 14);
    for (size_t r = 0; r < regions.size(); ++r)
        for (int i = 0; i < 8; ++i) PutU16(b, regions[r] + 2 * i, static_cast<uint16_t>(quad[i] + r));
    // The fields of one kind lie around its loop regions. For speed they fill bytes 30 to 38,
    // between the detector's region (14 to 29) and the first loop at 39.
    if (index == 0) {  // speed: CalculateMetrics 1, Distance 4000, Length 6000
        b[30] = 1;
        PutU32(b, 31, 4000);
        PutU32(b, 35, 6000);
    } else if (index == 3) {  // red light: DelayTime 250, TrafficLightId 7, RedInput 2, AmberInput 3,
                              // video on, 1000 / 2000 ms, last picture 300 ms
        PutU32(b, 39, 250);
        PutU32(b, 75, static_cast<uint32_t>(SessionUnit::kTrafficLightId));
        PutU32(b, 79, 2);
        PutU32(b, 83, 3);
        b[87] = 1;
        PutU32(b, 88, 1000);
        PutU32(b, 92, 2000);
        PutU32(b, 96, 300);
    } else if (index == 4) {  // stopped car: MaxStopTime 30, TrafficLightId 7, RedInput 4, video on,
                              // 1500 / 2500 ms
        PutU32(b, 30, 30);
        PutU32(b, 50, static_cast<uint32_t>(SessionUnit::kTrafficLightId));
        PutU32(b, 54, 4);
        b[58] = 1;
        PutU32(b, 59, 1500);
        PutU32(b, 63, 2500);
    }
    return b;
}

// Traffic light 7: lamps red (100, 50, r 8), amber (100, 70, r 8), green (100, 90, r 9).
Bytes LightRecord()
{
    // Each row is colour code, x, y and radius. A lamp takes 7 bytes, so the three start at 5, 12
    // and 19, and the rest of the 40 bytes stays zero.
    const uint16_t lamps[3][4] = {{0, 100, 50, 8}, {2, 100, 70, 8}, {1, 100, 90, 9}};
    Bytes b(40, 0);
    PutU32(b, 0, static_cast<uint32_t>(SessionUnit::kTrafficLightId));
    b[4] = 3;
    for (size_t i = 0; i < 3; ++i) {
        b[5 + 7 * i] = static_cast<uint8_t>(lamps[i][0]);
        PutU16(b, 6 + 7 * i, lamps[i][1]);
        PutU16(b, 8 + 7 * i, lamps[i][2]);
        PutU16(b, 10 + 7 * i, lamps[i][3]);
    }
    return b;
}

// The chunk of blob at offset: total size, length, bytes.
Bytes ChunkPayload(const Bytes& blob, uint32_t offset)
{
    uint32_t size = static_cast<uint32_t>(blob.size());
    // The size is tested first because the unsigned size - offset would wrap past the end. The
    // 70000-byte picture gives 64000 at offset 0 and 6000 at offset 64000; an offset equal to the
    // size gives 0, and the answer is then just the two length fields.
    uint32_t length = offset >= size ? 0 : std::min<uint32_t>(kChunk, size - offset);
    Bytes p(8);
    PutU32(p, 0, static_cast<uint32_t>(blob.size()));
    PutU32(p, 4, length);
    p.insert(p.end(), blob.begin() + offset, blob.begin() + offset + length);
    return p;
}

// A version-1 snapshot response: focus 7, two detectors (states 1, 0), one red light, inputs 5, outputs 9.
Bytes SnapshotPayload(uint32_t offset)
{
    // The chunk is split in two: its 8 bytes of lengths go into the fixed part at 183, and its
    // data follows at 191.
    Bytes chunk = ChunkPayload(SessionUnit::Snapshot(), offset);
    Bytes p(191, 0);
    PutU32(p, 0, 7);
    PutU32(p, 4, 2);
    PutU32(p, 8, 1);
    PutU32(p, 168, 1);
    p[172] = 1;
    PutU32(p, 175, 5);
    PutU32(p, 179, 9);
    std::memcpy(&p[183], chunk.data(), 8);
    p.insert(p.end(), chunk.begin() + 8, chunk.end());
    return p;
}

}  // namespace

// The handler captures this. The responder is the last member declared, so the mutex, the list and
// the counters exist before it can call back.
SessionUnit::SessionUnit(const char* ip)
    : responder_(new Responder(ip, [this](const Frame& f, UdpPeer& peer) { Handle(f, peer); }))
{
}

// Stopped first, since its handler uses the other members.
SessionUnit::~SessionUnit() { responder_->Stop(); }

// Takes 0 or 1. Built once on first use and then shared, so the reference stays valid; picture 0
// needs two chunks and picture 1 fits in one.
const Bytes& SessionUnit::Picture(int index)
{
    static const Bytes pictures[2] = {Blob(70000, 1), Blob(1000, 3)};
    return pictures[index];
}

const Bytes& SessionUnit::Video()
{
    static const Bytes video = Blob(130000, 7);
    return video;
}

const Bytes& SessionUnit::Snapshot()
{
    static const Bytes snapshot = Blob(100000, 5);
    return snapshot;
}

std::vector<Frame> SessionUnit::Received(uint16_t type)
{
    // A copy is made under the lock, so the caller can go through it while more frames arrive.
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Frame> frames;
    for (const Frame& f : received_)
        if (f.type == type) frames.push_back(f);
    return frames;
}

void SessionUnit::Answer(const Frame& query, uint16_t type, uint16_t version, const Bytes& payload, UdpPeer& peer)
{
    // The query's id is echoed so that the client can match the answer, which goes to the
    // listening port whatever port the query came from.
    peer.SendTo(Encode(query.unitId, type, version, query.id, payload), listeningPort_);
}

void SessionUnit::Handle(const Frame& f, UdpPeer& peer)
{
    {
        // Recorded before anything is sent, so a test that has seen an answer also finds its query
        // in Received. The lock ends before the sending.
        std::lock_guard<std::mutex> lock(mutex_);
        received_.push_back(f);
    }
    switch (f.type) {
    case kStatusQuery: {
        Bytes upTime(4);
        PutU32(upTime, 0, upTime_);
        return Answer(f, kStatusResponse, 0, upTime, peer);
    }
    case kVersionQuery: {
        Bytes p(67, 0);
        // The name sits at the start of a zeroed 64-byte field, so it stays zero-terminated.
        std::memcpy(p.data(), kVersionName, std::strlen(kVersionName));
        p[64] = 1, p[65] = 5, p[66] = 0;
        return Answer(f, kVersionResponse, 0, p, peer);
    }
    case kDetectorsCountQuery: {
        Bytes p(4);
        PutU32(p, 0, kDetectorsCount);
        return Answer(f, kDetectorsCountResponse, 0, p, peer);
    }
    case kDetectorInfoQuery: {
        // Read as unsigned, so a negative index becomes a large one and gets the NAK too.
        uint32_t index = ReadU32(f.payload, 0);
        if (index >= static_cast<uint32_t>(kDetectorsCount)) return Answer(f, kNak, 0, NakPayload(1), peer);
        return Answer(f, kKinds[index].responseType, 3, DetectorRecord(static_cast<int>(index)), peer);
    }
    case kLightsCountQuery: {
        Bytes p(4);
        PutU32(p, 0, 1);
        return Answer(f, kLightsCountResponse, 0, p, peer);
    }
    case kLightInfoQuery:
        return Answer(f, kLightInfoResponse, 1, LightRecord(), peer);
    case kRealTimeQuery: {
        Bytes p(27, 0);
        // The requested detector id is echoed; the values after it are the same for every
        // detector.
        PutU32(p, 0, ReadU32(f.payload, 0));
        p[4] = 1;
        PutU32(p, 5, 1700000000);
        PutU32(p, 9, 250000);
        PutU32(p, 13, 87);
        PutU32(p, 17, 4200);
        p[21] = 1;
        PutU32(p, 22, 40);
        p[26] = 1;
        return Answer(f, kRealTimeResponse, 0, p, peer);
    }
    case kIOQuery: {
        Bytes p(8);
        PutU32(p, 0, 5);
        PutU32(p, 4, 9);
        return Answer(f, kIOResponse, 0, p, peer);
    }
    case kUnitTasksQuery:
        return Answer(f, kUnitTasksResponse, 0, Bytes{1}, peer);
    case kDetectorTasksQuery: {
        Bytes p(9, 0);
        PutU32(p, 0, ReadU32(f.payload, 0));
        p[4] = 1, p[5] = 0, p[6] = 1, p[7] = 0, p[8] = 1;
        return Answer(f, kDetectorTasksResponse, 0, p, peer);
    }
    case kSetUnitTasksQuery:
    case kSetDetectorTasksQuery:
    case kOutputQuery:
    case kRebootQuery:
        return Answer(f, kAck, 0, Bytes(), peer);
    case kSnapshotQuery:
        return Answer(f, kSnapshotResponse, 1, SnapshotPayload(ReadU32(f.payload, 13)), peer);
    case kImageQuery: {
        // The picture index is 16 bits, low byte first. at() throws on a payload too short to hold
        // it.
        uint16_t index = static_cast<uint16_t>(f.payload.at(4) | (f.payload.at(5) << 8));
        if (index > 1) return Answer(f, kNak, 0, NakPayload(1), peer);
        return Answer(f, kImageResponse, 0, ChunkPayload(Picture(index), ReadU32(f.payload, 6)), peer);
    }
    case kVideoQuery:
        return Answer(f, kVideoResponse, 0, ChunkPayload(Video(), ReadU32(f.payload, 4)), peer);
    // Other types get no answer, but they are still listed by Received.
    default:
        return;
    }
}

void SessionUnit::SendIncidence(bool withVideo)
{
    // Version 2: red light, two pictures, a 640 x 480 video of 4 s at 10 frames a second.
    Bytes r(85, 0);
    PutU32(r, 0, kIncidenceId);
    r[4] = 1;
    PutU16(r, 5, 2);
    PutU32(r, 7, 1700000100), PutU32(r, 11, 100);
    PutU32(r, 15, 1700000101), PutU32(r, 19, 200);
    // Without video just the width and height stay zero; the times, the duration and the frame
    // rate are sent all the same.
    if (withVideo) {
        PutU16(r, 31, 640);
        PutU16(r, 33, 480);
    }
    PutU32(r, 35, 1700000098), PutU32(r, 39, 5), PutU32(r, 43, 1700000102), PutU32(r, 47, 6);
    PutU32(r, 51, 4000);
    r[55] = 10;
    PutU32(r, 56, 13);
    r[60] = 4;
    PutU32(r, 61, 55), PutU32(r, 65, 250), PutU32(r, 69, 1200), PutU32(r, 73, 3000);
    // fetch_add returns the value before the step, so successive events get ids 5001, 5003, 5005,
    // whichever of the three senders is used.
    responder_->Peer().SendTo(Encode(1, kIncidenceEvent, 2, nextEventId_.fetch_add(2), r), listeningPort_);
}

void SessionUnit::SendSummary()
{
    Bytes r(197, 0);
    PutU32(r, 0, 1700000000), PutU32(r, 4, 1700000060), PutU32(r, 8, 10);
    r[12] = 1;
    PutU32(r, 13, 10), PutU32(r, 17, 64), PutU32(r, 21, 4500), PutU32(r, 25, 6);
    // All 42 list slots are first marked with 0xFFFFFFFF, and the used ones are then overwritten.
    // This must come before the two loops below, which write three counts from 29 and two limits
    // from 57; two limits split the speeds into three bands.
    for (size_t list = 29; list < 197; list += 4) PutU32(r, list, 0xFFFFFFFFu);
    const uint32_t distribution[3] = {3, 5, 2};
    const uint32_t limits[2] = {50, 90};
    for (int i = 0; i < 3; ++i) PutU32(r, 29 + 4 * i, distribution[i]);
    for (int i = 0; i < 2; ++i) PutU32(r, 57 + 4 * i, limits[i]);
    responder_->Peer().SendTo(Encode(1, kSummaryEvent, 0, nextEventId_.fetch_add(2), r), listeningPort_);
}

void SessionUnit::SendRealTime()
{
    Bytes r(27, 0);
    PutU32(r, 0, 11);
    r[4] = 2;
    PutU32(r, 5, 1700000200), PutU32(r, 9, 7), PutU32(r, 22, 75);
    r[26] = 1;
    responder_->Peer().SendTo(Encode(1, kRealTimeEvent, 0, nextEventId_.fetch_add(2), r), listeningPort_);
}

}  // namespace fake
