/*
 * Assembles a working frame pipeline in a temporary folder: it writes the settings and scenario,
 * then starts the simulation, the camera and the engine on a private clock. After that each
 * RunFrame takes one captured frame through the engine, the optical lights and the detectors. The
 * constructor does all the starting, and a failed step leaves the object unready with its reason
 * stored. The clock source, product type, simulation file and running detectors are shared by the
 * whole process, so two pipelines should not live at the same time.
 */
#include "FramePipeline.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "CDunmarEngineProxy.h"
#include "CFrame.h"
#include "CLogicalDetector.h"
#include "CLogicalDetectorData.h"
#include "CRedLightDetector.h"
#include "CStoppedCarDetector.h"
#include "CTrafficLightOptical.h"
#include "ProductType.h"
#include "SEngineConfig.h"

namespace {

const char kSampleDetectors[] = KIT_SOURCE_DIR "/Data/Simulator/Samples/DunmarrowPXPlus/Detectors.ini";

// Must hold each key that ReadGlobalsFile requires for DunmarrowPXPlus, GenerateVideos included,
// or Start fails. The two distributions are read only for TenbrookeMRPlus.
const char kGlobals[] =
    "[Global]\nLogLevel=3\nSystemId=42\nDescription1=Bench\nDescription2=North\nDescription3=Lane 1\n"
    "Description4=Camera 1\nGenerateVideos=0\nCompressionQuality=70\n"
    "[Engine]\nDistributionLengths=5000,8000,12000\nDistributionSpeeds=50,80,120,150,200\nCameraHeight=6500\n"
    "[Communications]\nMaxPacketSize=1400\nPassword=\n";

// One detector of each kind on the lane the cars drive (full scale, 2560 x 1920) and one optical
// light whose red lamp lies where the camera paints it.
const char kDetectors[] =
    "[Global]\nNumDetectors=5\nNumTrafficLights=1\n"
    "[TrafficLight1]\nId=9\nNumLights=3\n"
    "[Light1_1]\nType=RED\nX=2483\nY=152\nRadius=48\n"
    "[Light1_2]\nType=AMBER\nX=2483\nY=252\nRadius=48\n"
    "[Light1_3]\nType=GREEN\nX=2483\nY=352\nRadius=48\n"
    "[Detector1]\nId=1\nType=PRESENCE\nCoordinates=1800,1700,2300,1700,2300,1500,1800,1500\n"
    "AreSummariesEnabled=1\nSendSummaries=1\nSendRealTimeInfo=1\nSummariesPeriod=15\n"
    "[Detector2]\nId=2\nType=QUEUE\nCoordinates=1800,1400,2300,1400,2300,600,1800,600\n"
    "AreSummariesEnabled=1\nSendSummaries=1\nSendRealTimeInfo=1\nSummariesPeriod=15\n"
    "[Detector3]\nId=3\nType=SPEED\nCoordinates=1800,1300,2300,1300,2300,700,1800,700\n"
    "AreSummariesEnabled=1\nSendSummaries=1\nSendRealTimeInfo=1\nSummariesPeriod=15\n"
    "CalculateMetrics=1\nDistance=5000\nLength=10000\n"
    "[Detector4]\nId=4\nType=RED_LIGHT\nCoordinates=1800,1200,2300,1200,2300,800,1800,800\n"
    "AreIncidencesEnabled=1\nSendIncidences=1\nTrafficLightId=9\nRedInput=0\nAmberInput=1\nIsVideoEnabled=0\n"
    "PreVideoTimeMs=3000\nPostVideoTimeMs=2000\nCalculateMetrics=1\nDistance=5000\nLength=10000\nDelayTime=500\n"
    "[Detector5]\nId=5\nType=STOPPED_CAR\nCoordinates=1800,1000,2300,1000,2300,400,1800,400\n"
    "AreIncidencesEnabled=1\nSendIncidences=1\nTrafficLightId=9\nRedInput=0\nIsVideoEnabled=0\n"
    "PreVideoTimeMs=3000\nPostVideoTimeMs=2000\nMaxStopTime=5000\n";

// cars spread over the picture, all driving up a fifth of it in eight seconds and back, with the
// light turning red and green meanwhile.
std::string Scenario(int32_t cars)
{
    static const char* const kKinds[] = {"CAR1", "CAR2", "VAN1", "VAN2", "TRUCK1", "TRUCK2"};
    std::ostringstream text;
    // Writes one line per car, spread evenly over 25000 and moved by shift. Only the first line
    // carries the delay, so the cars of a group move together. With 5 cars, place(4000, 2500)
    // begins with "4000,CAR1,1,2500" and "0,CAR2,2,7500".
    auto place = [&](int32_t delay, int32_t shift) {
        for (int32_t car = 0; car < cars; ++car) {
            text << (car == 0 ? delay : 0) << "," << kKinds[car % 6] << "," << car + 1 << ","
                 << car * 25000 / cars + shift << "\n";
        }
    };
    place(0, 0);
    text << "0,TRAFFICLIGHT,GREEN\n";
    place(4000, 2500);
    text << "0,TRAFFICLIGHT,RED\n";
    place(4000, 5000);
    text << "0,TRAFFICLIGHT,GREEN\n";
    // Brings the cars back to their starting places, twice the time of one step up for the whole
    // way down.
    place(8000, 0);
    return text.str();
}

void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

template <class Visit>
void ForEachItem(CCollection& collection, Visit visit)
{
    // Depending on this setting, First and Next return items with or without a reference for the
    // caller. Releasing without one would free items still in use, and not releasing an owned one
    // would leak it.
    const bool owned = collection.GetAddRefOnGet();
    ICollectionItem* item = collection.First();
    while (item != nullptr) {
        visit(item);
        // Fetched before the release, because the current item is the position from which Next
        // continues and must still be alive.
        ICollectionItem* next = collection.Next(item);
        if (owned)
            item->Release();
        item = next;
    }
}

}  // namespace

