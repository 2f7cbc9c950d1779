// IMessageReceiverTaskEH: the handlers through which the message receiver hands every accepted
// datagram to the unit (CUnit implements it). All of them run on the receiver's thread, one message
// at a time. The message is the object the factory (CreateMsg) built for its type, so a query
// handler may cast it to its type's class; the receiver owns it and deletes it when the handler
// returns.
#pragma once

class CMsg;
class CAckMsg;
class CNakMsg;

class IMessageReceiverTaskEH {
public:
    virtual ~IMessageReceiverTaskEH() = default;

    // Rejected messages: the handler sends the refusal.
    virtual void OnUnknownMessage(CMsg* msg) = 0;              // frame not valid (STX, ETX, length)
    virtual void OnIncorrectMessageBcc(CMsg* msg) = 0;         // wrong check byte
    virtual void OnIncompatibleMessageVersion(CMsg* msg) = 0;  // version outside the type's range
    virtual void OnUnexpectedMessage(CMsg* msg) = 0;           // a type the unit does not take
    virtual void OnAck(CAckMsg* msg) = 0;                      // type 192
    virtual void OnNak(CNakMsg* msg) = 0;                      // type 193
    virtual void OnIncorrectUnitId(CMsg* msg) = 0;             // unit id other than "Global/SystemId"

    // Queries, by type.
    virtual void OnDetectorInfoQuery(CMsg* msg) = 0;        // 41
    virtual void OnDetectorsCountQuery(CMsg* msg) = 0;      // 40
    virtual void OnTrafficLightInfoQuery(CMsg* msg) = 0;    // 46
    virtual void OnTrafficLightsCountQuery(CMsg* msg) = 0;  // 45
    virtual void OnSetUnitTasksQuery(CMsg* msg) = 0;        // 47
    virtual void OnSetDetectorTasksQuery(CMsg* msg) = 0;    // 48
    virtual void OnUnitTasksQuery(CMsg* msg) = 0;           // 38
    virtual void OnDetectorTasksQuery(CMsg* msg) = 0;       // 39
    virtual void OnIOQuery(CMsg* msg) = 0;                  // 35
    virtual void OnOutputQuery(CMsg* msg) = 0;              // 49
    virtual void OnPicture(CMsg* msg) = 0;                  // 36, the image query
    virtual void OnVideoQuery(CMsg* msg) = 0;               // 52
    virtual void OnRealTimeQuery(CMsg* msg) = 0;            // 33
    virtual void OnRebootQuery(CMsg* msg) = 0;              // 50
    virtual void OnSnapshotQuery(CMsg* msg) = 0;            // 37
    virtual void OnStatusQuery(CMsg* msg) = 0;              // 34, never treated as repeated
    virtual void OnVersionQuery(CMsg* msg) = 0;             // 32
    virtual void OnConfigUpdateImageQuery(CMsg* msg) = 0;   // 171, forwarded by the configuration server

    // A query that repeats the last accepted one (same id, type and sending host): the unit resends
    // its last response instead of handling it again.
    virtual void OnResend(CMsg* msg) = 0;
};
