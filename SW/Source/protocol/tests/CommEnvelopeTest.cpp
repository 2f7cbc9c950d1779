// The AES-CBC envelope, held against the openssl command line, its refusal rules, the key rule and
// the layer's initialisation.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "CAckMsg.h"
#include "Comm.h"

namespace {

// Checks the envelope functions at byte level, with no socket involved. Each test sets a key,
// builds an envelope of a 4-byte little-endian length, a 16-byte IV and zero-padded ciphertext,
// then compares it with the openssl tool, changes its length field or opens it again. The key is
// state of the whole process, so the fixture calls CommCleanup after each test, and a test that
// needs a different CommInit phrase must clean up first. The helpers at the top supply repeatable
// input and a second, separate statement of the key rule.
std::string Hex(const uint8_t* p, size_t n)
{
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

std::vector<uint8_t> ReadFile(const std::string& path)
{
    // Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty vector,
    // which then fails the comparison in the caller.
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const uint8_t* p, size_t n)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(p), static_cast<std::streamsize>(n));
}

// Owns a private directory for the files exchanged with openssl and removes it with its contents
// when the test ends, also when an ASSERT leaves the test early.
class TempDir {
public:
    TempDir()
    {
        // mkdtemp replaces the X characters in place, so the pattern has to be a writable array
        // and not a string literal.
        char pattern[] = "/tmp/kit-envelope-XXXXXX";
        const char* made = mkdtemp(pattern);
        // A failed mkdtemp leaves the path empty. The test asserts on that before it builds file
        // names, and the destructor then has nothing to remove.
        path_ = made ? made : "";
    }
    ~TempDir()
    {
        if (!path_.empty()) std::system(("rm -rf '" + path_ + "'").c_str());
    }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// Makes a phrase of n capital letters. The step of 7 shares no factor with 26, so no letter
// repeats within 26 bytes (A, H, O, V, C and so on), and no byte is zero, which keeps the phrase
// distinct from the zero padding of the key.
std::vector<uint8_t> PassPhrase(size_t n)
{
    std::vector<uint8_t> p(n);
    for (size_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>('A' + (i * 7) % 26);
    return p;
}

// The same seed gives the same bytes on every run, so a failure can be repeated. Only the low 8
// bits of each generator value are kept.
std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v) b = static_cast<uint8_t>(rng());
    return v;
}

// The key rule, written out independently: n bytes used, zero-padded to the key size.
std::string KeyHex(const std::vector<uint8_t>& phrase, int* bits)
{
    // Bytes past the 32nd are ignored, so the 40-byte phrase gives the same key as its first 32
    // bytes.
    const size_t used = phrase.size() > 32 ? 32 : phrase.size();
    // The key takes the smallest AES size that holds the used bytes: 16 bytes give a 16-byte key,
    // 17 give a 24-byte key with 7 zeros at the end, and 25 give a 32-byte key. The bit count
    // handed back selects the openssl cipher name.
    const size_t keyBytes = used <= 16 ? 16 : used <= 24 ? 24 : 32;
    *bits = static_cast<int>(keyBytes * 8);
    std::vector<uint8_t> key(keyBytes, 0);
    std::memcpy(key.data(), phrase.data(), used);
    return Hex(key.data(), key.size());
}

class Envelope : public ::testing::Test {
protected:
    // Wipes the key after each test, so a test cannot pass on a key that an earlier one left
    // behind.
    void TearDown() override { CommCleanup(); }
};

