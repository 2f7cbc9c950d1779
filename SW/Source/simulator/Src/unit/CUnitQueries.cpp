// CUnit's answers to the central system: the handlers of the message receiver.
#include "CUnit.h"

#include "CAckMsg.h"
#include "CDetectorTasksMsgQ.h"
#include "CDetectorTasksMsgR.h"
#include "CDetectorsCountMsgR.h"
#include "CFrameProcessorTask.h"
#include "CIO.h"
#include "CIOMsgR.h"
#include "CImageMsgQ.h"
#include "CIncidence.h"
#include "CLogicalDetector.h"
#include "CLogicalDetectorData.h"
#include "CMessageReceiverTask.h"
#include "CMessageSenderTask.h"
#include "CNakMsg.h"
#include "COutputMsgQ.h"
#include "CPresenceDetectorInfoMsgR.h"
#include "CQueueDetectorInfoMsgR.h"
#include "CRealTimeInfo.h"
#include "CRealTimeInfoData.h"
#include "CRealTimeMsgQ.h"
#include "CRealTimeMsgR.h"
#include "CRedLightDetectorInfoMsgR.h"
#include "CSetDetectorTasksMsgQ.h"
#include "CSetUnitTasksMsgQ.h"
#include "CSpeedDetectorInfoMsgR.h"
#include "CStatusMsgR.h"
#include "CStoppedCarDetectorInfoMsgR.h"
#include "CTrafficLight.h"
#include "CTrafficLightInfoMsgR.h"
#include "CTrafficLightsCountMsgR.h"
#include "CUnitTasksMsgR.h"
#include "CVersionMsgR.h"
#include "CVideoMsgQ.h"
#include "CConfigUpdateImageMsgQ.h"
#include "aGuard.h"
#include "aScopedLock.h"
#include "aLog.h"
#include "aThread.h"

namespace {

// Answers the queries of the central system. A handler reads its query, looks up the unit's state
// and passes a newly built reply to SendMessage, or refuses with a negative acknowledgement that
// carries one of the codes below. Incoming acknowledgements and resend requests go to the sender
// task instead, under senderLock_. Detectors are held twice: detectors_ is searched by id for
// tasks and live data, confDetectors_ is read by position for the configuration records, and a
// change of task flags is written to both.
constexpr uint8_t kNakUnknown = 0;
constexpr uint8_t kNakBcc = 1;
constexpr uint8_t kNakBadParameters = 3;
constexpr uint8_t kNakCantComplete = 4;
constexpr uint8_t kNakIncorrectUnitId = 5;
constexpr uint8_t kNakIncompatibleVersion = 6;
constexpr uint8_t kNakUnsupportedFeature = 7;
constexpr int32_t kVersionMajor = 1;
constexpr int32_t kVersionMinor = 5;
constexpr int32_t kVersionRevision = 0;
// The highest output number accepted, itself included: 5 passes and 6 is refused.
constexpr int32_t kMaxOutput = 5;
// The id takes four bytes from here, so it ends just before offset 17, where the info queries read
// their index.
constexpr int32_t kIdOffset = 13;
// Stands in for the id when a refused datagram is too short to hold one, for example one that ends
// at 16 bytes.
constexpr uint32_t kNoId = 0xFFFFFFFFu;

// The product's text of the version name, by ProductType.
const char* const kProductNames[] = {"Tenbrooke MR", "Tenbrooke MR Plus", "Dunmarrow PX", "Dunmarrow PX Plus"};

// The id of a bad frame, read from its header whenever the datagram holds it, whatever its length
// field says; -1 otherwise.
uint32_t RefusedId(const CMsg& msg) { return msg.HasBytes(kIdOffset, 4) ? msg.GetId() : kNoId; }

}  // namespace

void CUnit::SendAck(const CMsg& query) { SendMessage(new CAckMsg(static_cast<uint32_t>(unitId_), query.GetId())); }

