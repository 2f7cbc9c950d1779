// Test-side encoders of the version-3 detector records and the traffic-light records, laid out byte
// by byte independently of the code under test. Header only: every tests/support source is built
// into every test program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace recordtest {

constexpr int32_t kSpeed = 1;
constexpr int32_t kQueue = 2;
constexpr int32_t kPresence = 3;
constexpr int32_t kRed = 4;
constexpr int32_t kStopped = 5;

// Writes the low byte first and drops bits above 16. The caller must have sized the buffer, since
// nothing is checked here.
inline void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

inline void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}

// A version-3 detector record; loops are zero.
struct Record {
    // Runs after the member defaults, so red and stopped records swap the summary and real-time
    // flags for incidence flags. A test can still change any field before Encode.
    Record(int32_t kind, uint32_t identifier) : type(kind), typeByte(kind), id(identifier)
    {
        if (kind == kRed || kind == kStopped) {
            areSummariesEnabled = sendSummaries = sendRealTime = 0;
            summariesPeriod = 0;
            areIncidencesEnabled = sendIncidences = 1;
        }
    }

    static size_t Size(int32_t kind)
    {
        // Indexed by kind. Entry 0 is only a filler, and a kind outside 1..5 would read past the
        // table.
        static const size_t kSizes[] = {0, 71, 110, 46, 100, 67};
        return kSizes[kind];
    }

    std::vector<uint8_t> Encode() const
    {
        // Zero filling matters because the ranges skipped below, the loops among them, are never
        // written.
        std::vector<uint8_t> b(Size(type), 0);
        Put32(b, 0, id);
        b[4] = uint8_t(typeByte);
        b[5] = areSummariesEnabled;
        b[6] = areIncidencesEnabled;
        b[7] = sendSummaries;
        b[8] = sendIncidences;
        b[9] = sendRealTime;
        Put32(b, 10, uint32_t(summariesPeriod));
        // Eight 16-bit values fill bytes 14 to 29, so the fields specific to a kind start at 30.
        for (int i = 0; i < 8; ++i)
            Put16(b, 14 + 2 * i, region[i]);
        if (type == kSpeed || type == kRed) {
            b[30] = calculateMetrics;
            Put32(b, 31, uint32_t(distance));
            Put32(b, 35, uint32_t(length));
        }
        // Continues after the part shared with speed, which ends at byte 38. Bytes 43 to 74 stay
        // zero between the delay and the light, as do the last four, 96 to 99.
        if (type == kRed) {
            Put32(b, 39, uint32_t(delayTime));
            Put32(b, 75, uint32_t(trafficLightId));
            Put32(b, 79, uint32_t(redInput));
            Put32(b, 83, uint32_t(amberInput));
            b[87] = isVideoEnabled;
            Put32(b, 88, uint32_t(preVideo));
            Put32(b, 92, uint32_t(postVideo));
        }
        // Bytes 34 to 49 stay zero, and the last field at 63 ends exactly at the record size of
        // 67.
        if (type == kStopped) {
            Put32(b, 30, uint32_t(maxStopTime));
            Put32(b, 50, uint32_t(trafficLightId));
            Put32(b, 54, uint32_t(redInput));
            b[58] = isVideoEnabled;
            Put32(b, 59, uint32_t(preVideo));
            Put32(b, 63, uint32_t(postVideo));
        }
        return b;
    }

    int32_t type;
    // Goes into byte 4, while type selects the size and layout. Changing only this one gives a
    // record whose type byte disagrees with its contents.
    int32_t typeByte;
    uint32_t id;
    uint8_t areSummariesEnabled = 1;
    uint8_t areIncidencesEnabled = 0;
    uint8_t sendSummaries = 1;
    uint8_t sendIncidences = 0;
    uint8_t sendRealTime = 1;
    int32_t summariesPeriod = 15;
    // Four corners as x, y pairs: a square from 100,100 to 200,200.
    uint16_t region[8] = {100, 100, 200, 100, 200, 200, 100, 200};
    uint8_t calculateMetrics = 1;
    int32_t distance = 500;
    int32_t length = 300;
    int32_t delayTime = 40;
    int32_t trafficLightId = 2;
    int32_t redInput = 0;
    int32_t amberInput = 1;
    uint8_t isVideoEnabled = 1;
    int32_t preVideo = 1000;
    int32_t postVideo = 2000;
    int32_t maxStopTime = 30;
};

// Takes seven bytes in the record: one for the type and two for each of the other three values.
struct Lamp {
    uint8_t type;
    uint16_t x, y, radius;
};

// A version-1 traffic-light record (40 bytes: Id, lamp count, 7 bytes per lamp); count -1 writes
// the number of lamps.
inline std::vector<uint8_t> LightRecord(uint32_t id, const std::vector<Lamp>& lamps, int count = -1)
{
    std::vector<uint8_t> b(40, 0);
    Put32(b, 0, id);
    // An explicit count may disagree with the lamps given, and only its low byte is kept. With
    // more than five lamps the default count still gives the full number, although only five are
    // written.
    b[4] = uint8_t(count < 0 ? lamps.size() : size_t(count));
    // Five lamps fill the record exactly, 5 + 5 * 7 = 40, so the limit prevents writing past its
    // end. Lamp 1 starts at byte 12.
    for (size_t i = 0; i < lamps.size() && i < 5; ++i) {
        b[5 + 7 * i] = lamps[i].type;
        Put16(b, 6 + 7 * i, lamps[i].x);
        Put16(b, 8 + 7 * i, lamps[i].y);
        Put16(b, 10 + 7 * i, lamps[i].radius);
    }
    return b;
}

}  // namespace recordtest
