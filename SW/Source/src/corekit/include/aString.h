// aString: the text type of the whole system. A heap buffer (none until the string first holds
// text), a length and a capacity that grows in steps of 32. An empty string equals "" and null.
// aStringTokenizer splits a text at any of a set of delimiter characters; HashKey is the text hash
// that text-keyed maps use to choose a bucket.
#pragma once

#include <cstdarg>
#include <cstdint>

class aString {
public:
    static constexpr int32_t kWhole = 2147483647;  // "up to the end" for lengths and counts

    aString();
    aString(const aString& other);
    aString(aString&& other) noexcept;
    // Copies at most maximum characters; stops at a NUL before that (safe on unterminated fields).
    aString(const char* text, int32_t maximum = kWhole);
    ~aString();

    aString& operator=(const aString& other);
    aString& operator=(aString&& other) noexcept;
    aString& operator=(const char* text);  // null empties the string, the buffer stays

    // Never null: "" when there is no buffer.
    const char* CStr() const;
    int32_t GetLength() const { return length_; }
    int32_t GetCapacity() const { return capacity_; }
    bool IsEmpty() const { return length_ == 0; }
    bool HasBuffer() const { return data_ != nullptr; }

    // -1, 0 or 1 as strcmp over unsigned bytes; an empty string equals null and "".
    int Compare(const char* text) const;
    bool IsNotEqual(const aString& other) const;
    // An optional sign, then decimal digits only; "" and a lone sign count as numbers.
    bool IsNumber() const;
    // Pointer to the last character; "" on an empty string.
    const char* GetLastChar() const;
    // *value receives the result in any case (saturated to 32 bits); true only when the text is
    // not empty, wholly a number in that base and inside the 32-bit range.
    bool ToInt(int* value, int base = 10) const;

    aString Mid(int32_t position, int32_t count = kWhole) const;
    aString Left(int32_t count) const;
    aString Right(int32_t count) const;
    aString Before(char c) const;
    aString After(char c) const;
    aString ToUpper() const;
    aString ToLower() const;

    // printf-style; an empty string when formatting fails.
    static aString Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
    // Fills the receiver; returns the new length, or -1 on a formatting or memory failure.
    int FormatV(const char* format, va_list arguments) __attribute__((format(printf, 2, 0)));

    aString& operator+=(const char* text);
    aString& operator+=(const aString& text);
    aString& operator+=(char c);

    void MakeLower();
    // Removes white space (isspace, below 127 only) from the right end (true) or the left end.
    void Trim(bool fromRight);
    void TrimBoth() { Trim(true); Trim(false); }
    // Every non-overlapping occurrence from left to right; returns the count (0 for an empty pattern).
    int Replace(const char* pattern, const char* text);
    void DropRight(int32_t count);

    // Wildcard match of the whole text ("*" and "?"), with the log filter's own rules.
    bool Match(const char* pattern) const;

    // Makes room for n characters: when n >= capacity the capacity becomes (n / 32) * 32 + 32.
    // Returns false when memory cannot be had.
    bool Reserve(int32_t n);

private:
    void Assign(const char* text, int32_t count);
    void Append(const char* text, int32_t count);
    void Release();

    char* data_;
    int32_t length_;
    int32_t capacity_;
};

aString operator+(const aString& left, const aString& right);
aString operator+(const aString& left, const char* right);
aString operator+(const char* left, const aString& right);

inline bool operator==(const aString& a, const aString& b) { return a.Compare(b.CStr()) == 0; }
inline bool operator==(const aString& a, const char* b) { return a.Compare(b) == 0; }
inline bool operator==(const char* a, const aString& b) { return b.Compare(a) == 0; }
inline bool operator!=(const aString& a, const aString& b) { return a.Compare(b.CStr()) != 0; }
inline bool operator!=(const aString& a, const char* b) { return a.Compare(b) != 0; }
inline bool operator!=(const char* a, const aString& b) { return b.Compare(a) != 0; }
inline bool operator<(const aString& a, const aString& b) { return a.Compare(b.CStr()) < 0; }

// h = h * 33 + (signed char)c over the text, 32-bit wrap-around; "" gives 0.
uint32_t HashKey(const aString& key);

class aStringTokenizer {
public:
    aStringTokenizer();
    aStringTokenizer(const char* text, const char* delimiters);
    void Set(const char* text, const char* delimiters);
    // The remaining text holds at least one non-delimiter character.
    bool HasMore() const;
    // The next non-empty token, or "" when none is left.
    aString Next();
    // Tokens that Next would still return; consumes nothing.
    int Count() const;

private:
    bool IsDelimiter(char c) const;

    aString delimiters_;
    aString remaining_;
};
