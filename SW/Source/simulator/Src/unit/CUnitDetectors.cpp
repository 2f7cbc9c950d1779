// CUnit: detectors and traffic lights of the detectors file.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "CLight.h"
#include "CLogicalDetectorData.h"
#include "CLoop.h"
#include "CPresenceDetector.h"
#include "CPresenceDetectorData.h"
#include "CQueueDetector.h"
#include "CQueueDetectorData.h"
#include "CRedLightDetector.h"
#include "CRedLightDetectorData.h"
#include "CRegion.h"
#include "CSpeedDetector.h"
#include "CSpeedDetectorData.h"
#include "CStoppedCarDetector.h"
#include "CStoppedCarDetectorData.h"
#include "CTrafficLightData.h"
#include "CTrafficLightIO.h"
#include "CTrafficLightOptical.h"
#include "CUnit.h"
#include "Config.h"
#include "SEngineConfig.h"
#include "UnitRoutines.h"
#include "aLog.h"

// Turns the detectors file into detectors, traffic lights and the engine's tables of loops and
// lamps. CreateDetector builds the lights first, then takes each detector section through one
// settings struct: ReadDetectorSettings and its helpers fill and check it, FindTrafficLights binds
// a light into it, and BuildDetector makes the runtime and configuration copies from it. Both
// copies are initialized from serialized records, and the runtime copy's loops get their engine
// positions. productType_ must be set beforehand, because it decides which video keys are read.
// The finished objects stay with the unit until ReleaseDetectors.
struct CUnit::SDetectorSettings {
    int32_t id = 0;
    int32_t type = 0;
    // The two incidence flags are read only for red-light and stopped-car detectors, and the next
    // four fields only for the other kinds. The half that is not read keeps these defaults and
    // still goes into the record.
    bool areIncidencesEnabled = false;
    bool sendIncidences = false;
    bool areSummariesEnabled = false;
    bool sendSummaries = false;
    bool sendRealTimeInformation = false;
    int32_t summariesPeriod = 0;
    CRegion region;  // full scale, as in the file
    // Metrics, distance and length are read for speed and red-light detectors only.
    bool calculateMetrics = false;
    int32_t distance = 0;
    int32_t length = 0;
    int32_t delayTime = 0;
    // A negative id asks for a light driven by the inputs; zero or more must match the Id of a
    // light in the same file.
    int32_t trafficLightId = 0;
    int32_t redInput = 0;
    int32_t amberInput = 0;
    int32_t maxStopTime = 0;
    // Stays false, with both times 0, unless the product is DunmarrowPXPlus and the section
    // enables video.
    bool isVideoEnabled = false;
    int32_t preVideoTimeMs = 0;
    int32_t postVideoTimeMs = 0;
    // The bound lights (borrowed): runtime (optical or IO) and configuration (optical or none).
    CTrafficLight* light = nullptr;
    CTrafficLight* confLight = nullptr;
};

namespace {

// Ties a lamp word of the file to two separate numberings: the traffic-light record stores
// lampType, while the engine block stores colourCode.
struct SLampType {
    const char* word;
    int32_t lampType;    // the record's lamp type
    int32_t colourCode;  // the engine's colour code
};

const SLampType kLampTypes[] = {
    {"RED", CLight::kTypeRed, 1},
    {"GREEN", CLight::kTypeGreen, 2},
    {"AMBER", CLight::kTypeAmber, 3},
    {"OTHER", CLight::kTypeOther, 4},
};

// Four corners as x,y pairs, in the order x1,y1 to x4,y4.
constexpr int32_t kCoordinateCount = 8;

// Reads the keys of one section of the detectors file; every miss logs the unit's line.
class CSectionReader {
public:
    CSectionReader(const Config& file, const char* path) : file_(file), path_(path) {}

