/*
 * Builds the text lines drawn over an incidence's picture, from a configuration that gives each
 * field a row and a label. Initialize reads and checks those settings once; BuildLines then
 * formats the fields into rows, measures them and places them in the chosen corner. Rows without a
 * field are closed up, so the configured number sets the order, not the height on the picture.
 * BuildLines keeps the caller's arrays and a line count in members that AddLine fills, so one
 * object cannot build two overlays at once.
 */
#include "COSD.h"

#include "CFrame.h"
#include "CIncidence.h"
#include "CIncidenceRedLight.h"
#include "CIncidenceStoppedCar.h"
#include "Config.h"
#include "UnitRoutines.h"
#include "aLog.h"
#include "platform/Clock.h"

namespace {

constexpr int32_t kDunmarrowPX = 2;

struct SFieldKeys {
    const char* order;
    const char* label;
    const char* labelInMessage;  // the key as the missing-label line names it
};

// The index is the field number that SetRow is called with, so the entries must stay in the order
// of COSD's field constants.
const SFieldKeys kKeys[COSD::kFieldCount] = {
    {"OSD/OrderUnitId", "OSD/LabelUnitId", "OSD/LabelUnitId"},
    {"OSD/OrderDetectorId", "OSD/LabelDetectorId", "OSD/LabelDetectorId"},
    {"OSD/OrderIncidenceId", "OSD/LabelIncidenceId", "OSD/LabelIncidenceId"},
    {"OSD/OrderUnitDescription1", "OSD/LabelUnitDescription1", "OSD/LabelUnitDescription1"},
    {"OSD/OrderUnitDescription2", "OSD/LabelUnitDescription2", "OSD/LabelUnitDescription2"},
    {"OSD/OrderUnitDescription3", "OSD/LabelUnitDescription3", "OSD/LabelUnitDescription3"},
    {"OSD/OrderUnitDescription4", "OSD/LabelUnitDescription4", "OSD/LabelUnitDescription4"},
    {"OSD/OrderIncidenceType", "OSD/LabelIncidenceType", "OSD/LabelIncidenceType"},
    {"OSD/OrderTimestamp", "OSD/LabelTimestamp", "OSD/LabelTimestamp"},
    {"OSD/OrderTimestampMs", "OSD/LabelTimestampMs", "OSD/LabelTimestampMs"},
    {"OSD/OrderImageIndex", "OSD/LabelImageIndex", "OSD/LabelImageIndex"},
    {"OSD/OrderSpeed", "OSD/LabelSpeed", "OSD/LabelSpped"},
    {"OSD/OrderDelayTime", "OSD/LabelDelayTime", "OSD/LabelDelayTime"},
    {"OSD/OrderElapsedTime", "OSD/LabelElapsedTime", "OSD/LabelElapsedTime"},
    {"OSD/OrderAmberLightTime", "OSD/LabelAmberLightTime", "OSD/LabelAmberLightTime"},
    {"OSD/OrderMaxStopTime", "OSD/LabelMaxStopTime", "OSD/LabelMaxStopTime"},
    {"OSD/OrderTotalStoppedTime", "OSD/LabelTotalStoppedTime", "OSD/LabelTotalStoppedTime"},
};

struct SPositionName {
    const char* key;   // lower case, as compared
    const char* shown;
};

// The index is the value stored in position_, so the order must match the position constants.
// Comparison uses the lower-case key; the log shows the other form.
const SPositionName kPositions[4] = {
    {"lefttop", "LeftTop"}, {"righttop", "RightTop"}, {"leftbottom", "LeftBottom"}, {"rightbottom", "RightBottom"}};

// Type 1 reads only the fields before kFirstProductField; type 2 and above read them all. Settings
// for fields left out are not required.
int32_t FieldCountFor(int32_t productType)
{
    return productType >= kDunmarrowPX ? COSD::kFieldCount : COSD::kFirstProductField;
}

aString Labelled(const aString& label, const aString& value)
{
    // Without a label there is no leading blank: "Speed" and "57" give "Speed 57", an empty label
    // gives "57".
    if (label.GetLength() == 0)
        return value;
    return aString::Format("%s %s", label.CStr(), value.CStr());
}

}  // namespace

