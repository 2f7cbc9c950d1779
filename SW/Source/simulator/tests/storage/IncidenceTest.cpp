// Incidences as the detectors fill them: reserved pictures (five per incidence, 24 frames in the
// process, none on TenbrookeMR), replacing and releasing them, the video window, the ids and the
// event record.
#include <gtest/gtest.h>

#include <vector>

#include "CFrame.h"
#include "CImageVersion.h"
#include "CIncidenceData.h"
#include "CIncidenceRedLight.h"
#include "CIncidenceStoppedCar.h"
#include "DetectionFixtures.h"

namespace {

// Frame times in these tests are microseconds, so i * kSecond places picture i exactly i seconds
// after zero.
const int64_t kSecond = 1000000;

// Takes over the reference that comes with a new object and releases it once when the scope ends.
// It adds no reference of its own, so a copy would release the same object a second time; where
// several are needed, the tests keep pointers to Ref.
template <class T>
struct Ref {
    explicit Ref(T* p) : ptr(p) {}
    ~Ref() { ptr->Release(); }
    T* operator->() const { return ptr; }
    T* ptr;
};

// Frames made by the test; released at the end (their reservations go with the incidences).
struct Frames {
    // Keeps the pointer so that the destructor releases it; a caller that released the frame
    // itself would drop the reference twice.
    CFrame* Make(int64_t time)
    {
        frames.push_back(MakeFrame(time));
        return frames.back();
    }
    ~Frames()
    {
        for (CFrame* frame : frames)
            frame->Release();
    }
    std::vector<CFrame*> frames;
};

}  // namespace

TEST(Incidence, FivePicturesAtMostAndNoneOnTenbrookeMR)
{
    MemoryLog log;
    FakeDetectorHost host;
    Frames frames;
    {
        // The incidence lives in an inner block so that it is destroyed while the frames are still
        // held, which lets the reservation count be read between the two.
        Ref<CIncidenceRedLight> incidence(new CIncidenceRedLight());
        incidence->SetDetector(&host, 7, 21, 4);
        for (int32_t i = 0; i < 5; ++i)
            EXPECT_TRUE(incidence->Enqueue(frames.Make(i * kSecond))) << i;
        // The process has room for 24 frames, so this sixth picture is turned away by the limit of
        // the incidence and not by the shared budget.
        EXPECT_FALSE(incidence->Enqueue(frames.Make(9 * kSecond)));
        EXPECT_TRUE(log.Contains("Incidence.Enqueue: Can't reserve image camera, free all frames complete (Frames.Count:5)"));
        EXPECT_EQ(incidence->GetFramesCount(), 5);
        // A reservation lasts as long as its frame lives. The count is therefore still 5 after
        // this block, when the incidence is gone but Frames holds a reference to each frame.
        EXPECT_EQ(CFrame::GetReservedCount(), 5);
        // An index equal to the count normally appends, but with five pictures held there is no
        // sixth place to append to.
        EXPECT_FALSE(incidence->SetImage(frames.Make(10 * kSecond), 5));
        EXPECT_EQ(incidence->GetFrameTime(4), 4 * kSecond);
        EXPECT_EQ(incidence->GetFrameTime(5), -1);
    }
    // The frames are still the test's; their reservations are gone with the incidence.
    EXPECT_EQ(CFrame::GetReservedCount(), 5);
    // The refusal above logged the very text that is checked to be absent below, so the log must
    // be emptied first.
    log.Clear();
    host.productType = 0;
    Ref<CIncidenceStoppedCar> refused(new CIncidenceStoppedCar());
    refused->SetDetector(&host, 7, 22, 5);
    EXPECT_FALSE(refused->Enqueue(frames.Make(kSecond)));
    EXPECT_FALSE(log.Contains("Can't reserve image camera"));
    // The replacement path still reserves on TenbrookeMR.
    EXPECT_TRUE(refused->SetImage(frames.Make(2 * kSecond), 0));
    EXPECT_EQ(refused->GetFramesCount(), 1);
}

TEST(Incidence, SetImageReplacesOrAppendsAndReleaseImagesFreesTheFrames)
{
    MemoryLog log;
    FakeDetectorHost host;
    Ref<CIncidenceRedLight> incidence(new CIncidenceRedLight());
    incidence->SetDetector(&host, 7, 21, 4);
    CFrame* first = MakeFrame(1 * kSecond);
    CFrame* second = MakeFrame(2 * kSecond);
    // With no pictures yet, index 1 would leave a gap at 0, so it is refused; index 0 equals the
    // count and appends.
    EXPECT_FALSE(incidence->SetImage(first, 1));  // beyond the count
    EXPECT_TRUE(incidence->SetImage(first, 0));   // appends
    EXPECT_TRUE(incidence->SetImage(second, 0));  // replaces
    EXPECT_EQ(incidence->GetFramesCount(), 1);
    EXPECT_EQ(incidence->GetFrameTime(0), 2 * kSecond);
    EXPECT_EQ(CFrame::GetReservedCount(), 2);  // the first still lives (the test's reference)
    // The first frame was replaced and has no owner but the test, so this release destroys it and
    // gives its reservation back.
    first->Release();
    EXPECT_EQ(CFrame::GetReservedCount(), 1);
    second->Release();
    EXPECT_EQ(CFrame::GetReservedCount(), 1);  // held by the incidence
    incidence->ReleaseImages();
    EXPECT_EQ(incidence->GetFramesCount(), 0);
    EXPECT_EQ(CFrame::GetReservedCount(), 0);
}

