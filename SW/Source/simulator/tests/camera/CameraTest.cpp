// The synthetic camera: frames painted from the committed bitmap assets and a scenario the test
// writes, checked pixel for pixel against pictures the test composes with its own BMP reader; the
// vehicle geometry at the picture's edges, the background and traffic-light choice by product and
// first detector, the frame-status walk (wrap, pause), the capture times, the pacing through the
// test clock, the buffer pool and the refusal of missing, corrupt or unfit assets.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "CCamera.h"
#include "CFrame.h"
#include "CFrameStatus.h"
#include "CSimu.h"
#include "CameraFixtures.h"
#include "DetectionFixtures.h"
#include "SCameraBuffer.h"
#include "SFrameBuffer.h"

namespace {

// The order is the numbering of SCarStatus::kind and of the camera's car types: Compose and the
// size test index cars[] with it, so swapping two names makes every expected vehicle the wrong
// one.
const char* const kCarNames[6] = {"Car1", "Car2", "Van1", "Van2", "Truck1", "Truck2"};
// Entry 0 is the dark light. The order must stay in step with kByColour in Compose, which turns a
// status colour into an index here.
const char* const kLightNames[4] = {"TrafficLight", "TrafficLightRed", "TrafficLightGreen", "TrafficLightAmber"};

constexpr int64_t kStart = 1797588000LL * 1000000 + 123456;  // 2026-12-18 10:00:00.123456 UTC

// The expected side of every comparison: the same bitmaps the camera loads, but read by
// ReadTestBmp so that a mistake in the camera's own loader cannot hide itself.
struct Assets {
    TestPicture road, street, lights[4], cars[6];

    // The folder must end in a slash, because "Images/" is appended as it stands. After the first
    // picture that can't be read the && chain skips the rest, so a false result leaves the later
    // members unfilled.
    bool Load(const std::string& folder)
    {
        std::string images = folder + "Images/";
        bool ok = ReadTestBmp(images + "Road.bmp", road) && ReadTestBmp(images + "Street.bmp", street);
        for (int i = 0; i < 4; ++i)
            ok = ok && ReadTestBmp(images + kLightNames[i] + ".bmp", lights[i]);
        for (int i = 0; i < 6; ++i)
            ok = ok && ReadTestBmp(images + kCarNames[i] + ".bmp", cars[i]);
        return ok;
    }
};

// What the camera must show for a frame status, composed from the asset files.
TestPicture Compose(const Assets& assets, const CFrameStatus& status, bool street, bool light)
{
    // A copy, so that painting lights and cars leaves the loaded background untouched for the next
    // status.
    TestPicture picture = street ? assets.street : assets.road;
    if (light) {
        // Status colours count from red, while lights[] starts with the dark one: colour 0 gives
        // lights[1], colour 3 gives lights[0]. A colour outside 0 to 3 also falls back to the dark
        // light.
        static const int kByColour[4] = {1, 2, 3, 0};  // red, green, amber, none
        int colour = status.GetLightColour();
        picture.Paste(assets.lights[colour >= 0 && colour < 4 ? kByColour[colour] : 0], 590, 19);
    }
    // Cars are pasted after the light and in the order of the status. All share the centre column
    // 515, so where two overlap the later one covers the earlier; the camera has to paint in the
    // same order to match.
    for (int32_t i = 0; i < status.GetCarCount(); ++i) {
        const SCarStatus* car = status.GetCar(i);
        TestPicture bitmap = car->heading ? assets.cars[car->kind].Flipped() : assets.cars[car->kind];
        // Positions 0 to 25000 map to rows 480 to 0, so 12500 gives row 240. The 64-bit product
        // keeps far positions from overflowing, and the division truncates toward zero: -3000
        // gives -57, not -58, hence row 537.
        int64_t top = 480 - static_cast<int64_t>(car->position) * 480 / 25000;
        // The position marks the front of the vehicle. Moving up, the front is the top row; moving
        // down, it is the bottom edge, so the top lies one bitmap height higher: row 537 with a
        // height of 250 becomes 287.
        if (car->heading)
            top -= bitmap.height;
        // Both limits are strict: a bitmap whose top is exactly 480 or exactly -height has no row
        // inside the picture and is left out.
        if (top > -bitmap.height && top < 480)
            picture.Paste(bitmap, 515 - bitmap.width / 2, static_cast<int32_t>(top));
    }
    return picture;
}

// Each test gets its own clock, log, scenario folder and host. The cameras are locals of the
// tests, so they are destroyed before the host they point to.
class CameraTest : public ::testing::Test {
protected:
    // The camera on a scenario with the committed assets (or those of dataFolder).
    std::unique_ptr<CCamera> MakeCamera(int32_t product, int32_t firstDetector, const std::string& scenario,
                                        const std::string& dataFolder = SourceDataFolder())
    {
        // The camera gets a plain pointer to this host and does not own it. A second MakeCamera
        // call destroys the previous host, so the earlier camera must be gone by then; the tests
        // that loop keep the camera inside the loop body for this reason.
        host_.reset(new FakeCameraHost(product, firstDetector, dataFolder));
        EXPECT_TRUE(host_->LoadScenario(folder_.Path(), scenario)) << scenario;
        return std::unique_ptr<CCamera>(new CCamera(host_.get()));
    }

