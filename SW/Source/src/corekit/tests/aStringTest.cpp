/*
 * Exercises aString, HashKey and aStringTokenizer on a single thread and through public calls
 * only. Tables of cases build a fresh string for each row, so a row can be added without
 * disturbing its neighbours. Text is checked through CStr, while GetLength, GetCapacity and
 * HasBuffer show the state that the text alone hides, such as a buffer kept by an emptied string.
 * Nothing is shared between tests, so they may run in any order.
 */
#include "aString.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The returned temporary lives until the end of the full expression. A pointer taken from it, as
// in *Text("abc").GetLastChar(), may be read within the same EXPECT line but must not be stored.
aString Text(const char* text) { return aString(text); }

// The rows fit one rule: Reserve(n) acts only when n is not below the capacity, and then moves to
// the next multiple of 32 above n, (n / 32 + 1) * 32. So 31 gives 32, 32 gives 64 and 100 gives
// 128. A new string counts as capacity 0, which is why even Reserve(0) yields 32.
TEST(aStringGrowth, CapacityGrowsInStepsOf32)
{
    struct Case {
        int32_t first;
        int32_t second;
        int32_t capacityAfterFirst;
        int32_t capacityAfterSecond;
    };
    const Case cases[] = {
        {0, 0, 32, 32},     // 0 < 32 the second time: nothing happens
        {0, 32, 32, 64},    // n == capacity grows
        {31, 31, 32, 32},
        {32, 33, 64, 64},
        {63, 64, 64, 96},
        {100, 10, 128, 128},  // never shrinks
    };
    for (const Case& c : cases) {
        aString s;
        ASSERT_TRUE(s.Reserve(c.first));
        EXPECT_EQ(c.capacityAfterFirst, s.GetCapacity()) << c.first;
        ASSERT_TRUE(s.Reserve(c.second));
        EXPECT_EQ(c.capacityAfterSecond, s.GetCapacity()) << c.first << "," << c.second;
        // Reserving changes the room, not the text, so a buffer that was just allocated must
        // already read as an empty string.
        EXPECT_STREQ("", s.CStr());
    }
}

TEST(aStringGrowth, ThirtyOneCharactersLiveInThirtyTwoCapacity)
{
    // The std::string temporary dies at the end of this statement, so the checks below also depend
    // on the constructor having copied the characters.
    aString s(std::string(31, 'x').c_str());
    EXPECT_EQ(31, s.GetLength());
    EXPECT_EQ(32, s.GetCapacity());
    // The 32nd character needs a length of 32, which is no longer below the capacity of 32, so the
    // buffer steps up to 64.
    s += "y";
    EXPECT_EQ(64, s.GetCapacity());
    EXPECT_EQ(std::string(31, 'x') + "y", s.CStr());
}

// Rounding INT32_MAX up to the next multiple of 32 would give 2147483648, one more than an int32_t
// can hold. The request has to be refused before the buffer is touched, so that the old text
// survives.
TEST(aStringGrowth, HugeReserveFailsInsteadOfWrapping)
{
    aString s("abc");
    EXPECT_FALSE(s.Reserve(INT32_MAX));
    EXPECT_STREQ("abc", s.CStr());
}

// A string can be empty because it was never filled, was assigned "" or was assigned a null
// pointer. HasBuffer tells the first from the other two, but reading and comparing must not, so
// callers can test for empty text without caring how it came about.
TEST(aStringEmpty, EmptyKindsCompareEqual)
{
    aString none;
    aString emptied("abc");
    emptied = "";
    aString nulled("abc");
    nulled = static_cast<const char*>(nullptr);
    EXPECT_FALSE(none.HasBuffer());
    EXPECT_TRUE(emptied.HasBuffer());
    EXPECT_TRUE(nulled.HasBuffer());
    for (const aString* s : {&none, &emptied, &nulled}) {
        EXPECT_STREQ("", s->CStr());
        EXPECT_EQ(0, s->GetLength());
        EXPECT_EQ(0, s->Compare(""));
        // A null argument counts as empty text, so it equals an empty string here and sorts before
        // "a" in OrdersAsUnsignedBytes.
        EXPECT_EQ(0, s->Compare(nullptr));
        EXPECT_EQ(0, s->Compare(none.CStr()));
        EXPECT_FALSE(s->IsNotEqual(none));
        EXPECT_FALSE(s->IsNotEqual(emptied));
    }
}