    // Logs the miss itself, so callers can chain reads with || or && and stop at the first failure
    // without a message of their own.
    bool Int(const aString& key, int32_t& value) const
    {
        if (file_.GetInt(key.CStr(), value))
            return true;
        Missing(key);
        return false;
    }
    // An integer kept as one byte: the flag is set only when that byte is 1.
    bool Flag(const aString& key, bool& value) const
    {
        int32_t number = 0;
        if (!Int(key, number))
            return false;
        // The cast keeps the low eight bits: 257 becomes 1 and sets the flag, while 2 and -1 (255)
        // leave it clear.
        value = static_cast<uint8_t>(number) == 1;
        return true;
    }
    bool Text(const aString& key, aString& value) const
    {
        if (file_.GetString(key.CStr(), value))
            return true;
        Missing(key);
        return false;
    }
    // Also serves for a value that is present but unusable, such as an unknown detector type.
    void Missing(const aString& key) const
    {
        aLog::Error("Unit: '%s' Missing or wrong configuration parameter (%s)", path_, key.CStr());
    }
    void Invalid(const aString& key, int32_t value) const
    {
        aLog::Error("Unit: '%s' Invalid configuration parameter (%s=%d)", path_, key.CStr(), value);
    }

private:
    // Both members are borrowed, so a reader must not outlive the Config or the path it was made
    // with.
    const Config& file_;
    const char* path_;
};

// The format must hold exactly one %d, which receives the section number counted from 1.
aString Key(const char* format, int32_t number) { return aString::Format(format, number); }

// The result points into the static table and must not be freed; null means the word is unknown.
const SLampType* FindLampType(const aString& word)
{
    for (const SLampType& entry : kLampTypes)
        if (word.Compare(entry.word) == 0)
            return &entry;
    return nullptr;
}

// Integer division drops the remainder, so 2557 and 2559 both become 639. The configuration copy
// is therefore built from the file's own region, not by scaling this one up again.
CRegion QuarterRegion(const CRegion& r)
{
    const int32_t s = CUnit::kScale;
    return CRegion(r.GetX1() / s, r.GetY1() / s, r.GetX2() / s, r.GetY2() / s, r.GetX3() / s, r.GetY3() / s,
                   r.GetX4() / s, r.GetY4() / s);
}

}  // namespace

// A false return leaves the collections and engineConfig partly filled; nothing is rolled back
// here, and ReleaseDetectors is what frees the objects.
bool CUnit::CreateDetector(const char* path, SEngineConfig& engineConfig)
{
    aLog::Verbose("CUnit::CreateDetector '%s'", path);
    const Config file(path);
    int32_t detectorCount = 0;
    int32_t lightCount = 0;
    if (!file.GetInt("Global/NumDetectors", detectorCount)) {
        aLog::Error("Unit: '%s' Missing or wrong configuration parameter (Global/NumDetectors)", path);
        return false;
    }
    if (!file.GetInt("Global/NumTrafficLights", lightCount)) {
        aLog::Error("Unit: '%s' Missing or wrong configuration parameter (Global/NumTrafficLights)", path);
        return false;
    }
    // The engine block has room for 3 lights.
    if (lightCount < 0 || lightCount > SEngineConfig::kLightCount) {
        CSectionReader(file, path).Invalid("Global/NumTrafficLights", lightCount);
        return false;
    }
    // Loop positions are handed out from this count, so it has to start at 0 before the first
    // detector is built.
    engineConfig.loopCount = 0;
    engineConfig.lightCount = lightCount;
    // Lights come before detectors because FindTrafficLights looks them up by Id while a
    // detector's section is being read.
    for (int32_t k = 1; k <= lightCount; ++k)
        if (!CreateTrafficLight(file, path, k, engineConfig))
            return false;
    // A count of zero or less skips the loop and still succeeds, leaving a unit without detectors.
    for (int32_t i = 1; i <= detectorCount; ++i) {
        // Fresh settings for each section: a light pointer left from the previous detector would
        // make FindTrafficLights return early with the wrong light.
        SDetectorSettings settings;
        if (!ReadDetectorSettings(file, path, i, settings) || !BuildDetector(path, i, settings, engineConfig))
            return false;
    }
    return true;
}

