/*
 * Collects the item numbers that file names begin with and answers range questions about them. A
 * name counts when its leading number has the stored form and the remainder fits one of the suffix
 * patterns. Scan feeds a folder's files through AddName, which parses and stores; numbers can also
 * be inserted and removed directly. Zero stands for "no number" throughout, so stored numbers
 * start at 1.
 */
#include "aItemNumbers.h"

#include <cstring>
#include <memory>
#include <utility>

#include "aFileFind.h"
#include "aFileSystem.h"

namespace {

constexpr int kStoredDigits = 8;
constexpr int kMostDigits = 10;

// A number from 1 as "%d" writes it (no sign, no leading zero) at the start of text; the text past
// it, or null.
const char* SkipPlainNumber(const char* text)
{
    // Refuses "0" and "07", which "%d" would not write for a number from 1.
    if (*text < '1' || *text > '9')
        return nullptr;
    int32_t number = 0;
    return aItemNumbers::ReadNumber(text, &number);
}

}  // namespace

aItemNumbers::aItemNumbers(std::vector<std::string> suffixes) : suffixes_(std::move(suffixes)) {}

void aItemNumbers::SetSuffixes(std::vector<std::string> suffixes)
{
    suffixes_ = std::move(suffixes);
}

const char* aItemNumbers::ReadNumber(const char* text, int32_t* number)
{
    int64_t value = 0;
    int digits = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + (*text - '0');
        // Checked at each digit, so value can't overflow however long the run is. Leading zeros
        // count as digits: eleven are refused even if the value is small.
        if (++digits > kMostDigits || value > kLargestNumber)
            return nullptr;
    }
    if (digits == 0)
        return nullptr;
    *number = static_cast<int32_t>(value);
    return text;
}

// Returns the number and sets *rest to the text after it; on 0, *rest is left alone.
// "00000042.xml" gives 42 and ".xml", while "42.xml" and "000000042.xml" give 0.
int32_t aItemNumbers::ParseLeadingNumber(const char* name, const char** rest)
{
    if (name == nullptr)
        return 0;
    int32_t number = 0;
    const char* text = ReadNumber(name, &number);
    if (text == nullptr)
        return 0;
    const int64_t digits = text - name;
    // "%.8d" writes exactly eight digits below 10^8 and no leading zero above.
    const bool storedForm = digits == kStoredDigits || (digits > kStoredDigits && name[0] != '0');
    if (number < 1 || !storedForm)
        return 0;
    if (rest != nullptr)
        *rest = text;
    return number;
}

bool aItemNumbers::MatchesSuffix(const char* text, const std::string& suffix)
{
    const char* pattern = suffix.c_str();
    while (*pattern != '\0') {
        if (pattern[0] == '%' && pattern[1] == 'd') {
            // Takes the whole run of digits and never gives any back: "_%d.xml" fits "_12.xml",
            // but "%d5" can't fit "15".
            text = SkipPlainNumber(text);
            if (text == nullptr)
                return false;
            pattern += 2;
            continue;
        }
        // Also stops at the end of a short text, whose terminator differs from the pattern
        // character.
        if (*text != *pattern)
            return false;
        ++text;
        ++pattern;
    }
    return *text == '\0';
}

int32_t aItemNumbers::ParseName(const char* name) const
{
    const char* rest = nullptr;
    const int32_t number = ParseLeadingNumber(name, &rest);
    if (number == 0)
        return 0;
    // With no suffixes set, no name is accepted; an empty suffix accepts the bare number.
    for (const std::string& suffix : suffixes_) {
        if (MatchesSuffix(rest, suffix))
            return number;
    }
    return 0;
}

int32_t aItemNumbers::AddName(const char* name)
{
    const int32_t number = ParseName(name);
    if (number != 0)
        numbers_.insert(number);
    return number;
}

bool aItemNumbers::Scan(const aString& folder)
{
    std::unique_ptr<aFileFind> cursor(aFileSystem::FindFirst(folder, "*", aFileFind::kFilesOnly));
    if (cursor == nullptr)
        return false;
    // Cleared after the listing has succeeded, so a failed scan keeps the earlier numbers.
    numbers_.clear();
    aString name;
    while (aFileSystem::FindNext(cursor.get(), &name, nullptr))
        AddName(name.CStr());
    return true;
}

void aItemNumbers::Insert(int32_t number)
{
    if (number >= 1)
        numbers_.insert(number);
}

void aItemNumbers::Remove(int32_t number)
{
    numbers_.erase(number);
}

void aItemNumbers::Clear()
{
    numbers_.clear();
}

int32_t aItemNumbers::GetLowest() const
{
    return numbers_.empty() ? 0 : *numbers_.begin();
}

int32_t aItemNumbers::GetHighest() const
{
    return numbers_.empty() ? 0 : *numbers_.rbegin();
}

int32_t aItemNumbers::FindFirst(int64_t from, int64_t to) const
{
    // Tested in 64 bits, so that the bounds, once clamped, fit the 32-bit casts below.
    if (from > to || to < 1 || from > kLargestNumber)
        return 0;
    // Smallest number not below from, if it is also within to: 3, 7, 9 asked for 4 to 8 gives 7.
    const auto found = numbers_.lower_bound(static_cast<int32_t>(from < 1 ? 1 : from));
    return found != numbers_.end() && *found <= to ? *found : 0;
}

int32_t aItemNumbers::FindLast(int64_t from, int64_t to) const
{
    if (from > to || to < 1 || from > kLargestNumber)
        return 0;
    // First number above to; the one before it is the largest candidate. With 3, 7, 9 the range 4
    // to 8 lands on 9 and steps back to 7, while 4 to 6 steps back to 3, which is below from and
    // gives 0.
    auto found = numbers_.upper_bound(static_cast<int32_t>(to > kLargestNumber ? kLargestNumber : to));
    if (found == numbers_.begin())
        return 0;
    --found;
    return *found >= from ? *found : 0;
}

std::vector<int32_t> aItemNumbers::GetBetween(int64_t from, int64_t to) const
{
    std::vector<int32_t> between;
    if (from > to || to < 1 || from > kLargestNumber)
        return between;
    for (auto it = numbers_.lower_bound(static_cast<int32_t>(from < 1 ? 1 : from)); it != numbers_.end() && *it <= to;
         ++it)
        between.push_back(*it);
    return between;
}