    // Captures frames until one shows frame status index; the frame is the caller's.
    CFrame* CaptureIndex(CCamera& camera, int32_t index)
    {
        // Captures run forward through the loop of statuses, so a wanted index may come only after
        // a wrap. 200 tries cover the longest scenario here, 52 statuses, more than three times;
        // an index that does not exist ends in null instead of an endless loop.
        for (int i = 0; i < 200; ++i) {
            CFrame* frame = camera.Capture();
            if (frame == nullptr)
                return nullptr;
            if (camera.GetCurrentIndex() == index)
                return frame;
            // Skipped frames go back at once; holding them would use up the buffer pool before the
            // wanted status is reached.
            frame->Release();
        }
        return nullptr;
    }

    // Reads the pixels through the buffer index in the frame's record. Call it before the frame is
    // released, since a later Capture may paint the next picture into a released buffer.
    TestPicture PictureOfFrame(CCamera& camera, CFrame* frame)
    {
        return PictureOf(camera.GetBuffer(frame->GetBuffer()->index)->image);
    }

    // The assertion stops a test whose reference pictures are missing, which would otherwise
    // compare against empty pictures.
    void SetUp() override { ASSERT_TRUE(assets_.Load(SourceDataFolder())) << "assets in " << SourceDataFolder(); }

