// IMessageTaskHost: what the unit's two network tasks (CMessageReceiverTask, CMessageSenderTask)
// read from the unit that owns them. The simulated unit (CUnit) implements it; tests use a fake.
// Both operations are called from the tasks' threads (and IsCommunicationOn from every thread that
// hands a message to the sender), so an implementation must be safe from several threads.
//
// - IsTerminating: the unit's terminating flag, set once when its shutdown begins; from then on the
//   receiver dispatches nothing and the sender sends nothing.
// - IsCommunicationOn: false while the scenario's frame state at the camera's current frame index
//   has communication switched off; the sender then discards what it is handed. Until the scenario
//   is wired in it answers true.
#pragma once

class IMessageTaskHost {
public:
    virtual ~IMessageTaskHost() = default;

    virtual bool IsTerminating() const = 0;
    virtual bool IsCommunicationOn() const { return true; }
};
