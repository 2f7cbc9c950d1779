// Fuzz target over the message factory, the accessors, Dump, Downgrade and the envelope.
// Built as a libFuzzer target with clang (KIT_FUZZ=ON), otherwise with FuzzDriver.cpp's own driver.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "CMsg.h"
#include "CNakMsg.h"
#include "Comm.h"
#include "aLog.h"

namespace {

bool Setup()
{
    // Dump output and the refusals' log lines would drown everything else.
    if (!std::freopen("/dev/null", "w", stdout)) return false;
    static aLog* quiet = new aLog("", 0, false, false);  // current for the whole run, never destroyed
    (void)quiet;
    ResetMsgVersionsForTesting(1);
    static const uint8_t key[] = "fuzzing pass phrase";
    return AesSetKey(key, sizeof key - 1) == 1;
}

volatile uint32_t g_sink;

void ReadEverything(const CMsg& m)
{
    uint32_t sink = m.GetType() ^ m.GetVersion() ^ m.GetId() ^ m.GetUnitId() ^ m.GetLength();
    sink ^= m.IsFrameOk() ^ m.IsChecksumOk() ^ m.IsVersionSupported() ^ m.IsResponse();
    const int32_t n = m.GetFrameLength();
    for (int32_t pos = -4; pos < n + 4; ++pos) {
        sink ^= m.GetU8(pos) ^ m.GetU16(pos) ^ m.GetU32(pos) ^ static_cast<uint32_t>(m.GetI16(pos)) ^
                static_cast<uint32_t>(m.GetI32(pos)) ^ m.GetFlag(pos);
    }
    for (int32_t pos = 0; pos < n; pos += 7) {
        sink ^= static_cast<uint32_t>(m.GetText(pos, 64).GetLength());
        sink ^= m.GetBytes(pos, 16) != nullptr;
    }
    sink ^= static_cast<uint32_t>(m.GetTypeName().GetLength());
    if (const CNakMsg* nak = dynamic_cast<const CNakMsg*>(&m)) {
        sink ^= static_cast<uint32_t>(nak->GetCode()) ^ static_cast<uint32_t>(nak->GetSubcode());
    }
    g_sink = sink;
}

void Exercise(const uint8_t* data, int32_t size)
{
    std::unique_ptr<CMsg> m(CreateMsg(data, size));
    CMsg base(data, size);
    ReadEverything(base);
    if (!m) return;
    ReadEverything(*m);
    // The snapshot response's Dump writes its chunk to a file: not here.
    if (m->GetType() != 69) m->Dump();
    for (int step = 0; step < 5 && m->Downgrade(); ++step) ReadEverything(*m);
    ResetMsgVersionsForTesting(1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = Setup();
    if (!ready || size > static_cast<size_t>(kCommWorkingBuffer)) return 0;
    const int32_t n = static_cast<int32_t>(size);
    Exercise(data, n);

    // The input as a received envelope.
    static std::vector<uint8_t> frame(kCommMaxFrame);
    const int32_t opened = AesDecryptPacket(data, n, frame.data(), static_cast<int32_t>(frame.size()));
    if (opened > 0) Exercise(frame.data(), opened);

    // Enciphering and deciphering give the frame back.
    static std::vector<uint8_t> envelope(kCommWorkingBuffer + kCommEnvelopeOverhead);
    const int32_t sealed = AesEncryptPacket(data, n, envelope.data(), static_cast<int32_t>(envelope.size()));
    if (n > 0 && sealed != AesEnvelopeLength(n)) __builtin_trap();
    if (n > 0) {
        static std::vector<uint8_t> back(kCommWorkingBuffer);
        if (AesDecryptPacket(envelope.data(), sealed, back.data(), static_cast<int32_t>(back.size())) != n ||
            std::memcmp(back.data(), data, size) != 0)
            __builtin_trap();
    }
    return 0;
}