    TestClock clock_{kStart};
    MemoryLog log_;
    TempFolder folder_;
    Assets assets_;
    std::unique_ptr<FakeCameraHost> host_;
};

// The first field is the delay in milliseconds after the line before. Three delays of 1000 plus a
// last second give 4 seconds of 13 statuses, 52 in all. CAR1 and TRUCK2 cross the whole picture in
// opposite directions, from outside to outside, while VAN2 stands half way up.
const char kTraffic[] =
    "# three vehicles and the light through its colours\n"
    "0,TRAFFICLIGHT,RED\n"
    "0,CAR1,1,-3000\n"
    "0,TRUCK2,2,30000\n"
    "0,VAN2,3,12500\n"
    "1000,TRAFFICLIGHT,GREEN\n"
    "0,VAN2,3,12500\n"
    "1000,TRAFFICLIGHT,AMBER\n"
    "0,CAR1,1,30000\n"
    "0,TRUCK2,2,-3000\n"
    "1000,TRAFFICLIGHT,NONE\n";

// Both sides start from the same CFrameStatus, so this checks the painting and the order of the
// statuses, not the vehicle movement worked out by the simulation.
TEST_F(CameraTest, EveryFrameOfTheScenarioIsPaintedPixelForPixel)
{
    std::unique_ptr<CCamera> camera = MakeCamera(ICameraHost::kDunmarrowPX, 3, kTraffic);
    ASSERT_TRUE(camera->Initialize()) << "";
    // The reference belongs to host_ and stays valid only until the next MakeCamera.
    const CSimu& simu = host_->Simu();
    ASSERT_EQ(camera->GetFrameStatusCount(), 52);
    EXPECT_TRUE(log_.Contains("Camera.Initialize()"));
    // One capture more than there are statuses: the 53rd must show status 0 again, painted over
    // whatever its buffer held before.
    for (int32_t n = 0; n < 53; ++n) {
        CFrame* frame = camera->Capture();
        ASSERT_NE(frame, nullptr) << n;
        int32_t index = n % 52;
        ASSERT_EQ(camera->GetCurrentIndex(), index);
        SCameraBuffer* buffer = camera->GetBuffer(frame->GetBuffer()->index);
        EXPECT_EQ(buffer->frameStatusIndex, index);
        std::string difference =
            ComparePictures(Compose(assets_, *simu.GetFrameStatus(index), true, true), PictureOf(buffer->image));
        EXPECT_EQ(difference, "") << "frame status " << index;
        frame->Release();
    }
    EXPECT_TRUE(camera->IsStreetBackground());
    EXPECT_EQ(camera->GetTrafficLightX(), 590);
    EXPECT_EQ(camera->GetTrafficLightY(), 19);
    EXPECT_EQ(camera->GetLiveFrameCount(), 0);
}

struct BackgroundCase {
    int32_t product;
    int32_t firstDetector;
    bool street;
    bool light;
};

// The two choices are independent: the cases cover three of the four combinations of background
// and light for one scenario, plus road with light in the fourth. Detector type comes from the
// first detector number, whatever the product.
TEST_F(CameraTest, BackgroundFollowsTheFirstDetectorAndTheLightTheProduct)
{
    const BackgroundCase cases[] = {
        {0, -1, true, false},  // TenbrookeMR without detectors
        {1, 1, false, false},  // TenbrookeMRPlus, speed detector first: the road
        {1, 2, true, false},   // queue detector first
        {2, 1, false, true},   // DunmarrowPX shows the light
        {3, 4, true, true},    // DunmarrowPXPlus, red-light detector first
    };
    for (const BackgroundCase& c : cases) {
        std::unique_ptr<CCamera> camera = MakeCamera(c.product, c.firstDetector, kTraffic);
        ASSERT_TRUE(camera->Initialize());
        // With 13 statuses a second, 0, 20 and 40 lie in the first, second and fourth second, so
        // the light differs between them. They must ascend, or CaptureIndex has to go round the
        // loop again.
        for (int32_t index : {0, 20, 40}) {
            CFrame* frame = CaptureIndex(*camera, index);
            ASSERT_NE(frame, nullptr);
            EXPECT_EQ(ComparePictures(Compose(assets_, *host_->Simu().GetFrameStatus(index), c.street, c.light),
                                      PictureOfFrame(*camera, frame)),
                      "")
                << "product " << c.product << ", first detector " << c.firstDetector << ", status " << index;
            frame->Release();
        }
        EXPECT_EQ(camera->IsStreetBackground(), c.street);
    }
}

// The expected rows are written out by hand instead of calling Compose, so an error in Compose's
// own position arithmetic would show up here.
struct EdgeCase {
    const char* scenario;
    int32_t index;         // frame status looked at
    bool heading;          // the heading the scenario gives the car there
    int32_t kind;
    int32_t firstRow;      // rows [firstRow, lastRow) hold the vehicle; none when equal
    int32_t lastRow;
    int32_t sourceRow;     // the bitmap row (after mirroring) painted at firstRow
};

// Each scenario keeps its car at one position for two seconds. The car then counts as moving down
// at status 0 and as moving up at status 13, the first of the second second, which is how one
// position is tested with both headings.
TEST_F(CameraTest, VehiclesAtThePictureEdgesAreClippedToTheRowsInside)
{
    const EdgeCase cases[] = {
        // At position 0 moving up the car's top row would be the bottom edge: not drawn.
        {"0,CAR1,1,0\n1000,CAR1,1,0\n", 13, false, 0, 0, 0, 0},
        // At position 0 moving down it fills the bottom rows.
        {"0,CAR1,1,0\n1000,CAR1,1,0\n", 0, true, 0, 360, 480, 0},
        // At the top edge moving up it fills the top rows; moving down it lies above the picture.
        {"0,CAR1,1,25000\n1000,CAR1,1,25000\n", 13, false, 0, 0, 120, 0},
        {"0,CAR1,1,25000\n1000,CAR1,1,25000\n", 0, true, 0, 0, 0, 0},
        // Half way up, an odd width.
        {"0,CAR2,1,12500\n1000,CAR2,1,12500\n", 13, false, 1, 240, 366, 0},
        // Leaving over the top: its front rows are gone.
        {"0,TRUCK2,1,30000\n1000,TRUCK2,1,30000\n", 13, false, 5, 0, 154, 96},
        // Entering from below moving down: only its front part shows.
        {"0,TRUCK2,1,-3000\n1000,TRUCK2,1,-3000\n", 0, true, 5, 287, 480, 0},
        // Far below and far above: nothing.
        {"0,VAN1,1,-100000\n1000,VAN1,1,-100000\n", 13, false, 2, 0, 0, 0},
        {"0,VAN1,1,100000\n1000,VAN1,1,100000\n", 0, true, 2, 0, 0, 0},
    };
    for (const EdgeCase& c : cases) {
        std::unique_ptr<CCamera> camera = MakeCamera(0, -1, c.scenario);
        ASSERT_TRUE(camera->Initialize());
        CFrame* frame = CaptureIndex(*camera, c.index);
        ASSERT_NE(frame, nullptr);
        // Guards the table: if the simulation gave the other heading, the picture would differ for
        // a reason that has nothing to do with clipping.
        ASSERT_EQ(host_->Simu().GetFrameStatus(c.index)->GetCar(0)->heading, c.heading) << c.scenario;
        const TestPicture car = c.heading ? assets_.cars[c.kind].Flipped() : assets_.cars[c.kind];
        TestPicture expected = assets_.street;
        // Integer division, so an odd width puts the extra column on the right of 515. The camera
        // must round the same way or the whole car shifts by one pixel.
        const int32_t left = 515 - car.width / 2;
        // Row firstRow takes bitmap row sourceRow and the rest follow one by one. TRUCK2 at 30000
        // has its top at 480 - 576 = -96, so picture row 0 shows bitmap row 96 and 250 - 96 = 154
        // rows remain.
        for (int32_t y = c.firstRow; y < c.lastRow; ++y) {
            // Three bytes are one 24-bit pixel.
            for (int32_t x = 0; x < car.width; ++x)
                std::memcpy(expected.At(left + x, y), car.At(x, c.sourceRow + y - c.firstRow), 3);
        }
        EXPECT_EQ(ComparePictures(expected, PictureOfFrame(*camera, frame)), "")
            << c.scenario << " status " << c.index;
        frame->Release();
    }
}

TEST_F(CameraTest, StatusesRepeatInALoopAndStandStillWhilePaused)
{
    std::unique_ptr<CCamera> camera = MakeCamera(0, -1, "0,STATUS,1\n1000,STATUS,1\n");
    ASSERT_TRUE(camera->Initialize());
    ASSERT_EQ(camera->GetFrameStatusCount(), 26);
    // Before the first capture there is no current status, and the first capture steps from -1 to
    // 0.
    EXPECT_EQ(camera->GetCurrentIndex(), -1);
    std::vector<int32_t> shown;
    // 28 captures over 26 statuses end on index 1, the value the paused captures below must
    // repeat.
    for (int n = 0; n < 28; ++n) {
        CFrame* frame = camera->Capture();
        ASSERT_NE(frame, nullptr);
        shown.push_back(camera->GetBuffer(frame->GetBuffer()->index)->frameStatusIndex);
        frame->Release();
    }
    for (int n = 0; n < 28; ++n)
        EXPECT_EQ(shown[n], n % 26) << n;
    host_->Simu().SetPause(true);
    for (int n = 0; n < 3; ++n) {
        CFrame* frame = camera->Capture();
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(camera->GetCurrentIndex(), 1);
        frame->Release();
    }
    host_->Simu().SetPause(false);
    // Resuming goes on with the next status, 2: frames captured during the pause count for nothing
    // in the walk.
    CFrame* frame = camera->Capture();
    EXPECT_EQ(camera->GetCurrentIndex(), 2);
    frame->Release();
}

// The pause must not hold the index at -1: the first capture still steps to status 0, and only
// after that does it stand still.
TEST_F(CameraTest, AScenarioPausedFromTheStartShowsItsFirstStatus)
{
    std::unique_ptr<CCamera> camera = MakeCamera(0, -1, "0,CAR1,1,1000\n1000,CAR1,1,2000\n");
    ASSERT_TRUE(camera->Initialize());
    host_->Simu().SetPause(true);
    for (int n = 0; n < 2; ++n) {
        CFrame* frame = camera->Capture();
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(camera->GetCurrentIndex(), 0);
        EXPECT_EQ(ComparePictures(Compose(assets_, *host_->Simu().GetFrameStatus(0), true, false),
                                  PictureOfFrame(*camera, frame)),
                  "");
        frame->Release();
    }
}

// The time a frame must carry when it takes the wall clock: whole milliseconds.
int64_t WallTime(int64_t now) { return now / 1000 * 1000; }

TEST_F(CameraTest, FramesWithCarsAre76MillisecondsApartAndOthersTakeTheWallClock)
{
    // 13 statuses without a car, then a car from the second second on.
    std::unique_ptr<CCamera> camera = MakeCamera(0, -1, "1000,CAR1,1,0\n1000,CAR1,1,5000\n");
    ASSERT_TRUE(camera->Initialize());
    ASSERT_EQ(camera->GetFrameStatusCount(), 39);
    // The start has 123456 microseconds, so the stamp of frame 0 must drop the last 456 to be
    // whole milliseconds.
    clock_.Set(kStart);
    std::vector<int64_t> times, clocks;
    for (int n = 0; n < 39 + 2; ++n) {
        CFrame* frame = camera->Capture();
        ASSERT_NE(frame, nullptr);
        times.push_back(frame->GetTime());
        // Read after Capture, which may itself move the test clock while it waits for its period;
        // a reading taken before would be up to 76 ms too early for the comparison with WallTime.
        clocks.push_back(clock_.NowMicroseconds());
        const SFrameBuffer* record = frame->GetBuffer();
        // The record splits the time into seconds and microseconds; together they must give back
        // exactly what GetTime reports.
        EXPECT_EQ(record->seconds * 1000000 + record->microseconds, frame->GetTime());
        EXPECT_EQ(record->microseconds % 1000, 0);
        // Keep the wall clock running a little apart from the camera's own time.
        clock_.Advance(5000);
        frame->Release();
    }
    for (int n = 0; n < 13; ++n)
        EXPECT_EQ(times[n], WallTime(clocks[n])) << "frame " << n << " has no car";
    // From the first frame with a car on, the camera's own time runs on from the last stamp.
    for (int n = 13; n < 39; ++n)
        EXPECT_EQ(times[n] - times[n - 1], 76000) << "frame " << n;
    // Status 0 again: the wall clock, then 76 ms steps from there (status 1 has no car either).
    EXPECT_EQ(times[39], WallTime(clocks[39]));
    EXPECT_EQ(times[40], WallTime(clocks[40]));
}

// The first frame has a car but no earlier stamp to run on from, so it takes the wall clock.
// 950000 + 76000 = 1026000 microseconds, which must be stored as one more second and 26000, not as
// a microsecond field above 999999.
TEST_F(CameraTest, CaptureTimeCarriesIntoTheNextSecond)
{
    std::unique_ptr<CCamera> camera = MakeCamera(0, -1, "0,CAR1,1,0\n1000,CAR1,1,5000\n");
    ASSERT_TRUE(camera->Initialize());
    clock_.Set(1797588000LL * 1000000 + 950000);
    CFrame* first = camera->Capture();
    CFrame* second = camera->Capture();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->GetBuffer()->seconds, 1797588000);
    EXPECT_EQ(first->GetBuffer()->microseconds, 950000);
    EXPECT_EQ(second->GetBuffer()->seconds, 1797588001);
    EXPECT_EQ(second->GetBuffer()->microseconds, 26000);
    EXPECT_EQ(second->GetTime() - first->GetTime(), 76000);
    first->Release();
    second->Release();
}

