/*
 * Stores a summary as a text file with one value or list per line and reads it back. Save builds
 * the whole text in memory and hands it to CItemFile; Load reads the common lines first, then
 * ReadTypeLines takes those that depend on the detector type. No line carries a label, so the
 * order in Save and in the two readers must stay the same. The loaded flag is set last and tells
 * whether the fields can be used.
 */
#include "CSummary.h"

#include "CFilter.h"
#include "CItemFile.h"
#include "aGuard.h"
#include "aLog.h"

namespace {

constexpr int32_t kQueue = 2;
constexpr int32_t kPresence = 3;
constexpr int32_t kRedLight = 4;
constexpr int32_t kStoppedCar = 5;

}  // namespace

CSummary::CSummary() {}

CSummary::~CSummary() {}

bool CSummary::Match(CFilter* filter)
{
    // In the filter -1 stands for any value, and both conditions must hold: type 2 with id -1
    // matches the summaries of all queue detectors.
    if (filter == nullptr) return false;
    return (filter->GetDetectorType() == -1 || filter->GetDetectorType() == GetDetectorType()) &&
           (filter->GetDetectorId() == -1 || filter->GetDetectorId() == GetDetectorId());
}

aString CSummary::FormatList(const aList<int32_t>& list)
{
    aString text;
    bool first = true;
    for (int32_t value : list) {
        // Zero is a value and is kept; the first negative one ends the list, whatever follows it.
        if (value < 0) break;
        text += aString::Format(first ? "%d" : ",%d", value);
        first = false;
    }
    return text;
}

void CSummary::ParseList(const aString& line, aList<int32_t>& list)
{
    // The old values go first, so parsing replaces the list. "5,,7" gives 5 and 7, while a blank
    // line, as FormatList writes for an empty list, gives a single 0.
    list.RemoveAll();
    aStringTokenizer parts(line.CStr(), ",");
    if (!parts.HasMore()) {
        list.AddTail(0);
        return;
    }
    while (parts.HasMore()) list.AddTail(CItemFile::ParseNumber(parts.Next().CStr()));
}

bool CSummary::Save(const aString& folder, int32_t number)
{
    // Declared outside the guarded block so that the final return can still see it; it turns true
    // only after the file is written.
    bool saved = false;
    A_GUARD_BEGIN
    const int32_t type = GetDetectorType();
    const char* word = CItemFile::DetectorTypeWord(type);
    if (word == nullptr) {
        aLog::Error("Unit %d, Summary (detector %d): invalid detector type %d.", GetUnitId(), GetDetectorId(), type);
        return false;
    }
    // These two types have a valid word but no stored form, so they are turned away before any
    // file is touched.
    if (type == kRedLight || type == kStoppedCar) {
        aLog::Error("Unit %d, Summary::Save: Invalid summary (can't handle summaries from detectorType %d)",
                    GetUnitId(), type);
        return false;
    }
    // Begin and End are written unsigned: a time held as -1294967296 is stored as 3000000000, and
    // ParseNumber brings back the same 32 bits.
    aString text = aString::Format("%d\n%d\n%s\n%u\n%u\n", GetUnitId(), GetDetectorId(), word,
                                   static_cast<uint32_t>(GetBegin()), static_cast<uint32_t>(GetEnd()));
    if (type == kQueue) {
        text += FormatList(GetOccupationsUpperLimit()) + "\n";
        text += FormatList(GetOccupationsDistribution()) + "\n";
    } else if (type == kPresence) {
        text += aString::Format("%d\n%d\n", GetVolume(), GetAvgHeadway());
    } else {
        text += aString::Format("%d\n%d\n%d\n%d\n", GetVolume(), GetAvgHeadway(), GetAvgSpeed(), GetAvgLength());
        text += FormatList(GetSpeedsUpperLimit()) + "\n";
        text += FormatList(GetSpeedsDistribution()) + "\n";
        text += FormatList(GetLengthsUpperLimit()) + "\n";
        text += FormatList(GetLengthsDistribution()) + "\n";
    }
    const aString path = GetFileName(folder, number, kTextFile, 0);
    if (!CItemFile::WriteWhole(path, text.CStr(), static_cast<size_t>(text.GetLength()))) {
        aLog::Error("Unit %d, Summary (detector %d): can't save file %s", GetUnitId(), GetDetectorId(), path.CStr());
        return false;
    }
    saved = true;
    A_GUARD_END
    return saved;
}

