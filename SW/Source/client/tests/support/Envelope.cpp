/*
 * Seals and opens AES-CBC envelopes through OpenSSL. Seal pads the frame with zeros and encrypts
 * it under a fresh random IV; Open checks the size against the stored length, decrypts, and uses
 * that length to cut the padding off. Both go through Run, so they derive key and cipher in the
 * same way.
 */
#include "Envelope.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstring>

namespace fake {

namespace {

const EVP_CIPHER* CipherFor(const std::string& passPhrase, unsigned char key[32])
{
    std::memset(key, 0, 32);
    // Bytes past the 32nd are ignored. A 20-byte phrase selects AES-192, whose 24-byte key is then
    // the phrase and four zeros.
    size_t n = passPhrase.size() > 32 ? 32 : passPhrase.size();
    std::memcpy(key, passPhrase.data(), n);
    if (n <= 16) return EVP_aes_128_cbc();
    if (n <= 24) return EVP_aes_192_cbc();
    return EVP_aes_256_cbc();
}

bool Run(bool encrypt, const std::string& passPhrase, const unsigned char* iv, const unsigned char* in, int length,
         unsigned char* out)
{
    unsigned char key[32];
    const EVP_CIPHER* cipher = CipherFor(passPhrase, key);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int produced = 0, last = 0;
    // OpenSSL's own padding is off because callers pass whole blocks; it would add a block that
    // Seal's buffer has no room for.
    bool ok = ctx && EVP_CipherInit_ex(ctx, cipher, nullptr, key, iv, encrypt ? 1 : 0) == 1 &&
              EVP_CIPHER_CTX_set_padding(ctx, 0) == 1 && EVP_CipherUpdate(ctx, out, &produced, in, length) == 1 &&
              EVP_CipherFinal_ex(ctx, out + produced, &last) == 1;
    EVP_CIPHER_CTX_free(ctx);
    return ok;
}

}  // namespace

Bytes Seal(const Bytes& frame, const std::string& passPhrase)
{
    int32_t length = static_cast<int32_t>(frame.size());
    size_t padded = (frame.size() + 15) / 16 * 16;
    Bytes plain(padded, 0);
    std::memcpy(plain.data(), frame.data(), frame.size());
    Bytes envelope(20 + padded);
    for (int i = 0; i < 4; ++i) envelope[i] = static_cast<uint8_t>(static_cast<uint32_t>(length) >> (8 * i));
    RAND_bytes(envelope.data() + 4, 16);
    if (!Run(true, passPhrase, envelope.data() + 4, plain.data(), static_cast<int>(padded), envelope.data() + 20))
        return Bytes();
    return envelope;
}

bool Open(const Bytes& envelope, const std::string& passPhrase, Bytes& frame)
{
    if (envelope.size() < 20) return false;
    int32_t length = static_cast<int32_t>(uint32_t(envelope[0]) | uint32_t(envelope[1]) << 8 |
                                          uint32_t(envelope[2]) << 16 | uint32_t(envelope[3]) << 24);
    size_t padded = (static_cast<size_t>(length) + 15) / 16 * 16;
    // A 33-byte frame pads to 48, so its envelope must be exactly 68 bytes. A negative length is
    // refused before padded is used as a size.
    if (length < 0 || envelope.size() != 20 + padded) return false;
    Bytes plain(padded);
    if (!Run(false, passPhrase, envelope.data() + 4, envelope.data() + 20, static_cast<int>(padded), plain.data()))
        return false;
    frame.assign(plain.begin(), plain.begin() + length);
    return true;
}

}  // namespace fake