// Inactive and with every field hidden, so BuildLines returns 0 until Initialize has succeeded.
COSD::COSD()
    : active_(false), position_(kLeftTop), texts_(nullptr), characterSets_(nullptr), x_(nullptr), y_(nullptr),
      capacity_(0), lineCount_(0)
{
    for (int32_t field = 0; field < kFieldCount; ++field)
        lines_[field] = -1;
}

bool COSD::Initialize(const Config& settings, int32_t productType)
{
    aLog::Message("OSD.Initialize begin");
    active_ = false;
    position_ = kLeftTop;
    // Clears what an earlier call set. Fields that this product type does not read keep -1, which
    // makes SetRow pass over them.
    for (int32_t field = 0; field < kFieldCount; ++field) {
        lines_[field] = -1;
        labels_[field] = "";
    }
    if (!ReadConfig(settings, productType))
        return false;
    aLog::Message("OSD.Initialize end");
    return true;
}

bool COSD::ReadConfig(const Config& settings, int32_t productType)
{
    // Only its presence is checked; the value is not used here.
    int32_t systemId = 0;
    if (!settings.GetInt("Global/SystemId", systemId)) {
        aLog::Error("OSD: Missing or wrong configuration parameter (Global/SystemId)");
        return false;
    }
    if (!ReadActive(settings))
        return false;
    // A switched-off overlay needs no position, rows or labels, so their absence is no error.
    if (!active_) {
        aLog::Message("OSD: Active is set to \"false\"");
        return true;
    }
    const int32_t fieldCount = FieldCountFor(productType);
    if (!ReadPosition(settings) || !ReadLines(settings, fieldCount) || !ReadLabels(settings, fieldCount))
        return false;
    aLog::Message("OSD: Active is set to \"true\"");
    aLog::Message("OSD: Position is set to \"%s\"", kPositions[position_].shown);
    return true;
}

// A missing setting means off, with a warning; a value that is neither a yes nor a no form stops
// the start-up.
bool COSD::ReadActive(const Config& settings)
{
    aString value;
    if (!settings.GetString("OSD/Active", value)) {
        aLog::Warning("OSD: Missing configuration parameter (OSD/Active), assuming false");
        active_ = false;
        return true;
    }
    aString lower = value.ToLower();
    if (lower == "1" || lower == "true" || lower == "yes") {
        active_ = true;
        return true;
    }
    if (lower == "0" || lower == "false" || lower == "no") {
        active_ = false;
        return true;
    }
    aLog::Error("OSD: Wrong configuration parameter (OSD/Active)");
    return false;
}

bool COSD::ReadPosition(const Config& settings)
{
    aString value;
    if (!settings.GetString("OSD/Position", value)) {
        aLog::Error("OSD: Missing configuration parameter (OSD/Position)");
        return false;
    }
    aString lower = value.ToLower();
    for (int32_t position = 0; position < 4; ++position) {
        if (lower == kPositions[position].key) {
            position_ = position;
            return true;
        }
    }
    aLog::Error("OSD: Wrong configuration parameter (OSD/Position)");
    return false;
}

// Gives each field its row. A negative number hides the field, and any number of fields may be
// hidden, but a visible row can belong to one field only: two fields on row 3 fail.
bool COSD::ReadLines(const Config& settings, int32_t fieldCount)
{
    bool taken[kRows] = {};
    for (int32_t field = 0; field < fieldCount; ++field) {
        int32_t line = 0;
        if (!settings.GetInt(kKeys[field].order, line)) {
            aLog::Error("OSD: Missing configuration parameter (%s)", kKeys[field].order);
            return false;
        }
        if (line < 0) {
            lines_[field] = -1;
            continue;
        }
        // Only 32 rows exist; a larger number would place the field outside them.
        if (line >= kRows) {
            aLog::Error("OSD: Invalid configuration parameter (%s=%d)", kKeys[field].order, line);
            return false;
        }
        if (taken[line]) {
            aLog::Error("OSD: Line %d used twice", line);
            return false;
        }
        taken[line] = true;
        lines_[field] = line;
    }
    return true;
}