// Collects the lamps in one record at runtime scale, serializes it for the runtime light, then
// enlarges the same record and serializes it again for the configuration light. The engine block
// receives the runtime-scale values.
bool CUnit::CreateTrafficLight(const Config& file, const char* path, int32_t k, SEngineConfig& engineConfig)
{
    const CSectionReader reader(file, path);
    int32_t id = 0;
    int32_t lampCount = 0;
    if (!reader.Int(Key("TrafficLight%d/Id", k), id) || !reader.Int(Key("TrafficLight%d/NumLights", k), lampCount))
        return false;
    // The records and the engine block hold 1 to 5 lamps.
    if (lampCount < 1 || lampCount > SEngineLight::kLampCount) {
        reader.Invalid(Key("TrafficLight%d/NumLights", k), lampCount);
        return false;
    }
    // Detectors refer to lights by this Id and FindLight returns the first match, so a second
    // light with the same Id could never be reached.
    if (FindLight(trafficLights_, id) != nullptr) {
        reader.Invalid(Key("TrafficLight%d/Id", k), id);
        return false;
    }
    CTrafficLightData record;
    record.SetId(id);
    // k counts from 1 and the array from 0; CreateDetector has already held k to the array's size.
    SEngineLight& block = engineConfig.lights[k - 1];
    block.lampCount = lampCount;
    for (int32_t j = 1; j <= lampCount; ++j) {
        // Lamp keys carry both numbers: lamp 3 of light 2 is read from "Light2_3/Type",
        // "Light2_3/X" and so on.
        const aString prefix = aString::Format("Light%d_%d/", k, j);
        aString word;
        if (!reader.Text(prefix + "Type", word))
            return false;
        const SLampType* lampType = FindLampType(word);
        if (lampType == nullptr) {
            aLog::Error("CUnit::CreateDetector  UNKNOWN TRAFFIC LIGHT TYPE '%s'", word.CStr());
            return false;
        }
        int32_t x = 0, y = 0, radius = 0;
        if (!reader.Int(prefix + "X", x) || !reader.Int(prefix + "Y", y) || !reader.Int(prefix + "Radius", radius))
            return false;
        // Scaling comes before the range check because the limits are at quarter scale. A file
        // radius of 32 gives 8 and passes, 31 gives 7 and is refused; at the top, 259 gives 64 and
        // passes, 260 gives 65 and is refused.
        x /= kScale;
        y /= kScale;
        radius /= kScale;
        if (radius < kMinLampRadius || radius > kMaxLampRadius) {
            aLog::Error("CUnit::CreateDetector  TrafficLight %d invalid light radius (limits:%d,%d)", id, kMinLampRadius,
                        kMaxLampRadius);
            return false;
        }
        record.AddLight(x, y, radius, lampType->lampType);
        block.lamps[j - 1] = SEngineLamp{lampType->colourCode, x, y, radius};
    }

    // Each light takes its place in the file (1..3) as its StaticId, the engine's colour word.
    uint8_t wire[CTrafficLightData::kWireSize] = {};
    record.ToWire(wire, sizeof(wire));
    CTrafficLightOptical* light = new CTrafficLightOptical();
    if (!light->Initialize(this, wire, sizeof(wire), k)) {
        // Objects of this kind are reference counted, so a failed one is given up with Release,
        // not delete.
        light->Release();
        return false;
    }
    aLog::Verbose("CUnit::CreateDetector Create TrafficLight id:%d numLinghts:%d", id, lampCount);
    trafficLights_.Append(light);

    // Changes the record's own lamps in place, which is why the runtime light had to be serialized
    // first. The remainder lost in the division does not come back: a file X of 1001 became 250
    // and is now 1000.
    for (CLight* lamp : record.GetLights()) {
        lamp->SetX(lamp->GetX() * kScale);
        lamp->SetY(lamp->GetY() * kScale);
        lamp->SetRadius(lamp->GetRadius() * kScale);
    }
    record.ToWire(wire, sizeof(wire));
    CTrafficLightOptical* confLight = new CTrafficLightOptical();
    if (!confLight->Initialize(this, wire, sizeof(wire), k)) {
        // Only the configuration light is dropped here; the runtime light is already in its
        // collection and stays there.
        confLight->Release();
        return false;
    }
    aLog::Verbose("CUnit::CreateDetector Create ConfTrafficLight id:%d numLinghts:%d", id, lampCount);
    confTrafficLights_.Append(confLight);
    return true;
}

