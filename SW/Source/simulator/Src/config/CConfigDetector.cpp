/*
 * Takes a detector's common fields from a settings section or from a binary wire record, and
 * passes them on as a protocol record or a printout. Both inputs work in two stages: everything is
 * read or checked first, and m_common is assigned after the last step that can fail, so refused
 * input leaves the old fields in place. Derived kinds join in through LoadWithKeys and
 * CheckAndCopyCommon, which run the common part and then the kind's own keys or checks before
 * storing anything common. The type given at construction decides which type word and which record
 * type the object accepts afterwards.
 */
#include "CConfigDetector.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "CCPresenceDetector.h"
#include "CCQueueDetector.h"
#include "CCRedDetector.h"
#include "CCSpeedDetector.h"
#include "CCStoppedCarDetector.h"
#include "CLogicalDetectorData.h"
#include "Config.h"
#include "DetectorWire.h"
#include "WireCodec.h"
#include "aLog.h"
#include "aString.h"

namespace {

// Selects the record size only. The coordinates offset used below is the version-3 one, so a new
// version means changing both together.
constexpr int kCurrentRecordVersion = 3;
constexpr int kCoordinateCount = 8;

struct TypeName {
    int32_t type;
    const char* dumpLine;  // in Dump
};

// Dump searches this table by type and prints no type line when nothing matches, so a new kind
// needs an entry here.
const TypeName kTypeNames[] = {
    {CLogicalDetectorData::kTypeSpeed, "type=Speed\n"},
    {CLogicalDetectorData::kTypeQueue, "type=Queue\n"},
    {CLogicalDetectorData::kTypePresence, "type=Presence\n"},
    {CLogicalDetectorData::kTypeRedLight, "type=Red\n"},
    {CLogicalDetectorData::kTypeStoppedCar, "type=StoppedCar\n"},
};

// The flags that must be 0 or 1, in the order they are checked.
struct FlagCheck {
    size_t offset;
    int32_t detail;
};

const char* TrueFalse(bool value)
{
    return value ? "true" : "false";
}

bool IsZeroOrOne(uint8_t value)
{
    return value == 0 || value == 1;
}

// Section 3 with key "Id" gives "Detector3/Id".
aString SectionKey(int32_t section, const char* key)
{
    return aString::Format("Detector%d/%s", section, key);
}

// Splits at every comma, empty items included, each item trimmed; returns the number of items.
int32_t SplitItems(const aString& text, aString items[], int32_t room)
{
    int32_t count = 0;
    const char* start = text.CStr();
    for (;;) {
        const char* comma = std::strchr(start, ',');
        if (count < room) {
            // The last item has no comma after it, so it takes the rest of the text.
            items[count] = aString(start, comma != nullptr ? static_cast<int32_t>(comma - start) : aString::kWhole);
            items[count].TrimBoth();
        }
        ++count;
        if (comma == nullptr)
            return count;
        start = comma + 1;
    }
}

}  // namespace

CConfigDetector::CConfigDetector(int32_t type)
{
    // The other fields keep their defaults until a load or a record succeeds; the type must be
    // right from the start because both inputs are compared with it.
    m_common.type = type;
}

CConfigDetector::~CConfigDetector() {}

int32_t CConfigDetector::TypeFromWord(const char* word) { return CLogicalDetectorData::GetTypeOfWord(word); }

int32_t CConfigDetector::RecordInt(const uint8_t* record, size_t offset)
{
    // Values from 0x80000000 up turn negative: the bytes FF FF FF FF read as -1.
    return static_cast<int32_t>(wire::LoadU32(record + offset));
}

size_t CConfigDetector::RecordSize(int32_t type)
{
    return DetectorWireSize(type, kCurrentRecordVersion);
}