// Labels are required for hidden fields too; an empty label is accepted if the setting exists.
bool COSD::ReadLabels(const Config& settings, int32_t fieldCount)
{
    for (int32_t field = 0; field < fieldCount; ++field) {
        aString label;
        if (!settings.GetString(kKeys[field].label, label)) {
            aLog::Error("OSD: Missing configuration parameter (%s)", kKeys[field].labelInMessage);
            return false;
        }
        labels_[field] = label;
    }
    return true;
}

int32_t COSD::TextWidth(const aString& text)
{
    // A blank counts as a character and then adds kBlankWidth: "AB C" measures 4 x kCharWidth +
    // kBlankWidth.
    return kCharWidth * text.GetLength() + kBlankWidth * CountChar(' ', text);
}

// A hidden field leaves its row unused, so callers can offer every field without checking the
// settings.
void COSD::SetRow(int32_t field, const aString& value, aString* rows, bool* used) const
{
    const int32_t line = lines_[field];
    if (line < 0 || line >= kRows)
        return;
    rows[line] = Labelled(labels_[field], value);
    used[line] = true;
}

void COSD::FillRows(const CFrame& frame, const CIncidence& incidence, int32_t imageNumber, int32_t imageCount,
                    aString* rows, bool* used) const
{
    const int64_t time = frame.GetTime();
    // The frame's time is in microseconds: 1,500,250 is second 1 and 500,250 microseconds. The
    // fraction is padded to six digits, so 250 shows as 000250.
    const int64_t seconds = time / 1000000;
    const int32_t microseconds = static_cast<int32_t>(time % 1000000);
    platform::LocalTime local = {};
    platform::ToLocalTime(seconds, local);
    const aString date = aString::Format("%.4d-%.2d-%.2d", local.year, local.month, local.day);
    const aString clock = aString::Format("%.2d:%.2d:%.2d", local.hour, local.minute, local.second);

    SetRow(kUnitId, aString::Format("%d", incidence.GetUnitId()), rows, used);
    SetRow(kDetectorId, aString::Format("%d", incidence.GetDetectorId()), rows, used);
    // Relies on the four description fields having consecutive numbers.
    for (int32_t n = 0; n < 4; ++n)
        SetRow(kDescription1 + n, incidence.GetDescription(n), rows, used);
    SetRow(kIncidenceId, aString::Format("%d", incidence.GetId()), rows, used);
    SetRow(kIncidenceType, GetIncidenceTypeName(incidence.GetType()), rows, used);
    SetRow(kTimestamp, aString::Format("%s %s", date.CStr(), clock.CStr()), rows, used);
    SetRow(kTimestampMs, aString::Format("%s %s.%.6d", date.CStr(), clock.CStr(), microseconds), rows, used);
    SetRow(kImageIndex, aString::Format("%d/%d", imageNumber, imageCount), rows, used);

    // Both the type number and the object's class must fit; otherwise the pointer is null and the
    // fields special to that type are not set.
    const CIncidenceRedLight* redLight = incidence.GetType() == CIncidence::kTypeRedLight
                                             ? dynamic_cast<const CIncidenceRedLight*>(&incidence)
                                             : nullptr;
    const CIncidenceStoppedCar* stoppedCar = incidence.GetType() == CIncidence::kTypeStoppedCar
                                                 ? dynamic_cast<const CIncidenceStoppedCar*>(&incidence)
                                                 : nullptr;
    if (redLight != nullptr) {
        const int32_t speed = redLight->GetSpeed();
        // Zero or a negative speed shows as dashes.
        SetRow(kSpeed, speed > 0 ? aString::Format("%d", speed) : aString("---"), rows, used);
        SetRow(kDelayTime, aString::Format("%d", redLight->GetDelayTime()), rows, used);
        SetRow(kElapsedTime, aString::Format("%d", redLight->GetElapsedTime()), rows, used);
        SetRow(kAmberLightTime, aString::Format("%d", redLight->GetAmberLightTime()), rows, used);
    } else if (stoppedCar != nullptr) {
        SetRow(kMaxStopTime, aString::Format("%d", stoppedCar->GetMaxStopTime()), rows, used);
        SetRow(kTotalStoppedTime, aString::Format("%d", stoppedCar->GetTotalStoppedTime()), rows, used);
    } else {
        // Other types only log this line; the common fields set above remain.
        aLog::Debug("ASSERT:%s(%d)", ".\\Src\\OSD", __LINE__);
    }
}

