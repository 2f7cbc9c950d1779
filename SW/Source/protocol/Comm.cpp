// The datagram layer: sockets through the platform layer, the envelope through OpenSSL EVP.
#include "Comm.h"

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "WireCodec.h"
#include "aLog.h"
#include "platform/Socket.h"

namespace {

constexpr int32_t kBlock = 16;

// The process's key. Guarded by its lock; the cipher work itself runs on a copy, outside the lock.
struct KeyState {
    std::mutex lock;
    bool initialised = false;    // CommInit succeeded and no CommCleanup since
    bool encrypting = false;     // the envelope is on
    bool hasKey = false;         // AesSetKey succeeded
    int keyBytes = 0;            // 16, 24 or 32
    unsigned char key[32] = {};
    std::string passPhrase;      // what CommInit was given, to recognise a repeated call
};

KeyState& Keys()
{
    // Never deleted, so the lock stays usable for threads or static destructors that still run
    // while the process exits.
    static KeyState* state = new KeyState();
    return *state;
}

struct KeyCopy {
    bool valid = false;
    int keyBytes = 0;
    unsigned char key[32] = {};
    ~KeyCopy() { OPENSSL_cleanse(key, sizeof key); }
};

// Hands out a snapshot taken under the lock. A CommCleanup or AesSetKey that comes later does not
// disturb a datagram already in work, which finishes with the key it started with.
void TakeKey(KeyCopy& copy)
{
    KeyState& state = Keys();
    std::lock_guard<std::mutex> guard(state.lock);
    copy.valid = state.hasKey;
    copy.keyBytes = state.keyBytes;
    std::memcpy(copy.key, state.key, sizeof copy.key);
}

const EVP_CIPHER* CipherFor(int keyBytes)
{
    switch (keyBytes) {
    case 16: return EVP_aes_128_cbc();
    case 24: return EVP_aes_192_cbc();
    // Takes 32. The 0 of an unset key does not get this far, because CbcRun tests key.valid first.
    default: return EVP_aes_256_cbc();
    }
}

// One cipher context per thread, reused from datagram to datagram.
struct ThreadCipher {
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    ~ThreadCipher() { EVP_CIPHER_CTX_free(context); }
};

EVP_CIPHER_CTX* ThreadContext()
{
    thread_local ThreadCipher cipher;
    return cipher.context;
}

// Per-thread working buffer for one datagram, so that no lock is held while a thread waits.
std::vector<uint8_t>& ThreadBuffer()
{
    // Sending and receiving on a thread share this one buffer, so its contents last only until
    // that thread's next encrypted call.
    thread_local std::vector<uint8_t> buffer(kCommWorkingBuffer + kCommEnvelopeOverhead);
    return buffer;
}

// AES-CBC without padding, fed whole blocks; chaining runs on from one Update to the next. The
// context's key schedule is wiped when the run ends, so no thread keeps a key after CommCleanup.
class CbcRun {
public:
    CbcRun(const KeyCopy& key, const uint8_t iv[16], bool encrypt) : context_(ThreadContext())
    {
        // Context and key are tested before OpenSSL sees them. With padding left on, OpenSSL would
        // hold back the last block when decrypting, and the produced == count test in Update would
        // fail.
        ok_ = context_ && key.valid &&
              EVP_CipherInit_ex(context_, CipherFor(key.keyBytes), nullptr, key.key, iv, encrypt ? 1 : 0) == 1 &&
              EVP_CIPHER_CTX_set_padding(context_, 0) == 1;
    }
    ~CbcRun()
    {
        if (context_) EVP_CIPHER_CTX_reset(context_);
    }
    CbcRun(const CbcRun&) = delete;
    CbcRun& operator=(const CbcRun&) = delete;
    void Update(uint8_t* out, const uint8_t* in, int32_t count)
    {
        // A failure sticks: later Updates do nothing and Finish reports it, so callers check only
        // Finish. A count of 0, as for a frame under 16 bytes, is no failure.
        if (!ok_ || count <= 0) return;
        int produced = 0;
        ok_ = EVP_CipherUpdate(context_, out, &produced, in, count) == 1 && produced == count;
    }
    bool Finish()
    {
        if (!ok_) return false;
        uint8_t rest[kBlock];
        int tail = 0;
        // Final fails when a part block is left over; tail has to be 0 because there is no padding
        // block to write out.
        return EVP_CipherFinal_ex(context_, rest, &tail) == 1 && tail == 0;
    }

private:
    EVP_CIPHER_CTX* context_;
    bool ok_ = false;
};

// The key rule: the first (at most 32) bytes, zero-padded; 16, 24 or 32 key bytes by the count.
void SetKeyLocked(KeyState& state, const uint8_t* passPhrase, int32_t length)
{
    // A 20-byte pass phrase gives a 24-byte key ending in 4 zero bytes; a 40-byte one is cut to
    // its first 32. Clearing first keeps bytes of a longer earlier key out of the new one.
    const int32_t used = length > 32 ? 32 : length;
    std::memset(state.key, 0, sizeof state.key);
    if (used > 0) std::memcpy(state.key, passPhrase, static_cast<size_t>(used));
    state.keyBytes = used <= 16 ? 16 : used <= 24 ? 24 : 32;
    state.hasKey = true;
}

// Compares the whole phrase CommInit stored, not the key: two phrases that agree in their first 32
// bytes give the same key but count as different. A call without a phrase matches only while the
// envelope is off.
bool SamePassPhrase(const KeyState& state, const char* passPhrase, int32_t length)
{
    const bool wantsKey = passPhrase && length != 0;
    if (!wantsKey) return !state.encrypting;
    if (!state.encrypting || length < 0) return false;
    return state.passPhrase.size() == static_cast<size_t>(length) &&
           std::memcmp(state.passPhrase.data(), passPhrase, static_cast<size_t>(length)) == 0;
}

// Reads one datagram of at most size bytes that is already waiting; -1 on failure or when it was
// longer than size.
int64_t ReadOne(int socket, uint8_t* buffer, int32_t size, uint8_t* address)
{
    platform::DatagramInfo info{};
    const int64_t got = platform::UdpReceiveFrom(socket, buffer, static_cast<size_t>(size), &info);
    // An empty datagram counts as a failure too, so a result that is not negative means at least
    // one byte.
    if (got <= 0) return -1;
    if (info.truncated) {
        aLog::Warning("Comm: Datagram of %llu bytes from %d.%d.%d.%d is larger than %d bytes, dropped",
                      static_cast<unsigned long long>(info.fullLength), info.address[0], info.address[1],
                      info.address[2], info.address[3], static_cast<int>(size));
        return -1;
    }
    if (address) std::memcpy(address, info.address, 4);
    return got;
}

}  // namespace