FramePipeline::FramePipeline(int32_t cars) : firstDetectorType_(0), ready_(false)
{
    // Installed before Start so that the pieces it creates already run on the private clock.
    platform::SetClockSource(&clock_);
    ready_ = Start(cars);
}

FramePipeline::~FramePipeline()
{
    // The engine goes first because its host calls reach into camera_. The camera is stopped
    // before the detectors are released, and the private clock is removed only after the camera
    // and the simulation have ended. The null checks matter when Start failed early.
    engine_.reset();
    if (camera_)
        camera_->Terminate();
    unit_.ReleaseDetectors();
    // The next pipeline of the process may run its own red-light and stopped-car detectors.
    CRedLightDetector::ResetRunning();
    CStoppedCarDetector::ResetRunning();
    camera_.reset();
    simu_.Terminate();
    platform::SetClockSource(nullptr);
    // With an error code remove_all reports a failure without throwing, which a destructor must
    // not do. folder_ is empty if no temporary folder was made.
    std::error_code ignored;
    if (!folder_.empty())
        std::filesystem::remove_all(folder_, ignored);
}

int32_t FramePipeline::GetProductType() const { return DunmarrowPXPlus; }

aString FramePipeline::GetDataFolder() const { return aString(KIT_SOURCE_DIR "/Data/Simulator"); }

// Returns false so that Start can store the reason and leave in one statement.
bool FramePipeline::Fail(const std::string& error)
{
    error_ = error;
    return false;
}

bool FramePipeline::Start(int32_t cars)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "simbench.XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs a writable buffer, and the real
    // folder name is known only afterwards.
    if (mkdtemp(pattern.data()) == nullptr)
        return Fail("no temporary folder");
    folder_ = pattern;
    // Has to precede ReadGlobalsFile, where the unit copies the product type and decides by it
    // which keys it needs.
    SetProcessProductType(DunmarrowPXPlus);
    WriteFile(folder_ + "/Globals.ini", kGlobals);
    if (!unit_.ReadGlobalsFile((folder_ + "/Globals.ini").c_str()))
        return Fail("the globals file was refused");
    detectorsFile_ = kSampleDetectors;
    if (!std::filesystem::exists(detectorsFile_)) {
        detectorsFile_ = folder_ + "/Detectors.ini";
        WriteFile(detectorsFile_, kDetectors);
    }
    SEngineConfig config;
    // Also fills config with the detectors' loops, which the engine receives at the end of Start.
    if (!unit_.CreateDetector(detectorsFile_.c_str(), config))
        return Fail("the detectors file was refused: " + detectorsFile_);
    // Recorded before the camera is created, since the camera can ask its host for this type. With
    // no detectors the cast of null gives null and the type stays 0.
    ICollectionItem* first = unit_.GetDetectors()->First();
    if (const CLogicalDetector* detector = dynamic_cast<const CLogicalDetector*>(first))
        firstDetectorType_ = detector->GetRecord()->GetType();
    if (first != nullptr && unit_.GetDetectors()->GetAddRefOnGet())
        first->Release();

    const std::string scenario = folder_ + "/Simulation.ini";
    WriteFile(scenario, Scenario(cars));
    CSimu::SetSimulationFile(scenario.c_str());
    const bool loaded = simu_.Initialize();
    // The file name is shared by all CSimu objects, so it is cleared straight after loading, even
    // when loading failed.
    CSimu::SetSimulationFile("");
    if (!loaded)
        return Fail("the scenario was refused");
    camera_.reset(new CCamera(this));
    if (!camera_->Initialize())
        return Fail("the camera would not start");
    // Created after the camera, because the engine's host calls for buffers and picture sizes
    // dereference camera_.
    engine_.reset(new DSP(this));
    if (!engine_->Initialize(0))
        return Fail("the engine would not start");
    CDunmarEngineProxy proxy;
    if (!proxy.Initialize(engine_.get(), config))
        return Fail("the engine refused the loops");
    return true;
}

// Call only when IsReady is true, since the camera and engine pointers are not checked here.
bool FramePipeline::RunFrame()
{
    CFrame* frame = camera_->Capture();
    if (frame == nullptr)
        return false;
    frame->ProcessDsp(*engine_, &simu_);
    // Lights come before detectors, so that detectors tied to one by TrafficLightId work with its
    // state from this frame. Lights of another kind are skipped by the cast.
    ForEachItem(*unit_.GetTrafficLights(), [frame](ICollectionItem* item) {
        if (CTrafficLightOptical* light = dynamic_cast<CTrafficLightOptical*>(item))
            light->UpdateFromFrame(*frame);
    });
    ForEachItem(*unit_.GetDetectors(), [frame](ICollectionItem* item) {
        if (CLogicalDetector* detector = dynamic_cast<CLogicalDetector*>(item))
            detector->HandleFrame(*frame);
    });
    // Gives back the reference from Capture once the last detector has finished with the frame.
    frame->Release();
    return true;
}