TEST(Incidence, TwentyFourFramesInTheProcess)
{
    MemoryLog log;
    FakeDetectorHost host;
    // Pointers let one incidence be destroyed at a chosen moment while the others keep their
    // pictures.
    std::vector<Ref<CIncidenceStoppedCar>*> incidences;
    for (int32_t i = 0; i < 5; ++i) {
        incidences.push_back(new Ref<CIncidenceStoppedCar>(new CIncidenceStoppedCar()));
        (*incidences.back())->SetDetector(&host, 7, 40 + i, 5);
    }
    // Frames handed on at once, as the frame processor does: only the pictures keep them.
    int32_t reserved = 0;
    // Five incidences with five places each make 25 attempts. The last one, i = 24, is the fifth
    // picture of incidence 4, so the incidence still has room and it is the process-wide budget
    // that refuses it.
    for (int32_t i = 0; i < 25; ++i) {
        CFrame* frame = MakeFrame(i * kSecond);
        reserved += (*incidences[i / 5])->Enqueue(frame) ? 1 : 0;
        frame->Release();
    }
    EXPECT_EQ(reserved, 24);
    EXPECT_EQ(CFrame::GetReservedCount(), 24);
    // A frame already reserved can be taken again: it counts once.
    EXPECT_TRUE((*incidences[1])->SetImage((*incidences[0])->GetFrame(0), 0));
    EXPECT_EQ(CFrame::GetReservedCount(), 23);  // incidence 1's first frame went
    // Incidence 0 held five pictures, one of them now shared with incidence 1. Four frames lose
    // their last reference, so the count goes from 23 to 19.
    delete incidences[0];
    EXPECT_EQ(CFrame::GetReservedCount(), 19);  // its first frame lives on in incidence 1
    // Incidence 4 holds four pictures because its fifth was refused above, so index 4 appends here
    // and the count goes from 19 to 20.
    CFrame* frame = MakeFrame(30 * kSecond);
    EXPECT_TRUE((*incidences[4])->SetImage(frame, 4));
    frame->Release();
    EXPECT_EQ(CFrame::GetReservedCount(), 20);
    for (size_t i = 1; i < incidences.size(); ++i)
        delete incidences[i];
    EXPECT_EQ(CFrame::GetReservedCount(), 0);
}

TEST(Incidence, VideoWindowAroundTheFirstPicture)
{
    MemoryLog log;
    FakeDetectorHost host;
    Frames frames;
    // The data folder is static and shared by all incidences, so the test sets it to another path
    // again at its end.
    CIncidence::SetDataFolder("/data");
    Ref<CIncidenceRedLight> red(new CIncidenceRedLight());
    red->SetDetector(&host, 7, 21, 4);
    red->Enqueue(frames.Make(10500000));
    // The arguments are milliseconds before and after the first picture. At 10500000 microseconds,
    // 3000 and 2000 give a window from 7500000 to 12500000, and the duration is reported in
    // milliseconds as 5000.
    red->SetVideo(3000, 2000);
    EXPECT_TRUE(red->HasVideo());
    EXPECT_EQ(red->GetVideoStart(), 7500000);
    EXPECT_EQ(red->GetVideoEnd(), 12500000);
    EXPECT_EQ(red->GetVideoDuration(), 5000);
    EXPECT_EQ(red->GetVideoFrameRate(), 13);
    EXPECT_STREQ(red->GetVideoFile().CStr(), "/data/Images/VideoRedLight.avi");
    CIncidenceData data;
    red->GetData(data);
    // The record splits each time into whole seconds and the rest: 7500000 becomes 7 seconds and
    // 500000 microseconds.
    const SVideoInfo video = data.GetVideoInfo();
    EXPECT_EQ(video.Width, 640);
    EXPECT_EQ(video.Height, 480);
    EXPECT_EQ(video.StartSeconds, 7u);
    EXPECT_EQ(video.StartMicroseconds, 500000u);
    EXPECT_EQ(video.EndSeconds, 12u);
    EXPECT_EQ(video.Duration, 5000u);
    EXPECT_EQ(video.Framerate, 13);

    Ref<CIncidenceStoppedCar> stopped(new CIncidenceStoppedCar());
    stopped->SetDetector(&host, 7, 22, 5);
    stopped->SetVideo(3000, 2000);  // no pictures: no window
    EXPECT_EQ(stopped->GetVideoStart(), -1);
    EXPECT_EQ(stopped->GetVideoEnd(), -1);
    EXPECT_EQ(stopped->GetVideoDuration(), 0);
    EXPECT_EQ(stopped->GetVideoFrameRate(), 1);
    EXPECT_STREQ(stopped->GetVideoFile().CStr(), "/data/Images/VideoStoppedCar.avi");
    // Long windows do not overflow.
    stopped->Enqueue(frames.Make(4000LL * kSecond));
    // 3000000 ms is 3000000000 microseconds, more than 32 bits with a sign can hold. The first
    // picture is at 4000 s, so the window starts at 1000 s and lasts 6000000 ms.
    stopped->SetVideo(3000000, 3000000);
    EXPECT_EQ(stopped->GetVideoStart(), 1000LL * kSecond);
    EXPECT_EQ(stopped->GetVideoDuration(), 6000000);
    CIncidence::SetDataFolder("../../Data/Simulator");
}