int CommInit(const char* passPhrase, int32_t length)
{
    KeyState& state = Keys();
    std::lock_guard<std::mutex> guard(state.lock);
    if (state.initialised) {
        if (SamePassPhrase(state, passPhrase, length)) return 1;
        aLog::Error("Comm: CommInit called again with a different pass phrase; the first one stays");
        return 0;
    }
    const bool wantsKey = passPhrase && length != 0;
    if (wantsKey) {
        // Refused before any state changes, so CommInit can be called again with a valid length.
        if (length < 0) {
            aLog::Error("Comm: The envelope key cannot be set");
            return 0;
        }
        SetKeyLocked(state, reinterpret_cast<const uint8_t*>(passPhrase), length);
        state.passPhrase.assign(passPhrase, static_cast<size_t>(length));
    }
    state.encrypting = wantsKey;
    state.initialised = true;
    return 1;
}

void CommCleanup()
{
    KeyState& state = Keys();
    std::lock_guard<std::mutex> guard(state.lock);
    OPENSSL_cleanse(state.key, sizeof state.key);
    // Overwritten before clear, which by itself need not erase the characters from memory.
    if (!state.passPhrase.empty()) OPENSSL_cleanse(&state.passPhrase[0], state.passPhrase.size());
    state.passPhrase.clear();
    state.keyBytes = 0;
    state.hasKey = false;
    state.encrypting = false;
    state.initialised = false;
}

bool CommIsEncrypting()
{
    KeyState& state = Keys();
    std::lock_guard<std::mutex> guard(state.lock);
    return state.encrypting;
}