// Needs a message whose id can be read, because it calls GetId() directly; frames that may be cut
// short go through RefusedId and SendNakTo. The detail narrows down the code, as in
// OnSetDetectorTasksQuery.
void CUnit::SendNak(const CMsg& query, uint8_t code, uint8_t detail)
{
    SendMessage(new CNakMsg(static_cast<uint32_t>(unitId_), query.GetId(), code, detail));
}

// Takes the id as a plain number so that a frame without a readable id can still be refused. The
// detail is fixed at 0.
void CUnit::SendNakTo(uint32_t queryId, uint8_t code)
{
    SendMessage(new CNakMsg(static_cast<uint32_t>(unitId_), queryId, code, 0));
}

void CUnit::OnUnknownMessage(CMsg* msg)
{
    A_GUARD_BEGIN
    aLog::Verbose("Unit: OnUnknownMessage(size:%d)", static_cast<int32_t>(msg->GetLength()));
    // The id is fetched with a length check because nothing is known about the layout of an
    // unknown message.
    SendNakTo(RefusedId(*msg), kNakUnknown);
    A_GUARD_END
}

void CUnit::OnIncorrectMessageBcc(CMsg* msg)
{
    A_GUARD_BEGIN
    aLog::Verbose("Unit: OnIncorrectMessageBcc(%d)", static_cast<int32_t>(msg->GetLength()));
    // The id comes from a frame whose check failed, so it may itself be damaged; it is still the
    // best value to send back.
    SendNakTo(RefusedId(*msg), kNakBcc);
    A_GUARD_END
}

void CUnit::OnIncompatibleMessageVersion(CMsg* msg)
{
    A_GUARD_BEGIN
    aLog::Verbose("Unit: OnIncompatibleMessageVersion(%u,%d,%d)", msg->GetId(), msg->GetType(), msg->GetVersion());
    SendNak(*msg, kNakIncompatibleVersion);
    A_GUARD_END
}

void CUnit::OnUnexpectedMessage(CMsg* msg)
{
    A_GUARD_BEGIN
    aLog::Verbose("Unit: OnUnexpectedMessage(%u,%d,%d)", msg->GetId(), msg->GetType(), msg->GetVersion());
    SendNak(*msg, kNakUnknown);
    A_GUARD_END
}

void CUnit::OnIncorrectUnitId(CMsg* msg)
{
    A_GUARD_BEGIN
    aLog::Verbose("Unit: OnIncorrectUnitId(%u,%u)", msg->GetId(), msg->GetUnitId());
    SendNak(*msg, kNakIncorrectUnitId);
    A_GUARD_END
}

// Nothing is sent in return; the sender gets the id of the acknowledged message. Without a sender
// the acknowledgement is dropped.
void CUnit::OnAck(CAckMsg* msg)
{
    aScopedLock lock(senderLock_);
    if (sender_ != nullptr)
        sender_->OnACK(msg->GetId());
}

void CUnit::OnNak(CNakMsg* msg)
{
    aScopedLock lock(senderLock_);
    if (sender_ != nullptr)
        sender_->OnNAK(msg->GetId(), msg->GetCode(), msg->GetSubcode());
}

// No new reply is built here: the sender is asked to repeat its last response, and the request is
// dropped when there is no sender.
void CUnit::OnResend(CMsg* msg)
{
    aLog::Verbose("Unit.OnResend(%u)", msg->GetId());
    aScopedLock lock(senderLock_);
    if (sender_ != nullptr)
        sender_->ResendLastResponse(msg);
}

void CUnit::OnVersionQuery(CMsg* msg)
{
    A_GUARD_BEGIN
    const int32_t product = productType_ >= TenbrookeMR && productType_ <= DunmarrowPXPlus ? productType_ : 0;
    // A product type outside the known range has been turned into index 0, so the array is not
    // read past its end and the reply reads "Tenbrooke MR Simu". A new product needs both an entry
    // in kProductNames and a wider range test.
    const aString name = aString::Format("%s Simu", kProductNames[product]);
    SendMessage(new CVersionMsgR(static_cast<uint32_t>(unitId_), msg->GetId(), name.CStr(), kVersionMajor,
                                 kVersionMinor, kVersionRevision));
    A_GUARD_END
}

