/*
 * Builds, checks, converts and prints snapshot responses in two layouts that differ in their
 * number of detector places. The version stored in the frame decides the offset of everything
 * after the detector states, so it is written before those fields. A received frame is checked
 * once for its chunk length, and const getters then read it in place. Non-const getters go through
 * Upgrade, which builds a second message in version 1 and takes over its frame.
 */
#include "CSnapshotMsgR.h"

#include <openssl/rand.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "MsgFields.h"
#include "aGuard.h"
#include "platform/FileSystem.h"

IMPLEMENT_MSG_CREATOR(CSnapshotMsgR)

namespace {

// Takes the lowest of the asked version, the table's current version and 1, the newest layout
// built here: asked 3 with current 2 gives 1, asked 0 gives 0 when current is 1.
uint16_t VersionAtMostCurrent(uint16_t version)
{
    const int32_t current = GetMsgCurrentVersion(CSnapshotMsgR::kType);
    const int32_t written = version < current ? version : current;
    return static_cast<uint16_t>(written > 1 ? 1 : written);
}

// Sizes the frame and fills the Length field alike, so the two agree. A null chunk counts as 0
// whatever its length, and 70,000 becomes 64,000.
uint32_t ClippedChunk(const uint8_t* chunk, uint32_t length)
{
    if (!chunk) return 0;
    return length > CSnapshotMsgR::kMaxChunk ? CSnapshotMsgR::kMaxChunk : length;
}

// Opens a new file with a random name in the temporary folder, never one that exists already.
std::FILE* OpenFreshFile(std::string* path)
{
    const char* folder = std::getenv("TMPDIR");
    if (!folder || !*folder) folder = "/tmp";
    for (int attempt = 0; attempt < 8; ++attempt) {
        unsigned char random[8];
        if (RAND_bytes(random, sizeof random) != 1) return nullptr;
        // The name takes 9 + 16 + 4 = 29 characters and a terminator, which fits in 32.
        char name[32];
        std::snprintf(name, sizeof name, "snapshot_%02x%02x%02x%02x%02x%02x%02x%02x.jpg", random[0], random[1],
                      random[2], random[3], random[4], random[5], random[6], random[7]);
        *path = std::string(folder) + "/" + name;
        // The x mode makes opening fail when the name exists, so the loop tries another random
        // name, up to eight in all.
        if (std::FILE* file = platform::FileOpen(path->c_str(), "wbx")) return file;
    }
    return nullptr;
}

}  // namespace

CSnapshotMsgR::CSnapshotMsgR(uint32_t unitId, uint32_t queryId, uint16_t version, uint32_t focus,
                             uint32_t detectorsCount, const uint32_t* detectorsStatus, uint32_t trafficLightsCount,
                             const uint8_t* redFlags, uint32_t inputs, uint32_t outputs, uint32_t imageSize,
                             const uint8_t* chunk, uint32_t chunkLength)
    : CSnapshotMsgR(SExactVersion(), VersionAtMostCurrent(version), unitId, queryId, focus, detectorsCount,
                    detectorsStatus, trafficLightsCount, redFlags, inputs, outputs, imageSize, chunk, chunkLength)
{
}

CSnapshotMsgR::CSnapshotMsgR(SExactVersion, uint16_t written, uint32_t unitId, uint32_t queryId, uint32_t focus,
                             uint32_t detectorsCount, const uint32_t* detectorsStatus, uint32_t trafficLightsCount,
                             const uint8_t* redFlags, uint32_t inputs, uint32_t outputs, uint32_t imageSize,
                             const uint8_t* chunk, uint32_t chunkLength)
    : CMsg(kType,
           MsgLengthFor(kType, written > 1 ? 1 : written) + static_cast<int32_t>(ClippedChunk(chunk, chunkLength)))
{
    A_GUARD_BEGIN
    if (written > 1) written = 1;
    PutU16(11, written);  // the field offsets below follow the version
    const uint32_t places = DetectorPlaces(written);
    // A null array gives a count of 0, so the loop below never reads through it.
    const uint32_t detectors = detectorsStatus ? (detectorsCount < places ? detectorsCount : places) : 0;
    const uint32_t lights =
        redFlags ? (trafficLightsCount < kMaxTrafficLights ? trafficLightsCount : kMaxTrafficLights) : 0;
    const uint32_t length = ClippedChunk(chunk, chunkLength);
    PutU32(17, focus);
    PutU32(21, detectors);
    for (uint32_t i = 0; i < detectors; ++i) PutU32(25 + 4 * static_cast<int32_t>(i), detectorsStatus[i]);
    // Version 1 gives 25 + 4 * 40 = 185 and puts the chunk at 208; version 0 gives 85 and 108. Two
    // bytes remain after the chunk, which makes Length + 210 or + 110.
    const int32_t at = TrafficLightsAt();
    PutU32(at, lights);
    for (uint32_t i = 0; i < lights; ++i) PutU8(at + 4 + static_cast<int32_t>(i), redFlags[i]);
    // The inputs follow the 4-byte count and all three flag places, however many lights are
    // present.
    PutU32(at + 7, inputs);
    PutU32(at + 11, outputs);
    PutU32(at + 15, imageSize);
    PutU32(at + 19, length);
    PutBytes(ChunkAt(), chunk, static_cast<int32_t>(length));
    WriteHeader(unitId, kType, written, queryId);
    A_GUARD_END
}

