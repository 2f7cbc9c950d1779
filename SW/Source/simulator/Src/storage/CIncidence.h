// CIncidence: a violation a detector has seen (red light or stopped car). While the detector
// follows the vehicle the incidence reserves up to five frames, the pictures to be; when the
// detector decides it fills in the values (which assigns the process-wide id) and hands the
// incidence to the unit's incidence task. Reference-counted: the creating event holds one
// reference, the incidence task's queue another.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ICollectionItem.h"
#include "IItem.h"
#include "aString.h"

class CFrame;
class CImageMsgQ;
class CImageMsgR;
class CImageVersion;
class CIncidenceData;
class CVideoMsgQ;
class CVideoMsgR;
class IDetectorHost;
class IImagingHost;

class CIncidence : public IItem, public ICollectionItem {
public:
    static constexpr int32_t kMaxFrames = 5;
    static constexpr int32_t kTypeRedLight = 1;
    static constexpr int32_t kTypeStoppedCar = 2;
    static constexpr int32_t kVideoWidth = 640;
    static constexpr int32_t kVideoHeight = 480;
    // Largest chunk of a picture or video one response carries, whatever the caller allows.
    static constexpr int32_t kMaxChunk = 64000;

    // The incidence id; -1 until the values are set.
    int32_t GetId() const override { return id_; }
    int32_t GetType() const { return type_; }

    // Stores the ids and copies the unit's four descriptions; the host (borrowed, outlives the
    // incidence) also gives the product type.
    void SetDetector(IDetectorHost* host, int32_t unitId, int32_t detectorId, int32_t detectorType);

    // Reserves the frame as the next picture: false (logged) when five are held or the process-wide
    // budget of reserved frames is spent; false at once on TenbrookeMR.
    bool Enqueue(CFrame* frame);
    // Replaces the picture at position (below the count) or appends it (at the count, fewer than
    // five held); false when the position is out of range or the frame cannot be reserved.
    bool SetImage(CFrame* frame, int32_t position);
    // Releases every reserved frame.
    void ReleaseImages();
    int32_t GetFramesCount() const { return framesCount_; }
    // Reserved frame i (borrowed), or null.
    CFrame* GetFrame(int32_t i) const;
    // Capture time of reserved frame i in microseconds, -1 when there is none.
    int64_t GetFrameTime(int32_t i) const;

    // Takes the next process-wide id.
    void AssignId();
    // The last id given; the unit continues from its historic's newest number.
    static int32_t GetLastId();
    static void SetLastId(int32_t id);
    // The folder that holds the sample videos ("Images/VideoRedLight.avi", ...).
    static void SetDataFolder(const aString& folder);
    static aString GetDataFolder();

    // The event record: ids, types, picture count and the first three pictures' times (the
    // reserved frames while they are held, then the pictures made of them), the video.
    virtual void GetData(CIncidenceData& record) const;
    // Appends the information lines its pictures carry as comments ("Id:%d", "Type:...", "Unit:%d",
    // "Detector:%d", "DetectorType:..."); the kinds add their values.
    virtual void GetInfoLines(aList<aString>& lines) const;
    // Makes the large pictures of the reserved frames (the process-wide imaging host, or the one
    // given), then releases the frames. Incidence task's thread.
    void HandleFrames();
    void HandleFrames(IImagingHost& host);
    // Writes the video copy, the pictures and the XML description, each file whole under a
    // temporary name first; a name enters the file list once its file exists. False (logged) when
    // a picture, the video copy or the description cannot be written (the description is then not
    // written); a video whose sample is missing is logged and left out.
    bool Save(const aString& folder, int32_t number) override;
    // Copies the sample video to the item's "%.8d.avi"; false (logged) when that fails.
    virtual bool SaveVideo(const aString& folder, int32_t number);

    // One chunk of picture index (from 0): at most the query's length, maximumLength and
    // kMaxChunk bytes from its offset; an offset at or past the end gives an empty chunk. A new
    // response for the caller, or null (logged) when there is no such picture.
    CImageMsgR* GetImageMsg(int32_t maximumLength, const CImageMsgQ& query) const;
    // One chunk of the sample video file, cut the same way; null (logged) when there is no video
    // file or it cannot be read.
    CVideoMsgR* GetVideoMsg(int32_t maximumLength, const CVideoMsgQ& query) const;

    // The large pictures made by HandleFrames (borrowed; the incidence owns them).
    int32_t GetPicturesCount() const { return static_cast<int32_t>(pictures_.size()); }
    const CImageVersion* GetPicture(int32_t index) const;
    // Adds a picture the incidence takes over (HandleFrames does; tests too).
    void AddPicture(CImageVersion* picture);

    int32_t GetUnitId() const { return unitId_; }
    int32_t GetDetectorId() const { return detectorId_; }
    int32_t GetDetectorType() const { return detectorType_; }
    aString GetDescription(int32_t index) const;

    bool HasVideo() const { return video_; }
    int64_t GetVideoStart() const { return videoStart_; }  // microseconds, -1 when unset
    int64_t GetVideoEnd() const { return videoEnd_; }
    int32_t GetVideoDuration() const { return videoDuration_; }  // milliseconds
    int32_t GetVideoFrameRate() const { return videoFrameRate_; }
    const aString& GetVideoFile() const { return videoFile_; }

protected:
    explicit CIncidence(int32_t type);
    // Releases the reserved frames.
    ~CIncidence() override;

    // The video part: window [t0 - before, t0 + after] around the first reserved frame.
    void SetVideoWindow(int32_t beforeMs, int32_t afterMs, int32_t frameRate, const char* sampleFile);
    // The kind's value lines of the description, before its closing line.
    virtual void AppendValuesXml(aString& xml) const;

private:
    void AppendHeadXml(aString& xml) const;
    void AppendPicturesXml(aString& xml, int32_t number) const;
    void AppendVideoXml(aString& xml, int32_t number) const;
    bool SavePictures(const aString& folder, int32_t number);
    bool SaveDescription(const aString& folder, int32_t number);

    int32_t type_;
    int32_t id_;
    int32_t unitId_;
    int32_t detectorId_;
    int32_t detectorType_;
    aString descriptions_[4];
    IDetectorHost* host_;
    CFrame* frames_[kMaxFrames];
    int32_t framesCount_;
    std::vector<std::unique_ptr<CImageVersion>> pictures_;

    bool video_;
    int64_t videoStart_;
    int64_t videoEnd_;
    int32_t videoDuration_;
    int32_t videoFrameRate_;
    aString videoFile_;
};