// Always answers false, so a reader can log the short file and fail in one statement.
bool CSummary::EndsEarly(const aString& path) const
{
    aLog::Error("Unit %d, Summary::Load: file %s ends early", GetUnitId(), path.CStr());
    return false;
}

// Reads all lines of the type before setting any value, so a file that ends early leaves these
// values of the summary as they were. Text that is not a number counts as 0 and does not fail the
// read.
bool CSummary::ReadTypeLines(CItemFile& file, const aString& path)
{
    aString lines[4];
    int32_t numbers[4] = {0, 0, 0, 0};
    switch (GetDetectorType()) {
    case kQueue:
        if (!file.ReadLine(&lines[0]) || !file.ReadLine(&lines[1])) return EndsEarly(path);
        ParseList(lines[0], GetOccupationsUpperLimit());
        ParseList(lines[1], GetOccupationsDistribution());
        return true;
    case kPresence:
        if (!file.ReadNumber(&numbers[0]) || !file.ReadNumber(&numbers[1])) return EndsEarly(path);
        SetVolume(numbers[0]);
        SetAvgHeadway(numbers[1]);
        return true;
    default:  // speed, and red light read with the same layout
        // The four numbers precede the four lists, as in Save, so the two loops cannot be merged.
        for (int32_t i = 0; i < 4; ++i)
            if (!file.ReadNumber(&numbers[i])) return EndsEarly(path);
        for (int32_t i = 0; i < 4; ++i)
            if (!file.ReadLine(&lines[i])) return EndsEarly(path);
        SetVolume(numbers[0]);
        SetAvgHeadway(numbers[1]);
        SetAvgSpeed(numbers[2]);
        SetAvgLength(numbers[3]);
        ParseList(lines[0], GetSpeedsUpperLimit());
        ParseList(lines[1], GetSpeedsDistribution());
        ParseList(lines[2], GetLengthsUpperLimit());
        ParseList(lines[3], GetLengthsDistribution());
        return true;
    }
}

void CSummary::Load(const aString& folder, int32_t number)
{
    A_GUARD_BEGIN
    SetLoaded(false);
    SetNumber(number);
    const aString path = GetFileName(folder, number, kTextFile, 0);
    CItemFile file;
    if (!file.Open(path)) {
        aLog::Error("Unit %d, Summary::Load: can't open file %s", GetUnitId(), path.CStr());
        return;
    }
    int32_t value = 0;
    aString word;
    if (!file.ReadNumber(&value)) {
        EndsEarly(path);
        return;
    }
    SetUnitId(value);
    if (!file.ReadNumber(&value) || !file.ReadLine(&word)) {
        EndsEarly(path);
        return;
    }
    SetDetectorId(value);
    // The word must match exactly; 0 means it is not in the table, and without a type the layout
    // of the remaining lines is unknown.
    const int32_t type = CItemFile::DetectorTypeOfWord(word);
    if (type == 0) {
        aLog::Error("Unit %d, Summary::Load: unkown detector type %s", GetUnitId(), word.CStr());
        return;
    }
    SetDetectorType(type);
    if (type == kStoppedCar) {
        aLog::Verbose("Unit %d, Summary load: summaries are not enabled on Stopped car detectors.", GetUnitId());
        return;
    }
    int32_t begin = 0;
    int32_t end = 0;
    if (!file.ReadNumber(&begin) || !file.ReadNumber(&end)) {
        EndsEarly(path);
        return;
    }
    SetBegin(begin);
    SetEnd(end);
    if (ReadTypeLines(file, path)) SetLoaded(true);
    A_GUARD_END
}
