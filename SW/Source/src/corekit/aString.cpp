/*
 * An owned, growable C string, with a hash over its text and a tokenizer built on it. data_ is
 * either null, which reads as the empty string, or a malloc block of capacity_ + 1 bytes with a
 * terminator at length_. Most growth goes through Assign and Append, which ask Reserve for room
 * and cope with text that points into the string's own buffer; FormatV and moves replace the
 * buffer whole. Assign and Append return nothing: when Reserve fails, Assign leaves the string
 * empty and Append leaves it unchanged.
 */
#include "aString.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char kEmptyText[1] = {0};
constexpr int32_t kCapacityStep = 32;
constexpr int32_t kFirstFormatRoom = 1024;

bool IsWhiteSpace(char c)
{
    unsigned char u = static_cast<unsigned char>(c);
    // Bytes from 127 up are never white space, whatever the locale, so no byte of a multi-byte
    // UTF-8 character is trimmed away.
    return u < 127 && std::isspace(u) != 0;
}

// True when text points into [begin, begin + size].
bool PointsInto(const char* text, const char* begin, int32_t size)
{
    return begin != nullptr && text >= begin && text <= begin + size;
}

}  // namespace

aString::aString() : data_(nullptr), length_(0), capacity_(0) {}

aString::aString(const aString& other) : aString()
{
    if (other.length_ > 0)
        Assign(other.data_, other.length_);
}

aString::aString(aString&& other) noexcept
    : data_(other.data_), length_(other.length_), capacity_(other.capacity_)
{
    other.data_ = nullptr;
    other.length_ = 0;
    other.capacity_ = 0;
}

aString::aString(const char* text, int32_t maximum) : aString()
{
    if (text == nullptr || maximum <= 0)
        return;
    // strnlen stops at maximum or at the first terminator, so text need not be terminated if it
    // has at least maximum characters.
    size_t count = strnlen(text, static_cast<size_t>(maximum));
    if (count > 0)
        Assign(text, static_cast<int32_t>(count));
}

aString::~aString()
{
    Release();
}

void aString::Release()
{
    std::free(data_);
    data_ = nullptr;
    length_ = 0;
    capacity_ = 0;
}

aString& aString::operator=(const aString& other)
{
    if (this == &other)
        return *this;
    if (other.length_ == 0) {
        if (data_ != nullptr) {
            length_ = 0;
            data_[0] = '\0';
        }
        return *this;
    }
    Assign(other.data_, other.length_);
    return *this;
}

aString& aString::operator=(aString&& other) noexcept
{
    if (this != &other) {
        Release();
        data_ = other.data_;
        length_ = other.length_;
        capacity_ = other.capacity_;
        other.data_ = nullptr;
        other.length_ = 0;
        other.capacity_ = 0;
    }
    return *this;
}

aString& aString::operator=(const char* text)
{
    if (text == nullptr || text[0] == '\0') {
        if (data_ != nullptr) {
            length_ = 0;
            data_[0] = '\0';
        }
        return *this;
    }
    size_t count = std::strlen(text);
    if (count > static_cast<size_t>(kWhole - kCapacityStep))
        return *this;
    Assign(text, static_cast<int32_t>(count));
    return *this;
}

bool aString::Reserve(int32_t n)
{
    if (n < capacity_ || n < 0)
        return true;
    if (n > kWhole - kCapacityStep - 1)
        return false;
    // Rounds up to the next step and leaves spare room even on an exact multiple: 31 gives 32,
    // while 32 gives 64. One more byte holds the terminator.
    int32_t capacity = (n / kCapacityStep) * kCapacityStep + kCapacityStep;
    char* grown = static_cast<char*>(std::realloc(data_, static_cast<size_t>(capacity) + 1));
    // A failed realloc leaves the old block valid, so the string keeps its text.
    if (grown == nullptr)
        return false;
    if (data_ == nullptr)
        grown[0] = '\0';
    data_ = grown;
    capacity_ = capacity;
    data_[length_] = '\0';
    data_[n] = '\0';
    return true;
}

void aString::Assign(const char* text, int32_t count)
{
    // Text inside the own buffer could be cut by the terminator written below, or left dangling
    // when Reserve moves the block, so it goes through a copy.
    if (PointsInto(text, data_, capacity_)) {
        aString copy;
        copy.Assign(text, count);  // the copy has its own buffer, so no alias there
        Assign(copy.data_, copy.length_);
        return;
    }
    length_ = 0;
    if (data_ != nullptr)
        data_[0] = '\0';
    if (!Reserve(count))
        return;
    std::memcpy(data_, text, static_cast<size_t>(count));
    length_ = count;
    data_[length_] = '\0';
}