// The order of the checks decides which code is returned when several fields are wrong, so moving
// one changes the reply for such a record.
int32_t CConfigDetector::CheckCommon(const uint8_t* record, size_t size) const
{
    // The size comes from this object's type, not from the record's type byte, which cannot be
    // read before the length is known to be enough.
    const size_t needed = RecordSize(GetType());
    if (record == nullptr || size < needed) {
        aLog::Error("CConfigDetector: Detector record too short (%zu bytes, %zu needed)",
                    record == nullptr ? size_t(0) : size, needed);
        return kDetailBadType;
    }
    // The region comes before the identifier: a record with a bad region and a zero Id gives 19,
    // not 3.
    if (!CheckRegion(record + CLogicalDetectorData::kOffsetCoordinatesV3, CRegion::kWireSize))
        return kDetailBadRegion;
    if (wire::LoadU32(record + CLogicalDetectorData::kOffsetId) == 0)
        return kDetailZeroId;
    const uint8_t type = record[CLogicalDetectorData::kOffsetType];
    if (type < CLogicalDetectorData::kTypeSpeed || type > CLogicalDetectorData::kTypeStoppedCar)
        return kDetailBadType;
    // A valid type of another kind gets the same code as an unknown type, but with an Error line:
    // type 2 sent to a type 1 detector is logged, type 9 is not.
    if (type != GetType()) {
        aLog::Error("CConfigDetector: Detector record of type %d for a detector of type %d", type, GetType());
        return kDetailBadType;
    }
    if (!IsZeroOrOne(record[CLogicalDetectorData::kOffsetSendRealTimeInformation]))
        return kDetailBadSendRealTimeInformation;
    const uint8_t areSummariesEnabled = record[CLogicalDetectorData::kOffsetAreSummariesEnabled];
    if (!IsZeroOrOne(areSummariesEnabled))
        return kDetailBadAreSummariesEnabled;
    const uint32_t period = wire::LoadU32(record + CLogicalDetectorData::kOffsetSummariesPeriod);
    // The minimum applies only while summaries are enabled: a period of 4 is refused with code 5
    // when the flag is 1 and accepted when it is 0.
    if (areSummariesEnabled == 1 && period < static_cast<uint32_t>(kMinimumSummariesPeriod))
        return kDetailShortSummariesPeriod;
    static const FlagCheck kLaterFlags[] = {
        {CLogicalDetectorData::kOffsetSendSummaries, kDetailBadSendSummaries},
        {CLogicalDetectorData::kOffsetAreIncidencesEnabled, kDetailBadAreIncidencesEnabled},
        {CLogicalDetectorData::kOffsetSendIncidences, kDetailBadSendIncidences},
    };
    // The first bad flag in table order wins: if SendSummaries and SendIncidences are both 2, the
    // result is 9.
    for (const FlagCheck& flag : kLaterFlags) {
        if (!IsZeroOrOne(record[flag.offset]))
            return flag.detail;
    }
    return kDetailValid;
}

// Makes no checks of its own and reads at fixed offsets, so it may run only after CheckCommon has
// accepted the same record. The type it stores then equals the one already held.
void CConfigDetector::CopyCommon(const uint8_t* record)
{
    m_common.id = RecordInt(record, CLogicalDetectorData::kOffsetId);
    m_common.type = record[CLogicalDetectorData::kOffsetType];
    m_common.coordinates.FromWire(record + CLogicalDetectorData::kOffsetCoordinatesV3, CRegion::kWireSize);
    m_common.areSummariesEnabled = record[CLogicalDetectorData::kOffsetAreSummariesEnabled] != 0;
    m_common.areIncidencesEnabled = record[CLogicalDetectorData::kOffsetAreIncidencesEnabled] != 0;
    m_common.sendSummaries = record[CLogicalDetectorData::kOffsetSendSummaries] != 0;
    m_common.sendIncidences = record[CLogicalDetectorData::kOffsetSendIncidences] != 0;
    m_common.sendRealTimeInformation = record[CLogicalDetectorData::kOffsetSendRealTimeInformation] != 0;
    m_common.summariesPeriod = RecordInt(record, CLogicalDetectorData::kOffsetSummariesPeriod);
}

// Stores the common fields without looking at the kind's own. A kind with further fields goes
// through CheckAndCopyCommon instead, or a bad own field would leave the record half updated.
int32_t CConfigDetector::SetCommonData(const uint8_t* record, size_t size)
{
    const int32_t detail = CheckCommon(record, size);
    if (detail == kDetailValid)
        CopyCommon(record);
    return detail;
}

int32_t CConfigDetector::SetFromData(const uint8_t* record, size_t size)
{
    return SetCommonData(record, size);
}