// Reads the keys in a fixed order: Id and type, the flags that depend on the type, the
// coordinates, and last the keys of the single kind. The first miss ends the reading.
bool CUnit::ReadDetectorSettings(const Config& file, const char* path, int32_t i, SDetectorSettings& s)
{
    const CSectionReader reader(file, path);
    aString word;
    if (!reader.Int(Key("Detector%d/Id", i), s.id) || !reader.Text(Key("Detector%d/Type", i), word))
        return false;
    s.type = CLogicalDetectorData::GetTypeOfWord(word.CStr());
    if (s.type == 0) {
        // An unknown word would otherwise build the section with another type's keys.
        reader.Missing(Key("Detector%d/Type", i));
        return false;
    }
    // Both collections are keyed by Id, so a duplicate is refused before anything is built. A
    // detector that BuildDetector left out is in neither collection, so its Id can still be used
    // by a later section.
    if (detectors_.GetById(s.id) != nullptr || confDetectors_.GetById(s.id) != nullptr) {
        reader.Invalid(Key("Detector%d/Id", i), s.id);
        return false;
    }
    if (s.type == CLogicalDetectorData::kTypeRedLight || s.type == CLogicalDetectorData::kTypeStoppedCar) {
        if (!reader.Flag(Key("Detector%d/AreIncidencesEnabled", i), s.areIncidencesEnabled) ||
            !reader.Flag(Key("Detector%d/SendIncidences", i), s.sendIncidences))
            return false;
    } else {
        if (!reader.Flag(Key("Detector%d/AreSummariesEnabled", i), s.areSummariesEnabled) ||
            !reader.Flag(Key("Detector%d/SendSummaries", i), s.sendSummaries) ||
            !reader.Flag(Key("Detector%d/SendRealTimeInfo", i), s.sendRealTimeInformation) ||
            !reader.Int(Key("Detector%d/SummariesPeriod", i), s.summariesPeriod))
            return false;
        // Unsigned, as the configuration server compares it: a negative period passes.
        if (static_cast<uint32_t>(s.summariesPeriod) < static_cast<uint32_t>(kMinSummariesPeriod)) {
            aLog::Error("Unit: '%s' wrong configuration parameter (%s), minimum value %d", path,
                        Key("Detector%d/SummariesPeriod", i).CStr(), kMinSummariesPeriod);
            return false;
        }
    }
    const aString coordinatesKey = Key("Detector%d/Coordinates", i);
    aString coordinates;
    if (!reader.Text(coordinatesKey, coordinates))
        return false;
    aStringTokenizer tokens(coordinates.CStr(), ",");
    // The count is checked before the loop below, which takes exactly eight tokens. A token
    // without a leading number does not fail; ToInt makes it 0.
    if (tokens.Count() != kCoordinateCount) {
        aLog::Error("Unit: '%s' Invalid number of coordinates (%s)", path, coordinatesKey.CStr());
        return false;
    }
    int32_t c[kCoordinateCount];
    for (int32_t& value : c)
        value = ToInt(tokens.Next());
    s.region = CRegion(c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]);
    return ReadKindSettings(file, path, i, s);
}

// The && chains run from left to right, and that order matters: FindTrafficLights needs the
// trafficLightId read just before it. If a later key fails, a light already made for the inputs
// remains in ioTrafficLights_.
bool CUnit::ReadKindSettings(const Config& file, const char* path, int32_t i, SDetectorSettings& s)
{
    const CSectionReader reader(file, path);
    switch (s.type) {
    case CLogicalDetectorData::kTypeSpeed:
        return reader.Flag(Key("Detector%d/CalculateMetrics", i), s.calculateMetrics) &&
               reader.Int(Key("Detector%d/Distance", i), s.distance) &&
               reader.Int(Key("Detector%d/Length", i), s.length);
    case CLogicalDetectorData::kTypeRedLight:
        return reader.Flag(Key("Detector%d/CalculateMetrics", i), s.calculateMetrics) &&
               reader.Int(Key("Detector%d/Distance", i), s.distance) &&
               reader.Int(Key("Detector%d/Length", i), s.length) &&
               reader.Int(Key("Detector%d/DelayTime", i), s.delayTime) &&
               reader.Int(Key("Detector%d/TrafficLightId", i), s.trafficLightId) &&
               reader.Int(Key("Detector%d/RedInput", i), s.redInput) &&
               reader.Int(Key("Detector%d/AmberInput", i), s.amberInput) && FindTrafficLights(path, s) &&
               ReadVideoSettings(file, path, i, s);
    case CLogicalDetectorData::kTypeStoppedCar:
        if (!reader.Int(Key("Detector%d/MaxStopTime", i), s.maxStopTime) ||
            !reader.Int(Key("Detector%d/TrafficLightId", i), s.trafficLightId))
            return false;
        aLog::Verbose("dtStop.TrafficLightId:%d", s.trafficLightId);
        return reader.Int(Key("Detector%d/RedInput", i), s.redInput) && FindTrafficLights(path, s) &&
               ReadVideoSettings(file, path, i, s);
    // Presence and queue detectors have no keys beyond the common ones.
    default:
        return true;
    }
}