TEST(aStringConstruction, MaximumLengthBoundsTheCopy)
{
    const char field[4] = {'a', 'b', 'c', 'd'};  // no NUL inside the field
    // The limit is what ends this copy: the field has no terminator, so a copy that looked for one
    // would run past its four bytes. The string adds its own NUL.
    aString s(field, sizeof(field));
    EXPECT_STREQ("abcd", s.CStr());
    EXPECT_EQ(4, s.GetLength());
    EXPECT_STREQ("ab", aString("abcdef", 2).CStr());
    EXPECT_STREQ("abcdef", aString("abcdef", aString::kWhole).CStr());
    // With nothing to copy, whether from a limit of zero or less, a null pointer or an empty text,
    // the constructor allocates no buffer. Assigning "" to a filled string differs: it keeps the
    // buffer it has.
    EXPECT_FALSE(aString("abc", 0).HasBuffer());
    EXPECT_FALSE(aString("abc", -5).HasBuffer());
    EXPECT_FALSE(aString(nullptr, 10).HasBuffer());
    EXPECT_FALSE(aString("", 10).HasBuffer());
}

// Each copy owns its characters. Differing CStr pointers prove it for both the copy constructor
// and assignment, and the append to b shows that a change to one leaves the other alone.
TEST(aStringConstruction, CopiesNeverShareABuffer)
{
    aString a("hello");
    aString b(a);
    aString c;
    c = a;
    EXPECT_NE(a.CStr(), b.CStr());
    EXPECT_NE(a.CStr(), c.CStr());
    b += "!";
    EXPECT_STREQ("hello", a.CStr());
    a = a;  // self-assignment changes nothing
    EXPECT_STREQ("hello", a.CStr());
    aString none;
    // Copying a string without a buffer gives another one without a buffer, not an allocated "".
    aString d(none);
    EXPECT_FALSE(d.HasBuffer());
}

TEST(aStringConstruction, AssignFromOwnTextIsSafe)
{
    aString s("0123456789");
    // The source lies inside the buffer being overwritten, two characters in, so source and target
    // overlap. Freeing or clearing the old buffer before reading would destroy the eight
    // characters still to be copied.
    s = s.CStr() + 2;
    EXPECT_STREQ("23456789", s.CStr());
    aString t(std::string(30, 'a').c_str());
    t += t.CStr();  // crosses the 32-character step while reading its own buffer
    EXPECT_EQ(std::string(60, 'a'), t.CStr());
    // The same aliasing through the aString overload: 60 characters become 120, beyond the
    // capacity of 64, so the buffer is replaced while it is also the source.
    t += t;
    EXPECT_EQ(std::string(120, 'a'), t.CStr());
}

TEST(aStringCompare, OrdersAsUnsignedBytes)
{
    // Where char is signed, 128 is stored as -128 and would sort before 'a' (97). Comparing as
    // unsigned bytes puts it after, so the order does not depend on the platform's char.
    const char high[] = {static_cast<char>(128), 0};
    EXPECT_EQ(-1, Text("a").Compare("b"));
    EXPECT_EQ(1, Text("b").Compare("a"));
    EXPECT_EQ(0, Text("a").Compare("a"));
    EXPECT_EQ(-1, aString().Compare("a"));
    EXPECT_EQ(1, Text(high).Compare("a"));
    EXPECT_EQ(1, Text("a").Compare(nullptr));
    EXPECT_EQ(-1, Text("ab").Compare("abc"));
    EXPECT_EQ(-1, Text("abc").Compare("abd"));  // normalised to -1, not the byte difference
}