int CommSocket() { return platform::UdpSocketCreate(); }

bool CommBind(int socket, uint16_t port) { return socket != kCommNoSocket && platform::UdpSocketBind(socket, port); }

bool CommLocalPort(int socket, uint16_t* port)
{
    return socket != kCommNoSocket && port && platform::SocketLocalPort(socket, port);
}

void CommShutdownSocket(int socket)
{
    if (socket != kCommNoSocket) platform::SocketShutdown(socket);
}

bool CommCloseSocket(int socket)
{
    if (socket == kCommNoSocket) return false;
    platform::SocketClose(socket);
    return true;
}

bool CommSendTo(int socket, const uint8_t* frame, int32_t length, const uint8_t address[4], uint16_t port)
{
    if (socket == kCommNoSocket || !frame || length <= 0 || !address) return false;
    // If CommCleanup runs between this test and the encryption, AesEncryptPacket finds no key and
    // returns 0, so the frame is dropped rather than sent in plain.
    if (!CommIsEncrypting()) {
        return platform::UdpSendTo(socket, frame, static_cast<size_t>(length), address, port) == length;
    }
    std::vector<uint8_t>& buffer = ThreadBuffer();
    const int32_t envelope = AesEncryptPacket(frame, length, buffer.data(), static_cast<int32_t>(buffer.size()));
    if (envelope <= 0) return false;
    return platform::UdpSendTo(socket, buffer.data(), static_cast<size_t>(envelope), address, port) == envelope;
}

bool CommReceiveFrom(int socket, uint8_t* buffer, int32_t* length, uint8_t* address, int32_t timeoutMs)
{
    return CommReceiveFrom(socket, buffer, kCommMaxFrame, length, address, timeoutMs);
}

// True means a datagram was taken, not that a frame came out: a refused envelope also gives true,
// with length 0 and the sender's address filled in. False covers bad arguments, a wait that ended
// without data and a datagram ReadOne rejected.
bool CommReceiveFrom(int socket, uint8_t* buffer, int32_t bufferSize, int32_t* length, uint8_t* address,
                     int32_t timeoutMs)
{
    if (length) *length = 0;
    if (socket == kCommNoSocket || !buffer || bufferSize <= 0 || !length) return false;
    const int wait = timeoutMs <= 0 ? -1 : timeoutMs;
    if (platform::SocketWaitReadable(socket, wait) != platform::WaitResult::Ready) return false;

    if (!CommIsEncrypting()) {
        const int64_t got = ReadOne(socket, buffer, bufferSize, address);
        if (got < 0) return false;
        *length = static_cast<int32_t>(got);
        return true;
    }
    // The envelope is read whole into this thread's buffer, never more than the buffer holds.
    std::vector<uint8_t>& envelope = ThreadBuffer();
    // Room for the largest frame the caller can take plus its envelope, added in 64 bits so that a
    // bufferSize near 2^31 cannot overflow ahead of the cap.
    int64_t limit = static_cast<int64_t>(bufferSize) + kCommEnvelopeOverhead;
    if (limit > static_cast<int64_t>(envelope.size())) limit = static_cast<int64_t>(envelope.size());
    const int64_t got = ReadOne(socket, envelope.data(), static_cast<int32_t>(limit), address);
    if (got < 0) return false;
    const int32_t frame = AesDecryptPacket(envelope.data(), static_cast<int32_t>(got), buffer, bufferSize);
    if (frame == 0) {
        aLog::Warning("Comm: Envelope of %d bytes refused", static_cast<int>(got));
    }
    *length = frame;
    return true;
}

bool CommChecksumOk(const uint8_t* bytes, int32_t length)
{
    if (!bytes || length < 2) return false;
    // The XOR covers all but the last two bytes and is held in the second to last. For hex 02 10
    // 20 32 03 it is 02 ^ 10 ^ 20 = 32, so the frame passes whatever its final byte is.
    uint8_t x = 0;
    for (int32_t i = 0; i < length - 2; ++i) x ^= bytes[i];
    return x == bytes[length - 2];
}

