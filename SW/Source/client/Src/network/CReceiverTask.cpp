/*
 * Reads datagrams on one thread and routes each message by what it is. HandleDatagram builds the
 * message, RefuseMalformed checks its format, and Deliver asks the system about it, then posts
 * events to the event task and gives responses to the manager. The sockets are kept in the
 * manager, so that other threads send through the same one. Initialize must succeed before the
 * thread runs, and Terminate closes the receive socket only after it has ended.
 */
#include "CReceiverTask.h"

#include <memory>

#include "CAckMsg.h"
#include "CEventTask.h"
#include "CMessageManager.h"
#include "CMsg.h"
#include "CNakMsg.h"
#include "CSystem.h"
#include "CUnit.h"
#include "Comm.h"
#include "MsgTypeTable.h"
#include "aGuard.h"
#include "aLog.h"
#include "platform/Socket.h"

CReceiverTask::CReceiverTask()
    : manager_(nullptr), eventTask_(nullptr), system_(nullptr), imageResponses_(0), snapshotResponses_(0)
{
}

CReceiverTask::~CReceiverTask() = default;

bool CReceiverTask::Initialize(CSystem* system, CEventTask* eventTask, CMessageManager* manager)
{
    system_ = system;
    eventTask_ = eventTask;
    manager_ = manager;
    int receiveSocket = CommSocket();
    int sendSocket = CommSocket();
    manager_->SetReceiveSocket(receiveSocket);
    manager_->SetSendSocket(sendSocket);
    // Set before the bind, so the larger buffer is in force when the first datagram arrives.
    if (receiveSocket != kCommNoSocket) platform::SocketSetReceiveBuffer(receiveSocket, kSocketBufferSize);
    int32_t port = manager_->GetListeningPort();
    if (receiveSocket == kCommNoSocket || !CommBind(receiveSocket, static_cast<uint16_t>(port))) {
        aLog::Error("CReceiverTask: Error binding socket to listening port %d", port);
        // The manager must forget the descriptor before it is closed, or a later stop would shut
        // down a number that may by then belong to another socket. The send socket stays with the
        // manager, whose CloseSendSocket closes it.
        manager_->SetReceiveSocket(kCommNoSocket);
        if (receiveSocket != kCommNoSocket) CommCloseSocket(receiveSocket);
        return false;
    }
    aLog::Verbose("MessageManager: Initialize() end");
    return Start(false, -8, false);
}

void CReceiverTask::OnStop()
{
    if (manager_ == nullptr) return;
    int receiveSocket = manager_->GetReceiveSocket();
    int sendSocket = manager_->GetSendSocket();
    if (receiveSocket != kCommNoSocket) CommShutdownSocket(receiveSocket);
    if (sendSocket != kCommNoSocket) CommShutdownSocket(sendSocket);
}

void CReceiverTask::Terminate()
{
    aThread::Terminate();
    // A task whose bind failed was never started: the call above only ran the stop hook.
    if (manager_ == nullptr) return;
    int receiveSocket = manager_->GetReceiveSocket();
    manager_->SetReceiveSocket(kCommNoSocket);
    if (receiveSocket != kCommNoSocket) CommCloseSocket(receiveSocket);
}

void CReceiverTask::Body()
{
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[kReceiveBufferSize]);
    while (!IsTerminating()) {
        int32_t length = 0;
        uint8_t address[4] = {0, 0, 0, 0};
        // The time-out brings the loop back to its IsTerminating test even when nothing arrives. A
        // failed receive is treated like an empty one.
        if (!CommReceiveFrom(manager_->GetReceiveSocket(), buffer.get(), kReceiveBufferSize, &length, address,
                             manager_->GetTimeout())) {
            length = 0;
        }
        // Asked again because the shutdown in OnStop also ends the receive; a datagram read at
        // that moment is dropped.
        if (IsTerminating()) break;
        if (length <= 0) continue;
        aIpAddr sender;
        sender.SetAddress(address);
        A_GUARD_BEGIN
        HandleDatagram(buffer.get(), length, sender);
        A_GUARD_END
    }
}

void CReceiverTask::HandleDatagram(const uint8_t* bytes, int32_t length, const aIpAddr& sender)
{
    CMsg* message = CreateMsg(bytes, length);
    aLog::Message("ReceiverTask recv len:%d  '%s'", length, sender.ToString().CStr());
    if (message == nullptr) {
        const uint8_t* a = sender.GetAddress();
        aLog::Error("ReceiverTask: Unknown message from %d.%d.%d.%d", a[0], a[1], a[2], a[3]);
        return;
    }
    if (RefuseMalformed(message, sender)) {
        delete message;
        return;
    }
    LogReceived(message, length, sender);
    // Deliver returning true means the event task or the manager now owns the message, which may
    // already be deleted. On false it is still owned here.
    if (!Deliver(message, sender)) delete message;
}