TEST_F(CameraTest, CapturesArePacedTo76MillisecondsOnTheTickClock)
{
    std::unique_ptr<CCamera> camera = MakeCamera(0, -1, "0,STATUS,1\n");
    ASSERT_TRUE(camera->Initialize());
    const int64_t start = clock_.NowMicroseconds();
    // Returns the milliseconds since start at which the capture finished. The wait moves the test
    // clock, so the pacing is measured without any real delay.
    auto captureAt = [&]() {
        CFrame* frame = camera->Capture();
        EXPECT_NE(frame, nullptr);
        if (frame != nullptr)
            frame->Release();
        return (clock_.NowMicroseconds() - start) / 1000;
    };
    EXPECT_EQ(captureAt(), 0) << "the first capture does not wait";
    clock_.Advance(50000);
    EXPECT_EQ(captureAt(), 76) << "waits the rest of the period";
    clock_.Advance(100000);
    EXPECT_EQ(captureAt(), 176) << "a late capture does not wait";
    // The period counts from the last actual capture, 176 + 76 = 252. A fixed grid of 76 ms would
    // have given 228.
    EXPECT_EQ(captureAt(), 252);
    // The tick count wraps: the wait is worked out by difference.
    clock_.Set((static_cast<int64_t>(UINT32_MAX) - 30) * 1000);
    camera->Capture()->Release();
    const int64_t beforeWrap = clock_.NowMicroseconds();
    camera->Capture()->Release();
    EXPECT_EQ((clock_.NowMicroseconds() - beforeWrap) / 1000, 76);
}