int32_t CConfigDetector::CheckAndCopyCommon(const uint8_t* record, size_t size,
                                            int32_t (*checkOwn)(const uint8_t* record))
{
    // CheckCommon must run first: it proves the record is long enough for this kind, so checkOwn
    // can read its fields without a size argument.
    int32_t detail = CheckCommon(record, size);
    if (detail == kDetailValid)
        detail = checkOwn(record);
    if (detail == kDetailValid)
        CopyCommon(record);
    return detail;
}

// Targets are written as the keys are read, so when the third key fails the first two are already
// stored. Callers should therefore point the keys at temporary variables, as LoadCommon does, and
// copy them on success.
bool CConfigDetector::ReadKeys(const Config& file, const char* owner, int32_t section, const KeyTarget* keys,
                               size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        const aString key = SectionKey(section, keys[i].key);
        int32_t value = 0;
        if (!file.GetInt(key.CStr(), value)) {
            aLog::Error("%s: Missing or wrong configuration parameter (%s)", owner, key.CStr());
            return false;
        }
        *keys[i].value = value;
    }
    return true;
}

bool CConfigDetector::LoadCoordinates(int32_t section, const Config& file, CRegion& region) const
{
    const aString key = SectionKey(section, "Coordinates");
    aString text;
    if (!file.GetString(key.CStr(), text)) {
        aLog::Error("CConfigDetector: Missing or wrong configuration parameter (%s)", key.CStr());
        return false;
    }
    aString items[kCoordinateCount];
    // Exactly eight items are required. A trailing comma after the eighth adds an empty ninth
    // item, and the line is refused.
    if (SplitItems(text, items, kCoordinateCount) != kCoordinateCount) {
        aLog::Error("CConfigDetector: Invalid numbre of items (%s)", key.CStr());
        return false;
    }
    // All eight numbers are converted before region is assigned, so a malformed item leaves it as
    // it was.
    int values[kCoordinateCount];
    for (int32_t i = 0; i < kCoordinateCount; ++i) {
        if (!items[i].ToInt(&values[i], 10)) {
            aLog::Error("CConfigDetector: Missing or wrong configuration parameter (%s)", key.CStr());
            return false;
        }
    }
    region = CRegion(values[0], values[1], values[2], values[3], values[4], values[5], values[6], values[7]);
    return true;
}

// Fills the caller's structure and leaves m_common alone, which lets LoadWithKeys still fail on a
// later key without harm.
bool CConfigDetector::LoadCommon(int32_t section, const Config& file, CommonFields& fields) const
{
    const aString typeKey = SectionKey(section, "Type");
    aString word;
    if (!file.GetString(typeKey.CStr(), word)) {
        aLog::Error("CConfigDetector: Missing or wrong configuration parameter (%s)", typeKey.CStr());
        return false;
    }
    const int32_t type = TypeFromWord(word.CStr());
    // Type 0 means an unknown word. A known word of another kind is refused too, so loading never
    // changes the kind of an existing object.
    if (type == 0 || type != GetType()) {
        aLog::Error("CConfigDetector: Invalid parameter (%s)", word.CStr());
        return false;
    }
    // Resetting first gives the fields whose keys this kind does not read a defined value: a
    // red-light detector ends with summaries off and a period of 0.
    fields = CommonFields();
    fields.type = type;
    const KeyTarget idKey[] = {{"Id", &fields.id}};
    if (!ReadKeys(file, "CConfigDetector", section, idKey, 1))
        return false;
    if (!LoadCoordinates(section, file, fields.coordinates))
        return false;
    // These two kinds read only the incidence keys; the others read only the summary and real-time
    // keys.
    if (type == CLogicalDetectorData::kTypeRedLight || type == CLogicalDetectorData::kTypeStoppedCar) {
        int32_t areIncidencesEnabled = 0, sendIncidences = 0;
        const KeyTarget keys[] = {{"AreIncidencesEnabled", &areIncidencesEnabled}, {"SendIncidences", &sendIncidences}};
        if (!ReadKeys(file, "CConfigDetector", section, keys, sizeof keys / sizeof keys[0]))
            return false;
        // Only 1 turns a flag on. A 2 in the file silently means false, while a 2 in a wire record
        // is refused.
        fields.areIncidencesEnabled = areIncidencesEnabled == 1;
        fields.sendIncidences = sendIncidences == 1;
        return true;
    }
    int32_t areSummariesEnabled = 0, sendSummaries = 0, sendRealTimeInformation = 0;
    // The period goes in as written, without the minimum of 5 that wire records must meet.
    const KeyTarget keys[] = {{"SummariesPeriod", &fields.summariesPeriod},
                              {"AreSummariesEnabled", &areSummariesEnabled},
                              {"SendSummaries", &sendSummaries},
                              {"SendRealTimeInfo", &sendRealTimeInformation}};
    if (!ReadKeys(file, "CConfigDetector", section, keys, sizeof keys / sizeof keys[0]))
        return false;
    fields.areSummariesEnabled = areSummariesEnabled == 1;
    fields.sendSummaries = sendSummaries == 1;
    fields.sendRealTimeInformation = sendRealTimeInformation == 1;
    return true;
}