void aString::Append(const char* text, int32_t count)
{
    // The limit is checked by subtraction, since length_ + count could overflow; a piece that does
    // not fit is dropped whole.
    if (count <= 0 || count > kWhole - kCapacityStep - 1 - length_)
        return;
    // Reserve may move the buffer away from under text, so a piece of the own string is copied out
    // first.
    if (PointsInto(text, data_, capacity_)) {
        aString copy(text, count);
        Append(copy.data_, copy.length_);
        return;
    }
    if (!Reserve(length_ + count))
        return;
    std::memcpy(data_ + length_, text, static_cast<size_t>(count));
    length_ += count;
    data_[length_] = '\0';
}

// Never null. The pointer holds only until the string next changes, because growth can move the
// buffer.
const char* aString::CStr() const
{
    return data_ != nullptr ? data_ : kEmptyText;
}

int aString::Compare(const char* text) const
{
    if (text == nullptr)
        text = kEmptyText;
    int result = std::strcmp(CStr(), text);  // compares as unsigned char
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

bool aString::IsNotEqual(const aString& other) const
{
    return Compare(other.CStr()) != 0;
}

// Accepts one optional sign followed by digits only. No digit is demanded, so an empty string also
// returns true.
bool aString::IsNumber() const
{
    const char* p = CStr();
    if (*p == '+' || *p == '-')
        ++p;
    for (; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9')
            return false;
    }
    return true;
}

const char* aString::GetLastChar() const
{
    if (length_ == 0)
        return kEmptyText;
    return data_ + length_ - 1;
}

// Unless value is null it is written even on failure. In base 10, "12ab" stores 12 and
// "3000000000" stores 2147483647, and both return false.
bool aString::ToInt(int* value, int base) const
{
    const char* text = CStr();
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an older error must go
    // first.
    errno = 0;
    long long parsed = std::strtoll(text, &end, base);
    bool inRange = errno == 0 && parsed >= INT_MIN && parsed <= INT_MAX;
    if (parsed > INT_MAX)
        parsed = INT_MAX;
    if (parsed < INT_MIN)
        parsed = INT_MIN;
    if (value != nullptr)
        *value = static_cast<int>(parsed);
    // end equals text when no number was found, and any character left behind the number also
    // fails the call.
    return length_ > 0 && end != nullptr && *end == '\0' && end != text && inRange;
}

// A position outside the string gives an empty result, and count is cut to what is left: Mid(3,
// 10) of "abcde" gives "de".
aString aString::Mid(int32_t position, int32_t count) const
{
    if (position < 0 || count < 0 || position >= length_)
        return aString();
    int32_t available = length_ - position;
    return aString(data_ + position, count < available ? count : available);
}

aString aString::Left(int32_t count) const
{
    if (count <= 0 || length_ == 0)
        return aString();
    return aString(data_, count < length_ ? count : length_);
}

aString aString::Right(int32_t count) const
{
    if (count <= 0 || length_ == 0)
        return aString();
    int32_t n = count < length_ ? count : length_;
    return aString(data_ + length_ - n, n);
}

aString aString::Before(char c) const
{
    if (length_ == 0)
        return aString();
    const char* found = static_cast<const char*>(std::memchr(data_, c, static_cast<size_t>(length_)));
    // Without c the whole string comes back, whereas After then returns an empty one. For "a=b=c"
    // and '=', Before gives "a" and After gives "b=c".
    if (found == nullptr)
        return *this;
    return aString(data_, static_cast<int32_t>(found - data_));
}

aString aString::After(char c) const
{
    if (length_ == 0)
        return aString();
    const char* found = static_cast<const char*>(std::memchr(data_, c, static_cast<size_t>(length_)));
    if (found == nullptr)
        return aString();
    return aString(found + 1, static_cast<int32_t>(data_ + length_ - found - 1));
}

aString aString::ToUpper() const
{
    aString result(*this);
    // toupper is undefined for negative values other than EOF, hence the cast through unsigned
    // char.
    for (int32_t i = 0; i < result.length_; ++i)
        result.data_[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(result.data_[i])));
    return result;
}

aString aString::ToLower() const
{
    aString result(*this);
    result.MakeLower();
    return result;
}

void aString::MakeLower()
{
    for (int32_t i = 0; i < length_; ++i)
        data_[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(data_[i])));
}