bool CUnit::ReadVideoSettings(const Config& file, const char* path, int32_t i, SDetectorSettings& s)
{
    s.isVideoEnabled = false;
    s.preVideoTimeMs = 0;
    s.postVideoTimeMs = 0;
    // For other products the video keys are not looked up at all, so their files may omit them.
    if (productType_ != DunmarrowPXPlus)
        return true;
    const CSectionReader reader(file, path);
    int32_t enabled = 0;
    if (!reader.Int(Key("Detector%d/IsVideoEnabled", i), enabled))
        return false;
    // Compares the whole integer, unlike CSectionReader::Flag: 257 does not enable video here.
    s.isVideoEnabled = enabled == 1;
    if (!s.isVideoEnabled)
        return true;
    // The two times are required only once video is enabled; a section with video off may leave
    // them out.
    return reader.Int(Key("Detector%d/PreVideoTimeMs", i), s.preVideoTimeMs) &&
           reader.Int(Key("Detector%d/PostVideoTimeMs", i), s.postVideoTimeMs);
}

// Binds the settings to their lights: one made here for a negative id, otherwise the runtime and
// configuration pair found by Id. Other detector kinds pass through untouched.
bool CUnit::FindTrafficLights(const char* /*path*/, SDetectorSettings& s)
{
    const bool isRed = s.type == CLogicalDetectorData::kTypeRedLight;
    if (!isRed && s.type != CLogicalDetectorData::kTypeStoppedCar)
        return true;
    // Without this check, a second call for a negative id would create another input-driven light.
    if (s.light != nullptr)  // already bound while the keys were read
        return true;
    if (s.trafficLightId < 0) {
        // A light of its own, driven by the inputs; the unit owns it, no collection holds it.
        CTrafficLightIO* io = new CTrafficLightIO();
        io->Initialize(this);
        // The list keeps the reference that came with new; the settings only borrow the pointer.
        ioTrafficLights_.AddTail(io);
        s.light = io;
        // An input-driven light has no full-scale twin, so the configuration copy of this detector
        // goes without a light.
        s.confLight = nullptr;
        return true;
    }
    // The id is the one written in the file, not the StaticId. CreateTrafficLight adds both copies
    // under the same id, and both must be found.
    s.light = FindLight(trafficLights_, s.trafficLightId);
    s.confLight = FindLight(confTrafficLights_, s.trafficLightId);
    if (s.light == nullptr || s.confLight == nullptr) {
        if (isRed)
            aLog::Error("CUnit::CreateDetector Red Detector %d not found TrafficLight %d", s.id, s.trafficLightId);
        else
            aLog::Error("CUnit::CreateDetector Stopped car detector %d not found TrafficLight %d", s.id,
                        s.trafficLightId);
        // Clears both pointers so that a failed search never leaves half a pair bound.
        s.light = nullptr;
        s.confLight = nullptr;
        return false;
    }
    if (!isRed)
        aLog::Verbose("dtStop.TrafficLightId:%d  FOUND id:%d", s.trafficLightId, s.light->CTrafficLightData::GetId());
    return true;
}

// Walks the collection because it is keyed by StaticId, while the caller has the Id from the file.
// Returns a borrowed pointer, or null without a match.
CTrafficLight* CUnit::FindLight(CCollection& lights, int32_t id)
{
    for (ICollectionItem* item = lights.First(); item != nullptr; item = lights.Next(item)) {
        // The cast is unchecked, so the collection passed in must hold nothing but traffic lights.
        CTrafficLight* light = static_cast<CTrafficLight*>(item);
        // The qualified call asks for the id kept in the light's data record.
        if (light->CTrafficLightData::GetId() == id)
            return light;
    }
    return nullptr;
}

namespace {

void FillBase(CLogicalDetectorData& data, int32_t id, const CRegion& region)
{
    data.SetId(id);
    data.SetCoordinates(region);
}

template <typename TData>
std::vector<uint8_t> ToRecord(const TData& data)
{
    // The buffer starts at the version 3 record size and is then cut to the length ToWire reports,
    // so Initialize is given only the bytes of the record.
    std::vector<uint8_t> wire(TData::kWireSizeV3);
    wire.resize(data.ToWire(wire.data(), wire.size()));
    return wire;
}

}  // namespace