// Compares in three directions: our ciphertext equals that of openssl, openssl opens ours, and
// ours opens a body made by openssl. Agreement with ourselves alone would not show a shared
// mistake in both directions of the layer.
TEST_F(Envelope, MatchesTheOpensslCommandLineBothWays)
{
    TempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    const std::string plainPath = dir.Path() + "/plain.bin";
    const std::string cipherPath = dir.Path() + "/cipher.bin";
    const std::string opensslPath = dir.Path() + "/openssl.bin";
    const std::string backPath = dir.Path() + "/back.bin";
    std::vector<uint8_t> envelope(kCommWorkingBuffer + kCommEnvelopeOverhead);

    // The lengths lie on both sides of the key size steps at 16, 24 and 32 bytes, with 1 as the
    // shortest and 40 past the limit.
    for (size_t phraseLength : {1u, 16u, 17u, 24u, 25u, 32u, 40u}) {
        const std::vector<uint8_t> phrase = PassPhrase(phraseLength);
        // AesSetKey replaces the key in use, so the loop needs no clean-up between phrases.
        // CommInit would refuse the second one.
        ASSERT_EQ(AesSetKey(phrase.data(), static_cast<int32_t>(phrase.size())), 1);
        int bits = 0;
        const std::string key = KeyHex(phrase, &bits);
        for (int32_t frameLength : {19, 33, 64110}) {
            const std::vector<uint8_t> frame = RandomBytes(static_cast<size_t>(frameLength), static_cast<uint32_t>(frameLength));
            const int32_t n = AesEncryptPacket(frame.data(), frameLength, envelope.data(), static_cast<int32_t>(envelope.size()));
            // Rounds up to whole 16-byte blocks: 19 becomes 32, 33 becomes 48 and 64110 becomes
            // 64112.
            const int32_t padded = (frameLength + 15) / 16 * 16;
            ASSERT_EQ(n, 20 + padded);
            // The length is stored lowest byte first. The top byte is widened to unsigned before
            // the shift so that it cannot move into the sign bit of an int.
            const int32_t lengthField = static_cast<int32_t>(envelope[0] | envelope[1] << 8 | envelope[2] << 16 |
                                                             static_cast<uint32_t>(envelope[3]) << 24);
            ASSERT_EQ(lengthField, frameLength);
            // The IV is new for each envelope, so openssl can only reproduce the ciphertext when
            // it is given the one read from this envelope.
            const std::string iv = Hex(envelope.data() + 4, 16);

            // With -nopad openssl accepts whole blocks only, so the zero padding is added by hand.
            // Its default padding would produce different last bytes.
            std::vector<uint8_t> zeroPadded(frame);
            zeroPadded.resize(static_cast<size_t>(padded), 0);
            WriteFile(plainPath, zeroPadded.data(), zeroPadded.size());
            const std::string where = "phrase " + std::to_string(phraseLength) + " frame " + std::to_string(frameLength);
            const std::string cipherName = "-aes-" + std::to_string(bits) + "-cbc";
            ASSERT_EQ(std::system(("openssl enc " + cipherName + " -nopad -K " + key + " -iv " + iv + " -in " + plainPath +
                                   " -out " + opensslPath).c_str()),
                      0)
                << where;
            std::vector<uint8_t> expected = ReadFile(opensslPath);
            EXPECT_EQ(std::vector<uint8_t>(envelope.begin() + 20, envelope.begin() + n), expected) << where;

            // Our ciphertext deciphered by the command line gives the frame back.
            WriteFile(cipherPath, envelope.data() + 20, static_cast<size_t>(padded));
            ASSERT_EQ(std::system(("openssl enc -d " + cipherName + " -nopad -K " + key + " -iv " + iv + " -in " +
                                   cipherPath + " -out " + backPath).c_str()),
                      0)
                << where;
            EXPECT_EQ(ReadFile(backPath), zeroPadded) << where;

            // And our decryption opens an envelope whose ciphertext the command line made.
            std::vector<uint8_t> foreign(envelope.begin(), envelope.begin() + 20);
            // The first 20 bytes are our own length and IV, so only the body is foreign. The
            // length field is what lets decryption drop the padding, for example 13 of 32 bytes
            // for the 19-byte frame.
            foreign.insert(foreign.end(), expected.begin(), expected.end());
            std::vector<uint8_t> opened(kCommMaxFrame);
            const int32_t got = AesDecryptPacket(foreign.data(), static_cast<int32_t>(foreign.size()), opened.data(),
                                                 static_cast<int32_t>(opened.size()));
            ASSERT_EQ(got, frameLength) << where;
            EXPECT_EQ(std::vector<uint8_t>(opened.begin(), opened.begin() + got), frame) << where;
        }
    }
}

// AesEnvelopeLength must predict exactly what AesEncryptPacket writes: 20 header bytes plus the
// frame rounded up to 16. A frame of 32 bytes gets no extra block (52), while one more byte costs
// a whole block (68).
TEST_F(Envelope, LengthsFollowTheBlockRule)
{
    const uint8_t phrase[] = "secret";
    ASSERT_EQ(AesSetKey(phrase, 6), 1);
    struct Case {
        int32_t frame, envelope;
    } cases[] = {{19, 52}, {32, 52}, {33, 68}, {16, 36}, {1, 36}, {64110, 64132}};
    std::vector<uint8_t> out(kCommWorkingBuffer + kCommEnvelopeOverhead);
    for (const Case& c : cases) {
        std::vector<uint8_t> frame(static_cast<size_t>(c.frame), 0x5A);
        EXPECT_EQ(AesEnvelopeLength(c.frame), c.envelope) << c.frame;
        EXPECT_EQ(AesEncryptPacket(frame.data(), c.frame, out.data(), static_cast<int32_t>(out.size())), c.envelope)
            << c.frame;
    }
    // A 19-byte frame needs 52 bytes, so an output of 51 is one short and nothing is enciphered.
    std::vector<uint8_t> frame(19, 1);
    EXPECT_EQ(AesEncryptPacket(frame.data(), 19, out.data(), 51), 0);  // does not fit the output
}