aString aString::Format(const char* format, ...)
{
    aString result;
    va_list arguments;
    va_start(arguments, format);
    int length = result.FormatV(format, arguments);
    va_end(arguments);
    if (length < 0)
        return aString();
    return result;
}

// Formats into a buffer of its own (the arguments may point into this string), doubling the room
// from 1,024 characters until the text fits; a formatter error ends at once with -1.
int aString::FormatV(const char* format, va_list arguments)
{
    if (format == nullptr)
        return -1;
    int32_t room = kFirstFormatRoom;
    char* buffer = nullptr;
    int written = -1;
    for (;;) {
        char* grown = static_cast<char*>(std::realloc(buffer, static_cast<size_t>(room) + 1));
        if (grown == nullptr) {
            std::free(buffer);
            return -1;
        }
        buffer = grown;
        // vsnprintf uses up its argument list, so each attempt needs a fresh copy.
        va_list attempt;
        va_copy(attempt, arguments);
        written = std::vsnprintf(buffer, static_cast<size_t>(room) + 1, format, attempt);
        va_end(attempt);
        buffer[room] = '\0';
        if (written < 0) {
            std::free(buffer);
            return -1;
        }
        // vsnprintf returns the length the full text needs, even when it was cut. A text of 1,500
        // characters fails at 1,024 and fits on the second try at 2,048.
        if (written <= room)
            break;
        // Checked before doubling, so that room stays within the size limit.
        if (room > (kWhole - kCapacityStep) / 2) {
            std::free(buffer);
            return -1;
        }
        room *= 2;
    }
    char* exact = static_cast<char*>(std::realloc(buffer, static_cast<size_t>(written) + 1));
    if (exact != nullptr)
        buffer = exact;
    // Every failure above returns before this point, so a failed format leaves the old text
    // intact.
    std::free(data_);
    data_ = buffer;
    length_ = written;
    capacity_ = exact != nullptr ? written : room;
    return written;
}

aString& aString::operator+=(const char* text)
{
    if (text != nullptr) {
        size_t count = std::strlen(text);
        if (count <= static_cast<size_t>(kWhole))
            Append(text, static_cast<int32_t>(count));
    }
    return *this;
}

aString& aString::operator+=(const aString& text)
{
    if (&text == this) {
        aString copy(text);
        Append(copy.data_, copy.length_);
    } else {
        Append(text.data_, text.length_);
    }
    return *this;
}

aString& aString::operator+=(char c)
{
    // A terminator inside the text would make length_ disagree with what CStr shows.
    if (c != '\0')
        Append(&c, 1);
    return *this;
}

void aString::Trim(bool fromRight)
{
    if (length_ == 0)
        return;
    if (fromRight) {
        while (length_ > 0 && IsWhiteSpace(data_[length_ - 1]))
            --length_;
        data_[length_] = '\0';
        return;
    }
    int32_t start = 0;
    while (start < length_ && IsWhiteSpace(data_[start]))
        ++start;
    if (start == 0)
        return;
    std::memmove(data_, data_ + start, static_cast<size_t>(length_ - start));
    length_ -= start;
    data_[length_] = '\0';
}

int aString::Replace(const char* pattern, const char* text)
{
    // An empty pattern would match at every position without moving the scan forward.
    if (pattern == nullptr || pattern[0] == '\0' || length_ == 0)
        return 0;
    if (text == nullptr)
        text = kEmptyText;
    size_t patternLength = std::strlen(pattern);
    aString result;
    int replaced = 0;
    const char* scan = data_;
    const char* end = data_ + length_;
    while (scan < end) {
        const char* found = std::strstr(scan, pattern);
        if (found == nullptr)
            break;
        result.Append(scan, static_cast<int32_t>(found - scan));
        result += text;
        // Scanning resumes behind the match, so inserted text is not searched again: replacing
        // "aa" with "b" in "aaa" gives "ba" and returns 1.
        scan = found + patternLength;
        ++replaced;
    }
    if (replaced == 0)
        return 0;
    result.Append(scan, static_cast<int32_t>(end - scan));
    *this = result;
    return replaced;
}

void aString::DropRight(int32_t count)
{
    if (count <= 0 || length_ == 0)
        return;
    length_ = count >= length_ ? 0 : length_ - count;
    data_[length_] = '\0';
}

