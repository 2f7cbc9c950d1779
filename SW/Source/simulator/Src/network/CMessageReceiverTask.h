// CMessageReceiverTask: the unit's only inbound path for the unit protocol. One thread reads the
// unit's listening port, accepts datagrams from the central system (and, from the local host, the
// image update the configuration server forwards), builds each message through the factory, checks
// it and hands it to the unit through exactly one handler of IMessageReceiverTaskEH. It never
// answers by itself: the handlers build the replies and the message sender sends them.
#pragma once

#include <cstdint>
#include <vector>

#include "IMessageReceiverTaskEH.h"
#include "IMessageTaskHost.h"
#include "aIpAddr.h"
#include "aThread.h"

class CMsg;
class Config;

class CMessageReceiverTask : public aThread {
public:
    // host (borrowed, may be null: never terminating) gives the unit's terminating flag.
    explicit CMessageReceiverTask(IMessageTaskHost* host = nullptr);
    // Stops and joins the thread (unless called on it) and closes the socket.
    ~CMessageReceiverTask() override;

    // Reads the settings, binds the listening port and starts the thread; handler is borrowed and
    // must outlive the task. False, with an Error line, on any failure.
    bool Initialize(const char* globalsFile, IMessageReceiverTaskEH* handler);
    bool Initialize(const Config& globals, IMessageReceiverTaskEH* handler);
    // Sets the stop flag and wakes a blocked receive at once (any "Communications/Timeout"). From
    // another thread it also waits for the thread to end; on the receiver's own thread (the reboot
    // handler) it returns at once and the loop ends after the handler.
    void Terminate();

    int32_t GetListeningPort() const { return listeningPort_; }
    int32_t GetTimeout() const { return timeout_; }
    int32_t GetSystemId() const { return systemId_; }
    const aIpAddr& GetCentralAddress() const { return centralAddress_; }

protected:
    void Body() override;
    // Shuts the socket down so that a blocked receive returns; it is closed after the join.
    void Unblock() override;

private:
    bool ReadSettings(const Config& globals);
    bool ReadProtocol(const Config& globals);
    bool ReadTimeout(const Config& globals);
    bool ReadListeningPort(const Config& globals);
    bool ReadSystemId(const Config& globals);
    bool OpenSocket();

    void HandleDatagram(const uint8_t* bytes, int32_t length, const uint8_t from[4]);
    bool IsAcceptedSource(const uint8_t from[4], const uint8_t* bytes, int32_t length) const;
    void LogReceived(const CMsg& msg, int32_t length);
    void Dispatch(CMsg* msg, const uint8_t from[4]);
    void Route(CMsg* msg, const uint8_t from[4]);
    // The repeated-query rule: true when msg repeats the last accepted query; otherwise msg becomes
    // the last accepted one.
    bool IsRepeatedQuery(const CMsg& msg, const uint8_t from[4]);
    bool IsUnitTerminating() const;

    IMessageTaskHost* host_;
    IMessageReceiverTaskEH* handler_;
    aIpAddr localAddress_;
    aIpAddr centralAddress_;
    int32_t listeningPort_;
    int32_t timeout_;
    int32_t systemId_;
    int socket_;
    // The last accepted query: id, type and sending host; none before the first.
    bool hasLastQuery_;
    uint32_t lastQueryId_;
    uint16_t lastQueryType_;
    uint8_t lastQueryHost_[4];
    int32_t imageQueryCount_;     // log counter of image queries (36)
    int32_t snapshotQueryCount_;  // log counter of snapshot queries (37)
    std::vector<uint8_t> buffer_;
};
