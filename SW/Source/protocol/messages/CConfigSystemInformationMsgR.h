// CConfigSystemInformationMsgR: the configuration system information reply (type 181). Version 1
// (130 bytes): Name 17 (64), HardwareVersion 81 (3 bytes), ProductionDate 84, SerialNumber 88 (15),
// MacAddress 103 (18), BootTime 121, SecondVersion 125 (3 bytes). Version 0 (127 bytes) lacks
// SecondVersion: its three version bytes at 81 are the second version, and the hardware version
// reads 0, 0, 0 (as after Upgrade).
#pragma once
#include <cstdint>

#include "CMsg.h"

class CConfigSystemInformationMsgR : public CMsg {
public:
    static constexpr uint16_t kType = MT_CNF_SYSTEM_INFORMATION_RESPONSE;

    // Built for sending: answers the request whose id is queryId, in the layout of current[181].
    // Each version is three bytes: major, minor, revision.
    CConfigSystemInformationMsgR(uint32_t unitId, uint32_t queryId, const char* name, const uint8_t hardwareVersion[3],
                                 uint32_t productionDate, const char* serialNumber, const char* macAddress,
                                 uint32_t bootTime, const uint8_t secondVersion[3]);
    // From a received datagram (kept in the layout received).
    CConfigSystemInformationMsgR(const uint8_t* bytes, int32_t length);

    aString GetName() const { return GetText(17, 64); }
    uint32_t GetProductionDate() const { return GetU32(84); }
    aString GetSerialNumber() const { return GetText(88, 15); }
    aString GetMacAddress() const { return GetText(103, 18); }
    uint32_t GetBootTime() const { return GetU32(121); }
    // Byte i (0 major, 1 minor, 2 revision); 0 for i outside 0..2.
    uint8_t GetHardwareVersion(int32_t i) const;
    uint8_t GetSecondVersion(int32_t i) const;

    // Rewrites a version-0 reply as version 1 (the version bytes moved to SecondVersion, the
    // hardware version 0, 0, 0); true when it holds version 1.
    bool Upgrade();

    // The same fields read by a holder that may change the message: a version-0 reply is first
    // rewritten as version 1.
    aString GetName() { return Upgraded().GetName(); }
    uint32_t GetProductionDate() { return Upgraded().GetProductionDate(); }
    aString GetSerialNumber() { return Upgraded().GetSerialNumber(); }
    aString GetMacAddress() { return Upgraded().GetMacAddress(); }
    uint32_t GetBootTime() { return Upgraded().GetBootTime(); }
    uint8_t GetHardwareVersion(int32_t i) { return Upgraded().GetHardwareVersion(i); }
    uint8_t GetSecondVersion(int32_t i) { return Upgraded().GetSecondVersion(i); }

private:
    const CConfigSystemInformationMsgR& Upgraded()
    {
        Upgrade();
        return *this;
    }
};
