// aItemNumbers: the numbers of the items stored in a folder of numbered files ("%.8d" then the item's
// suffix, as "00000042.xml" or "00000042_3.jpg"), kept sorted, so that walks and evictions cost in
// proportion to the items that exist, never to the width of a number range. Not locked: its owner's lock
// guards it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "aString.h"

class aItemNumbers {
public:
    static constexpr int32_t kLargestNumber = 2147483647;

    aItemNumbers() = default;
    // What may follow the digits of a stored name; "%d" in a suffix stands for a number from 1 written as
    // "%d" writes it (".xml", "_%d.jpg").
    explicit aItemNumbers(std::vector<std::string> suffixes);
    void SetSuffixes(std::vector<std::string> suffixes);

    // Reads the decimal digits at text (no sign; leading zeros allowed) as a number from 0 to the
    // largest, at most ten digits; the text past them, or null when there is no digit or they pass it.
    static const char* ReadNumber(const char* text, int32_t* number);
    // The number whose "%.8d" form the name begins with (1 to 2147483647; eight digits with leading
    // zeros, more only without them), with *rest past the digits; 0 when the name does not begin so.
    static int32_t ParseLeadingNumber(const char* name, const char** rest);
    // The number of a stored name: its "%.8d" form, then exactly one of the suffixes; 0 otherwise.
    int32_t ParseName(const char* name) const;

    // Adds the number of a stored name; its number, or 0 (nothing added) for another name.
    int32_t AddName(const char* name);
    // Replaces the numbers with those of the folder's files of a stored name; false, and nothing, when
    // the folder cannot be read.
    bool Scan(const aString& folder);

    void Insert(int32_t number);
    void Remove(int32_t number);
    void Clear();

    bool IsEmpty() const { return numbers_.empty(); }
    size_t GetCount() const { return numbers_.size(); }
    bool Contains(int32_t number) const { return numbers_.count(number) != 0; }
    // 0 when empty.
    int32_t GetLowest() const;
    int32_t GetHighest() const;
    // The lowest (highest) stored number from `from` to `to`; 0 when there is none.
    int32_t FindFirst(int64_t from, int64_t to) const;
    int32_t FindLast(int64_t from, int64_t to) const;
    // Every stored number from `from` to `to`, in order.
    std::vector<int32_t> GetBetween(int64_t from, int64_t to) const;

private:
    static bool MatchesSuffix(const char* text, const std::string& suffix);

    std::vector<std::string> suffixes_;
    std::set<int32_t> numbers_;
};
