// The simulated engine: loop limits taken at configuration (lane band clipping, loops the band
// misses or only touches, odd shapes), loop occupancies and vehicle lengths computed from a
// scenario the test writes and checked against the band the test works out for each car, the
// light colour and the red-lamp detection, the live-image window and focus, the grey frame and its
// JPEG, the enlarged frame, and the refusal of bad commands, sizes, indexes and configurations.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "CDib.h"
#include "CDunmarEngineProxy.h"
#include "CFrameStatus.h"
#include "CSimu.h"
#include "DSP.h"
#include "DetectionFixtures.h"
#include "EngineFixtures.h"
#include "SCarStatus.h"
#include "aScopedLock.h"

namespace {

// Shared fixture: a test writes a scenario into the fake host, configures the engine, then feeds
// it one frame status at a time through Process and reads back the result block. The real engine
// runs throughout; only the host that supplies buffers, background and scenario is faked.
class EngineTest : public ::testing::Test {
protected:
    // A fatal failure here makes googletest skip the test body, so no test runs against an engine
    // that failed to initialise.
    void SetUp() override { ASSERT_TRUE(engine_.Initialize(0)); }

    // The assertion returns from this helper only, not from the calling test, which goes on after
    // a failed load; the scenario text is printed to identify it.
    void Load(const std::string& scenario) { ASSERT_TRUE(host_.LoadScenario(folder_.Path(), scenario)) << scenario; }

    // Command 107 on buffer index showing frame status status.
    SEngineResult Process(int32_t status, int32_t index = 0)
    {
        // The buffer has to show the status before the command runs, because the engine finds the
        // frame status through the buffer it is given.
        host_.Show(index, status);
        SEngineResult result;
        // EXPECT and not ASSERT, since ASSERT can't be used in a function that returns a value.
        // True means only that the command was accepted: a paused or zoomed frame also returns
        // true, with flag 0, so callers must look at the flag.
        EXPECT_TRUE(engine_.ProcessFrame(index, result));
        return result;
    }

