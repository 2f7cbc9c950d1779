/*
 * Holds what summaries of different kinds share: the identity of the detector, the period and the
 * writing of the XML file. Initialize opens the period, Conclude sets its end, and FillData or
 * Save passes the result on. Save builds the text from the common head and the part that the
 * derived kind appends, and writes it while holding the lock.
 */
#include "CSummary.h"


#include "CSummaryData.h"
#include "aLog.h"
#include "aScopedLock.h"
#include "aWholeFile.h"
#include "platform/Clock.h"

namespace {

// An unknown type, such as the initial -1, gives an empty text, so the element is left out of the
// XML.
const char* DetectorTypeLine(int32_t type)
{
    switch (type) {
    case 1: return "\t<DetectorType>SPEED</DetectorType>\n";
    case 2: return "\t<DetectorType>QUEUE</DetectorType>\n";
    case 3: return "\t<DetectorType>PRESENCE</DetectorType>\n";
    case 4: return "\t<DetectorType>RED_LIGHT</DetectorType>\n";
    case 5: return "\t<DetectorType>STOPPED_CAR</DetectorType>\n";
    default: return "";
    }
}

// Gives one moment twice: as raw epoch seconds and as local date and time.
void AppendMoment(aString& xml, int32_t seconds)
{
    platform::LocalTime local = {};
    platform::ToLocalTime(seconds, local);
    xml += aString::Format("\t\t\t<Seconds>%d</Seconds>\n", seconds);
    xml += aString::Format("\t\t\t<Date>%.4d-%.2d-%.2d</Date>\n", local.year, local.month, local.day);
    xml += aString::Format("\t\t\t<Time>%.2d:%.2d:%.2d</Time>\n", local.hour, local.minute, local.second);
}

}  // namespace

CSummary::CSummary() : begin_(-1), end_(-1), unitId_(-1), detectorId_(-1), detectorType_(-1) {}

// Seconds are kept in 32 bits, which reach to January 2038.
int32_t CSummary::NowSeconds() { return static_cast<int32_t>(platform::NowSeconds()); }

void CSummary::Initialize(int32_t unitId, int32_t detectorId, int32_t detectorType)
{
    aScopedLock lock(lock_);
    unitId_ = unitId;
    detectorId_ = detectorId;
    detectorType_ = detectorType;
    // Begin and end start equal, an empty period until an update or Conclude moves the end.
    begin_ = end_ = NowSeconds();
}

int32_t CSummary::GetBegin() const
{
    aScopedLock lock(lock_);
    return begin_;
}

int32_t CSummary::GetEnd() const
{
    aScopedLock lock(lock_);
    return end_;
}

void CSummary::Conclude()
{
    aScopedLock lock(lock_);
    end_ = NowSeconds();
    aLog::Message("CSummary::Conclude()");
}

// Identity and period are copied under one lock, so the two times belong together.
void CSummary::FillData(CSummaryData& record) const
{
    aScopedLock lock(lock_);
    record.SetUnitId(unitId_);
    record.SetDetectorId(detectorId_);
    record.SetDetectorType(detectorType_);
    record.SetBegin(begin_);
    record.SetEnd(end_);
}

// Takes no lock itself; Save already holds it. The Summary element is left open for AppendXml to
// fill and close.
void CSummary::AppendHead(aString& xml) const
{
    xml += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    xml += "<Summary>\n";
    xml += aString::Format("\t<Unit>%d</Unit>\n", unitId_);
    xml += aString::Format("\t<Detector>%d</Detector>\n", detectorId_);
    xml += DetectorTypeLine(detectorType_);
    xml += "\t<Period>\n";
    xml += "\t\t<From>\n";
    AppendMoment(xml, begin_);
    xml += "\t\t</From>\n";
    xml += "\t\t<To>\n";
    AppendMoment(xml, end_);
    xml += "\t\t</To>\n";
    xml += "\t</Period>\n";
}

// The lock is held through the file write, so the head and the kind's figures describe the same
// moment and updates wait meanwhile. The name is added only after a successful write.
bool CSummary::Save(const aString& folder, int32_t number)
{
    aScopedLock lock(lock_);
    const aString fileName = MakeFileName(folder, number, "xml");
    aString xml;
    AppendHead(xml);
    AppendXml(xml);
    if (!WriteFile(fileName, xml))
        return false;
    AddFileName(fileName);
    aLog::Message("Summary Saved %.8d.xml", number);
    return true;
}

// Not created and not written are logged differently, but the caller gets false for both.
bool CSummary::WriteFile(const aString& fileName, const aString& xml) const
{
    const aWholeFile::EResult result = aWholeFile::Write(fileName, xml.CStr(), static_cast<size_t>(xml.GetLength()));
    if (result == aWholeFile::EResult::kNotCreated)
        aLog::Error("Summary Save can't create file '%s'", fileName.CStr());
    else if (result == aWholeFile::EResult::kNotWritten)
        aLog::Error("Summary::Save Can't write file %s", fileName.CStr());
    return result == aWholeFile::EResult::kWritten;
}
