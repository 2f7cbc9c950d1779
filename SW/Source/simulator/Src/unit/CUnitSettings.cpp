// CUnit's own settings from the globals file.
#include "CUnit.h"

#include <cstdint>
#include <cstdlib>

#include "Config.h"
#include "aLog.h"

namespace {

void LogMissing(const char* key) { aLog::Error("Unit: Missing or wrong configuration parameter (%s)", key); }

}  // namespace

// The readers are chained with &&, so they run in the order written and the first failure ends the
// whole read. Fields stored by readers that already passed keep their new values even when false
// is returned.
bool CUnit::ReadGlobalsFile(const char* path)
{
    const Config globals(path);
    aLog* log = aLog::GetCurrent();
    if (log == nullptr || !log->Configure(globals)) {
        aLog::Error("Can't initialize log levels");
        return false;
    }
    // Copied before the readers run, because the distributions, the video flag and the camera
    // height are read or skipped according to this field.
    productType_ = GetProcessProductType();
    return ReadSystemId(globals) && ReadDescriptions(globals) && ReadGenerateVideos(globals) &&
           (productType_ != TenbrookeMRPlus ||
            (ReadDistribution(globals, "Engine/DistributionLengths", distributionLengths_) &&
             ReadDistribution(globals, "Engine/DistributionSpeeds", distributionSpeeds_))) &&
           ReadCompressionQuality(globals) && ReadCameraHeight(globals) && ReadMaxPacketSize(globals) &&
           ReadPassword(globals);
}

bool CUnit::ReadSystemId(const Config& globals)
{
    int32_t id = 0;
    if (!globals.GetInt("Global/SystemId", id)) {
        LogMissing("Global/SystemId");
        return false;
    }
    aLog::Verbose("Global/SystemId:%d", id);
    // Only a positive identifier is accepted. unitId_ is assigned after this check, so a refused
    // file leaves the previous identifier in place.
    if (id <= 0) {
        aLog::Error("Unit: Invalid configuration parameter (Global/SystemId=%d)", id);
        return false;
    }
    unitId_ = id;
    aLog::Message("Unit: Unit identifier is %d", unitId_);
    return true;
}

bool CUnit::ReadDescriptions(const Config& globals)
{
    // Keys count from 1 and the array from 0: i = 0 reads Global/Description1 into
    // descriptions_[0]. Each key is required, and a missing one leaves the descriptions before it
    // already replaced.
    for (int32_t i = 0; i < kDescriptionCount; ++i) {
        const aString key = aString::Format("Global/Description%d", i + 1);
        aString value;
        if (!globals.GetString(key.CStr(), value)) {
            LogMissing(key.CStr());
            return false;
        }
        descriptions_[i] = value;
    }
    return true;
}

bool CUnit::ReadGenerateVideos(const Config& globals)
{
    // The key is required for this one product; for the others it is not looked up and
    // generateVideos_ keeps its value.
    if (productType_ != DunmarrowPXPlus)
        return true;
    int32_t value = 0;
    if (!globals.GetInt("Global/GenerateVideos", value)) {
        LogMissing("Global/GenerateVideos");
        return false;
    }
    aLog::Verbose("Global/GenerateVideos:%d", value);
    // Only exactly 1 switches videos on. Another number, such as 2 or -1, counts as off and is not
    // an error.
    generateVideos_ = value == 1;
    return true;
}