    // Members are built in this order and destroyed in reverse. engine_ takes the address of
    // host_, so it has to stay below it; that way the host and the log also outlive the engine.
    TempFolder folder_;
    MemoryLog log_;
    FakeEngineHost host_;
    DSP engine_{&host_};
};

// ---- loop limits ----

struct LimitsCase {
    const char* name;
    SEngineLoopRegion loop;
    // One entry for each car kind, because kinds differ in width and so meet different parts of a
    // loop. The pair -1, -1 means that the kind's lane band doesn't overlap the loop.
    int32_t lowest[6];
    int32_t highest[6];
};

// Kind widths 80, 85, 96, 97, 116, 120 around column 515: bands from 475..555 to 455..575.
const LimitsCase kLimitsCases[] = {
    {"CoversEveryBand", RectangleLoop(400, 200, 600, 260), {200, 200, 200, 200, 200, 200}, {260, 260, 260, 260, 260, 260}},
    {"LeftOfTheLane", RectangleLoop(10, 10, 100, 50), {-1, -1, -1, -1, -1, -1}, {-1, -1, -1, -1, -1, -1}},
    // Starts exactly where a car's band ends: that car never covers it, the wider ones do.
    {"TouchesTheNarrowestBand", RectangleLoop(555, 100, 600, 150), {-1, 100, 100, 100, 100, 100}, {-1, 150, 150, 150, 150, 150}},
    {"RightOfTheNarrowBands", RectangleLoop(570, 300, 630, 400), {-1, -1, -1, -1, 300, 300}, {-1, -1, -1, -1, 400, 400}},
};

class EngineLimitsTest : public EngineTest, public ::testing::WithParamInterface<LimitsCase> {};

// In the right-hand case the loop starts at column 570: kind 3, 97 wide, ends near 563 and misses
// it, while kind 4, 116 wide, ends at 573 and takes the loop's rows 300 to 400.
TEST_P(EngineLimitsTest, TakesTheRowsOfTheLoopInsideEachLaneBand)
{
    const LimitsCase& c = GetParam();
    ASSERT_TRUE(Configure(engine_, ConfigOf({c.loop})));
    SLoopLimits limits;
    ASSERT_TRUE(engine_.GetLoopLimits(0, limits));
    for (int kind = 0; kind < 6; ++kind) {
        EXPECT_EQ(c.lowest[kind], limits.lowest[kind]) << "kind " << kind;
        EXPECT_EQ(c.highest[kind], limits.highest[kind]) << "kind " << kind;
    }
}

INSTANTIATE_TEST_SUITE_P(Loops, EngineLimitsTest, ::testing::ValuesIn(kLimitsCases),
                         [](const ::testing::TestParamInfo<LimitsCase>& info) { return info.param.name; });

TEST_F(EngineTest, SlantedLoopLimitsFollowItsEdgesWithinTheBand)
{
    // A trapezoid whose lower edge falls from (400, 300) to (600, 200): inside a band [a, b] its
    // rows run from 100 to the edge's height at a.
    ASSERT_TRUE(Configure(engine_, ConfigOf({SEngineLoopRegion{400, 100, 600, 100, 600, 200, 400, 300}})));
    SLoopLimits limits;
    ASSERT_TRUE(engine_.GetLoopLimits(0, limits));
    for (int kind = 0; kind < 6; ++kind) {
        // The highest row lies at the band's left side because the edge falls to the right. Kind 0
        // is 80 wide: a = 515 - 40 = 475 and edge = 300 - 75 / 2 = 262.5. Kind 5, 120 wide, starts
        // at 455 and reaches 272.5.
        double a = 515 - FakeEngineHost::kWidths[kind] / 2;
        double edge = 300 - (a - 400) * 100.0 / 200.0;
        EXPECT_EQ(100, limits.lowest[kind]) << kind;
        // The limits are whole rows while the edge can fall on half a row, so a difference of up
        // to one row is accepted. The top edge is level and is compared exactly.
        EXPECT_NEAR(edge, limits.highest[kind], 1.0) << kind;
    }
}

TEST_F(EngineTest, LoopsOfOddShapesAreClippedWithinBounds)
{
    // Bow-tie and zig-zag quadrilaterals cross the band's lines several times.
    const SEngineLoopRegion shapes[] = {
        {450, 100, 580, 300, 580, 100, 450, 300},
        {400, 100, 600, 150, 400, 200, 600, 250},
        {300, 50, 640, 400, 0, 400, 640, 50},
    };
    for (const SEngineLoopRegion& shape : shapes) {
        ASSERT_TRUE(Configure(engine_, ConfigOf({shape})));
        SLoopLimits limits;
        ASSERT_TRUE(engine_.GetLoopLimits(0, limits));
        for (int kind = 0; kind < 6; ++kind) {
            // 50 and 400 are the extreme rows over all three shapes. The lower bound also rejects
            // -1, so each shape must be found to overlap each kind's band.
            EXPECT_GE(limits.lowest[kind], 50) << kind;
            EXPECT_LE(limits.highest[kind], 400) << kind;
            EXPECT_LE(limits.lowest[kind], limits.highest[kind]) << kind;
        }
    }
}

TEST_F(EngineTest, ClipKeepsTheChosenSideAndEmptySlots)
{
    DSP::SPolygon square;
    square.Append(0, 0);
    square.Append(100, 0);
    square.Append(100, 100);
    square.Append(0, 100);
    DSP::SPolygon left, right, none;
    DSP::ClipPolygon(square, 40, DSP::kKeepLeft, left);
    DSP::ClipPolygon(square, 40, DSP::kKeepRight, right);
    // The square lies wholly at or right of column 0, so keeping the left side leaves only a
    // touching edge. That counts as nothing, the same rule that makes a loop starting at a band's
    // end uncovered.
    DSP::ClipPolygon(square, 0, DSP::kKeepLeft, none);
    EXPECT_EQ(4, left.Count());
    EXPECT_EQ(4, right.Count());
    for (int i = 0; i < 4; ++i) {
        EXPECT_LE(left.x[i], 40);
        EXPECT_GE(right.x[i], 40);
    }
    EXPECT_EQ(0, none.Count());
    // Slots past the vertex count hold the empty mark, so code that walks the arrays can tell them
    // from real corners.
    EXPECT_EQ(DSP::kEmptyVertex, none.x[0]);
    // An empty polygon answers a minimum above its maximum, an order that no real polygon can
    // give, so comparing the two is enough to recognise it.
    EXPECT_EQ(1944, DSP::MinPolygonY(none));
    EXPECT_EQ(0, DSP::MaxPolygonY(none));
    EXPECT_EQ(0, DSP::MinPolygonY(left));
    EXPECT_EQ(100, DSP::MaxPolygonY(left));
}

TEST_F(EngineTest, ScalesLoopsToTheBackground)
{
    // On a 1280 x 960 background loop rows double, and the lane band moves with the centre.
    host_.SetBackground(1280, 960);
    // The background must be set before this call, because the limits are taken at configuration.
    // Loop coordinates stay in the 480-row image: row 100 becomes 100 x 960 / 480 = 200 and row
    // 150 becomes 300.
    ASSERT_TRUE(Configure(engine_, ConfigOf({RectangleLoop(400, 100, 600, 150)})));
    SLoopLimits limits;
    ASSERT_TRUE(engine_.GetLoopLimits(0, limits));
    EXPECT_EQ(200, limits.lowest[0]);
    EXPECT_EQ(300, limits.highest[0]);
}

// ---- occupancy ----

struct OccupancyCase {
    const char* name;
    int32_t kind;          // 0..5
    const char* keyword;   // the scenario's word for it
    // Position 0 is the bottom of the picture and 25000 the top. 8125 gives 8125 x 480 / 25000 =
    // 156, so the band ends at row 480 - 156 = 324 and, 120 rows tall, starts at 204.
    int32_t position;      // where the car stands
    int32_t loopTop;
    int32_t loopBottom;
    bool occupied;
    // Positive when the band's top edge lies inside the loop, negative when its bottom edge does.
    // With both inside, the bottom edge decides: for loop 100..400 and band 204..324, (100 - 324)
    // x 100 / 300 = -74, cut toward zero, and not the 66 that the top edge would give.
    int32_t percentage;
};

// Kind 0 is 120 rows tall, kind 4 240; a standing car is drawn heading down, so its band is
// [480 - position * 480 / 25000 - height, 480 - position * 480 / 25000).
const OccupancyCase kOccupancyCases[] = {
    {"BandEqualsLoop", 0, "CAR1", 8125, 204, 324, true, 100},           // band 204..324
    {"CoversLowerHalf", 0, "CAR1", 5000, 204, 324, true, 50},           // band 264..384
    {"CoversUpperHalf", 0, "CAR1", 11250, 204, 324, true, -50},         // band 144..264
    {"WhollyInsideKeepsTheBackEdge", 0, "CAR1", 8125, 100, 400, true, -74},  // band 204..324
    {"CoversWholeLoop", 4, "TRUCK1", 5000, 204, 324, true, 100},        // band 144..384
    {"AboveTheLoop", 0, "CAR1", 20000, 204, 324, false, 0},             // band 0..96
    {"BelowTheImage", 0, "CAR1", -10000, 204, 324, false, 0},
    {"AboveTheImage", 0, "CAR1", 40000, 0, 100, false, 0},
};

class EngineOccupancyTest : public EngineTest, public ::testing::WithParamInterface<OccupancyCase> {};

TEST_P(EngineOccupancyTest, StandingCarAgainstOneLoop)
{
    const OccupancyCase& c = GetParam();
    // The same position at time 0 and at time 1000 makes the car stand still for the whole
    // scenario, so any frame status in it would give the same band.
    std::string line = std::string(",") + c.keyword + ",1," + std::to_string(c.position) + "\n";
    Load("0" + line + "1000" + line);
    ASSERT_TRUE(Configure(engine_, ConfigOf({RectangleLoop(400, c.loopTop, 600, c.loopBottom)})));
    const CFrameStatus* status = host_.Simu().GetFrameStatus(5);
    ASSERT_NE(nullptr, status);
    // The bands in the table hold only for this heading; with the other one the car would be
    // painted elsewhere and the percentages would mean nothing.
    ASSERT_TRUE(status->GetCar(0)->heading);

    SEngineResult result = Process(5);
    EXPECT_EQ(1, result.flag);
    EXPECT_EQ(c.occupied ? 1 : 0, result.loops[0].occupied);
    if (c.occupied) {
        EXPECT_EQ(c.percentage, result.loops[0].percentage);
        EXPECT_EQ(0, result.loops[0].movement);
        EXPECT_EQ(1, result.loops[0].stationary);
        EXPECT_EQ(DSP::GetKindLength(c.kind), engine_.GetVehicleLength(0));
    } else {
        // No covered loop means no length was recorded since the engine started, so the answer is
        // still -1.
        EXPECT_EQ(-1, engine_.GetVehicleLength(0));
    }
}

INSTANTIATE_TEST_SUITE_P(Cars, EngineOccupancyTest, ::testing::ValuesIn(kOccupancyCases),
                         [](const ::testing::TestParamInfo<OccupancyCase>& info) { return info.param.name; });

// What the test expects of one loop for the cars of a frame status, worked out from the painted
// bands and the loop's own rows.
SEngineLoopResult Expected(const CFrameStatus& status, int32_t lo, int32_t hi)
{
    SEngineLoopResult entry;
    std::memset(&entry, 0, sizeof(entry));
    // An empty loop reads as stationary, so the entry starts with 1 here and zeros elsewhere; only
    // a moving car clears it.
    entry.stationary = 1;
    for (int32_t i = 0; i < status.GetCarCount(); ++i) {
        const SCarStatus* car = status.GetCar(i);
        int32_t top = 0, bottom = 0;
        // A car with no painted rows in the 480-row image is passed over and leaves the entry as
        // the cars before it set it.
        if (!PaintedBand(car->position, car->heading, FakeEngineHost::kHeights[car->kind], 480, top, bottom))
            continue;
        bool covers = false;
        // Top edge inside the loop: for loop 204..324 and top 264, 100 + (204 - 264) x 100 / 120 =
        // 50. The comparisons are strict, so a band that starts exactly on the loop's first row is
        // left to the tests below.
        if (top > lo && top < hi)
            covers = true, entry.percentage = 100 + (lo - top) * 100 / (hi - lo);
        // This has to come after the top-edge test: when the whole band fits inside the loop both
        // hold, and the bottom edge's negative value must replace the first.
        if (bottom > lo && bottom < hi)
            covers = true, entry.percentage = (lo - bottom) * 100 / (hi - lo);
        // This can't hold together with either test above, since they need the top below the
        // loop's first row or the bottom above its last.
        if (top <= lo && bottom >= hi)
            covers = true, entry.percentage = 100;
        // Written for each covering car in turn, so when two cars share a loop the later one in
        // the frame status decides all the fields.
        if (covers) {
            bool moving = status.IsCarMoving(*car);
            entry.occupied = 1;
            entry.movement = moving ? 2 : 0;
            entry.stationary = moving ? 0 : 1;
        }
    }
    return entry;
}

TEST_F(EngineTest, CarsDrivingThroughTwoLoopsMatchTheirPaintedBands)
{
    // A car driving up the image, then a van driving down, through two loops.
    Load("0,CAR1,1,-3000\n"
         "3000,CAR1,1,28000\n"
         "0,VAN1,2,30000\n"
         "3000,VAN1,2,-8000\n");
    const int32_t loops[2][2] = {{150, 220}, {300, 360}};
    // Columns 450 to 580 enclose the widest lane band, 455 to 575, so each kind overlaps the whole
    // loop and Expected can work from rows alone.
    ASSERT_TRUE(Configure(engine_, ConfigOf({RectangleLoop(450, loops[0][0], 580, loops[0][1]),
                                             RectangleLoop(450, loops[1][0], 580, loops[1][1])})));
    // Counted so that the test can't pass with loops that stay empty or cars that stand still
    // throughout, where each comparison would hold trivially.
    int occupiedFrames = 0;
    int movingFrames = 0;
    for (int32_t index = 0; index < host_.Simu().GetFrameStatusCount(); ++index) {
        const CFrameStatus* status = host_.Simu().GetFrameStatus(index);
        // Turning through the camera buffers shows that the result follows the frame status shown
        // and not the buffer that carries it.
        SEngineResult result = Process(index, index % FakeEngineHost::kBuffers);
        for (int loop = 0; loop < 2; ++loop) {
            SEngineLoopResult expected = Expected(*status, loops[loop][0], loops[loop][1]);
            const SEngineLoopResult& got = result.loops[loop];
            ASSERT_EQ(expected.occupied, got.occupied) << "status " << index << " loop " << loop;
            ASSERT_EQ(expected.stationary, got.stationary) << "status " << index << " loop " << loop;
            // For an empty loop only the occupied and stationary words are compared; the
            // percentage and movement are left open.
            if (expected.occupied) {
                ASSERT_EQ(expected.percentage, got.percentage) << "status " << index << " loop " << loop;
                ASSERT_EQ(expected.movement, got.movement) << "status " << index << " loop " << loop;
                ++occupiedFrames;
                movingFrames += got.movement == 2;
            }
        }
    }
    EXPECT_GT(occupiedFrames, 10);
    EXPECT_GT(movingFrames, 10);
}

TEST_F(EngineTest, MovingCarAndFrameZero)
{
    Load("0,CAR1,1,6000\n1000,CAR1,1,13000\n");
    // The loop spans all 480 rows, so the car is inside it in both frame statuses and only its
    // motion can change the result.
    ASSERT_TRUE(Configure(engine_, ConfigOf({RectangleLoop(400, 0, 600, 480)})));
    SEngineResult first = Process(0);
    EXPECT_EQ(1, first.loops[0].occupied);
    EXPECT_EQ(0, first.loops[0].movement);  // nothing moves in frame status 0
    EXPECT_EQ(1, first.loops[0].stationary);
    SEngineResult later = Process(6);
    EXPECT_EQ(1, later.loops[0].occupied);
    EXPECT_EQ(2, later.loops[0].movement);
    EXPECT_EQ(0, later.loops[0].stationary);
}

TEST_F(EngineTest, VehicleLengthsFollowTheKindAndStayWhenTheLoopEmpties)
{
    // The van stands at 5000 for the first second and is then driven to 60000, far above the
    // picture, which empties the loop by the last frame status.
    Load("0,VAN2,1,5000\n1000,VAN2,1,5000\n2000,VAN2,1,60000\n");
    // The second loop lies in columns 0 to 100, left of each lane band, so no vehicle can give it
    // a length.
    ASSERT_TRUE(Configure(engine_, ConfigOf({RectangleLoop(400, 204, 600, 324), RectangleLoop(0, 0, 100, 50)})));
    // Before any frame each position answers -1, and so do -1 and 15, one step outside the valid
    // range 0 to 14 at either end.
    for (int32_t position = -1; position <= 15; ++position)
        EXPECT_EQ(-1, engine_.GetVehicleLength(position)) << position;
    Process(3);
    EXPECT_EQ(8000, engine_.GetVehicleLength(0));
    EXPECT_EQ(-1, engine_.GetVehicleLength(1));
    SEngineResult gone = Process(host_.Simu().GetFrameStatusCount() - 1);
    EXPECT_EQ(0, gone.loops[0].occupied);
    // The loop is empty by now but keeps the last vehicle's length. A detector may ask only after
    // the vehicle has left, so clearing it on an empty frame would lose the measurement.
    EXPECT_EQ(8000, engine_.GetVehicleLength(0));
    EXPECT_EQ(-1, engine_.GetVehicleLength(15));
    EXPECT_EQ(6000, DSP::GetKindLength(CT_CAR_2));
    EXPECT_EQ(12000, DSP::GetKindLength(CT_TRUCK_2));
}

TEST_F(EngineTest, ALoopTouchingTheBandNeverReadsAnOffImageCarAsPresent)
{
    Load("0,CAR1,1,40000\n1000,CAR1,1,40000\n");
    // For CAR1 the loop only touches the band at column 555, so both its limits are -1. The car
    // itself stands above the picture; two values that both mean nothing must not match and read
    // as a vehicle on the loop.
    ASSERT_TRUE(Configure(engine_, ConfigOf({RectangleLoop(555, 100, 600, 150)})));
    SEngineResult result = Process(3);
    EXPECT_EQ(0, result.loops[0].occupied);
    EXPECT_EQ(-1, engine_.GetVehicleLength(0));
}

TEST_F(EngineTest, OnlyConfiguredLoopsCarryResults)
{
    Load("0,CAR1,1,8125\n1000,CAR1,1,8125\n");
    ASSERT_TRUE(Configure(engine_, ConfigOf({RectangleLoop(400, 204, 600, 324)})));
    SEngineResult result = Process(2);
    EXPECT_EQ(1, result.loops[0].occupied);
    // The result block has 15 loop slots whatever the configuration; those without a loop must be
    // zero and not hold values from elsewhere.
    for (int loop = 1; loop < 15; ++loop) {
        EXPECT_EQ(0, result.loops[loop].occupied) << loop;
        EXPECT_EQ(0, result.loops[loop].percentage) << loop;
    }
    EXPECT_EQ(0, result.lightColour[1]);
    EXPECT_EQ(0, result.lightColour[2]);
}

// ---- traffic light ----

SEngineConfig WithRedLamp(int32_t x, int32_t y)
{
    SEngineConfig config = ConfigOf({RectangleLoop(400, 204, 600, 324)});
    config.lightCount = 1;
    config.lights[0].lampCount = 2;
    // This lamp stays at a fixed place in the first slot and the red lamp follows it, so the
    // engine has to pick the red lamp out by its type and not by its slot, and only x and y vary
    // the outcome.
    config.lights[0].lamps[0] = SEngineLamp{2, 620, 100, 10};
    config.lights[0].lamps[1] = SEngineLamp{1, x, y, 10};
    return config;
}

struct LightCase {
    const char* colour;
    int32_t lampX;
    int32_t lampY;
    // The lamp's place matters for RED alone: at (640, 38) RED reads 0, while GREEN still reads 2.
    int32_t word;
};

const LightCase kLightCases[] = {
    {"RED", 621, 40, 1},   {"GREEN", 621, 40, 2}, {"AMBER", 621, 40, 3}, {"NONE", 621, 40, 0},
    {"RED", 640, 38, 0},   {"GREEN", 640, 38, 2}, {"RED", 601, 57, 1},   {"RED", 600, 38, 0},
};

class EngineLightTest : public EngineTest, public ::testing::WithParamInterface<LightCase> {};

TEST_P(EngineLightTest, ColourOfLightOne)
{
    const LightCase& c = GetParam();
    // The car is parked at 60000, out of the picture. It gives the scenario a second of frame
    // statuses without putting a vehicle on the loop.
    Load(std::string("0,TRAFFICLIGHT,") + c.colour + "\n0,CAR1,1,60000\n1000,CAR1,1,60000\n");
    ASSERT_TRUE(Configure(engine_, WithRedLamp(c.lampX, c.lampY)));
    // The lamp must lie strictly less than 20 pixels from (620, 38) in both directions: (601, 57)
    // is 19 away each way and counts, while columns 600 and 640 are exactly 20 away and don't.
    bool near = c.lampX > 600 && c.lampX < 640 && c.lampY > 18 && c.lampY < 58;
    EXPECT_EQ(near, engine_.HasRedLampDetection());
    // Counted before any frame is processed, so the line has to come from the configuration, and
    // just once.
    EXPECT_EQ(near ? 0 : 1, log_.Count("Simulation > Red traffic light no has detection, simulator red light coords (620,38)"));
    EXPECT_EQ(c.word, Process(1).lightColour[0]);
}

INSTANTIATE_TEST_SUITE_P(Colours, EngineLightTest, ::testing::ValuesIn(kLightCases),
                         [](const ::testing::TestParamInfo<LightCase>& info) {
                             // Googletest needs unique test names made of letters, digits and
                             // underscores. Colours repeat in the table, so the lamp's coordinates
                             // are added.
                             return std::string(info.param.colour) + "_RedLampAt_" + std::to_string(info.param.lampX) +
                                    "_" + std::to_string(info.param.lampY);
                         });

// ---- refusals ----

TEST_F(EngineTest, RefusesBadConfigurationsAndKeepsTheOldOne)
{
    ASSERT_TRUE(Configure(engine_, ConfigOf({RectangleLoop(400, 200, 600, 260)})));
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*spoil)(SEngineConfig&);
        const char* line;
    };
    const Case cases[] = {
        {"SixteenLoops", [](SEngineConfig& c) { c.loopCount = 16; }, "DSP: Configuration refused: 16 loops, at most 15"},
        {"NegativeLoops", [](SEngineConfig& c) { c.loopCount = -1; }, "DSP: Configuration refused: -1 loops, at most 15"},
        {"FourLights", [](SEngineConfig& c) { c.lightCount = 4; }, "DSP: Configuration refused: 4 traffic lights, at most 3"},
        {"SixLamps", [](SEngineConfig& c) { c.lightCount = 1, c.lights[0].lampCount = 6; },
         "DSP: Configuration refused: traffic light 1 has 6 lamps, at most 5"},
        {"RightOfImage", [](SEngineConfig& c) { c.loops[1].x3 = 641; },
         "DSP: Configuration refused: loop 1 point 3 (641,260) lies outside the 640 x 480 image"},
        {"AboveImage", [](SEngineConfig& c) { c.loops[1].y1 = -5; },
         "DSP: Configuration refused: loop 1 point 1 (400,-5) lies outside the 640 x 480 image"},
        {"HugeCoordinate", [](SEngineConfig& c) { c.loops[1].y4 = 2147483647; },
         "DSP: Configuration refused: loop 1 point 4 (400,2147483647) lies outside the 640 x 480 image"},
    };
    for (const Case& c : cases) {
        // Each case spoils a fresh copy, so faults don't add up. It has two loops and a first loop
        // off the lane, so a refused configuration that was partly stored would show as a loop
        // count of 2 or a lowest row of -1 instead of 200.
        SEngineConfig config = ConfigOf({RectangleLoop(0, 0, 10, 10), RectangleLoop(400, 200, 600, 260)});
        c.spoil(config);
        // Emptied for each case, so the expected line can't be one left by an earlier refusal.
        log_.Clear();
        EXPECT_FALSE(Configure(engine_, config)) << c.name;
        EXPECT_TRUE(log_.Contains(c.line)) << c.name;
        EXPECT_EQ(1, engine_.GetLoopCount()) << c.name;
        SLoopLimits limits;
        ASSERT_TRUE(engine_.GetLoopLimits(0, limits));
        EXPECT_EQ(200, limits.lowest[0]) << c.name;
    }
}