void CUnit::OnStatusQuery(CMsg* msg)
{
    A_GUARD_BEGIN
    SendMessage(new CStatusMsgR(static_cast<uint32_t>(unitId_), msg->GetId(), static_cast<uint32_t>(startupTime_)));
    A_GUARD_END
}

void CUnit::OnIOQuery(CMsg* msg)
{
    A_GUARD_BEGIN
    const uint32_t inputs = io_ != nullptr ? static_cast<uint32_t>(io_->GetInputBits()) : 0;
    // Without an I/O object both words are 0, which the receiver cannot tell apart from every line
    // being off.
    const uint32_t outputs = io_ != nullptr ? static_cast<uint32_t>(io_->GetOutputBits()) : 0;
    SendMessage(new CIOMsgR(static_cast<uint32_t>(unitId_), msg->GetId(), inputs, outputs));
    A_GUARD_END
}

void CUnit::OnOutputQuery(CMsg* msg)
{
    A_GUARD_BEGIN
    const COutputMsgQ* query = static_cast<const COutputMsgQ*>(msg);
    // The range is tested before the I/O object, so output 6 gets the bad parameters code even
    // when there is no I/O at all, while output 5 without I/O gets the cannot complete code.
    const int32_t output = query->GetBit();
    // An output the unit does not have is refused rather than acknowledged and left alone.
    if (output > kMaxOutput) {
        aLog::Debug("ASSERT:%s(%d)", ".\\Src\\IO", 99);
        SendNak(*msg, kNakBadParameters);
        return;
    }
    // An output that could not be switched is not acknowledged as if it had been.
    if (io_ == nullptr || !io_->SetBit(output, query->GetTime())) {
        SendNak(*msg, kNakCantComplete);
        return;
    }
    SendAck(*msg);
    A_GUARD_END
}

void CUnit::OnUnitTasksQuery(CMsg* msg)
{
    A_GUARD_BEGIN
    SendMessage(new CUnitTasksMsgR(static_cast<uint32_t>(unitId_), msg->GetId(), sendInputChanges_.load()));
    A_GUARD_END
}

// The flag is stored before the acknowledgement goes out, so a tasks query that follows the
// acknowledgement reads the new value. It is an atomic, so no lock is taken.
void CUnit::OnSetUnitTasksQuery(CMsg* msg)
{
    A_GUARD_BEGIN
    sendInputChanges_.store(static_cast<const CSetUnitTasksMsgQ*>(msg)->GetSendInputChanges());
    SendAck(*msg);
    A_GUARD_END
}

void CUnit::OnDetectorsCountQuery(CMsg* msg)
{
    A_GUARD_BEGIN
    SendMessage(new CDetectorsCountMsgR(static_cast<uint32_t>(unitId_), msg->GetId(), msg->GetVersion(),
                                        static_cast<uint32_t>(detectors_.Count())));
    A_GUARD_END
}

// A negative index is read as the first position. The index arrives as an unsigned field, so
// 0xFFFFFFFF becomes -1 and then 0. A position past the end is left to GetAt, and the caller tests
// the result for null.
CLogicalDetector* CUnit::FindByPosition(CCollection& collection, int32_t index)
{
    return static_cast<CLogicalDetector*>(collection.GetAt(index < 0 ? 0 : index));
}