// Builds one copy of a detector: fills the data record of its kind, serializes it and initializes
// a new detector from the bytes. The caller gets the detector with its reference, or null when
// Initialize refuses the record.
CLogicalDetector* CUnit::NewDetector(const SDetectorSettings& s, const CRegion& region, bool configurationCopy)
{
    // Points at whichever of the five records matches the type, so the common fields are written
    // once for all kinds.
    CLogicalDetectorData* base = nullptr;
    CPresenceDetectorData presence;
    CQueueDetectorData queue;
    CSpeedDetectorData speed;
    CRedLightDetectorData red;
    CStoppedCarDetectorData stopped;
    switch (s.type) {
    case CLogicalDetectorData::kTypePresence: base = &presence; break;
    case CLogicalDetectorData::kTypeQueue: base = &queue; break;
    case CLogicalDetectorData::kTypeSpeed: base = &speed; break;
    case CLogicalDetectorData::kTypeRedLight: base = &red; break;
    // Stopped car is the default in both switches, so a new detector type needs a case in each or
    // it would be built as a stopped-car detector.
    default: base = &stopped; break;
    }
    FillBase(*base, s.id, region);
    base->SetAreIncidencesEnabled(s.areIncidencesEnabled);
    base->SetSendIncidences(s.sendIncidences);
    base->SetAreSummariesEnabled(s.areSummariesEnabled);
    base->SetSendSummaries(s.sendSummaries);
    base->SetSendRealTimeInformation(s.sendRealTimeInformation);
    base->SetSummariesPeriod(s.summariesPeriod);
    // Null for the configuration copy of a detector with an input-driven light.
    CTrafficLight* light = configurationCopy ? s.confLight : s.light;

    CLogicalDetector* detector = nullptr;
    bool initialized = false;
    switch (s.type) {
    case CLogicalDetectorData::kTypePresence: {
        // The presence record has a loop with its own region, which must be set along with the
        // common coordinates.
        presence.GetLoop().SetRegion(region);
        const std::vector<uint8_t> wire = ToRecord(presence);
        CPresenceDetector* kind = new CPresenceDetector();
        detector = kind;
        initialized = kind->Initialize(this, wire.data(), wire.size());
        break;
    }
    case CLogicalDetectorData::kTypeQueue: {
        const std::vector<uint8_t> wire = ToRecord(queue);
        CQueueDetector* kind = new CQueueDetector();
        detector = kind;
        initialized = kind->Initialize(this, wire.data(), wire.size());
        break;
    }
    case CLogicalDetectorData::kTypeSpeed: {
        speed.SetCalculateMetrics(s.calculateMetrics);
        speed.SetDistance(s.distance);
        speed.SetLength(s.length);
        const std::vector<uint8_t> wire = ToRecord(speed);
        CSpeedDetector* kind = new CSpeedDetector();
        detector = kind;
        initialized = kind->Initialize(this, wire.data(), wire.size(), kReserved1);
        break;
    }
    case CLogicalDetectorData::kTypeRedLight: {
        red.SetCalculateMetrics(s.calculateMetrics);
        red.SetDistance(s.distance);
        red.SetLength(s.length);
        red.SetDelayTime(s.delayTime);
        red.SetTrafficLightId(s.trafficLightId);
        red.SetRedInput(s.redInput);
        red.SetAmberInput(s.amberInput);
        red.SetIsVideoEnabled(s.isVideoEnabled);
        red.SetPreVideoTimeMs(s.preVideoTimeMs);
        red.SetPostVideoTimeMs(s.postVideoTimeMs);
        const std::vector<uint8_t> wire = ToRecord(red);
        CRedLightDetector* kind = new CRedLightDetector();
        detector = kind;
        // Without a light the call is skipped for a red-light detector, whereas the stopped-car
        // detector below is handed the null pointer.
        if (light != nullptr)
            CRedLightDetector::SetTrafficLight(light, kind);
        initialized = kind->Initialize(this, wire.data(), wire.size(), kReserved1, configurationCopy);
        break;
    }
    default: {
        stopped.SetMaxStopTime(s.maxStopTime);
        stopped.SetTrafficLightId(s.trafficLightId);
        stopped.SetRedInput(s.redInput);
        stopped.SetIsVideoEnabled(s.isVideoEnabled);
        stopped.SetPreVideoTimeMs(s.preVideoTimeMs);
        stopped.SetPostVideoTimeMs(s.postVideoTimeMs);
        const std::vector<uint8_t> wire = ToRecord(stopped);
        CStoppedCarDetector* kind = new CStoppedCarDetector();
        detector = kind;
        kind->SetTrafficLight(light);
        initialized = kind->Initialize(this, wire.data(), wire.size(), configurationCopy);
        break;
    }
    }
    if (!initialized) {
        detector->Release();
        return nullptr;
    }
    return detector;
}