TEST_F(EngineTest, RefusesAConfigurationWithoutBackground)
{
    host_.SetBackground(0, 0);
    EXPECT_FALSE(Configure(engine_, ConfigOf({RectangleLoop(400, 200, 600, 260)})));
    EXPECT_TRUE(log_.Contains("DSP: Configuration refused: the background is 0 x 0 pixels"));
}

TEST_F(EngineTest, RefusesCommandsWithBadSizes)
{
    aScopedLock lock(engine_.GetLock());
    // One negative size and one size a byte too large, for the input and for the output in turn,
    // so each bound is tested while the other size is valid.
    const int32_t sizes[][2] = {{-1, 0}, {0, -1}, {DSP::kCommandBufferSize + 1, 0}, {0, DSP::kCommandBufferSize + 1}};
    for (const auto& size : sizes) {
        for (int32_t code : {105, 107, 108, 116}) {
            log_.Clear();
            EXPECT_FALSE(engine_.ExecCommand(code, size[0], size[1], 0)) << code;
            EXPECT_TRUE(log_.Contains("lie outside the 5039872-byte command buffer")) << code;
        }
    }
    log_.Clear();
    EXPECT_FALSE(engine_.ExecCommand(105, 100, 1, 0));
    EXPECT_TRUE(log_.Contains("DSP: Command 105 refused: 100 input bytes, the configuration has 768"));
    EXPECT_FALSE(engine_.ExecCommand(108, 27, 4, 0));
    EXPECT_TRUE(log_.Contains("DSP: Command 108 refused: 27 input bytes, the live-image block has 28"));
    EXPECT_TRUE(engine_.ExecCommand(106, 0, 0, 0));
    EXPECT_TRUE(engine_.ExecCommand(999, 0, 0, 0));
}