TEST_F(Envelope, EveryDatagramTakesAFreshIv)
{
    const uint8_t phrase[] = "0123456789abcdef";
    ASSERT_EQ(AesSetKey(phrase, 16), 1);
    CAckMsg ack(7, 9);
    // In these 52-byte envelopes the IV lies at bytes 4 to 19 and the ciphertext at 20 to 51,
    // which puts the last cipher block at 36.
    uint8_t a[64], b[64];
    ASSERT_EQ(AesEncryptPacket(ack.GetFrame(), 19, a, sizeof a), 52);
    ASSERT_EQ(AesEncryptPacket(ack.GetFrame(), 19, b, sizeof b), 52);
    EXPECT_NE(std::memcmp(a + 4, b + 4, 16), 0);    // different IVs
    EXPECT_NE(std::memcmp(b + 4, a + 36, 16), 0);   // the second IV is not the first's last block
    EXPECT_NE(std::memcmp(a + 20, b + 20, 32), 0);  // so the same frame enciphers differently
    uint8_t frame[64];
    // The second envelope opens without the first, because each one carries its own IV. A lost or
    // reordered datagram therefore does not affect the others.
    ASSERT_EQ(AesDecryptPacket(b, 52, frame, sizeof frame), 19);
    EXPECT_EQ(std::memcmp(frame, ack.GetFrame(), 19), 0);
}

// An envelope is accepted when its length is positive and the received bytes cover the header and
// all blocks which that length needs. The table walks along both sides of that limit.
TEST_F(Envelope, RefusedEnvelopesGiveLengthZero)
{
    const uint8_t phrase[] = "refusals";
    ASSERT_EQ(AesSetKey(phrase, 8), 1);
    std::vector<uint8_t> frame = RandomBytes(64, 3);
    std::vector<uint8_t> good(200);
    ASSERT_EQ(AesEncryptPacket(frame.data(), 64, good.data(), 200), 84);
    // Changes the length field only and leaves IV and ciphertext intact, so the outcome depends on
    // the length check. The value goes through unsigned before shifting, so -1 becomes four bytes
    // of 0xFF.
    auto withLength = [&](int32_t l) {
        std::vector<uint8_t> e(good);
        for (int i = 0; i < 4; ++i) e[i] = static_cast<uint8_t>(static_cast<uint32_t>(l) >> (8 * i));
        return e;
    };
    struct Case {
        const char* what;
        int32_t lengthField;
        int32_t received;
        int32_t expected;
    } cases[] = {
        {"intact", 64, 84, 64},
        {"negative length", -1, 84, 0},
        {"most negative length", INT32_MIN, 84, 0},
        {"length R - 19", 84 - 19, 84, 0},
        {"length 100 in 60 bytes", 100, 60, 0},
        {"last block beyond the datagram", 65, 84, 0},  // 65 needs 80 cipher bytes, 64 arrived
        {"length inside the received blocks", 50, 84, 50},
        {"unaligned overrun", 49, 68, 0},               // 49 needs 64 cipher bytes, 48 arrived
        {"last block cut short", 40, 60, 0},            // 40 fits the 40 bytes after the header, its block does not
        {"one byte of the last block missing", 64, 83, 0},
        {"shorter than the header", 19, 19, 0},
        {"huge length", INT32_MAX, 84, 0},
        {"zero length", 0, 84, 0},
        {"extra bytes after the ciphertext", 64, 100, 64},
        {"fewer bytes within the last block", 60, 84, 60},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> e = withLength(c.lengthField);
        e.resize(200, 0);
        std::vector<uint8_t> out(kCommMaxFrame, 0xEE);
        // The decision must rest on the received count and not on what lies in memory. For the
        // case of 83 bytes the buffer still holds the real 84th byte, yet the envelope has to be
        // refused.
        const int32_t got = AesDecryptPacket(e.data(), c.received, out.data(), static_cast<int32_t>(out.size()));
        EXPECT_EQ(got, c.expected) << c.what;
        // A refusal gives 0 and leaves no contents to compare. A shortened length such as 50 must
        // still give the first 50 bytes of the frame.
        if (c.expected > 0) {
            EXPECT_EQ(std::memcmp(out.data(), frame.data(), static_cast<size_t>(c.expected)), 0) << c.what;
        }
    }
}