void CUnit::OnDetectorInfoQuery(CMsg* msg)
{
    A_GUARD_BEGIN
    const int32_t index = static_cast<int32_t>(msg->GetU32(17));
    // The index is a position in the configuration collection, not a detector id as in the task
    // queries.
    const CLogicalDetector* detector = FindByPosition(confDetectors_, index);
    const CLogicalDetectorData* record = detector != nullptr ? detector->GetRecord() : nullptr;
    // An unknown position and a detector without a record are refused alike.
    if (record == nullptr) {
        SendNak(*msg, kNakBadParameters);
        return;
    }
    const uint32_t unit = static_cast<uint32_t>(unitId_);
    const uint16_t version = msg->GetVersion();
    CMsg* reply = nullptr;
    // The type decides which class the record is cast to, and the cast is unchecked, so GetType()
    // has to agree with the real class of the record. A new detector type needs its own case, or
    // its queries end in the default refusal.
    switch (record->GetType()) {
    case CLogicalDetectorData::kTypeSpeed:
        reply = new CSpeedDetectorInfoMsgR(unit, msg->GetId(), version, *static_cast<const CSpeedDetectorData*>(record));
        break;
    case CLogicalDetectorData::kTypeQueue:
        reply = new CQueueDetectorInfoMsgR(unit, msg->GetId(), version, *static_cast<const CQueueDetectorData*>(record));
        break;
    case CLogicalDetectorData::kTypePresence:
        reply = new CPresenceDetectorInfoMsgR(unit, msg->GetId(), version,
                                              *static_cast<const CPresenceDetectorData*>(record));
        break;
    case CLogicalDetectorData::kTypeRedLight:
        reply = new CRedLightDetectorInfoMsgR(unit, msg->GetId(), version,
                                              *static_cast<const CRedLightDetectorData*>(record));
        break;
    case CLogicalDetectorData::kTypeStoppedCar:
        reply = new CStoppedCarDetectorInfoMsgR(unit, msg->GetId(), version,
                                                *static_cast<const CStoppedCarDetectorData*>(record));
        break;
    default:
        SendNak(*msg, kNakBadParameters);
        return;
    }
    SendMessage(reply);
    A_GUARD_END
}

void CUnit::OnTrafficLightsCountQuery(CMsg* msg)
{
    A_GUARD_BEGIN
    uint32_t count = 0;
    // Lights for which IsIO() holds are left out: with three lights, one of them such a light, the
    // reply says 2.
    for (ICollectionItem* item = confTrafficLights_.First(); item != nullptr; item = confTrafficLights_.Next(item))
        count += static_cast<CTrafficLight*>(item)->IsIO() ? 0 : 1;
    SendMessage(new CTrafficLightsCountMsgR(static_cast<uint32_t>(unitId_), msg->GetId(), count));
    A_GUARD_END
}

void CUnit::OnTrafficLightInfoQuery(CMsg* msg)
{
    A_GUARD_BEGIN
    const int32_t index = static_cast<int32_t>(msg->GetU32(17));
    // Negative indexes are read as the first position, the same rule as in FindByPosition.
    ICollectionItem* item = confTrafficLights_.GetAt(index < 0 ? 0 : index);
    if (item == nullptr) {
        SendNak(*msg, kNakBadParameters);
        return;
    }
    SendMessage(new CTrafficLightInfoMsgR(static_cast<uint32_t>(unitId_), msg->GetId(), msg->GetVersion(),
                                          *static_cast<CTrafficLight*>(item)));
    A_GUARD_END
}

void CUnit::OnDetectorTasksQuery(CMsg* msg)
{
    A_GUARD_BEGIN
    const uint32_t id = static_cast<const CDetectorTasksMsgQ*>(msg)->GetDetectorId();
    // Looked up by id among the detectors at work, so the reply shows the flags they hold now
    // rather than the configuration copy.
    const CLogicalDetector* detector = FindDetector(static_cast<int32_t>(id));
    if (detector == nullptr) {
        aLog::Warning("Unit ON_DETECTOR_TASK_QUERY NAK");
        SendNak(*msg, kNakBadParameters);
        return;
    }
    SendMessage(new CDetectorTasksMsgR(static_cast<uint32_t>(unitId_), msg->GetId(), id,
                                       detector->AreSummariesEnabled(), detector->AreIncidencesEnabled(),
                                       detector->SendsSummaries(), detector->SendsIncidences(),
                                       detector->SendsRealTimeInformation()));
    A_GUARD_END
}