CSnapshotMsgR::CSnapshotMsgR(const uint8_t* bytes, int32_t length) : CMsg(bytes, length)
{
    // The const reference also selects the const getter; the other overload would upgrade a
    // version-0 message during construction.
    const CSnapshotMsgR& self = *this;  // reads the datagram as received
    if (GetVersion() <= 1 && self.GetChunkLength() > kMaxChunk) SetFrameOk(false);
}

uint32_t CSnapshotMsgR::GetDetectorStatus(uint32_t i) const
{
    // The count comes from the frame and may exceed the layout, so both limits are tested. In
    // version 0 the last state, i = 14, sits at 81, just before the light count at 85.
    if (i >= GetDetectorsCount() || i >= DetectorPlaces(GetVersion())) return 0;
    return GetU32(25 + 4 * static_cast<int32_t>(i));
}

bool CSnapshotMsgR::GetRedFlag(uint32_t i) const
{
    if (i >= GetTrafficLightsCount() || i >= kMaxTrafficLights) return false;
    return GetU8(TrafficLightsAt() + 4 + static_cast<int32_t>(i)) == 1;
}

const uint8_t* CSnapshotMsgR::GetChunk() const
{
    const uint32_t length = GetChunkLength();
    // The limit also keeps the cast to a signed length in range.
    if (length == 0 || length > kMaxChunk) return nullptr;
    return GetBytes(ChunkAt(), static_cast<int32_t>(length));
}

bool CSnapshotMsgR::Upgrade()
{
    if (GetVersion() == 1) return true;
    // Calling the non-const getters here would enter Upgrade again while the version is still 0
    // and recurse without end.
    const CSnapshotMsgR& self = *this;  // the version-0 fields, read in place
    if (GetVersion() != 0 || !IsFrameOk()) return false;
    const uint32_t length = self.GetChunkLength();
    // The chunk must lie wholly inside the frame before its pointer is handed to the new message.
    if (length > kMaxChunk || !HasBytes(ChunkAt(), static_cast<int32_t>(length))) return false;
    uint32_t states[15] = {};
    const uint32_t detectors = self.GetDetectorsCount() < 15 ? self.GetDetectorsCount() : 15;
    for (uint32_t i = 0; i < detectors; ++i) states[i] = self.GetDetectorStatus(i);
    uint8_t flags[kMaxTrafficLights] = {};
    const uint32_t lights =
        self.GetTrafficLightsCount() < kMaxTrafficLights ? self.GetTrafficLightsCount() : kMaxTrafficLights;
    // Copies the raw bytes instead of asking GetRedFlag, so a value other than 0 or 1 is carried
    // over unchanged.
    for (uint32_t i = 0; i < lights; ++i) flags[i] = GetU8(TrafficLightsAt() + 4 + static_cast<int32_t>(i));
    CSnapshotMsgR upgraded(SExactVersion(), 1, GetUnitId(), GetId(), self.GetFocus(), detectors, states, lights,
                           flags, self.GetInputs(), self.GetOutputs(), self.GetImageSize(), self.GetChunk(), length);
    // Any other length leaves this message as it was. The chunk was copied from the old frame, so
    // that frame is replaced only after the new one is complete.
    if (upgraded.GetFrameLength() != static_cast<int32_t>(length) + 210) return false;
    ReplaceFrame(std::vector<uint8_t>(upgraded.GetFrame(), upgraded.GetFrame() + upgraded.GetFrameLength()));
    return true;
}

void CSnapshotMsgR::Dump() const
{
    DumpBegin("CSnapshotMsgR");
    std::printf("Etx             = %c\n", EtxChar());
    std::printf("Length\t\t     = %u\n", static_cast<unsigned>(GetChunkLength()));
    std::printf("ImageSize       = %u\n", static_cast<unsigned>(GetImageSize()));
    std::printf("Focus\t\t\t = %u\n", static_cast<unsigned>(GetFocus()));
    std::printf("DetectorsStatus = ");
    const uint32_t places = DetectorPlaces(GetVersion());
    // A received count can be larger than the layout, so the loop is held to its places.
    const uint32_t count = GetDetectorsCount() < places ? GetDetectorsCount() : places;
    for (uint32_t i = 0; i < count; ++i) std::printf(i ? ",%u" : "%u", static_cast<unsigned>(GetDetectorStatus(i)));
    std::printf("\n");
    std::printf("Outputs\t\t = %u\n", static_cast<unsigned>(GetOutputs()));
    std::string path;
    if (std::FILE* file = OpenFreshFile(&path)) {
        const uint8_t* chunk = GetChunk();
        const bool written = !chunk || std::fwrite(chunk, 1, GetChunkLength(), file) == GetChunkLength();
        // Closing comes first in the test so that it happens even after a failed write, and
        // because buffered data may fail only then.
        if (std::fclose(file) == 0 && written) std::printf("Image saved to %s\n", path.c_str());
    }
    DumpEnd("CSnapshotMsgR");
}