TEST_F(EngineTest, RefusesCommandsBeforeInitializeAndAfterRelease)
{
    DSP fresh(&host_);
    EXPECT_FALSE(fresh.ExecCommand(105, 768, 1, 0));
    EXPECT_TRUE(log_.Contains("DSP: Command 105 refused: the engine is not initialised"));
    SEngineResult result;
    EXPECT_FALSE(fresh.ProcessFrame(0, result));
    // After release the buffer is gone, and a command with sizes valid for a live engine must be
    // refused instead of reaching freed memory.
    engine_.Release();
    EXPECT_EQ(nullptr, engine_.GetCommandBuffer());
    EXPECT_FALSE(engine_.ExecCommand(107, 264, 264, 0));
    EXPECT_EQ(0, engine_.GetJpegSize());
}

TEST_F(EngineTest, RefusesAFrameOfAnUnknownBuffer)
{
    Load("0,CAR1,1,8125\n1000,CAR1,1,8125\n");
    ASSERT_TRUE(Configure(engine_, ConfigOf({RectangleLoop(400, 204, 600, 324)})));
    // Makes buffer 2 current, so the loop below can tell that a refused frame left the current
    // buffer alone.
    Process(1, 2);
    // Below the range, the first index past its end, and one far beyond it.
    for (int32_t index : {-1, FakeEngineHost::kBuffers, 1000000}) {
        log_.Clear();
        SEngineResult result;
        EXPECT_FALSE(engine_.ProcessFrame(index, result)) << index;
        EXPECT_TRUE(log_.Contains("DSP: Command 107 refused: camera buffer " + std::to_string(index) + " does not exist"));
        EXPECT_EQ(0, result.flag);
        EXPECT_FALSE(result.IsOccupancyComputed());
        EXPECT_EQ(2, engine_.GetCurrentBufferIndex());
    }
}