// Despite the waiting in the name, Capture does not block on an empty pool: it returns null at
// once, and the caller tries again after a release.
TEST_F(CameraTest, ANewCaptureWaitsForAReleasedBuffer)
{
    std::unique_ptr<CCamera> camera = MakeCamera(0, -1, "0,STATUS,1\n");
    ASSERT_TRUE(camera->Initialize());
    std::vector<CFrame*> held;
    for (int n = 0; n < CCamera::kBufferCount; ++n) {
        CFrame* frame = camera->Capture();
        ASSERT_NE(frame, nullptr) << n;
        held.push_back(frame);
    }
    EXPECT_EQ(camera->GetFreeBufferCount(), 0);
    EXPECT_EQ(camera->GetLiveFrameCount(), CCamera::kBufferCount);
    const int32_t before = camera->GetCurrentIndex();
    EXPECT_EQ(camera->Capture(), nullptr);
    EXPECT_EQ(camera->GetCurrentIndex(), before) << "no frame status is used up without a buffer";
    // Read the index before the release; afterwards the frame is no longer the test's to use. With
    // every other buffer held, the next capture has no choice but this one.
    const int32_t freed = held[7]->GetBuffer()->index;
    held[7]->Release();
    held.erase(held.begin() + 7);
    CFrame* frame = camera->Capture();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetBuffer()->index, freed);
    held.push_back(frame);
    for (CFrame* f : held)
        f->Release();
    EXPECT_EQ(camera->GetLiveFrameCount(), 0);
    // The next capture takes every buffer back and uses one.
    camera->Capture()->Release();
    EXPECT_EQ(camera->GetFreeBufferCount(), CCamera::kBufferCount - 1);
}

