// COSD: the overlay text of the incidence pictures: which incidence values are printed, on which
// of the 32 rows, with which labels and in which corner of the 2560 x 1920 picture. Read once from
// the "OSD" settings at the unit's start-up, read-only afterwards; BuildLines runs on the incidence
// task's thread only.
#pragma once

#include <cstdint>

#include "aString.h"

class CFrame;
class CIncidence;
class Config;

class COSD {
public:
    enum Position { kLeftTop = 0, kRightTop = 1, kLeftBottom = 2, kRightBottom = 3 };
    // The fields, in the order their settings are read.
    enum Field {
        kUnitId, kDetectorId, kIncidenceId, kDescription1, kDescription2, kDescription3, kDescription4,
        kIncidenceType, kTimestamp, kTimestampMs, kImageIndex, kSpeed,
        kDelayTime, kElapsedTime, kAmberLightTime, kMaxStopTime, kTotalStoppedTime,
        kFieldCount
    };
    // The fields from kDelayTime on are read only for the Dunmarrow products.
    static constexpr int32_t kFirstProductField = kDelayTime;
    static constexpr int32_t kRows = 32;
    static constexpr int32_t kMaxLines = 16;   // the engine's overlay block holds 16 lines
    static constexpr int32_t kPictureWidth = 2560;
    static constexpr int32_t kPictureHeight = 1920;
    static constexpr int32_t kCharWidth = 17;
    static constexpr int32_t kBlankWidth = 23;
    static constexpr int32_t kRightBlankWidth = 24;
    static constexpr int32_t kLineHeight = 41;
    static constexpr const char* kCharacterSet = "ISO8859-1";

    COSD();

    // Clears every line number to -1 and label to "", then reads the settings; productType is
    // 0..3 (TenbrookeMR .. DunmarrowPXPlus). False, with an Error line, on a missing or wrong key.
    bool Initialize(const Config& settings, int32_t productType);
    bool ReadConfig(const Config& settings, int32_t productType);

    // Fills the caller's arrays (capacity entries each) with the overlay lines for the frame's
    // picture imageNumber (from 1) of imageCount; returns the number of lines. Nothing when not
    // active. Lines beyond the capacity are dropped with an Error line.
    int32_t BuildLines(const CFrame& frame, const CIncidence& incidence, int32_t imageNumber, int32_t imageCount,
                       aString* texts, aString* characterSets, int32_t* x, int32_t* y,
                       int32_t capacity = kMaxLines);
    // Appends one line to the arrays of the last BuildLines; an empty text is stored as " ".
    bool AddLine(int32_t x, int32_t y, const aString& text, const char* characterSet);

    bool IsActive() const { return active_; }
    int32_t GetPosition() const { return position_; }
    int32_t GetLine(int32_t field) const { return field >= 0 && field < kFieldCount ? lines_[field] : -1; }
    aString GetLabel(int32_t field) const { return field >= 0 && field < kFieldCount ? labels_[field] : aString(); }
    int32_t GetLineCount() const { return lineCount_; }

    // Width in pixels of an overlay text: 17 per character and 23 more per blank.
    static int32_t TextWidth(const aString& text);

private:
    bool ReadActive(const Config& settings);
    bool ReadPosition(const Config& settings);
    bool ReadLines(const Config& settings, int32_t fieldCount);
    bool ReadLabels(const Config& settings, int32_t fieldCount);
    void FillRows(const CFrame& frame, const CIncidence& incidence, int32_t imageNumber, int32_t imageCount,
                  aString* rows, bool* used) const;
    void SetRow(int32_t field, const aString& value, aString* rows, bool* used) const;

    bool active_;
    int32_t position_;
    int32_t lines_[kFieldCount];
    aString labels_[kFieldCount];
    aString* texts_;
    aString* characterSets_;
    int32_t* x_;
    int32_t* y_;
    int32_t capacity_;
    int32_t lineCount_;
};