TEST(Incidence, IdsFollowTheOrderOfTheValues)
{
    MemoryLog log;
    FakeDetectorHost host;
    // Fixes the shared counter so the next ids are known: 42, then 43.
    CIncidence::SetLastId(41);
    Ref<CIncidenceRedLight> red(new CIncidenceRedLight());
    Ref<CIncidenceStoppedCar> stopped(new CIncidenceStoppedCar());
    EXPECT_EQ(red->GetId(), -1);
    // An id is given when the values are set, not on construction. The red-light incidence was
    // created first but gets its values second, so it receives the higher id.
    stopped->SetValues(5000, 6100);
    red->SetValues(52, 500, 800, 3000);
    EXPECT_EQ(stopped->GetId(), 42);
    EXPECT_EQ(red->GetId(), 43);
    EXPECT_EQ(CIncidence::GetLastId(), 43);
}

TEST(Incidence, EventRecordAndDescriptions)
{
    MemoryLog log;
    FakeDetectorHost host;
    Frames frames;
    Ref<CIncidenceRedLight> red(new CIncidenceRedLight());
    red->SetDetector(&host, 7, 21, 4);
    EXPECT_STREQ(red->GetDescription(0).CStr(), "Description 1");
    EXPECT_STREQ(red->GetDescription(3).CStr(), "Description 4");
    EXPECT_STREQ(red->GetDescription(4).CStr(), "");
    // The pictures are 76 ms apart, so picture 2 lies 152000 microseconds after 100 s and picture
    // 3 lies 228000 after it.
    for (int32_t i = 0; i < 4; ++i)
        red->Enqueue(frames.Make(100 * kSecond + i * 76000));
    red->SetValues(52, 500, 800, 3000);
    CIncidenceData data;
    red->GetData(data);
    EXPECT_EQ(data.GetUnitId(), 7);
    EXPECT_EQ(data.GetDetectorId(), 21);
    EXPECT_EQ(data.GetDetectorType(), 4);
    EXPECT_EQ(data.GetType(), 1);
    EXPECT_EQ(data.GetId(), red->GetId());
    EXPECT_EQ(data.GetImagesCount(), 4);
    EXPECT_EQ(data.GetSpeed(), 52);
    EXPECT_EQ(data.GetDelayTime(), 500);
    EXPECT_EQ(data.GetElapsedTime(), 800);
    EXPECT_EQ(data.GetAmberLightTime(), 3000);
    uint32_t seconds = 0, microseconds = 0;
    data.GetImageTimestamp(2, seconds, microseconds);
    EXPECT_EQ(seconds, 100u);
    EXPECT_EQ(microseconds, 152000u);
    // Once the frames are gone the record counts the pictures made of them: here two of four.
    const uint8_t bytes[4] = {1, 2, 3, 4};
    // Takes frames 1 and 3, so picture 1 of the new record is the one from frame 3, at 228000
    // microseconds. The times must be read before ReleaseImages, after which there are no frames
    // to ask.
    for (int32_t i = 1; i < 4; i += 2)
        red->AddPicture(new CImageVersion(bytes, 4, red->GetFrameTime(i)));
    red->ReleaseImages();
    CIncidenceData made;
    red->GetData(made);
    EXPECT_EQ(made.GetImagesCount(), 2);
    made.GetImageTimestamp(1, seconds, microseconds);
    EXPECT_EQ(seconds, 100u);
    EXPECT_EQ(microseconds, 228000u);
    // With two pictures in the record, index 2 is past the end and the timestamp comes back as
    // zero, overwriting the 100 left from the call before.
    made.GetImageTimestamp(2, seconds, microseconds);
    EXPECT_EQ(seconds, 0u);
}