// A frame larger than the output is cut and not refused: of 100 bytes the first 40 are copied, and
// the result is 40, the number copied.
TEST_F(Envelope, DecryptionCopiesAtMostTheCallersBuffer)
{
    const uint8_t phrase[] = "bounded";
    ASSERT_EQ(AesSetKey(phrase, 7), 1);
    std::vector<uint8_t> frame = RandomBytes(100, 4);
    std::vector<uint8_t> e(200);
    const int32_t n = AesEncryptPacket(frame.data(), 100, e.data(), 200);
    ASSERT_EQ(n, 132);
    // One byte more than the size passed on, so that the byte at index 40 reveals a write past the
    // limit.
    std::vector<uint8_t> out(41, 0xEE);
    EXPECT_EQ(AesDecryptPacket(e.data(), n, out.data(), 40), 40);
    EXPECT_EQ(std::memcmp(out.data(), frame.data(), 40), 0);
    EXPECT_EQ(out[40], 0xEE);
}

TEST_F(Envelope, KeyRuleNeedsAKeyAndANonNegativeLength)
{
    EXPECT_EQ(AesSetKey(nullptr, 4), 0);
    const uint8_t phrase[] = "x";
    EXPECT_EQ(AesSetKey(phrase, -1), 0);
    CommCleanup();
    uint8_t frame[19] = {}, out[64];
    EXPECT_EQ(AesEncryptPacket(frame, 19, out, sizeof out), 0);  // no key after the wipe
}

// Initialising again with the same phrase succeeds. A different phrase, or none, is refused until
// CommCleanup, and the mode in force stays as it was.
TEST_F(Envelope, CommInitOncePerPassPhrase)
{
    EXPECT_EQ(CommInit("first", 5), 1);
    EXPECT_TRUE(CommIsEncrypting());
    EXPECT_EQ(CommInit("first", 5), 1);
    // Both refusals below run inside this one capture, so the searches that follow cover the text
    // of either.
    testing::internal::CaptureStderr();
    EXPECT_EQ(CommInit("second", 6), 0);
    EXPECT_EQ(CommInit(nullptr, 0), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Error"), std::string::npos);
    EXPECT_NE(err.find("different pass phrase"), std::string::npos);
    EXPECT_EQ(err.find("second"), std::string::npos);  // the pass phrase is never logged
    EXPECT_TRUE(CommIsEncrypting());

    // The first key stays: an envelope made now opens with the key of "first".
    uint8_t frame[19] = {2, 1, 2, 3}, out[64], back[32];
    ASSERT_EQ(AesEncryptPacket(frame, 19, out, sizeof out), 52);
    CommCleanup();
    EXPECT_FALSE(CommIsEncrypting());
    EXPECT_EQ(AesDecryptPacket(out, 52, back, sizeof back), 0);  // wiped
    // Setting the same phrase again after the wipe derives the same key, so the envelope made
    // before the wipe opens.
    ASSERT_EQ(AesSetKey(reinterpret_cast<const uint8_t*>("first"), 5), 1);
    EXPECT_EQ(AesDecryptPacket(out, 52, back, sizeof back), 19);
    EXPECT_EQ(std::memcmp(back, frame, 19), 0);
    CommCleanup();

    // A null phrase chooses plain mode, and that counts as an initialisation too. The empty phrase
    // below is the same choice, while a real phrase is refused until the clean-up.
    EXPECT_EQ(CommInit(nullptr, 0), 1);
    EXPECT_FALSE(CommIsEncrypting());
    EXPECT_EQ(CommInit("", 0), 1);  // again without a pass phrase
    testing::internal::CaptureStderr();
    EXPECT_EQ(CommInit("late", 4), 0);
    testing::internal::GetCapturedStderr();
    CommCleanup();
    EXPECT_EQ(CommInit("late", 4), 1);  // after the clean-up a key may be set again
    EXPECT_TRUE(CommIsEncrypting());
}

// Flipping one bit must break the check, and CommSetChecksum must make the changed frame sound
// again. A length below the two check bytes and a null pointer are answered with false.
TEST_F(Envelope, ChecksumHelpers)
{
    CAckMsg ack(7, 9);
    std::vector<uint8_t> f(ack.GetFrame(), ack.GetFrame() + 19);
    EXPECT_TRUE(CommChecksumOk(f.data(), 19));
    f[3] ^= 0x80;
    EXPECT_FALSE(CommChecksumOk(f.data(), 19));
    CommSetChecksum(f.data(), 19);
    EXPECT_TRUE(CommChecksumOk(f.data(), 19));
    EXPECT_FALSE(CommChecksumOk(f.data(), 1));
    EXPECT_FALSE(CommChecksumOk(nullptr, 19));
    uint8_t two[2] = {0, 0};
    EXPECT_TRUE(CommChecksumOk(two, 2));
}

}  // namespace