// ---- pause, zoom and the flag word ----

TEST_F(EngineTest, PausedOrZoomedFramesComputeNothingAndSaySo)
{
    Load("0,CAR1,1,8125\n1000,CAR1,1,8125\n");
    ASSERT_TRUE(Configure(engine_, ConfigOf({RectangleLoop(400, 204, 600, 324)})));
    host_.Simu().SetPause(true);
    SEngineResult paused = Process(2, 1);
    EXPECT_EQ(0, paused.flag);  // not the buffer index 1, which would read as computed
    EXPECT_FALSE(paused.IsOccupancyComputed());
    // A paused frame still becomes the current buffer; only the occupancy is left out.
    EXPECT_EQ(1, engine_.GetCurrentBufferIndex());
    host_.Simu().SetPause(false);
    // The pause is lifted first, so the zero flag below can come from the zoom request alone.
    host_.Simu().SetZoomRequest(true);
    SEngineResult zoomed = Process(2, 1);
    EXPECT_EQ(0, zoomed.flag);
    host_.Simu().SetZoomRequest(false);
    // The same status and buffer as before, now with pause and zoom off: the occupancy appears, so
    // the zero flags above came from those two switches.
    SEngineResult computed = Process(2, 1);
    EXPECT_EQ(1, computed.flag);
    EXPECT_EQ(1, computed.loops[0].occupied);
}