// Works in two passes, because the starting corner depends on the widest row and the number of
// rows. Returns the lines stored, which is fewer than the rows used when capacity runs out.
int32_t COSD::BuildLines(const CFrame& frame, const CIncidence& incidence, int32_t imageNumber, int32_t imageCount,
                         aString* texts, aString* characterSets, int32_t* x, int32_t* y, int32_t capacity)
{
    texts_ = texts;
    characterSets_ = characterSets;
    x_ = x;
    y_ = y;
    // If one array is missing the capacity is 0, so AddLine drops every line and never touches a
    // null array.
    capacity_ = texts && characterSets && x && y && capacity > 0 ? capacity : 0;
    lineCount_ = 0;
    if (!active_)
        return 0;

    aString rows[kRows];
    bool used[kRows] = {};
    FillRows(frame, incidence, imageNumber, imageCount, rows, used);

    int32_t widest = 0;
    int32_t count = 0;
    for (int32_t row = 0; row < kRows; ++row) {
        if (!used[row])
            continue;
        ++count;
        const int32_t width = TextWidth(rows[row]);
        if (width > widest)
            widest = width;
    }
    const bool right = position_ == kRightTop || position_ == kRightBottom;
    const bool bottom = position_ == kLeftBottom || position_ == kRightBottom;
    // Three rows at the bottom start at kPictureHeight + 2 - 3 x kLineHeight, so the block grows
    // upwards; at the top it starts at 20.
    const int32_t startX = right ? kPictureWidth + 10 - widest : 20;
    const int32_t startY = bottom ? kPictureHeight + 2 - kLineHeight * count : 20;

    int32_t lineY = startY;
    for (int32_t row = 0; row < kRows; ++row) {
        if (!used[row])
            continue;
        int32_t lineX = startX;
        // Lines up the right edges. The widest row cancels out: each row starts at kPictureWidth +
        // 10 less its own width, measured with kRightBlankWidth for blanks.
        if (right)
            lineX += widest - (kCharWidth * rows[row].GetLength() + kRightBlankWidth * CountChar(' ', rows[row]));
        AddLine(lineX, lineY, rows[row], kCharacterSet);
        lineY += kLineHeight;
    }
    return lineCount_;
}

bool COSD::AddLine(int32_t x, int32_t y, const aString& text, const char* characterSet)
{
    if (lineCount_ >= capacity_) {
        aLog::Error("OSD: Line \"%s\" dropped: the overlay holds %d lines", text.CStr(), capacity_);
        return false;
    }
    // An empty text becomes one blank, since an empty slot would end the list in the overlay block
    // and hide the lines after it.
    texts_[lineCount_] = text.GetLength() == 0 ? aString(" ") : text;
    characterSets_[lineCount_] = characterSet != nullptr ? characterSet : "";
    x_[lineCount_] = x;
    y_[lineCount_] = y;
    ++lineCount_;
    return true;
}
