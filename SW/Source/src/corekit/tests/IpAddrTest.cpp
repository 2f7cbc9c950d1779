/*
 * These tests check an IPv4 address object that keeps two things together: four address bytes and
 * the host text they came from. Setting bytes directly makes the host text the dotted quad, while
 * resolving a name keeps the name as given. Comparison looks at the bytes alone, and a failed
 * resolve must leave both parts as they were. The lookups use only dotted quads, `localhost` and
 * texts that must fail early, so no outside name server is needed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "aIpAddr.h"
#include "aString.h"

namespace {

// `std::to_string` prints each byte as a number; streaming a `uint8_t` directly would print it as
// a character.
std::string Bytes(const aIpAddr& a) {
    const uint8_t* b = a.GetAddress();
    return std::to_string(b[0]) + "," + std::to_string(b[1]) + "," + std::to_string(b[2]) + "," + std::to_string(b[3]);
}

TEST(IpAddr, NewAddressIsEmptyAndZero) {
    aIpAddr a;
    EXPECT_STREQ(a.GetHost().CStr(), "");
    EXPECT_STREQ(a.ToString().CStr(), "0.0.0.0");
}

TEST(IpAddr, SetAddressGivesDottedQuadAsHost) {
    struct Case {
        uint8_t b[4];
        const char* text;
    };
    // Values above 127 show that the bytes are treated as unsigned: 200 must not print as -56.
    const std::vector<Case> cases = {
        {{192, 168, 1, 200}, "192.168.1.200"},
        {{0, 0, 0, 0}, "0.0.0.0"},
        {{255, 255, 255, 255}, "255.255.255.255"},
        {{127, 0, 0, 1}, "127.0.0.1"},
        {{10, 128, 0, 9}, "10.128.0.9"},
    };
    for (const Case& c : cases) {
        aIpAddr a;
        EXPECT_TRUE(a.SetAddress(c.b));
        EXPECT_STREQ(a.ToString().CStr(), c.text);
        EXPECT_STREQ(a.GetHost().CStr(), c.text);
        aIpAddr b;
        // The four-argument form must give the same bytes as the array form.
        EXPECT_TRUE(b.SetAddress(c.b[0], c.b[1], c.b[2], c.b[3]));
        EXPECT_EQ(a.Compare(b), 0);
    }
}

TEST(IpAddr, CompareLooksAtBytesOnly) {
    aIpAddr byName;
    ASSERT_TRUE(byName.Resolve("localhost"));
    aIpAddr byNumber;
    byNumber.SetAddress(127, 0, 0, 1);
    EXPECT_STRNE(byName.GetHost().CStr(), byNumber.GetHost().CStr());
    EXPECT_EQ(byName.Compare(byNumber), 0);
    aIpAddr other;
    other.SetAddress(127, 0, 0, 2);
    // Compare returns 1 for different addresses in both directions. It tells equal from unequal
    // but gives no order, so it cannot be used for sorting.
    EXPECT_EQ(byNumber.Compare(other), 1);
    EXPECT_EQ(other.Compare(byNumber), 1);
}

TEST(IpAddr, CopiesCarryHostAndBytes) {
    aIpAddr a;
    ASSERT_TRUE(a.Resolve("127.0.0.1"));
    aIpAddr b(a);
    EXPECT_STREQ(b.GetHost().CStr(), "127.0.0.1");
    EXPECT_EQ(Bytes(b), "127,0,0,1");
    aIpAddr c;
    c = a;
    // Assigning an object to itself must keep its host text, so the old text may not be released
    // before it has been copied.
    c = c;
    EXPECT_STREQ(c.GetHost().CStr(), "127.0.0.1");
    EXPECT_EQ(c.Compare(a), 0);
}

TEST(IpAddr, ResolvesNamesAndDottedQuads) {
    aIpAddr a;
    EXPECT_TRUE(a.Resolve("10.1.2.3"));
    EXPECT_EQ(Bytes(a), "10,1,2,3");
    EXPECT_STREQ(a.GetHost().CStr(), "10.1.2.3");

    EXPECT_TRUE(a.Resolve(aString("localhost")));
    EXPECT_EQ(Bytes(a), "127,0,0,1");
    EXPECT_STREQ(a.GetHost().CStr(), "localhost");
    EXPECT_STREQ(a.ToString().CStr(), "127.0.0.1");

    // Its own host text as the argument.
    EXPECT_TRUE(a.Resolve(a.GetHost()));
    EXPECT_STREQ(a.GetHost().CStr(), "localhost");
}

TEST(IpAddr, FailedResolveChangesNeitherHostNorBytes) {
    aIpAddr a;
    ASSERT_TRUE(a.Resolve("10.1.2.3"));
    // Neither needs a name server to fail.
    EXPECT_FALSE(a.Resolve(""));
    EXPECT_FALSE(a.Resolve(static_cast<const char*>(nullptr)));
    EXPECT_STREQ(a.GetHost().CStr(), "10.1.2.3");
    EXPECT_EQ(Bytes(a), "10,1,2,3");
}

// Over-long texts (from a settings file) are refused before any name server is asked.
TEST(IpAddr, OverLongHostNamesFailAndChangeNothing) {
    // 63 characters is the longest label DNS allows. The third name uses only labels within that
    // limit, so it has to fail on its total length.
    const std::string label63(63, 'a');
    const std::vector<std::string> names = {
        std::string(64, 'a'),                                            // one label too long
        label63 + "." + std::string(64, 'b') + ".example",               // a later label too long
        label63 + "." + label63 + "." + label63 + "." + label63 + ".x",  // 256 characters
        std::string(100000, 'h'),
    };
    for (const std::string& name : names) {
        aIpAddr a;
        // Each name starts from a known good address, so any partial change by the failed calls
        // shows in the host or the bytes.
        ASSERT_TRUE(a.Resolve("127.0.0.1"));
        EXPECT_FALSE(a.Resolve(name.c_str())) << name.size();
        EXPECT_FALSE(a.Resolve(aString(name.c_str()))) << name.size();
        EXPECT_STREQ(a.GetHost().CStr(), "127.0.0.1") << name.size();
        EXPECT_EQ(Bytes(a), "127,0,0,1") << name.size();
    }
}

}  // namespace