TEST_F(EngineTest, WithoutScenarioOrFrameStatusNothingIsComputed)
{
    ASSERT_TRUE(Configure(engine_, ConfigOf({RectangleLoop(400, 204, 600, 324)})));
    host_.SetHasSimu(false);
    EXPECT_EQ(0, Process(0, 3).flag);
    host_.SetHasSimu(true);
    Load("0,CAR1,1,8125\n1000,CAR1,1,8125\n");
    log_.Clear();
    // The scenario lasts one second and has no status 5000. The command is still accepted and only
    // the flag says that nothing was computed.
    EXPECT_EQ(0, Process(5000, 3).flag);
    EXPECT_TRUE(log_.Contains("DSP: Camera buffer 3 shows no frame status (5000)"));
}

// ---- current buffer, grey image and JPEG ----

TEST_F(EngineTest, FrameBecomesTheGreyImageAndItsJpeg)
{
    Load("0,CAR1,1,8125\n1000,CAR1,1,8125\n");
    EXPECT_EQ(nullptr, engine_.GetCurrentBuffer());
    host_.Paint(2, [](int32_t x, int32_t y) { return (x * 3 + y) % 256; });
    // One pixel with three different bytes: the grey value is their integer mean.
    uint8_t* odd = host_.GetCameraBuffer(2)->image.GetRow(10) + 20 * 3;
    // (10 + 20 + 32) / 3 = 20.67, cut to 20. Rounding would give 21, and taking a single channel
    // would give 10, 20 or 32; the log of the sum is not needed to tell them apart.
    odd[0] = 10, odd[1] = 20, odd[2] = 32;
    Process(1, 2);
    EXPECT_EQ(host_.GetCameraBuffer(2), engine_.GetCurrentBuffer());
    {
        // Held while the pixels are read, so the picture can't be replaced meanwhile, and given up
        // at the end of this block before the JPEG is asked for.
        aScopedLock lock(engine_.GetLock());
        const CDib& grey = engine_.GetGreyImage();
        ASSERT_EQ(8, grey.GetBitCount());
        for (int32_t y = 0; y < 480; y += 7) {
            for (int32_t x = 0; x < 640; x += 5) {
                if (!(x == 20 && y == 10)) {
                    ASSERT_EQ((x * 3 + y) % 256, grey.GetRow(y)[x]) << x << "," << y;
                }
            }
        }
        EXPECT_EQ(20, grey.GetRow(10)[20]);
    }
    std::unique_ptr<uint8_t[]> jpeg;
    int32_t length = 0;
    ASSERT_TRUE(engine_.CopyJpeg(jpeg, length));
    EXPECT_EQ(engine_.GetJpegSize(), length);
    CDib decoder;
    std::unique_ptr<uint8_t[]> rows;
    int32_t width = 0, height = 0, bits = 0, stride = 0;
    // JPEG is lossy, so the decoded picture is checked for size and depth and not pixel by pixel.
    ASSERT_TRUE(decoder.DecodeJpeg(jpeg.get(), length, rows, width, height, bits, stride));
    EXPECT_EQ(640, width);
    EXPECT_EQ(480, height);
    EXPECT_EQ(8, bits);
}

TEST_F(EngineTest, AnUnfitCameraPictureGivesNoJpegButStillItsOccupancy)
{
    Load("0,CAR1,1,8125\n1000,CAR1,1,8125\n");
    ASSERT_TRUE(Configure(engine_, ConfigOf({RectangleLoop(400, 204, 600, 324)})));
    host_.GetCameraBuffer(1)->image.Create(240, 320, 24);
    SEngineResult result = Process(2, 1);
    EXPECT_EQ(1, result.flag);
    // Occupancy comes from the frame status and not from the pixels, so a picture of the wrong
    // size costs only the grey image and its JPEG.
    EXPECT_EQ(100, result.loops[0].percentage);
    EXPECT_EQ(0, engine_.GetJpegSize());
    EXPECT_TRUE(log_.Contains("DSP: Camera buffer 1 is 320 x 240 pixels of 24 bits; the engine takes 640 x 480 of 24"));
    std::unique_ptr<uint8_t[]> jpeg;
    int32_t length = 0;
    EXPECT_FALSE(engine_.CopyJpeg(jpeg, length));
}

TEST_F(EngineTest, ZoomedGreyImageEnlargesTheLiveWindow)
{
    Load("0,CAR1,1,8125\n1000,CAR1,1,8125\n");
    host_.Paint(0, [](int32_t x, int32_t y) { return (x + 2 * y) % 251; });
    Process(1, 0);
    CDunmarEngineProxy proxy;
    ASSERT_TRUE(proxy.Initialize(&engine_, ConfigOf({})));
    char small[16];
    ASSERT_TRUE(proxy.LiveImage(0, 200, 300, 100, 200, true, nullptr, small));
    ASSERT_TRUE(engine_.IsZoom());
    int32_t left, right, top, bottom;
    engine_.GetLiveWindow(left, right, top, bottom);
    // The live window takes effect on the next processed frame, so the same frame is run again to
    // get the enlarged grey image.
    Process(1, 0);
    aScopedLock lock(engine_.GetLock());
    const CDib& grey = engine_.GetGreyImage();
    const CDib& frame = host_.GetCameraBuffer(0)->image;
    // The window is 160 x 120 pixels and fills 640 x 480 at four times the size: row 9, column 14
    // comes from window row 2, column 3. Steps of 3 and 7 share no factor with 4, so the samples
    // fall on all places within a block.
    for (int32_t row = 0; row < 480; row += 3) {
        for (int32_t column = 0; column < 640; column += 7) {
            // Memory rows: both pictures are stored bottom-up.
            const uint8_t* source = frame.GetPixels() + (top + row / 4) * frame.GetStride() + (left + column / 4) * 3;
            ASSERT_EQ(source[0], grey.GetPixels()[row * grey.GetStride() + column]) << row << "," << column;
        }
    }
}

TEST_F(EngineTest, UpscalesAFrameIntoFourByFourBlocks)
{
    host_.Paint(1, [](int32_t x, int32_t y) { return (x * 7 + y * 13) % 256; });
    uint8_t* corner = host_.GetCameraBuffer(1)->image.GetRow(479) + 639 * 3;
    // The painted pixels are grey, which would hide swapped colour bytes; three different values
    // in the last pixel show their order.
    corner[0] = 1, corner[1] = 2, corner[2] = 3;
    ASSERT_TRUE(engine_.UpscaleFrame(1));
    EXPECT_EQ(1, engine_.GetLargeImageSource());
    aScopedLock lock(engine_.GetLock());
    const CDib& large = engine_.GetLargeImage();
    const CDib& frame = host_.GetCameraBuffer(1)->image;
    for (int32_t y = 0; y < 1920; y += 3) {
        for (int32_t x = 0; x < 2560; x += 5) {
            const uint8_t* expected = frame.GetRow(y / 4) + (x / 4) * 3;
            const uint8_t* got = large.GetRow(y) + x * 3;
            ASSERT_EQ(0, std::memcmp(expected, got, 3)) << x << "," << y;
        }
    }
    // The loop's last column is 2555, taken from source column 638, so the coloured corner pixel
    // is never met there and is checked here.
    const uint8_t* last = large.GetRow(1919) + 2559 * 3;
    EXPECT_EQ(1, last[0]);
    EXPECT_EQ(3, last[2]);
}

