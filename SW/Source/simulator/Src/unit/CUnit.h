// CUnit: the simulated unit. It reads its own settings from the globals file, builds its detectors
// and traffic lights from the detectors file and fills the engine configuration with their loops.
// Every detector and optical traffic light exists twice: a runtime copy (regions and lamps at
// quarter scale, 640 x 480) fed with frames, and a configuration copy (full scale, 2560 x 1920)
// that answers the detector- and traffic-light-information queries. The unit is the host of all
// its detectors.
#pragma once

#include <atomic>
#include <cstdint>

#include "CCollection.h"
#include "IDetectorHost.h"
#include "ProductType.h"
#include "aList.h"
#include "aString.h"

class CLogicalDetector;
class CRegion;
class CTrafficLight;
class CTrafficLightIO;
class Config;
struct SEngineConfig;

class CUnit : public IDetectorHost {
public:
    static constexpr int32_t kDescriptionCount = 4;
    static constexpr int32_t kMinCompressionQuality = 10;
    static constexpr int32_t kMaxCompressionQuality = 90;
    static constexpr int32_t kMinDistributionValues = 1;
    static constexpr int32_t kMaxDistributionValues = 5;
    static constexpr int32_t kMinMaxPacketSize = 500;
    static constexpr int32_t kMinSummariesPeriod = 5;
    static constexpr int32_t kMinLampRadius = 8;   // quarter scale
    static constexpr int32_t kMaxLampRadius = 64;  // quarter scale
    static constexpr int32_t kScale = 4;           // full scale / runtime scale
    // The perspective values of every speed and red-light detector.
    static const char* const kReserved1;

    CUnit();
    CUnit(const CUnit&) = delete;
    CUnit& operator=(const CUnit&) = delete;
    // Releases the detectors, then the traffic lights.
    ~CUnit() override;

    // The unit's own settings; false, with an Error line, at the first missing or bad one (what was
    // read before stays).
    bool ReadGlobalsFile(const char* path);
    // Builds the detectors and traffic lights of the file into the four collections and fills the
    // loop and traffic-light part of engineConfig; false, with an Error line, at the first missing
    // or bad key (what was built before stays).
    bool CreateDetector(const char* path, SEngineConfig& engineConfig);
    // Releases every detector (runtime and configuration), then every traffic light (optical and
    // IO). Detectors first: they point at their lights.
    void ReleaseDetectors();

    // IDetectorHost. Settings are written once at start-up, before any thread reads them.
    int32_t GetUnitId() const override { return unitId_; }
    int32_t GetProductType() const override { return productType_; }
    int32_t GetCameraHeight() const override { return cameraHeight_; }
    const aList<int32_t>& GetDistributionSpeeds() const override { return distributionSpeeds_; }
    const aList<int32_t>& GetDistributionLengths() const override { return distributionLengths_; }
    // Description index + 1 for an index 0..3; "" otherwise.
    aString GetDescription(int32_t index) const override;
    bool IsVideoEnabled() const override { return generateVideos_; }
    // Until the message sender is wired in: the message is deleted and false returned.
    bool SendMessage(CMsg* message) override;
    // Until the incidence task is wired in: false (the caller keeps its reference).
    bool EnqueueIncidence(CIncidence* incidence) override;
    // Until the inputs are wired in: false for every index.
    bool GetInput(int32_t index) const override;
    // Until the engine is wired in: -1 for every position.
    int32_t GetVehicleLength(int32_t enginePosition) const override;
    int32_t GetReservedFrameCount() const override;

    int32_t GetCompressionQuality() const { return compressionQuality_; }
    bool GetGenerateVideos() const { return generateVideos_; }
    // The pass phrase of the datagram envelope ("" for plain datagrams); never logged.
    const aString& GetPassPhrase() const { return passPhrase_; }

    // Runtime detectors keyed by Id, fed with frames.
    CCollection& GetDetectors() { return detectors_; }
    // Configuration detectors keyed by Id, at full scale.
    CCollection& GetConfDetectors() { return confDetectors_; }
    // Runtime optical traffic lights keyed by StaticId (1..3, file order).
    CCollection& GetTrafficLights() { return trafficLights_; }
    // Configuration optical traffic lights keyed by StaticId, at full scale.
    CCollection& GetConfTrafficLights() { return confTrafficLights_; }
    // The IO-driven lights of detectors with a negative TrafficLightId (in no collection).
    const aList<CTrafficLightIO*>& GetIOTrafficLights() const { return ioTrafficLights_; }

    // The process-wide maximum packet size ("Communications/MaxPacketSize", at least 500).
    static int32_t GetMaxPacketSize();
    static void SetMaxPacketSize(int32_t size);

private:
    struct SDetectorSettings;

    // ReadGlobalsFile's steps.
    bool ReadSystemId(const Config& globals);
    bool ReadDescriptions(const Config& globals);
    bool ReadGenerateVideos(const Config& globals);
    bool ReadDistribution(const Config& globals, const char* key, aList<int32_t>& values);
    bool ReadCompressionQuality(const Config& globals);
    bool ReadCameraHeight(const Config& globals);
    bool ReadMaxPacketSize(const Config& globals);
    bool ReadPassword(const Config& globals);

    // CreateDetector's steps.
    bool CreateTrafficLight(const Config& file, const char* path, int32_t number, SEngineConfig& engineConfig);
    bool ReadDetectorSettings(const Config& file, const char* path, int32_t number, SDetectorSettings& settings);
    bool ReadKindSettings(const Config& file, const char* path, int32_t number, SDetectorSettings& settings);
    bool ReadVideoSettings(const Config& file, const char* path, int32_t number, SDetectorSettings& settings);
    bool FindTrafficLights(const char* path, SDetectorSettings& settings);
    bool BuildDetector(const char* path, int32_t number, SDetectorSettings& settings, SEngineConfig& engineConfig);
    CLogicalDetector* NewDetector(const SDetectorSettings& settings, const CRegion& region, bool configurationCopy);
    bool AppendEngineLoops(const char* path, int32_t number, CLogicalDetector* detector, SEngineConfig& engineConfig);

    static CTrafficLight* FindLight(CCollection& lights, int32_t id);
    // The leading decimal integer of a token (0 without one), held to the 32-bit range.
    static int32_t ToInt(const aString& token);
    static void ReleaseAll(CCollection& collection);

    int32_t unitId_;
    int32_t productType_;
    aString descriptions_[kDescriptionCount];
    bool generateVideos_;
    aList<int32_t> distributionLengths_;
    aList<int32_t> distributionSpeeds_;
    int32_t compressionQuality_;
    int32_t cameraHeight_;
    aString passPhrase_;

    CCollection detectors_;
    CCollection confDetectors_;
    CCollection trafficLights_;
    CCollection confTrafficLights_;
    aList<CTrafficLightIO*> ioTrafficLights_;  // one reference each
};