// Fixes the least size of the pool: kMaxReservedFrames, 12 queued frames and one being captured
// must all fit in kBufferCount. Raising the reservation limit alone would break this.
TEST_F(CameraTest, CaptureGoesOnWhileIncidencesHoldEveryReservableFrame)
{
    std::unique_ptr<CCamera> camera = MakeCamera(0, -1, "0,STATUS,1\n");
    ASSERT_TRUE(camera->Initialize());
    std::vector<CFrame*> reserved, queued;
    for (int n = 0; n < CFrame::kMaxReservedFrames; ++n) {
        CFrame* frame = camera->Capture();
        ASSERT_NE(frame, nullptr);
        // The reservation takes its own reference, so the Release after it gives up only the
        // reference from Capture and the buffer stays in use.
        ASSERT_TRUE(frame->ReserveImage());
        frame->Release();  // the reservation's reference stays
        reserved.push_back(frame);
    }
    // The frame processor's 11 pending frames and its latest one.
    for (int n = 0; n < 12; ++n) {
        CFrame* frame = camera->Capture();
        ASSERT_NE(frame, nullptr) << n;
        queued.push_back(frame);
    }
    CFrame* frame = camera->Capture();
    EXPECT_NE(frame, nullptr) << "the camera must not stall while the reservations are spent";
    if (frame != nullptr)
        frame->Release();
    for (CFrame* f : reserved)
        f->Release();
    for (CFrame* f : queued)
        f->Release();
    // The count is static and shared by all cameras of the process, so a reservation left over
    // here would reduce what later tests can reserve.
    EXPECT_EQ(CFrame::GetReservedCount(), 0);
}

TEST_F(CameraTest, CarSizesComeFromTheBitmaps)
{
    std::unique_ptr<CCamera> camera = MakeCamera(0, -1, "0,STATUS,1\n");
    EXPECT_EQ(camera->GetCarHeight(0), -1) << "nothing loaded yet";
    ASSERT_TRUE(camera->Initialize());
    for (int kind = 0; kind < 6; ++kind) {
        EXPECT_EQ(camera->GetCarWidth(kind), assets_.cars[kind].width) << kCarNames[kind];
        EXPECT_EQ(camera->GetCarHeight(kind), assets_.cars[kind].height) << kCarNames[kind];
    }
    // Drops the lines from before, so that the two messages below can come only from the calls
    // with a bad type.
    log_.Clear();
    // The two getters answer a bad type differently: the height is -1, the width falls back to
    // that of type 0. Both log the type, and callers can detect the error only from the height.
    EXPECT_EQ(camera->GetCarHeight(6), -1);
    EXPECT_EQ(camera->GetCarWidth(-1), assets_.cars[0].width);
    EXPECT_TRUE(log_.Contains("Undefined CarType 6"));
    EXPECT_TRUE(log_.Contains("Undefined CarType -1"));
    // 1000 ms / 76 ms is 13.16, which gives the whole rate of 13 and the 13 statuses for each
    // second of a scenario.
    EXPECT_EQ(camera->GetFrameRate(), 13);
    EXPECT_EQ(camera->GetBackgroundWidth(), 640);
    EXPECT_EQ(camera->GetBackgroundHeight(), 480);
    EXPECT_EQ(camera->GetBuffer(-1), nullptr);
    EXPECT_EQ(camera->GetBuffer(CCamera::kBufferCount), nullptr);
    ASSERT_NE(camera->GetBuffer(0), nullptr);
}