TEST_F(EngineTest, RefusesToUpscaleAnUnknownOrUnfitBuffer)
{
    EXPECT_FALSE(engine_.UpscaleFrame(-1));
    EXPECT_TRUE(log_.Contains("DSP: Can't enlarge camera buffer -1: there is no such buffer"));
    host_.GetCameraBuffer(3)->image.Create(240, 320, 24);
    EXPECT_FALSE(engine_.UpscaleFrame(3));
    EXPECT_TRUE(log_.Contains("DSP: Can't enlarge camera buffer 3: 320 x 240 pixels of 24 bits"));
    // Neither refusal may name a source, since the large image holds no frame yet.
    EXPECT_EQ(-1, engine_.GetLargeImageSource());
}

// ---- live image and focus ----

struct WindowCase {
    const char* name;
    // These rows count from the top of the picture, while the resulting window counts from the
    // bottom: rows 100 to 200 come out as 480 - 200 = 280 to 480 - 100 = 380.
    int32_t x1, x2, y1, y2;
    bool valid;
    int32_t left, right, top, bottom;  // rows from the bottom of the picture
};

// A valid request becomes a 160 x 120 window around its centre, moved back inside the picture
// where it would stick out: centre (10, 10) gives columns 0 to 160 and not -70 to 90. Swapped
// corners are put in order. An invalid request keeps its own columns and flipped rows, so row -1
// gives 481.
const WindowCase kWindowCases[] = {
    {"Centred", 300, 340, 220, 260, true, 240, 400, 180, 300},
    {"NearTopLeft", 0, 20, 0, 20, true, 0, 160, 360, 480},
    {"NearBottomRight", 620, 640, 460, 480, true, 480, 640, 0, 120},
    {"SwappedCorners", 340, 300, 260, 220, true, 240, 400, 180, 300},
    {"TooWide", 100, 700, 100, 200, false, 100, 700, 280, 380},
    {"NegativeRow", 100, 200, -1, 200, false, 100, 200, 280, 481},
};

class EngineWindowTest : public EngineTest, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(EngineWindowTest, LiveImageWindow)
{
    const WindowCase& c = GetParam();
    Load("0,CAR1,1,8125\n1000,CAR1,1,8125\n");
    // Blocks of 2 x 2 give each inner pixel a neighbour of the other value both across and down,
    // so the focus is above zero wherever the window falls.
    host_.Paint(0, [](int32_t x, int32_t y) { return ((x / 2 + y / 2) % 2) * 200; });
    Process(1, 0);
    CDunmarEngineProxy proxy;
    ASSERT_TRUE(proxy.Initialize(&engine_, ConfigOf({})));
    int32_t focus = -7;
    char small[4];
    // The call succeeds for invalid windows too; they show only in the zoom state and in a focus
    // of 0.
    ASSERT_TRUE(proxy.LiveImage(0, c.x1, c.x2, c.y1, c.y2, true, &focus, small));
    int32_t left, right, top, bottom;
    engine_.GetLiveWindow(left, right, top, bottom);
    EXPECT_EQ(c.left, left);
    EXPECT_EQ(c.right, right);
    EXPECT_EQ(c.top, top);
    EXPECT_EQ(c.bottom, bottom);
    EXPECT_EQ(c.valid, engine_.IsZoom());
    if (c.valid) {
        EXPECT_GT(focus, 0);
    } else {
        EXPECT_EQ(0, focus);
    }
}

INSTANTIATE_TEST_SUITE_P(Windows, EngineWindowTest, ::testing::ValuesIn(kWindowCases),
                         [](const ::testing::TestParamInfo<WindowCase>& info) { return info.param.name; });

// The focus measure worked out by the test from the picture's own grey values.
int64_t ExpectedFocus(int (*grey)(int32_t, int32_t), int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    int64_t sum = 0;
    // Starting one pixel in and stopping one short keeps all four neighbours inside the window.
    for (int32_t row = top + 1; row < bottom - 1; row += 8)
        for (int32_t column = left + 1; column < right - 1; column += 8) {
            int p = grey(column, row);
            sum += std::abs(p - grey(column - 1, row)) + std::abs(p - grey(column + 1, row)) +
                   std::abs(p - grey(column, row - 1)) + std::abs(p - grey(column, row + 1));
        }
    if (sum == 0)
        return 0;
    // Two whole-number divisions in this order, each cutting its remainder. The engine's value is
    // compared exactly, so this sequence has to be kept.
    int64_t q = sum * 100 / ((right - left) / 8);
    return q < 1 ? 0 : q / ((bottom - top) / 8);
}

