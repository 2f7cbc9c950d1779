// Speed of the envelope against a bare EVP AES-CBC loop over the same bytes, and of the factory
// with validation. Built, not run by the tests:  protocol_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <openssl/evp.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "CMsg.h"
#include "Comm.h"

namespace {

// 32 bytes: AES-256 in the envelope, as in the bare loop.
const uint8_t kPassPhrase[] = "benchmark pass phrase, 32 bytes.";

// Times envelope encryption and decryption, the same work done by the bare cipher, and message
// construction with its checks. Inputs and buffers are prepared before each timed loop, so only
// the loop body counts. The envelope and bare runs share the key bytes and the two frame sizes,
// which lets their byte rates be compared.
std::vector<uint8_t> FrameOf(int32_t length)
{
    std::vector<uint8_t> f(static_cast<size_t>(length));
    // The fixed pattern gives the same bytes on every run: 7, 38, 69 and so on, wrapping at 256.
    for (int32_t i = 0; i < length; ++i) f[i] = static_cast<uint8_t>(i * 31 + 7);
    return f;
}

// The array holds 33 bytes with its closing NUL; subtracting one passes exactly the 32 key bytes.
void SetKey() { AesSetKey(kPassPhrase, sizeof kPassPhrase - 1); }

void EnvelopeEncrypt(benchmark::State& state)
{
    SetKey();
    const std::vector<uint8_t> frame = FrameOf(static_cast<int32_t>(state.range(0)));
    std::vector<uint8_t> out(kCommWorkingBuffer + kCommEnvelopeOverhead);
    for (auto _ : state) {
        int32_t n = AesEncryptPacket(frame.data(), static_cast<int32_t>(frame.size()), out.data(),
                                     static_cast<int32_t>(out.size()));
        benchmark::DoNotOptimize(n);
    }
    // Counts frame bytes only, without the envelope's overhead, as BareCbc does, so the two rates
    // have the same base.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void EnvelopeDecrypt(benchmark::State& state)
{
    SetKey();
    const std::vector<uint8_t> frame = FrameOf(static_cast<int32_t>(state.range(0)));
    std::vector<uint8_t> envelope(kCommWorkingBuffer + kCommEnvelopeOverhead);
    // Encrypted once outside the timed loop; n is the real envelope length that each decryption is
    // given.
    const int32_t n = AesEncryptPacket(frame.data(), static_cast<int32_t>(frame.size()), envelope.data(),
                                       static_cast<int32_t>(envelope.size()));
    std::vector<uint8_t> out(kCommMaxFrame);
    for (auto _ : state) {
        int32_t l = AesDecryptPacket(envelope.data(), n, out.data(), static_cast<int32_t>(out.size()));
        benchmark::DoNotOptimize(l);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

// The bare cipher: one EVP AES-256-CBC run without padding over the zero-padded frame.
void BareCbc(benchmark::State& state, int encrypt)
{
    const int32_t length = static_cast<int32_t>(state.range(0));
    // Rounds up to whole 16-byte blocks, which CBC needs once padding is off: 46 becomes 48 and
    // 64110 becomes 64112.
    const int32_t padded = (length + 15) / 16 * 16;
    std::vector<uint8_t> in = FrameOf(padded), out(static_cast<size_t>(padded) + 16);
    uint8_t key[32] = {}, iv[16] = {};
    std::copy(kPassPhrase, kPassPhrase + sizeof kPassPhrase - 1, key);
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    for (auto _ : state) {
        int produced = 0, tail = 0;
        // Setting key and IV on every pass restarts the chaining and puts the key setup inside the
        // measured time. Decryption runs over the plain pattern rather than real ciphertext; with
        // padding off there is no padding to check, so any whole blocks will do.
        EVP_CipherInit_ex(context, EVP_aes_256_cbc(), nullptr, key, iv, encrypt);
        EVP_CIPHER_CTX_set_padding(context, 0);
        EVP_CipherUpdate(context, out.data(), &produced, in.data(), padded);
        EVP_CipherFinal_ex(context, out.data() + produced, &tail);
        benchmark::DoNotOptimize(out.data());
    }
    EVP_CIPHER_CTX_free(context);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
void BareCbcEncrypt(benchmark::State& state) { BareCbc(state, 1); }
void BareCbcDecrypt(benchmark::State& state) { BareCbc(state, 0); }

// A 46-byte real-time event through the factory and the receiver's checks.
std::vector<uint8_t> RealTimeEvent()
{
    std::vector<uint8_t> f(46, 0);
    // The unit id, length and type all fit in their low bytes, so the zero fill supplies the rest.
    // Type 4 is MT_REAL_TIME_INFORMATION.
    f[0] = 0x02;
    f[1] = 7;
    f[5] = 46;
    f[9] = 4;
    f[13] = 99;
    uint8_t x = 0;
    // The check byte is the XOR of everything before it, so it must come after the fields are set:
    // 2, 7, 46, 4 and 99 give 76.
    for (int i = 0; i < 44; ++i) x ^= f[i];
    f[44] = x;
    f[45] = 0x03;
    return f;
}

void CreateMsgAndValidate(benchmark::State& state)
{
    InitMsgVersions(1);
    const std::vector<uint8_t> f = RealTimeEvent();
    for (auto _ : state) {
        // The heap allocation and the deletion at the end of each pass are part of the measured
        // time. The test of m comes first because the factory's result may be null.
        std::unique_ptr<CMsg> m(CreateMsg(f.data(), 46));
        bool ok = m && m->IsFrameOk() && m->IsChecksumOk() && m->IsVersionSupported() && m->GetUnitId() == 7;
        benchmark::DoNotOptimize(ok);
    }
}

// The same checks on the base class, whether or not the event's class is built yet.
void ConstructAndValidate(benchmark::State& state)
{
    InitMsgVersions(1);
    const std::vector<uint8_t> f = RealTimeEvent();
    for (auto _ : state) {
        // Built on the stack, so this run carries neither the factory's dispatch nor its heap
        // allocation.
        CMsg m(f.data(), 46);
        bool ok = m.IsFrameOk() && m.IsChecksumOk() && m.IsVersionSupported() && m.GetUnitId() == 7;
        benchmark::DoNotOptimize(ok);
    }
}

}  // namespace

BENCHMARK(EnvelopeEncrypt)->Arg(64110)->Arg(46);
BENCHMARK(BareCbcEncrypt)->Arg(64110)->Arg(46);
BENCHMARK(EnvelopeDecrypt)->Arg(64110)->Arg(46);
BENCHMARK(BareCbcDecrypt)->Arg(64110)->Arg(46);
BENCHMARK(CreateMsgAndValidate);
BENCHMARK(ConstructAndValidate);

BENCHMARK_MAIN();