// IsNumber takes one optional leading sign and then digits up to the end, and having no digits is
// allowed. It is not a promise that ToInt succeeds: "" passes here but ToInt refuses it, while
// ToInt accepts the leading space in " 7" that IsNumber rejects.
TEST(aStringNumbers, IsNumberTable)
{
    struct Case {
        const char* text;
        bool number;
    };
    const Case cases[] = {
        {"-12", true}, {"+", true}, {"", true}, {"-", true}, {"007", true}, {"+5", true},
        {"1a", false}, {" 1", false}, {"1 ", false}, {"--1", false}, {"1-", false}, {"0x1", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.number, Text(c.text).IsNumber()) << "'" << c.text << "'";
}

// ToInt succeeds only if at least one digit is read, the whole text is used and the value fits 32
// bits. It writes the value even when it returns false, as "12a" leaves 12, so a caller has to
// check the result and not just the number.
TEST(aStringNumbers, ToIntTable)
{
    struct Case {
        const char* text;
        int base;
        bool ok;
        int value;
    };
    const Case cases[] = {
        {"12", 10, true, 12},
        {"-12", 10, true, -12},
        {"+5", 10, true, 5},
        {" 7", 10, true, 7},  // strtol skips leading white space
        {"12a", 10, false, 12},
        {"", 10, false, 0},
        {"abc", 10, false, 0},
        {"ff", 16, true, 255},
        {"2147483647", 10, true, 2147483647},
        {"-2147483648", 10, true, INT_MIN},
        {"2147483648", 10, false, INT_MAX},    // outside 32 bits: refused, saturated
        {"4294967297", 10, false, INT_MAX},    // would wrap to 1 on a 64-bit long
        {"-2147483649", 10, false, INT_MIN},
        {"99999999999999999999999", 10, false, INT_MAX},
    };
    for (const Case& c : cases) {
        // No row expects -777, so a refusal that left the output unwritten would show up; "abc"
        // must store 0.
        int value = -777;
        EXPECT_EQ(c.ok, Text(c.text).ToInt(&value, c.base)) << c.text;
        EXPECT_EQ(c.value, value) << c.text;
    }
}

TEST(aStringPieces, MidLeftRightBeforeAfter)
{
    aString hello("hello");
    EXPECT_STREQ("llo", hello.Mid(2, aString::kWhole).CStr());
    EXPECT_STREQ("llo", hello.Mid(2).CStr());
    EXPECT_STREQ("el", hello.Mid(1, 2).CStr());
    // A start past the end, exactly at the end or below zero gives empty text. A negative start is
    // not moved up to 0, so Mid(-1, 2) does not return "h" or "he".
    EXPECT_STREQ("", hello.Mid(7, 1).CStr());
    EXPECT_STREQ("", hello.Mid(5, 1).CStr());
    EXPECT_STREQ("", hello.Mid(-1, 2).CStr());
    EXPECT_STREQ("", hello.Mid(1, -2).CStr());
    EXPECT_STREQ("o", hello.Mid(4, aString::kWhole).CStr());
    // Left and Right cap a count larger than the text at its length and treat zero or less as
    // nothing.
    EXPECT_STREQ("hi", Text("hi").Left(10).CStr());
    EXPECT_STREQ("h", Text("hi").Left(1).CStr());
    EXPECT_STREQ("", Text("hi").Left(0).CStr());
    EXPECT_STREQ("", Text("hi").Left(-1).CStr());
    EXPECT_STREQ("", aString().Right(1).CStr());
    EXPECT_STREQ("i", Text("hi").Right(1).CStr());
    EXPECT_STREQ("hi", Text("hi").Right(5).CStr());
    EXPECT_STREQ("", Text("hi").Right(-3).CStr());
    EXPECT_STREQ("key", Text("key=value").Before('=').CStr());
    // Without the delimiter Before returns the whole text while After returns none, so "novalue"
    // reads as a key with an empty value. When it occurs more than once, the first one splits:
    // "a=b=c" leaves "b=c".
    EXPECT_STREQ("novalue", Text("novalue").Before('=').CStr());
    EXPECT_STREQ("", aString().Before('=').CStr());
    EXPECT_STREQ("value", Text("key=value").After('=').CStr());
    EXPECT_STREQ("b=c", Text("a=b=c").After('=').CStr());
    EXPECT_STREQ("", Text("novalue").After('=').CStr());
    EXPECT_STREQ("", Text("key=").After('=').CStr());
    EXPECT_STREQ("", aString().After('=').CStr());
}

// GetLastChar returns a pointer, so an empty string still needs something readable behind it. It
// points at a NUL, where length - 1 would have addressed the byte before the text.
TEST(aStringPieces, LastCharOfEmptyStringIsEmptyText)
{
    aString none;
    ASSERT_NE(nullptr, none.GetLastChar());
    EXPECT_STREQ("", none.GetLastChar());
    aString emptied("x");
    emptied = "";
    EXPECT_STREQ("", emptied.GetLastChar());
    EXPECT_EQ('c', *Text("abc").GetLastChar());
}

TEST(aStringCase, UpperLowerCopiesAndInPlace)
{
    // The byte C9 stands for anything outside A to Z and a to z: case changes must pass it
    // through. It comes last because a hex escape swallows any hex digits that follow it.
    aString s("MiXeD 1\xC9");
    EXPECT_STREQ("MIXED 1\xC9", s.ToUpper().CStr());
    EXPECT_STREQ("mixed 1\xC9", s.ToLower().CStr());
    EXPECT_STREQ("MiXeD 1\xC9", s.CStr());
    s.MakeLower();
    EXPECT_STREQ("mixed 1\xC9", s.CStr());
}

// Trim works on one end per call: true strips the right, false the left. White space at the other
// end and between words stays, as in "x y ".
TEST(aStringEdit, TrimTable)
{
    struct Case {
        const char* text;
        bool fromRight;
        const char* expected;
    };
    const Case cases[] = {
        {"  ab \t\r\n", true, "  ab"},
        {"   ", false, ""},
        {"   ", true, ""},
        {" \t x y ", false, "x y "},
        {"ab", true, "ab"},
        {"ab\xA0", true, "ab\xA0"},   // bytes of 127 and above are never white space
        {"\x7F ab", false, "\x7F ab"},
        {"\v\fab", false, "ab"},
    };
    for (const Case& c : cases) {
        aString s(c.text);
        s.Trim(c.fromRight);
        EXPECT_STREQ(c.expected, s.CStr()) << "'" << c.text << "' " << c.fromRight;
        // Catches a length left over from before the trim, which comparing the text alone would
        // miss.
        EXPECT_EQ(static_cast<int32_t>(std::strlen(c.expected)), s.GetLength());
    }
    aString blanks("   ");
    blanks.Trim(false);
    EXPECT_TRUE(blanks.HasBuffer());  // buffer kept
}

// The search resumes behind the inserted text. Replacing "." with ".." in "a.b" therefore counts 1
// and ends, though the result contains the pattern again. An empty pattern matches nowhere and
// returns 0.
TEST(aStringEdit, ReplaceTable)
{
    struct Case {
        const char* text;
        const char* pattern;
        const char* with;
        int count;
        const char* expected;
    };
    const Case cases[] = {
        {"a&b&", "&", "&#38;", 2, "a&#38;b&#38;"},
        {"aaaa", "aa", "b", 2, "bb"},      // left to right, no overlap
        {"aaa", "aa", "b", 1, "ba"},
        {"abc", "x", "y", 0, "abc"},
        {"abc", "", "y", 0, "abc"},
        {"abcabc", "abc", "", 2, ""},
        {"", "a", "b", 0, ""},
        {"a.b", ".", "..", 1, "a..b"},
    };
    for (const Case& c : cases) {
        aString s(c.text);
        EXPECT_EQ(c.count, s.Replace(c.pattern, c.with)) << c.text << " " << c.pattern;
        EXPECT_STREQ(c.expected, s.CStr()) << c.text << " " << c.pattern;
    }
}

TEST(aStringEdit, DropRightAndAppend)
{
    aString s("hello");
    s.DropRight(2);
    EXPECT_STREQ("hel", s.CStr());
    // Zero and negative counts leave the text alone, and a count above the length empties it
    // without releasing the buffer.
    s.DropRight(0);
    s.DropRight(-4);
    EXPECT_STREQ("hel", s.CStr());
    s.DropRight(10);
    EXPECT_STREQ("", s.CStr());
    EXPECT_TRUE(s.HasBuffer());
    s += "x";
    s += 'y';
    s += aString("z");
    // Appending null adds nothing, so "xyz" stays as built. The cast picks the const char*
    // overload.
    s += static_cast<const char*>(nullptr);
    EXPECT_STREQ("xyz", s.CStr());
    EXPECT_STREQ("ab", (Text("a") + Text("b")).CStr());
    EXPECT_STREQ("ab", (Text("a") + "b").CStr());
    EXPECT_STREQ("ab", ("a" + Text("b")).CStr());
    EXPECT_STREQ("a", (aString() + "a").CStr());
}

TEST(aStringFormat, LongResultGrowsUntilItFits)
{
    std::string part(1000, 'q');
    aString s = aString::Format("%s|%d|%s|%s|%s|%s|%s", part.c_str(), 42, part.c_str(), part.c_str(),
                                part.c_str(), part.c_str(), "end");
    // Five parts of 1000, six bars, "42" and "end" make 5011 characters.
    std::string expected = part + "|42|" + part + "|" + part + "|" + part + "|" + part + "|end";
    EXPECT_EQ(expected, s.CStr());
    EXPECT_EQ(static_cast<int32_t>(expected.size()), s.GetLength());
    EXPECT_EQ(s.GetLength(), s.GetCapacity());  // shrunk to fit
}

TEST(aStringFormat, FiveThousandCharacters)
{
    std::string text(5000, 'z');
    aString s = aString::Format("%s", text.c_str());
    EXPECT_EQ(5000, s.GetLength());
    EXPECT_EQ(text, s.CStr());
}

TEST(aStringFormat, CapacityEqualsLengthThenGrowsBy32)
{
    aString s = aString::Format("%d-%s", 7, "ab");
    EXPECT_STREQ("7-ab", s.CStr());
    EXPECT_EQ(4, s.GetCapacity());
    // The new length of 5 is rounded to 32. Growth depends on the length needed, not on adding 32
    // to the old capacity of 4, which would give 36.
    s += "c";
    EXPECT_EQ(32, s.GetCapacity());
    EXPECT_STREQ("7-abc", s.CStr());
}

TEST(aStringFormat, FormatVMayUseItsOwnText)
{
    aString s("abc");
    aString copy;
    // A va_list can only be started inside a variadic function, so this lambda is called on the
    // spot to wrap FormatV. Both arguments point into the buffer of s, so the result has to be
    // complete before the old text is replaced. The length is 3 + 1 + 3 = 7.
    int length = [&](const char* format, ...) {
        va_list arguments;
        va_start(arguments, format);
        int n = s.FormatV(format, arguments);
        va_end(arguments);
        return n;
    }("%s-%s", s.CStr(), s.CStr());
    EXPECT_EQ(7, length);
    EXPECT_STREQ("abc-abc", s.CStr());
}

// A formatter error (here: a wide character that cannot be converted) is reported at once.
TEST(aStringFormat, FormatterErrorReturnsMinusOne)
{
    const wchar_t bad[] = {static_cast<wchar_t>(0xD800), 0};  // lone surrogate: no multibyte form
    aString s("keep");
    int length = [&](const char* format, ...) {
        va_list arguments;
        va_start(arguments, format);
        int n = s.FormatV(format, arguments);
        va_end(arguments);
        return n;
    }("%ls", bad);
    // A failed FormatV returns -1, which no length can be, and keeps the old text. The static
    // Format has no such result to give, so its failure appears as empty text.
    EXPECT_EQ(-1, length);
    EXPECT_STREQ("keep", s.CStr());
    EXPECT_STREQ("", aString::Format("%ls", bad).CStr());
}

// A pattern has to cover the whole text, so "ab" does not match "abc". In "*b?d" against "abxbcd"
// the star stops at the first b, "?" takes x, and d then meets b: the match fails although "bcd"
// would have fitted. With "*bc" against "abcabc" the pattern is used up with "abc" left over, so
// the star tries again and ends on the second "bc".
TEST(aStringMatch, WildcardTable)
{
    struct Case {
        const char* text;
        const char* pattern;
        bool match;
    };
    const Case cases[] = {
        {"abc", "a*c", true},
        {"abc", "*", true},
        {"abc", "a?c", true},
        {"abc", "*c", true},
        {"abc", "abc", true},
        {"abc", "ab", false},
        {"abc", "a?", false},
        {"abc", "b*", false},
        {"x", "*?x", true},         // a "?" behind a "*" is part of the star
        {"abxbcd", "*b?d", false},  // no backtracking after a mismatch
        {"abab", "*ab", true},      // leftover text retries the star
        {"Unit: started", "*Unit*", true},
        {"System: started", "*Unit*", false},
        {"unit: started", "*Unit*", false},  // case-sensitive
        {"", "*", true},
        {"", "", true},
        {"a", "", false},
        {"", "?", false},
        {"", "a", false},
        {"abc", "abcd", false},
        {"abc", "a**c", true},
        {"aXbXc", "a*b*c", true},
        {"aXbXcX", "a*c", false},
        {"abcabc", "*bc", true},
        {"abcab", "*bc", false},
        {"hello world", "hello*", true},
        {"hello", "*l?o", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.match, Text(c.text).Match(c.pattern)) << "'" << c.text << "' ~ '" << c.pattern << "'";
    EXPECT_TRUE(aString().Match(nullptr));
}

// The hash starts at 0 and takes h * 33 + byte for each character: "ab" gives 97 * 33 + 98 = 3299.
// Bytes count as signed here, unlike in Compare, so 200 adds -56 and wraps to 4294967240.
TEST(aStringHash, HashKeyTable)
{
    const char withHighByte[] = {static_cast<char>(200), 0};
    EXPECT_EQ(0u, HashKey(aString()));
    EXPECT_EQ(0u, HashKey(aString("")));
    EXPECT_EQ(97u, HashKey(aString("a")));
    EXPECT_EQ(3299u, HashKey(aString("ab")));
    EXPECT_EQ(static_cast<uint32_t>(-56), HashKey(aString(withHighByte)));
    // wraps at 32 bits: computed independently in 64 bits
    std::string longText(40, 'z');
    uint64_t h = 0;
    // The cast through signed char fixes the sign on platforms where plain char is unsigned.
    // Masking after each step keeps the low 32 bits, which is the same result as letting a
    // uint32_t wrap.
    for (char c : longText)
        h = (h * 33 + static_cast<uint64_t>(static_cast<int64_t>(static_cast<signed char>(c)))) & 0xFFFFFFFFu;
    EXPECT_EQ(static_cast<uint32_t>(h), HashKey(aString(longText.c_str())));
}

// Drains the caller's tokenizer. An empty token can serve as the end mark only because runs of
// delimiters never produce one.
std::vector<std::string> AllTokens(aStringTokenizer& tokenizer)
{
    std::vector<std::string> tokens;
    for (;;) {
        aString token = tokenizer.Next();
        if (token.IsEmpty())
            break;
        tokens.push_back(token.CStr());
    }
    return tokens;
}

TEST(aStringTokenizer, TokensNeverEmpty)
{
    struct Case {
        const char* text;
        const char* delimiters;
        std::vector<std::string> tokens;
    };
    const Case cases[] = {
        {"  one two  three ", " ", {"one", "two", "three"}},
        {"a,,b", ",", {"a", "b"}},
        {",,,", ",", {}},
        {"", ",", {}},
        {"a;b,c", ",;", {"a", "b", "c"}},
        {"single", ",", {"single"}},
        {"1.2.3.4", ".", {"1", "2", "3", "4"}},
    };
    for (const Case& c : cases) {
        aStringTokenizer tokenizer(c.text, c.delimiters);
        // Count and HasMore must be checked before AllTokens uses up the tokens. Afterwards Next
        // may still be called and keeps returning empty text.
        EXPECT_EQ(static_cast<int>(c.tokens.size()), tokenizer.Count()) << c.text;
        EXPECT_EQ(!c.tokens.empty(), tokenizer.HasMore()) << c.text;
        EXPECT_EQ(c.tokens, AllTokens(tokenizer)) << c.text;
        EXPECT_FALSE(tokenizer.HasMore());
        EXPECT_STREQ("", tokenizer.Next().CStr());
    }
}

TEST(aStringTokenizer, CountConsumesNothingAndSetRestarts)
{
    aStringTokenizer tokenizer("a b c", " ");
    EXPECT_EQ(3, tokenizer.Count());
    EXPECT_STREQ("a", tokenizer.Next().CStr());
    // Count covers the tokens still unread, so it falls from 3 to 2 after one Next and stays there
    // when asked again.
    EXPECT_EQ(2, tokenizer.Count());
    EXPECT_EQ(2, tokenizer.Count());
    EXPECT_STREQ("b", tokenizer.Next().CStr());
    // Set drops the unread "c" together with the old delimiters and starts at the front of the new
    // text.
    tokenizer.Set("x|y", "|");
    EXPECT_EQ(2, tokenizer.Count());
    EXPECT_STREQ("x", tokenizer.Next().CStr());
    EXPECT_STREQ("y", tokenizer.Next().CStr());
}

}  // namespace