// Returns false only when the engine has no room for the loops. A detector that cannot be
// initialized is logged and skipped with true, so CreateDetector goes on with the next section.
bool CUnit::BuildDetector(const char* path, int32_t i, SDetectorSettings& s, SEngineConfig& engineConfig)
{
    const char* typeName = GetDetectorTypeName(s.type);
    CLogicalDetector* detector = NewDetector(s, QuarterRegion(s.region), false);
    // The second copy is tried only after the first succeeded, so on failure the runtime copy is
    // the only one that can need releasing.
    CLogicalDetector* confDetector = detector != nullptr ? NewDetector(s, s.region, true) : nullptr;
    if (detector == nullptr || confDetector == nullptr) {
        // A detector that could not start would be fed frames it cannot handle: it is left out.
        aLog::Error("CUnit::CreateDetector  Detector %d %s not initialized, left out", s.id, typeName);
        if (detector != nullptr)
            detector->Release();
        return true;
    }
    // Only the runtime copy supplies loops, so the engine works with quarter-scale regions. This
    // runs before either collection is touched; on failure both copies can simply be released
    // here.
    if (!AppendEngineLoops(path, i, detector, engineConfig)) {
        confDetector->Release();
        detector->Release();
        return false;
    }
    aLog::Verbose("CUnit::CreateDetector  Create detector Id:%d %s", s.id, typeName);
    // Both copies are added together, so each Id is present in both collections or in neither.
    detectors_.Append(detector);
    confDetectors_.Append(confDetector);
    aLog::Verbose("CUnit::CreateDetector  Create detector Id:%d %s  2", s.id, typeName);
    return true;
}

// Gives each loop of the detector the next free place in the engine's table and stores that place
// in the loop.
bool CUnit::AppendEngineLoops(const char* path, int32_t i, CLogicalDetector* detector, SEngineConfig& engineConfig)
{
    aList<CLoop*> loops;
    detector->GetEngineLoops(loops);
    // The room is checked for all the loops at once, so a detector is not half entered when the
    // table is full. The sum is made in 64 bits so that it cannot overflow.
    if (engineConfig.loopCount < 0 ||
        static_cast<int64_t>(engineConfig.loopCount) + loops.GetCount() > SEngineConfig::kLoopCount) {
        aLog::Error("Unit: '%s' Invalid configuration parameter (Detector%d), the engine takes at most %d loops", path, i,
                    SEngineConfig::kLoopCount);
        return false;
    }
    for (CLoop* loop : loops) {
        // Taken before the append, when the count is still the index of the free place: with three
        // loops entered, the next one gets position 3.
        const int32_t position = engineConfig.loopCount;
        if (!AppendLoopRegion(engineConfig, loop->GetRegion()))
            return false;
        loop->SetEnginePosition(position);
    }
    return true;
}

void CUnit::ReleaseAll(CCollection& collection)
{
    // Starts again from First each time, because an item must not be used to find its successor
    // once it has been removed. The loop ends only because Remove takes the item out.
    for (ICollectionItem* item = collection.First(); item != nullptr; item = collection.First())
        collection.Remove(item);
}

void CUnit::ReleaseDetectors()
{
    ReleaseAll(detectors_);
    ReleaseAll(confDetectors_);
    ReleaseAll(trafficLights_);
    ReleaseAll(confTrafficLights_);
    // These lights are in no collection, so the reference held for each is given back by hand.
    // Emptying the list afterwards keeps a second call from releasing them twice.
    for (CTrafficLightIO* light : ioTrafficLights_)
        light->Release();
    ioTrafficLights_.RemoveAll();
}