bool CReceiverTask::RefuseMalformed(CMsg* message, const aIpAddr& sender)
{
    // The first failing test picks the refusal code, so a message with both an unsupported version
    // and a wrong checksum is refused for its version. That code matters: a unit's query and the
    // library's own both react to it differently from other refusals.
    if (!message->IsVersionSupported()) {
        aLog::Warning("Unit %d ReceiverTask Incompatible message version (%u,%s,%d)",
                      static_cast<int>(message->GetUnitId()), message->GetId(),
                      message->GetTypeName().CStr(), static_cast<int>(message->GetVersion()));
        SendNak(NKC_INCOMPATIBLE_VERSION, message, sender);
        return true;
    }
    if (!message->IsFrameOk()) {
        const uint8_t* a = sender.GetAddress();
        aLog::Error("ReceiverTask: Unknown message from %d.%d.%d.%d", a[0], a[1], a[2], a[3]);
        SendNak(NKC_UNKNOWN_MESSAGE, message, sender);
        return true;
    }
    if (!message->IsChecksumOk()) {
        SendNak(NKC_BAD_FORMAT, message, sender);
        aLog::Warning("ReceiverTask: Wrong message checksum");
        return true;
    }
    return false;
}

void CReceiverTask::LogReceived(CMsg* message, int32_t length, const aIpAddr& sender)
{
    if (message->IsResponse()) {
        int32_t* counter = nullptr;
        if (message->GetType() == MT_IMAGE_RESPONSE) counter = &imageResponses_;
        if (message->GetType() == MT_SNAPSHOT_RESPONSE) counter = &snapshotResponses_;
        if (counter != nullptr) {
            // The first 19 responses of a kind return here and the twentieth is logged. Plain
            // integers are enough as long as a single thread handles datagrams. Messages that are
            // not responses are logged each time.
            if (++*counter < 20) return;
            *counter = 0;
        }
    }
    aLog::Verbose("Unit %d, MessageReceiver recv id:%u '%s' '%s' size:%d len:%d IsResp:%s",
                  static_cast<int>(message->GetUnitId()), message->GetId(),
                  message->GetTypeName().CStr(), sender.ToString().CStr(), static_cast<int>(message->GetLength()),
                  length, message->IsResponse() ? "YES" : "NO");
}

bool CReceiverTask::Deliver(CMsg* message, const aIpAddr& sender)
{
    bool repeated = false;
    CUnit* unit = nullptr;
    // The code below relies on the unit being filled in whenever this returns true.
    if (!system_->CanHandleMsg(message, sender, &repeated, &unit)) {
        // A repeated event is acknowledged again (its first acknowledgement may have been lost), not
        // delivered again.
        if (repeated) SendAck(message, sender);
        return false;
    }
    uint16_t type = message->GetType();
    // Event types are taken to be the lowest values, up to this one. A new event type must keep to
    // that range and also needs a case in CEventTask::Handle, which ignores types it does not
    // know.
    if (type <= MT_REAL_TIME_INFORMATION) {
        SendAck(message, sender);
        message->SetUnitId(static_cast<uint32_t>(unit->GetId()));
        // The unit id was just replaced by the configured one, so the checksum has to be brought
        // in line with the changed message.
        message->UpdateChecksum();
        // Must be the last use of the message here: the event thread may handle and delete it
        // before this call returns.
        eventTask_->PostMessage(message);
        return true;
    }
    if (!message->IsResponse()) {
        // Only responses, acknowledgements and refusals answer the library's queries.
        aLog::Warning("Unit %d, ReceiverTask unexpected message type %s (id:%u) from '%s', ignore msg",
                      static_cast<int>(message->GetUnitId()), message->GetTypeName().CStr(),
                      message->GetId(), sender.ToString().CStr());
        return false;
    }
    manager_->Dispatch(message, sender);
    return true;
}

void CReceiverTask::SendNak(int32_t code, CMsg* message, const aIpAddr& sender)
{
    if (message == nullptr) return;
    // The refusal goes to the configured address and port of the unit found by the sender's
    // address, not to the port the datagram came from. A sender that matches no unit gets no
    // answer.
    CUnit* unit = system_->GetUnitByIp(sender.ToString());
    if (unit == nullptr) {
        aLog::Error("Unit %d, ReceiverTask::SendNak not found unit", static_cast<int>(message->GetUnitId()));
        return;
    }
    CNakMsg nak(static_cast<uint32_t>(unit->GetId()), message->GetId(), static_cast<uint8_t>(code), 0);
    // This runs on the receiver thread, which must never wait for a response: it is the thread
    // that delivers them. The response flag of the refusal makes SendAndWait return right after
    // sending, and the message can live on the stack because it stays the caller's.
    manager_->SendAndWait(&nak, *unit->GetIpAddress(), unit->GetPort());
}

void CReceiverTask::SendAck(CMsg* message, const aIpAddr& sender)
{
    CUnit* unit = system_->GetUnitByIp(sender.ToString());
    if (unit == nullptr) {
        aLog::Error("Unit %d, ReceiverTask::SendAck not found unit", static_cast<int>(message->GetUnitId()));
        SendNak(NKC_CANT_COMPLETE, message, sender);
        return;
    }
    CAckMsg ack(static_cast<uint32_t>(unit->GetId()), message->GetId());
    // The acknowledgement repeats the id of the message it answers, while the unit id is the
    // configured one.
    manager_->SendAndWait(&ack, *unit->GetIpAddress(), unit->GetPort());
}
