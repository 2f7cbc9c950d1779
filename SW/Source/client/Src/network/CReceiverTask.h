// CReceiverTask: the thread that reads "Network/ListeningPort". It builds each datagram into a message,
// refuses malformed ones from configured units, lets the system decide whether a message comes from a
// configured unit and is new, acknowledges events before handing them to the event task, and hands
// responses to the message manager. It opens and closes the manager's two sockets.
#pragma once
#include <atomic>
#include <cstdint>

#include "aIpAddr.h"
#include "aThread.h"

class CEventTask;
class CMessageManager;
class CMsg;
class CSystem;

class CReceiverTask : public aThread {
public:
    static constexpr int32_t kReceiveBufferSize = 65536;     // one datagram
    static constexpr int32_t kSocketBufferSize = 655360;     // the socket's receive buffer

    CReceiverTask();
    ~CReceiverTask() override;

    // Opens the sockets, binds the listening port and starts the thread. The three are borrowed.
    bool Initialize(CSystem* system, CEventTask* eventTask, CMessageManager* manager);
    // Wakes the blocked receive, waits for the thread, then closes the receive socket. The send socket
    // stays open for the other threads until the system closes it.
    void Terminate();

    void SendAck(CMsg* message, const aIpAddr& sender);
    void SendNak(int32_t code, CMsg* message, const aIpAddr& sender);

    // Handles one received datagram as the thread does (used by the thread and by tests).
    void HandleDatagram(const uint8_t* bytes, int32_t length, const aIpAddr& sender);

    // Shuts both sockets down: the blocked receive returns at once and later sends fail. The descriptors
    // are closed only once no thread can use them.
    void OnStop();

protected:
    void Unblock() override { OnStop(); }
    void Body() override;

private:
    // True when the message was refused for its format (and answered when it came from a unit's host).
    bool RefuseMalformed(CMsg* message, const aIpAddr& sender);
    void LogReceived(CMsg* message, int32_t length, const aIpAddr& sender);
    // Returns true when the message was handed on.
    bool Deliver(CMsg* message, const aIpAddr& sender);

    CMessageManager* manager_;
    CEventTask* eventTask_;
    CSystem* system_;
    int32_t imageResponses_;     // thin out the log of the chunked transfers' responses
    int32_t snapshotResponses_;
};