TEST_F(CameraTest, TerminateDropsTheBitmapsAndCapturesNothingMore)
{
    std::unique_ptr<CCamera> camera = MakeCamera(2, -1, "0,STATUS,1\n");
    ASSERT_TRUE(camera->Initialize());
    // Held across Terminate on purpose: its buffer must outlive the bitmaps so that the later
    // Release has somewhere to return it.
    CFrame* alive = camera->Capture();
    ASSERT_NE(alive, nullptr);
    camera->Terminate();
    EXPECT_EQ(camera->Capture(), nullptr);
    EXPECT_EQ(camera->GetCarHeight(0), -1);
    alive->Release();  // a frame released after Terminate still returns its buffer
    EXPECT_EQ(camera->GetLiveFrameCount(), 0);
    ASSERT_TRUE(camera->Initialize()) << "the camera can start again";
    CFrame* frame = camera->Capture();
    ASSERT_NE(frame, nullptr);
    frame->Release();
}

// One change to a copy of the assets and what the camera must say about it.
struct AssetFault {
    const char* description;
    int32_t product;
    const char* file;   // in Images/
    int fault;          // 0 removed, 1 cut to half, 2 not a bitmap, 3 8 bits, 4 320 x 240
    const char* line;   // expected; "<path>" stands for the file's path
    bool initializes;
};

// Each case works on a fresh copy of the assets with one file changed. Product 0 without detectors
// shows the street, yet a missing Road.bmp still stops it: both backgrounds are required, while
// the lights are required only by products that show them.
TEST_F(CameraTest, MissingCorruptOrUnfitAssetsAreRefused)
{
    const AssetFault faults[] = {
        {"road missing", 0, "Road.bmp", 0, "Can't load '<path>'", false},
        {"street cut short", 1, "Street.bmp", 1, "Can't load '<path>'", false},
        {"street too small", 1, "Street.bmp", 4, "a background must be 640 x 480 pixels of 24 bits", false},
        {"road of 8 bits", 2, "Road.bmp", 3, "a background must be 640 x 480 pixels of 24 bits", false},
        {"amber light missing", 2, "TrafficLightAmber.bmp", 0, "Can't load TrafficLightAmber.bmp", false},
        {"dark light of 8 bits", 3, "TrafficLight.bmp", 3, "Can't load TrafficLight.bmp", false},
        {"red light not a bitmap", 3, "TrafficLightRed.bmp", 2, "Can't load TrafficLightRed.bmp", false},
        {"lights unused by TenbrookeMRPlus", 1, "TrafficLightGreen.bmp", 0, "", true},
        {"van missing", 0, "Van2.bmp", 0, "Can't open file:<path>", false},
        {"van missing, named", 0, "Van2.bmp", 0, "Can't initialize Van2", false},
        {"truck not a bitmap", 0, "Truck1.bmp", 2, "CCamera::LoadCar DIB CAN'T LOAD FILE 2.1", false},
        {"truck not a bitmap, named", 0, "Truck1.bmp", 2, "Can't initialize Truck1", false},
        {"car cut short", 0, "Car2.bmp", 1, "Can't initialize Car2", false},
        {"car of 8 bits", 0, "Car1.bmp", 3, "a vehicle bitmap must have 24", false},
    };
    for (const AssetFault& f : faults) {
        TempFolder data;
        std::filesystem::create_directory(data.Path() + "/Images");
        for (const auto& entry : std::filesystem::directory_iterator(SourceDataFolder() + "Images"))
            std::filesystem::copy(entry.path(), data.Path() + "/Images/" + entry.path().filename().string());
        // Must be spelled exactly as the camera builds it from the data folder, "Images/" and the
        // name, because the expected log line contains this path literally. That is also why the
        // folder is passed below with its closing slash.
        const std::string path = data.Path() + "/Images/" + f.file;
        switch (f.fault) {
        case 0: std::filesystem::remove(path); break;
        case 1: std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2); break;
        case 2: std::ofstream(path, std::ios::trunc) << "GIF89a not a bitmap at all"; break;
        // The size is right for a background and only the depth is wrong; the next case is the
        // reverse. Each thus fails for one reason.
        case 3: WriteTestBmp(path, 640, 480, 8, 90); break;
        case 4: WriteTestBmp(path, 320, 240, 24, 90); break;
        }
        std::unique_ptr<CCamera> camera = MakeCamera(f.product, -1, "0,STATUS,1\n", data.Path() + "/");
        log_.Clear();
        EXPECT_EQ(camera->Initialize(), f.initializes) << f.description;
        std::string line = f.line;
        size_t at = line.find("<path>");
        // 6 is the length of "<path>". An empty expected line has no placeholder and is not looked
        // up in the log at all.
        if (at != std::string::npos)
            line.replace(at, 6, path);
        EXPECT_TRUE(line.empty() || log_.Contains(line)) << f.description << ": no line \"" << line << "\"";
        // Capturing after a failed Initialize must give null, so a caller that ignores the result
        // gets no half-loaded picture.
        CFrame* frame = camera->Capture();
        EXPECT_EQ(frame != nullptr, f.initializes) << f.description;
        if (frame != nullptr)
            frame->Release();
    }
}