// Wildcard rules: a literal must equal the text character and "?" takes any one character; a run
// of "*" and "?" is one star, which searches the text for the literal segment behind it. A
// mismatch ends the match at once; text left over when the pattern is used up retries the last
// star one character further on.
bool aString::Match(const char* pattern) const
{
    // Traced with "a*b" on "abcb": the star first finds b at index 1, which leaves "cb" over; the
    // retry searches from index 2, finds b at 3 and ends together with the text.
    const char* text = CStr();
    const char* p = pattern != nullptr ? pattern : kEmptyText;
    size_t textLength = static_cast<size_t>(length_);
    size_t ti = 0;
    size_t pi = 0;
    bool haveStar = false;
    size_t starPattern = 0;
    size_t starText = 0;
    for (;;) {
        while (p[pi] != '\0') {
            char pc = p[pi];
            if (pc == '*') {
                size_t run = pi;
                while (p[run] == '*' || p[run] == '?')
                    ++run;
                // A star at the end takes whatever is left, including nothing, even if the run
                // holds a "?".
                if (p[run] == '\0')
                    return true;
                size_t segmentEnd = run;
                while (p[segmentEnd] != '\0' && p[segmentEnd] != '*' && p[segmentEnd] != '?')
                    ++segmentEnd;
                if (ti > textLength)
                    return false;
                aString segment(p + run, static_cast<int32_t>(segmentEnd - run));
                const char* found = std::strstr(text + ti, segment.CStr());
                if (found == nullptr)
                    return false;
                haveStar = true;
                starPattern = pi;
                // Remembers where the search began, not where it hit. A retry from starText + 1
                // may find the same hit again, but the start moves forward each time, so the
                // retries end.
                starText = ti;
                ti = static_cast<size_t>(found - text) + (segmentEnd - run);
                pi = segmentEnd;
            } else if (pc == '?') {
                if (text[ti] == '\0')
                    return false;
                ++ti;
                ++pi;
            } else {
                if (text[ti] != pc)
                    return false;
                ++ti;
                ++pi;
            }
        }
        if (text[ti] == '\0')
            return true;
        if (!haveStar)
            return false;
        pi = starPattern;
        ti = starText + 1;
        if (ti > textLength)
            return false;
    }
}

aString operator+(const aString& left, const aString& right)
{
    aString result(left);
    result += right;
    return result;
}

aString operator+(const aString& left, const char* right)
{
    aString result(left);
    result += right;
    return result;
}

aString operator+(const char* left, const aString& right)
{
    aString result(left);
    result += right;
    return result;
}

// Multiplies by 33 and adds each character, wrapping in 32 bits: "ab" gives 97 * 33 + 98 = 3299.
uint32_t HashKey(const aString& key)
{
    uint32_t h = 0;
    // The signed char cast makes bytes above 127 count as negative everywhere, so the hash does
    // not depend on whether plain char is signed.
    for (const char* p = key.CStr(); *p != '\0'; ++p)
        h = h * 33u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*p)));
    return h;
}

aStringTokenizer::aStringTokenizer() {}

aStringTokenizer::aStringTokenizer(const char* text, const char* delimiters)
{
    Set(text, delimiters);
}

void aStringTokenizer::Set(const char* text, const char* delimiters)
{
    remaining_ = text;
    delimiters_ = delimiters;
}

bool aStringTokenizer::IsDelimiter(char c) const
{
    // strchr also finds the terminator, so '\0' has to be ruled out first.
    return c != '\0' && std::strchr(delimiters_.CStr(), c) != nullptr;
}

bool aStringTokenizer::HasMore() const
{
    for (const char* p = remaining_.CStr(); *p != '\0'; ++p) {
        if (!IsDelimiter(*p))
            return true;
    }
    return false;
}

// Tokens are never empty, so an empty return means the end. "a,,b" with "," gives "a", then skips
// the empty piece and gives "b".
aString aStringTokenizer::Next()
{
    while (!remaining_.IsEmpty()) {
        if (!HasMore())
            return aString();
        const char* text = remaining_.CStr();
        int32_t i = 0;
        while (i < remaining_.GetLength() && !IsDelimiter(text[i]))
            ++i;
        aString token;
        if (i < remaining_.GetLength()) {
            token = remaining_.Left(i);
            remaining_ = remaining_.Mid(i + 1);
        } else {
            token = remaining_;
            remaining_ = "";
        }
        if (!token.IsEmpty())
            return token;
    }
    return aString();
}

int aStringTokenizer::Count() const
{
    // Next uses up the text, so counting runs on a copy and this tokenizer keeps its place; only
    // tokens still to come are counted.
    aStringTokenizer copy(*this);
    int count = 0;
    while (!copy.Next().IsEmpty())
        ++count;
    return count;
}