// All checks come before the first change, so a refused query leaves the flags of both copies as
// they were.
void CUnit::OnSetDetectorTasksQuery(CMsg* msg)
{
    A_GUARD_BEGIN
    const CSetDetectorTasksMsgQ* query = static_cast<const CSetDetectorTasksMsgQ*>(msg);
    const int32_t id = static_cast<int32_t>(query->GetDetectId());
    CLogicalDetector* detector = FindDetector(id);
    if (detector == nullptr) {
        aLog::Verbose("LogicalDetector %d not found", id);
        SendNak(*msg, kNakBadParameters);
        return;
    }
    const bool summaries = query->GetDetectSum();
    const bool sendSummaries = query->GetSendSum();
    // A detector without summaries can still have its incidence flags changed; only a request that
    // turns on summaries, their sending or real-time data is refused.
    if (detector->HasNoSummaries() && (summaries || sendSummaries || query->GetSendRT())) {
        SendNak(*msg, kNakUnsupportedFeature);
        aLog::Warning("OnSetDetectorTasksQuery: Detector %d , not support this parameters, send NAK", id);
        return;
    }
    // Summaries need a positive period. The detail tells which flag was at fault: 3 when summaries
    // were requested, whether or not sending was too, and 5 when only sending was. With both flags
    // off the period does not matter.
    if ((summaries || sendSummaries) && detector->GetSummariesPeriod() <= 0) {
        SendNak(*msg, kNakBadParameters, summaries ? 3 : 5);
        aLog::Warning("OnSetDetectorTasksQuery: Detector %d , not set summary period, can't generate or send summary, "
                      "send NAK",
                      id);
        return;
    }
    detector->SetTaskFlags(summaries, query->GetDetectInc(), sendSummaries, query->GetSendInc(), query->GetSendRT());
    // The configuration copy follows, so that the detector information reports the flags in force.
    CLogicalDetector* configuration = static_cast<CLogicalDetector*>(confDetectors_.GetById(id));
    // A detector missing from the configuration does not undo the change; the query is
    // acknowledged all the same.
    if (configuration != nullptr)
        configuration->SetTaskFlags(summaries, query->GetDetectInc(), sendSummaries, query->GetSendInc(),
                                    query->GetSendRT());
    SendAck(*msg);
    A_GUARD_END
}

void CUnit::OnRealTimeQuery(CMsg* msg)
{
    A_GUARD_BEGIN
    const int32_t id = static_cast<int32_t>(static_cast<const CRealTimeMsgQ*>(msg)->GetDetectorId());
    CLogicalDetector* detector = FindDetector(id);
    if (detector == nullptr) {
        SendNak(*msg, kNakBadParameters);
        return;
    }
    // Tested before the data is fetched, so that a detector that can never answer gets the
    // unsupported feature code, while one that merely has no data at present gets bad parameters.
    if (detector->HasNoSummaries()) {
        SendNak(*msg, kNakUnsupportedFeature);
        aLog::Warning("OnRealTimeQuery: Detector %d , not support this request, send NAK, NKC_UNSUPPORTED_FEATURE", id);
        return;
    }
    CRealTimeInfo* info = detector->GetCurrentRTInfo();
    if (info == nullptr) {
        SendNak(*msg, kNakBadParameters);
        return;
    }
    // The values are copied into a local record so that the shared object can be released before
    // the reply is built. The null case above returns early and has nothing to release.
    CRealTimeInfoData record;
    info->FillData(record);
    info->Release();
    SendMessage(new CRealTimeMsgR(static_cast<uint32_t>(unitId_), msg->GetId(), record));
    A_GUARD_END
}