TEST_F(CameraTest, AScenarioWithoutFramesIsRefused)
{
    // No LoadScenario call is made on this host, so its simulation exists but has no status. The
    // second host reports no simulation at all, and both must be refused.
    FakeCameraHost empty(2, -1, SourceDataFolder());
    CCamera camera(&empty);
    EXPECT_FALSE(camera.Initialize());
    EXPECT_TRUE(log_.Contains("Camera: The scenario has no frame status to show"));
    EXPECT_EQ(camera.Capture(), nullptr);

    FakeCameraHost none(2, -1, SourceDataFolder());
    none.SetHasSimu(false);
    CCamera without(&none);
    EXPECT_FALSE(without.Initialize());
    EXPECT_EQ(without.Capture(), nullptr);
}

TEST_F(CameraTest, TheAssetGeneratorMakesTheCommittedBitmaps)
{
    TempFolder out;
    // Starts as a failure, so that a command which sets no exit status is not taken for a success.
    int status = -1;
    RunCommand(std::string(KIT_PYTHON) + " " + SourceDataFolder() + "Images/make_assets.py " + out.Path(), &status);
    ASSERT_EQ(status, 0);
    const std::string names[] = {"Road", "Street", "TrafficLight", "TrafficLightRed", "TrafficLightGreen",
                                 "TrafficLightAmber", "Car1", "Car2", "Van1", "Van2", "Truck1", "Truck2"};
    for (const std::string& name : names) {
        const std::string made = out.Path() + "/" + name + ".bmp";
        const std::string committed = SourceDataFolder() + "Images/" + name + ".bmp";
        // Compared byte for byte, headers included, so the generator has to give the same output
        // on every run.
        EXPECT_EQ(TempFolder::Read(made), TempFolder::Read(committed)) << name;
        std::string kind = RunCommand("file -b " + committed);
        EXPECT_NE(kind.find("PC bitmap, Windows 3.x format"), std::string::npos) << name << ": " << kind;
        EXPECT_NE(kind.find(" x 24"), std::string::npos) << name << ": " << kind;
    }
    EXPECT_NE(RunCommand("file -b " + SourceDataFolder() + "Images/Road.bmp").find("640 x 480 x 24"), std::string::npos);
    // Vehicles fit the lane and the light sits right of it, inside the picture.
    for (const TestPicture& car : assets_.cars) {
        // A bitmap of 250 columns centred on 515 spans 390 to 640, just reaching the right edge. A
        // wider one would need clipping at the side, not only at the top and bottom.
        EXPECT_LE(car.width, 250);
        EXPECT_LE(car.height, 480);
    }
    // The light is painted from column 590, which leaves at most 50 columns for it.
    EXPECT_LE(590 + assets_.lights[0].width, 640);
}

}  // namespace
