// A small driver for builds without libFuzzer: feeds the target a bounded number of seeded inputs,
// random bytes and mutated frames of every message type at every length its rule names.
//   protocol_fuzz [runs] [seed]
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "Comm.h"
#include "MsgTypeTable.h"

// Generates inputs from a seeded generator and passes each to the fuzz target in this process.
// Frames start from a row of the type table, get a plausible header and check byte, and are then
// slightly damaged, so that many get past the first checks. Some are also wrapped in an envelope
// before they are handed over.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

std::vector<uint8_t> FrameOf(const SMsgTypeInfo& info, std::mt19937& rng)
{
    int32_t length = 19;
    // Gives 0 to 4, one above the highest layout version, so a version without a listed length
    // also occurs.
    const int version = static_cast<int>(rng() % 5);
    std::vector<int32_t> choices;
    for (int32_t l : info.lengths)
        if (l > 0) choices.push_back(l);
    if (!choices.empty()) length = choices[rng() % choices.size()];
    if (info.lengthRule == MsgLengthRule::Chunk) length += static_cast<int32_t>(rng() % 300);
    // Shifts the length by -1, 0 or +1 to probe both sides of the exact length.
    length += static_cast<int32_t>(rng() % 3) - 1;
    if (length < 0) length = 0;
    std::vector<uint8_t> f(static_cast<size_t>(length));
    for (auto& b : f) b = static_cast<uint8_t>(rng());
    if (length >= 17) {
        f[0] = 0x02;
        f[9] = static_cast<uint8_t>(info.type);
        f[10] = 0;
        f[11] = static_cast<uint8_t>(version);
        f[12] = 0;
        for (int i = 0; i < 4; ++i) f[5 + i] = static_cast<uint8_t>(static_cast<uint32_t>(length) >> (8 * i));
    }
    if (info.lengthRule == MsgLengthRule::Chunk && length >= 25 && rng() % 2) {
        const int32_t field = info.chunkField[info.chunkAnyVersion ? 0 : (version & 1)];
        // Three times in four the chunk length is what remains after lengths[0]; otherwise it is
        // any 32-bit value.
        const uint32_t chunk = rng() % 4 ? static_cast<uint32_t>(length - info.lengths[0]) : rng();
        if (field >= 0 && field + 4 <= length)
            for (int i = 0; i < 4; ++i) f[field + i] = static_cast<uint8_t>(chunk >> (8 * i));
    }
    // Runs after the header and chunk length are written, because the XOR covers them. The check
    // byte and the end byte are each left random about one time in eight.
    if (length >= 2) {
        uint8_t x = 0;
        for (int32_t i = 0; i < length - 2; ++i) x ^= f[i];
        f[length - 2] = rng() % 8 ? x : static_cast<uint8_t>(rng());
        f[length - 1] = rng() % 8 ? 0x03 : static_cast<uint8_t>(rng());
    }
    // Flipping up to two bits after the check byte is set can break a frame that was consistent
    // until then.
    const int flips = static_cast<int>(rng() % 3);
    for (int i = 0; i < flips && length > 0; ++i) f[rng() % f.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
    return f;
}

}  // namespace

int main(int argc, char** argv)
{
    const long runs = argc > 1 ? std::atol(argv[1]) : 100000;
    // Without arguments the seed is 1, and the same seed and run count repeat the same inputs.
    const unsigned seed = argc > 2 ? static_cast<unsigned>(std::atol(argv[2])) : 1u;
    std::mt19937 rng(seed);
    size_t count = 0;
    const SMsgTypeInfo* rows = GetMsgTypeTable(&count);
    for (long run = 0; run < runs; ++run) {
        std::vector<uint8_t> input;
        // Of every four runs, one is random bytes, two are frames and one is an envelope. Run 3 is
        // still a plain frame, so the first envelope comes at run 7.
        if (run % 4 == 0) {
            input.resize(rng() % 400);
            for (auto& b : input) b = static_cast<uint8_t>(rng());
        } else if (run % 4 == 3 && run > 4) {
            // An envelope of a frame (the target has set the key by now), sometimes cut or with a
            // different length field.
            std::vector<uint8_t> frame = FrameOf(rows[rng() % count], rng);
            input.resize(static_cast<size_t>(AesEnvelopeLength(static_cast<int32_t>(frame.size()))));
            const int32_t n = AesEncryptPacket(frame.data(), static_cast<int32_t>(frame.size()), input.data(),
                                               static_cast<int32_t>(input.size()));
            input.resize(n > 0 ? static_cast<size_t>(n) : 0);
            // The remainder is below the current size, so a cut always removes at least one byte
            // and may leave nothing.
            if (!input.empty() && rng() % 3 == 0) input.resize(rng() % input.size());
            if (input.size() >= 4 && rng() % 3 == 0) input[rng() % 4] = static_cast<uint8_t>(rng());
        } else {
            input = FrameOf(rows[rng() % count], rng);
        }
        LLVMFuzzerTestOneInput(input.data(), input.size());
    }
    return 0;
}
