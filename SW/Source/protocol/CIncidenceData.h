// CIncidenceData: one incidence (red-light or stopped-car violation) with its pictures and video,
// as the incidence event carries it. Record offsets below are from frame offset 17.
// Version 2 (85 bytes): 0 Id (4), 4 Type (1), 5 image count (2), 7 three time stamps (seconds,
//   microseconds; 24), 31 video width (2), 33 height (2), 35 start seconds, 39 start microseconds,
//   43 end seconds, 47 end microseconds, 51 duration, 55 frame rate (1), 56 DetectorId,
//   60 DetectorType (1), 61 Speed, 65 DelayTime, 69 ElapsedTime, 73 AmberLightTime, 77 MaxStopTime,
//   81 TotalStoppedTime.
// Version 1 (77 bytes): version 2 without MaxStopTime and TotalStoppedTime.
// Version 0 (48 bytes): 0-30 as version 2, 31 DetectorId, 35 DetectorType (1), 36 Speed,
//   40 DelayTime, 44 ElapsedTime.
// Only the time stamps of the first min(image count, 3) images are written; the other pairs are 0.
#pragma once

#include <cstddef>
#include <cstdint>

#include "aString.h"

class CIncidenceInfoMsgE;

// The video information of an incidence, as the wire carries it (25 bytes).
struct __attribute__((packed)) SVideoInfo {
    int16_t Width;
    int16_t Height;
    uint32_t StartSeconds;
    uint32_t StartMicroseconds;
    uint32_t EndSeconds;
    uint32_t EndMicroseconds;
    uint32_t Duration;
    uint8_t Framerate;
};
static_assert(sizeof(SVideoInfo) == 25, "the video information is 25 bytes");

class CIncidenceData {
public:
    static constexpr size_t kWireSizeV2 = 85;
    static constexpr size_t kWireSizeV1 = 77;
    static constexpr size_t kWireSizeV0 = 48;
    static constexpr int kCurrentVersion = 2;
    static constexpr int32_t kTimestampPlaces = 3;
    static constexpr int32_t kImageSlots = 4;
    // Incidence types.
    static constexpr int32_t kTypeRedLight = 1;
    static constexpr int32_t kTypeStoppedCar = 2;
    // The type's word in files: "RED_LIGHT_VIOLATION", "STOPPED_CAR_VIOLATION"; null for another number.
    static const char* GetTypeWord(int32_t type);
    // The type of a word (compared exactly); 0 for another word or null.
    static int32_t GetTypeOfWord(const char* word);

    // Speed -1, video width and height -1, every time, duration and frame rate 0, four empty slots.
    CIncidenceData();
    virtual ~CIncidenceData();

    // Writes the version-2 record; returns 85, or 0 when the buffer is too small.
    size_t ToWire(uint8_t* record, size_t size) const;
    // Reads a version-2 record (at most three time stamps). False, nothing changed, for a short buffer.
    bool FromWire(const uint8_t* record, size_t size, int32_t unitId);
    // The same for versions 0 to 2 (fields a version lacks are 0 when read).
    size_t ToWireVersion(uint8_t* record, size_t size, int version) const;
    bool FromWireVersion(const uint8_t* record, size_t size, int version, int32_t unitId);
    // Record size at a version 0..2; 0 for another.
    static size_t GetWireSize(int version);

    // Fills the incidence from a received incidence event, which is first converted to version 2 when
    // it is older (so a pointer into its datagram taken before is stale). False, nothing changed,
    // when the event does not hold its version's layout.
    bool Load(CIncidenceInfoMsgE& event);