TEST_F(EngineTest, FocusGrowsWithSharpnessAndNeverOverflows)
{
    struct Picture {
        const char* name;
        int (*grey)(int32_t, int32_t);
    };
    // The order matters: Blurred must come right after Checkerboard, because its focus is compared
    // with the one before it.
    const Picture pictures[] = {
        {"Flat", [](int32_t, int32_t) { return 90; }},
        {"Checkerboard", [](int32_t x, int32_t y) { return ((x + y) % 2) * 255; }},
        {"Blurred", [](int32_t x, int32_t y) { return ((x / 4 + y / 4) % 2) * 255; }},
        {"Ramp", [](int32_t x, int32_t y) { return (x + y) % 256; }},
    };
    Load("0,CAR1,1,8125\n1000,CAR1,1,8125\n");
    CDunmarEngineProxy proxy;
    ASSERT_TRUE(proxy.Initialize(&engine_, ConfigOf({})));
    char small[4];
    int32_t previous = 0;
    for (const Picture& picture : pictures) {
        host_.Paint(0, [&](int32_t x, int32_t y) { return picture.grey(x, 479 - y); });  // memory rows
        Process(1, 0);
        int32_t focus = -1;
        // The window is already 160 x 120, so it isn't resized, and rows 180 to 300 are the same
        // counted from the top or the bottom. Arguments here go column, column, row, row, whereas
        // CalculateFocus takes left, top, right, bottom.
        ASSERT_TRUE(proxy.LiveImage(0, 240, 400, 180, 300, false, &focus, small));
        EXPECT_EQ(ExpectedFocus(picture.grey, 240, 180, 400, 300), focus) << picture.name;
        // The whole picture as one window: the largest sum the measure meets.
        aScopedLock lock(engine_.GetLock());
        EXPECT_EQ(ExpectedFocus(picture.grey, 0, 0, 640, 480), DSP::CalculateFocus(engine_.GetGreyImage(), 0, 0, 640, 480))
            << picture.name;
        // Sampled pixels lie at offset 1 in their 4 x 4 blocks, with all four neighbours in the
        // same block, so each difference is 0 and the focus falls from 102000 to 0.
        if (std::string(picture.name) == "Blurred") {
            EXPECT_LT(focus, previous);
        }
        previous = focus;
    }
    // 20 columns x 15 rows = 300 samples of 4 x 255 = 1020 give 306000; times 100, divided by 160
    // / 8 = 20 and then by 120 / 8 = 15, that is 102000. The fixed number guards the formula in
    // ExpectedFocus itself.
    EXPECT_EQ(102000, ExpectedFocus(pictures[1].grey, 240, 180, 400, 300));
}

TEST_F(EngineTest, FocusIsZeroBeforeAnyFrameAndForTinyOrOutsideWindows)
{
    CDunmarEngineProxy proxy;
    ASSERT_TRUE(proxy.Initialize(&engine_, ConfigOf({})));
    char small[4];
    int32_t focus = -1;
    ASSERT_TRUE(proxy.LiveImage(0, 300, 340, 220, 260, false, &focus, small));
    EXPECT_EQ(0, focus);
    aScopedLock lock(engine_.GetLock());
    // Seven columns make 7 / 8 = 0 steps, which would be a division by zero in the measure, so a
    // window this narrow answers 0.
    EXPECT_EQ(0, DSP::CalculateFocus(engine_.GetGreyImage(), 0, 0, 7, 100));
    // This window starts left of the image and the next one ends beyond 640 x 480; both would read
    // outside the pixels, so they answer 0.
    EXPECT_EQ(0, DSP::CalculateFocus(engine_.GetGreyImage(), -8, 0, 100, 100));
    EXPECT_EQ(0, DSP::CalculateFocus(engine_.GetGreyImage(), 600, 400, 700, 500));
    CDib colour;
    colour.Create(480, 640, 24);
    // The measure works on 8-bit grey pictures; one of 24 bits answers 0 even though the window
    // fits.
    EXPECT_EQ(0, DSP::CalculateFocus(colour, 0, 0, 100, 100));
}

// ---- the proxy ----

TEST_F(EngineTest, ProxyConfiguresTheEngine)
{
    CDunmarEngineProxy proxy;
    SEngineConfig config = WithRedLamp(621, 40);
    ASSERT_TRUE(proxy.Initialize(&engine_, config));
    EXPECT_EQ(&engine_, proxy.GetEngine());
    EXPECT_EQ(1, engine_.GetLoopCount());
    EXPECT_EQ(1, engine_.GetTrafficLightCount());
    EXPECT_TRUE(engine_.HasRedLampDetection());
}

TEST_F(EngineTest, ProxyRefusals)
{
    CDunmarEngineProxy proxy;
    EXPECT_FALSE(proxy.Initialize(nullptr, ConfigOf({})));
    EXPECT_TRUE(log_.Contains("CDunmarEngineProxy::Initialize: Null DSP"));
    char small[4];
    // Set to 5 to show at the end that failed calls leave the caller's focus value untouched.
    int32_t focus = 5;
    EXPECT_FALSE(proxy.LiveImage(0, 0, 10, 0, 10, false, &focus, small));
    EXPECT_TRUE(log_.Contains("CDunmarEngineProxy::LiveImage error (ExecCommand result 0)."));

    SEngineConfig bad = ConfigOf({RectangleLoop(400, 200, 600, 260)});
    bad.loopCount = 40;
    EXPECT_FALSE(proxy.Initialize(&engine_, bad));
    EXPECT_TRUE(log_.Contains("CDunmarEngineProxy::Initialize error (IsInitialized=0 || ExecCommand result 0)."));

    // The same proxy accepts a good configuration after a refused one, so a failed Initialize
    // doesn't spoil it. The next call then fails for its null buffer alone.
    ASSERT_TRUE(proxy.Initialize(&engine_, ConfigOf({})));
    EXPECT_FALSE(proxy.LiveImage(0, 0, 10, 0, 10, false, &focus, nullptr));
    EXPECT_TRUE(log_.Contains("CDunmarEngineProxy::HandleFrame smallBuffer (0) null"));
    EXPECT_EQ(5, focus);

    DSP released(&host_);
    ASSERT_TRUE(released.Initialize(0));
    released.Release();
    // The same error line was logged for the configuration with 40 loops, so the log is emptied to
    // make sure that this refusal writes its own.
    log_.Clear();
    EXPECT_FALSE(proxy.Initialize(&released, ConfigOf({})));
    EXPECT_TRUE(log_.Contains("CDunmarEngineProxy::Initialize error (IsInitialized=0 || ExecCommand result 0)."));
}

// ---- overlay text ----

TEST_F(EngineTest, OverlayLinesAreReadWithinTheBlockAndIgnored)
{
    ASSERT_TRUE(Configure(engine_, ConfigOf({RectangleLoop(400, 204, 600, 324)})));
    aScopedLock lock(engine_.GetLock());
    uint8_t* buffer = engine_.GetCommandBuffer();
    // Every slot filled up to the buffer's end: the reading stops at the block's size.
    std::memset(buffer, 'A', DSP::kCommandBufferSize);
    // The buffer holds no terminating zero anywhere, so only the size given can end the reading; a
    // string read without that limit would run past the buffer.
    EXPECT_TRUE(engine_.ExecCommand(116, DSP::kCommandBufferSize, 4, 0));
    EXPECT_TRUE(engine_.ExecCommand(116, 8292, 4, 0));
    EXPECT_TRUE(engine_.ExecCommand(116, 0, 4, 0));
    // Overlay text shares the command buffer with the configuration block; overwriting all of it
    // must leave the stored configuration as it was.
    EXPECT_EQ(1, engine_.GetLoopCount());
}

}  // namespace