bool CConfigDetector::Load(int32_t section, const Config& file)
{
    CommonFields fields;
    if (!LoadCommon(section, file, fields))
        return false;
    SetCommon(fields);
    return true;
}

bool CConfigDetector::LoadWithKeys(int32_t section, const Config& file, const char* owner, const KeyTarget* keys,
                                   size_t count)
{
    CommonFields common;
    if (!LoadCommon(section, file, common))
        return false;
    // The kind's keys are read before SetCommon, so a missing one leaves the common fields
    // unchanged as well.
    if (!ReadKeys(file, owner, section, keys, count))
        return false;
    SetCommon(common);
    return true;
}

void CConfigDetector::Dump() const
{
    std::printf("CConfigDetector::Dump() BEGIN ...\n");
    std::printf("Id=%d\n", GetId());
    for (const TypeName& name : kTypeNames) {
        if (name.type == GetType())
            std::fputs(name.dumpLine, stdout);
    }
    std::printf("AreSumEnabled   = %s\n", TrueFalse(GetAreSummariesEnabled()));
    std::printf("SendSummaries   = %s\n", TrueFalse(GetSendSummaries()));
    std::printf("SummariesPeriod = %d\n", GetSummariesPeriod());
    std::printf("AreIncEnabled   = %s\n", TrueFalse(GetAreIncidencesEnabled()));
    std::printf("SendIncidences  = %s\n", TrueFalse(GetSendIncidences()));
    std::printf("SendRTInfo      = %s\n", TrueFalse(GetSendRealTimeInformation()));
    std::printf("Coordinates:");
    GetCoordinates().Dump();
    std::printf("CConfigDetector::Dump() END\n");
}

void CConfigDetector::FillData(CLogicalDetectorData& data) const
{
    data.SetId(GetId());
    data.SetType(GetType());
    data.SetCoordinates(GetCoordinates());
    data.SetAreIncidencesEnabled(GetAreIncidencesEnabled());
    data.SetAreSummariesEnabled(GetAreSummariesEnabled());
    data.SetSendIncidences(GetSendIncidences());
    data.SetSendSummaries(GetSendSummaries());
    data.SetSendRealTimeInformation(GetSendRealTimeInformation());
    data.SetSummariesPeriod(GetSummariesPeriod());
}

CLogicalDetectorData* CConfigDetector::CreateData() const
{
    CLogicalDetectorData* data = CreateDetectorData(GetType());
    if (data != nullptr)
        FillData(*data);
    return data;
}

CConfigDetector* CreateConfigDetector(const char* typeWord)
{
    // Null can mean an unknown word or no memory. A new object holds only its type and defaults
    // until Load or SetFromData succeeds, and Load compares the section's type word again.
    switch (CConfigDetector::TypeFromWord(typeWord)) {
    case CLogicalDetectorData::kTypeSpeed: return new (std::nothrow) CCSpeedDetector();
    case CLogicalDetectorData::kTypeQueue: return new (std::nothrow) CCQueueDetector();
    case CLogicalDetectorData::kTypePresence: return new (std::nothrow) CCPresenceDetector();
    case CLogicalDetectorData::kTypeRedLight: return new (std::nothrow) CCRedDetector();
    case CLogicalDetectorData::kTypeStoppedCar: return new (std::nothrow) CCStoppedCarDetector();
    default: return nullptr;
    }
}