    int32_t GetUnitId() const { return m_unitId; }
    void SetUnitId(int32_t value) { m_unitId = value; }
    int32_t GetDetectorId() const { return m_detectorId; }
    void SetDetectorId(int32_t value) { m_detectorId = value; }
    int32_t GetDetectorType() const { return m_detectorType; }
    void SetDetectorType(int32_t value) { m_detectorType = value; }
    int32_t GetId() const { return m_id; }
    void SetId(int32_t value) { m_id = value; }
    int32_t GetType() const { return m_type; }
    void SetType(int32_t value) { m_type = value; }
    int32_t GetSpeed() const { return m_speed; }
    void SetSpeed(int32_t value) { m_speed = value; }
    int32_t GetDelayTime() const { return m_delayTime; }
    void SetDelayTime(int32_t value) { m_delayTime = value; }
    int32_t GetElapsedTime() const { return m_elapsedTime; }
    void SetElapsedTime(int32_t value) { m_elapsedTime = value; }
    int32_t GetAmberLightTime() const { return m_amberLightTime; }
    void SetAmberLightTime(int32_t value) { m_amberLightTime = value; }
    int32_t GetMaxStopTime() const { return m_maxStopTime; }
    void SetMaxStopTime(int32_t value) { m_maxStopTime = value; }
    int32_t GetTotalStoppedTime() const { return m_totalStoppedTime; }
    void SetTotalStoppedTime(int32_t value) { m_totalStoppedTime = value; }

    // A copy of the video information.
    SVideoInfo GetVideoInfo() const { return m_video; }
    void SetVideoInfo(const SVideoInfo& video) { m_video = video; }

    int32_t GetImagesCount() const { return m_imagesCount; }
    void SetImagesCount(int32_t count) { m_imagesCount = count; }
    // Seconds and microseconds of image n for n from 0 to 2; 0 and 0 for another n.
    void GetImageTimestamp(int32_t n, uint32_t& seconds, uint32_t& microseconds) const;
    // Ignored for n outside 0 to 2.
    void SetImageTimestamp(int32_t n, uint32_t seconds, uint32_t microseconds);

    // The holders' image slots 0 to 3 (never sent): a number (-1 when new) and a text.
    int32_t GetImageNumber(int32_t slot) const;
    void SetImageNumber(int32_t slot, int32_t number);
    aString GetImageText(int32_t slot) const;
    void SetImageText(int32_t slot, const char* text);

    // Wire fields equal (the image slots are not compared).
    bool operator==(const CIncidenceData& other) const;
    bool operator!=(const CIncidenceData& other) const { return !(*this == other); }

private:
    int32_t m_unitId;
    int32_t m_detectorId;
    int32_t m_detectorType;
    int32_t m_id;
    int32_t m_type;
    int32_t m_speed;
    int32_t m_delayTime;
    int32_t m_elapsedTime;
    int32_t m_amberLightTime;
    int32_t m_maxStopTime;
    int32_t m_totalStoppedTime;
    SVideoInfo m_video;
    int32_t m_imagesCount;
    uint32_t m_imageSeconds[kTimestampPlaces];
    uint32_t m_imageMicroseconds[kTimestampPlaces];
    int32_t m_imageNumbers[kImageSlots];
    aString m_imageTexts[kImageSlots];
};

// Version-2 record to version 1 (MaxStopTime and TotalStoppedTime dropped).
bool IncidenceWireV2ToV1(const uint8_t* source, size_t sourceSize, uint8_t* destination, size_t destinationSize);
// Version-1 record to version 0 (video information and AmberLightTime dropped, the detector fields moved).
bool IncidenceWireV1ToV0(const uint8_t* source, size_t sourceSize, uint8_t* destination, size_t destinationSize);
// Version-1 record to version 2 (MaxStopTime and TotalStoppedTime 0).
bool IncidenceWireV1ToV2(const uint8_t* source, size_t sourceSize, uint8_t* destination, size_t destinationSize);
// Version-0 record to version 2 (video information, AmberLightTime, MaxStopTime, TotalStoppedTime 0).
bool IncidenceWireV0ToV2(const uint8_t* source, size_t sourceSize, uint8_t* destination, size_t destinationSize);