// Turns a comma-separated text into a strictly rising list that starts with 0: "5000,8000,12000"
// gives 0, 5000, 8000, 12000. The list is cleared before the text is checked, so after a failure
// it holds only 0 or the values accepted so far.
bool CUnit::ReadDistribution(const Config& globals, const char* key, aList<int32_t>& values)
{
    aString text;
    if (!globals.GetString(key, text)) {
        LogMissing(key);
        return false;
    }
    aLog::Verbose("%s:%s", key, text.CStr());
    values.RemoveAll();
    // This 0 is also what the first value is compared with, so that value must be at least 1. The
    // count limits below apply to the tokens in the text and do not include it.
    values.AddTail(0);
    aStringTokenizer tokens(text.CStr(), ",");
    const int count = tokens.Count();
    if (count < kMinDistributionValues) {
        aLog::Error("%s not enough values, min allowed %d", key, kMinDistributionValues);
        return false;
    }
    if (count > kMaxDistributionValues) {
        aLog::Error("%s too many values, max allowed %d", key, kMaxDistributionValues);
        return false;
    }
    while (tokens.HasMore()) {
        // A token without digits converts to 0 and is refused by the comparison below, as are
        // repeated and falling values. Two tokens above the 32-bit range both become INT32_MAX, so
        // the second is refused as a repeat.
        const int32_t value = ToInt(tokens.Next());
        if (value <= values.GetTail()) {
            aLog::Error("%s invalid.", key);
            return false;
        }
        values.AddTail(value);
    }
    return true;
}

bool CUnit::ReadCompressionQuality(const Config& globals)
{
    int32_t quality = 0;
    if (!globals.GetInt("Global/CompressionQuality", quality)) {
        LogMissing("Global/CompressionQuality");
        return false;
    }
    // Both limits are themselves allowed. A value outside them fails the read, unlike a small
    // packet size, which is raised to the minimum.
    if (quality < kMinCompressionQuality || quality > kMaxCompressionQuality) {
        aLog::Error("Unit: Invalid configuration parameter (Global/CompressionQuality=%d)", quality);
        return false;
    }
    compressionQuality_ = quality;
    aLog::Message("Unit: Compression quality (for JPEGs) is %d", compressionQuality_);
    return true;
}

bool CUnit::ReadCameraHeight(const Config& globals)
{
    // This product needs no camera height, so the key may be absent and cameraHeight_ is left as
    // it was.
    if (productType_ == TenbrookeMR)
        return true;
    int32_t height = 0;
    if (!globals.GetInt("Engine/CameraHeight", height)) {
        LogMissing("Engine/CameraHeight");
        return false;
    }
    aLog::Verbose("Engine/CameraHeight:%d", height);
    cameraHeight_ = height;
    return true;
}

bool CUnit::ReadMaxPacketSize(const Config& globals)
{
    int32_t size = 0;
    if (!globals.GetInt("Communications/MaxPacketSize", size)) {
        LogMissing("Communications/MaxPacketSize");
        return false;
    }
    // Too small a size is corrected with a warning and the read goes on; no upper limit is applied
    // here.
    if (size < kMinMaxPacketSize) {
        aLog::Warning("Unit: Communications/MaxPacketSize is too small %d bytes. Adapt to min size %d bytes", size,
                      kMinMaxPacketSize);
        size = kMinMaxPacketSize;
    }
    SetMaxPacketSize(size);
    return true;
}

bool CUnit::ReadPassword(const Config& globals)
{
    aString passPhrase;
    // The key must be present but its value may be empty: an absent key fails the read, while an
    // empty one selects plain communications.
    if (!globals.GetString("Communications/Password", passPhrase)) {
        aLog::Error("Unit: Missing configuration parameter (Communications/Password)");
        return false;
    }
    passPhrase_ = passPhrase;
    if (!passPhrase_.IsEmpty())
        aLog::Message("Unit: Using encrypted communications");
    else
        aLog::Message("Unit: Using plain communications");
    return true;
}

int32_t CUnit::ToInt(const aString& token)
{
    // strtoll stops at its own limits when the text overflows even 64 bits, so the two range
    // checks catch that case too: "3000000000" gives 2147483647. Characters after the number are
    // ignored, so "12abc" gives 12.
    const long long value = std::strtoll(token.CStr(), nullptr, 10);
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

aString CUnit::GetDescription(int32_t index) const
{
    // An index outside the array gives an empty text, so callers need no range check of their own.
    if (index < 0 || index >= kDescriptionCount)
        return aString();
    return descriptions_[index];
}