// Searches the detectors in order and returns the first incidence with this id, or null. The
// caller has to call Release() on the result, as AnswerIncidenceQuery does.
CIncidence* CUnit::FindIncidence(int32_t incidenceId)
{
    for (ICollectionItem* item = detectors_.First(); item != nullptr; item = detectors_.Next(item)) {
        ICollectionItem* found = static_cast<CLogicalDetector*>(item)->GetIncidences().GetById(incidenceId);
        if (found != nullptr)
            return static_cast<CIncidence*>(found);
    }
    return nullptr;
}

// Shared path of the picture and video queries, which differ in the member function that builds
// the reply. The handler name is used only in the log, and a null replyName, as OnPicture passes,
// keeps a failed build out of the log; the refusal is sent either way.
void CUnit::AnswerIncidenceQuery(CMsg* msg, int32_t incidenceId, const char* handler,
                                 CMsg* (CUnit::*build)(CIncidence&, const CMsg&), const char* replyName)
{
    CIncidence* incidence = FindIncidence(incidenceId);
    if (incidence == nullptr) {
        aLog::Warning("Unit::%s incidence %d not found", handler, incidenceId);
        SendNak(*msg, kNakBadParameters);
        return;
    }
    CMsg* reply = (this->*build)(*incidence, *msg);
    // Released right after the build, before the result is tested, so that success and failure
    // both give the incidence back. The reply therefore must not rely on this reference once it is
    // built.
    incidence->Release();
    if (reply == nullptr) {
        if (replyName != nullptr)
            aLog::Warning("Unit::%s found incidence %d but can't create %s", handler, incidenceId, replyName);
        SendNak(*msg, kNakBadParameters);
        return;
    }
    SendMessage(reply);
}

void CUnit::OnPicture(CMsg* msg)
{
    A_GUARD_BEGIN
    const CImageMsgQ* query = static_cast<const CImageMsgQ*>(msg);
    AnswerIncidenceQuery(msg, static_cast<int32_t>(query->GetIncidenceId()), "OnPicture", &CUnit::BuildImageResponse,
                         nullptr);
    A_GUARD_END
}

void CUnit::OnVideoQuery(CMsg* msg)
{
    A_GUARD_BEGIN
    const CVideoMsgQ* query = static_cast<const CVideoMsgQ*>(msg);
    AnswerIncidenceQuery(msg, static_cast<int32_t>(query->GetIncidenceId()), "OnVideoQuery",
                         &CUnit::BuildVideoResponse, "CVideoMsgR");
    A_GUARD_END
}

// The acknowledgement is handed to the sender first, and the delay then passes before the unit
// terminates. Swapping these steps would start the shutdown before the answer had been handed
// over. The handler's thread is held for the whole delay.
void CUnit::OnRebootQuery(CMsg* msg)
{
    A_GUARD_BEGIN
    SendAck(*msg);
    aSleep(kRebootDelay);
    A_GUARD_END
    if (!terminating_.load())
        Terminate();
}

void CUnit::OnConfigUpdateImageQuery(CMsg* msg)
{
    A_GUARD_BEGIN
    const CConfigUpdateImageMsgQ* query = static_cast<const CConfigUpdateImageMsgQ*>(msg);
    // Kept in a local string so that the character pointer stays valid for both the log line and
    // the call to the frame processor.
    const aString fileName = query->GetFileName();
    const int32_t exposure = query->GetExposure();
    aLog::Verbose("Unit.OnConfigUpdateImageQuery(%u) fileName:%s exp:%d", msg->GetId(), fileName.CStr(), exposure);
    // The lowest accepted exposure is 1; a value of 0 or below ends in a warning and does not
    // reach the frame processor.
    if (exposure < 1) {
        aLog::Warning("OnConfigUpdateImageQuery: wrong exposure (%d).", exposure);
        return;
    }
    if (frameProcessor_ != nullptr)
        frameProcessor_->UpdateImageFile(fileName.CStr(), exposure, query->GetZoomOn(), query->GetZoomX1(),
                                         query->GetZoomX2(), query->GetZoomY1(), query->GetZoomY2());
    A_GUARD_END
}