void CommSetChecksum(uint8_t* bytes, int32_t length)
{
    if (!bytes || length < 2) return;
    // Has to cover the same span as CommChecksumOk, and to run after the last change to those
    // bytes.
    uint8_t x = 0;
    for (int32_t i = 0; i < length - 2; ++i) x ^= bytes[i];
    bytes[length - 2] = x;
}

// Replaces the key only. The encrypting flag stays as CommInit left it, so a key set here alone
// does not make CommSendTo or CommReceiveFrom use the envelope.
int AesSetKey(const uint8_t* passPhrase, int32_t length)
{
    if (!passPhrase || length < 0) return 0;
    KeyState& state = Keys();
    std::lock_guard<std::mutex> guard(state.lock);
    SetKeyLocked(state, passPhrase, length);
    return 1;
}

int32_t AesEnvelopeLength(int32_t frameLength)
{
    if (frameLength < 0) return 0;
    // Rounds up to whole blocks: 0 bytes need none, 16 need 16, 17 need 32. A length already on a
    // block boundary gets no extra block.
    return kCommEnvelopeHeader + kBlock * ((frameLength + kBlock - 1) / kBlock);
}

int32_t AesEncryptPacket(const uint8_t* frame, int32_t length, uint8_t* out, int32_t outSize)
{
    if (!frame || length < 0 || !out) return 0;
    const int32_t total = AesEnvelopeLength(length);
    if (length > kCommWorkingBuffer || total > outSize) return 0;
    KeyCopy key;
    TakeKey(key);
    if (!key.valid) return 0;
    uint8_t iv[kBlock];
    // Drawn anew for each envelope, so equal frames give different ciphertext under one key.
    if (RAND_bytes(iv, sizeof iv) != 1) {
        aLog::Error("Comm: No random IV for the envelope");
        return 0;
    }
    // The true length travels unencrypted in front, because the ciphertext size gives it only to
    // the nearest block; AesDecryptPacket uses it to cut off the fill.
    wire::StoreU32(out, static_cast<uint32_t>(length));
    std::memcpy(out + 4, iv, sizeof iv);
    uint8_t* cipher = out + kCommEnvelopeHeader;
    const int32_t whole = length / kBlock * kBlock;
    CbcRun run(key, iv, true);
    run.Update(cipher, frame, whole);
    if (whole < length) {
        // Zeros fill the rest of the block. For a 20-byte frame whole is 16, and the last 4 bytes
        // go out with 12 zeros behind them.
        uint8_t last[kBlock] = {};
        std::memcpy(last, frame + whole, static_cast<size_t>(length - whole));
        run.Update(cipher + whole, last, kBlock);
    }
    return run.Finish() ? total : 0;
}

int32_t AesDecryptPacket(const uint8_t* envelope, int32_t receivedLength, uint8_t* out, int32_t outSize)
{
    if (!envelope || !out || outSize <= 0 || receivedLength < kCommEnvelopeHeader) return 0;
    // A length field of 2^31 or more turns negative in the cast and is refused by the next test.
    const int32_t length = static_cast<int32_t>(wire::LoadU32(envelope));
    if (length <= 0) return 0;
    // The ciphertext covering L bytes must have arrived whole (64-bit: L near 2^31 cannot wrap).
    const int64_t padded = kBlock * ((static_cast<int64_t>(length) + kBlock - 1) / kBlock);
    if (kCommEnvelopeHeader + padded > static_cast<int64_t>(receivedLength)) return 0;
    KeyCopy key;
    TakeKey(key);
    if (!key.valid) return 0;
    // Only the blocks that reach the caller are deciphered; a part block goes through a scratch block.
    const int32_t copy = length < outSize ? length : outSize;
    const int32_t whole = copy / kBlock * kBlock;
    const uint8_t* cipher = envelope + kCommEnvelopeHeader;
    CbcRun run(key, envelope + 4, false);
    run.Update(out, cipher, whole);
    if (whole < copy) {
        uint8_t last[kBlock];
        run.Update(last, cipher + whole, kBlock);
        std::memcpy(out + whole, last, static_cast<size_t>(copy - whole));
        OPENSSL_cleanse(last, sizeof last);
    }
    // A failure can come after blocks were already written to out, so its contents mean nothing
    // when 0 is returned.
    return run.Finish() ? copy : 0;
}
