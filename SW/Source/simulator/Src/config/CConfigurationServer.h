// CConfigurationServer: the simulated unit's configuration service. A thread of its own reads
// requests (at most 256 bytes, never enciphered) on "Communications/ConfigurationServerPort" and
// answers one at a time, in the unit protocol's frame with a session number after the header.
// One session at a time: a login with the password opens it for the address it came from, and
// replies go to that client only. The client reads and changes the variables of the globals file
// (written back on ApplyChanges, with the password file), asks for system information and runs
// maintenance operations, some of which end in a simulated reboot: a 30-second pause of the
// simulation counted down in the log. An image update is forwarded to the unit's listening port
// on 127.0.0.1 through the datagram layer.
//
// Detector and traffic-light requests (160 to 170 and 172) count, read, add, change and remove the
// server's own copies of the detectors file's records (CConfigurationServerDetectors.cpp); they stay
// in memory: the detectors file is never written and the running unit never sees them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "CConfigDetector.h"
#include "CConfigTrafficLight.h"
#include "CConfigurationEntry.h"
#include "CSysInfo.h"
#include "aIpAddr.h"
#include "aMap.h"
#include "aString.h"
#include "aThread.h"
#include "aUdpSocket.h"

class IConfigurationServerHost;

class CConfigurationServer : public aThread {
public:
    static constexpr int32_t kMaxRequestLength = 256;
    static constexpr int32_t kRebootPauseSeconds = 30;
    static constexpr int32_t kRequestWaitMs = 1000;

    // host (may be null: no pause flag to set) must outlive the server.
    explicit CConfigurationServer(IConfigurationServerHost* host = nullptr);
    // Stops the thread (Terminate) and closes the sockets.
    ~CConfigurationServer() override;

    // Reads the password and the variables, checks the settings the server needs, opens its
    // sockets and starts its thread. False, with an Error line, at the first failure.
    // productType: 0 TenbrookeMR, 1 TenbrookeMRPlus, 2 DunmarrowPX, 3 DunmarrowPXPlus.
    bool Initialize(const char* globalsFile, const char* detectorsFile, const char* defaultsFile,
                    const char* passwordFile, int32_t productType);

    // Waits at most timeoutMs for one request and handles it. Server thread only.
    void ProcessRequest(int32_t timeoutMs);

    // Prints the server's state to standard output; passwords show as "******". Call it only
    // while the thread is not running.
    virtual void Dump() const;

    // The port the receiving socket is bound to (0 before Initialize binds it).
    int32_t GetConfigurationPort() const { return receiver_.GetLocalPort(); }
    int32_t GetVariablesCount() const { return static_cast<int32_t>(variables_.size()); }
    int32_t GetDetectorsCount() const { return static_cast<int32_t>(detectors_.size()); }
    int32_t GetTrafficLightsCount() const { return static_cast<int32_t>(trafficLights_.size()); }

protected:
    void Body() override;
    // Ends the wait for a request so that Body sees the stop flag at once.
    void Unblock() override;

    // Loads the detectors file's records by the product type's rule (LoadDetectorsAndTrafficLights
    // for the Dunmarrow products, LoadDetectors for the others).
    virtual bool LoadDetectorRecords();
    // Requests 160 to 170 and 172, called with a checked frame after the session check; false when
    // the request was not handled (it is then refused with code 0).
    virtual bool ProcessDetectorRequest(const uint8_t* request, int32_t length);

private:
    typedef void (CConfigurationServer::*Handler)(const uint8_t* request, int32_t length);
    struct HandlerRow {
        uint16_t type;
        Handler handler;
    };
    static const HandlerRow kHandlers[];

    // Initialize, step by step.
    bool ReadPassword();
    bool ReadServerSettings();
    bool ReadNumber(const char* name, int32_t& value, bool isPort);
    bool OpenSockets();

    // ProcessRequest, step by step.
    bool CheckFrame(const uint8_t* request, int32_t length, bool truncated);
    bool DispatchWithoutSession(const uint8_t* request, int32_t length);
    bool HasSession(const uint8_t* request) const;
    void Dispatch(const uint8_t* request, int32_t length);

    // Session and maintenance requests.
    void Ping(const aIpAddr& address, uint32_t port);
    void Login(const aString& password, const aIpAddr& address, uint32_t replyPort);
    void Logout(const uint8_t* request, int32_t length);
    void ChangePassword(const uint8_t* request, int32_t length);
    void SyncTime(const uint8_t* request, int32_t length);
    void SetTime(const uint8_t* request, int32_t length);
    void UpdateFirmware(const uint8_t* request, int32_t length);
    void RestoreFirmware(const uint8_t* request, int32_t length);
    void FormatRWPartition(const uint8_t* request, int32_t length);
    void ExportLog(const uint8_t* request, int32_t length);
    void GetSystemInfo(const uint8_t* request, int32_t length);
    void ExportStatus(const uint8_t* request, int32_t length);
    void ImportConfiguration(const uint8_t* request, int32_t length);
    void ExportConfiguration(const uint8_t* request, int32_t length);
    void Restart(const uint8_t* request, int32_t length);
    void UpdateImage(const uint8_t* request, int32_t length);
    void SimulateReboot();
    void PauseSimulation();
    void CloseSession();

    // Variables (CConfigurationServerVariables.cpp).
    bool LoadVariables();
    CConfigurationEntry* FindVariable(const aString& name) const;
    void GetVariablesCount(const uint8_t* request, int32_t length);
    void GetVariable(const aString& name, int32_t index);
    void GetVariableRequest(const uint8_t* request, int32_t length);
    void SetVariable(const uint8_t* request, int32_t length);
    void RestoreVariable(const uint8_t* request, int32_t length);
    void ApplyChanges(const uint8_t* request, int32_t length);
    void DiscardChanges(const uint8_t* request, int32_t length);
    aString GlobalsFileText() const;

    // Detectors and traffic lights (CConfigurationServerDetectors.cpp).
    struct DetectorKind;  // one set-detector request: its kind, texts and product rule
    static const HandlerRow kDetectorHandlers[];
    bool LoadDetectors();
    bool LoadDetectorsAndTrafficLights();
    void ClearDetectors();
    void ClearTrafficLights();
    // Takes a loaded record into map and list; a repeated Id is dropped with a Warning.
    void KeepDetector(std::unique_ptr<CConfigDetector> detector, int32_t section);
    void KeepTrafficLight(std::unique_ptr<CConfigTrafficLight> light, int32_t section);
    CConfigDetector* FindDetector(int32_t id) const;
    CConfigTrafficLight* FindTrafficLight(int32_t id) const;
    // The record at a list position, or by Id for index -1; null when there is none.
    CConfigDetector* SelectDetector(int32_t index, int32_t id) const;
    CConfigTrafficLight* SelectTrafficLight(int32_t index, int32_t id) const;
    void RemoveDetectorRecord(CConfigDetector* detector);
    void RemoveTrafficLightRecord(CConfigTrafficLight* light);
    void GetDetectorsCount(const uint8_t* request, int32_t length);
    void RemoveDetector(const uint8_t* request, int32_t length);
    void GetDetector(const uint8_t* request, int32_t length);
    // The five set-detector requests; the message type picks the kind.
    void SetDetectorRequest(const uint8_t* request, int32_t length);
    void SetDetector(const DetectorKind& kind, const uint8_t* request, int32_t length);
    void AddDetector(const DetectorKind& kind, const uint8_t* record, size_t size);
    void ModifyDetector(const DetectorKind& kind, const uint8_t* record, size_t size, int32_t oldId);
    void GetTrafficLightsCount(const uint8_t* request, int32_t length);
    void RemoveTrafficLight(const uint8_t* request, int32_t length);
    void GetTrafficLight(const uint8_t* request, int32_t length);
    void SetTrafficLight(const uint8_t* request, int32_t length);
    void AddTrafficLight(const uint8_t* record, size_t size);
    void ModifyTrafficLight(const uint8_t* record, size_t size, int32_t oldId);

    // Replies, to the session client only (see SendReply).
    bool SendReply(const uint8_t* frame, int32_t length);
    bool SendAck();
    bool SendNak(uint8_t code, uint8_t detail);
    bool SendSysInfo();
    // Sends a reply built by a protocol class, stamped with the compiled version of its type.
    bool SendBuilt(const uint8_t* frame, int32_t length);
    // The frame of a reply stamped with the compiled version of its type.
    std::vector<uint8_t> Stamp(const uint8_t* frame, int32_t length) const;
    // Sends a frame from a fresh socket to an address that has no session.
    bool SendToRequester(const uint8_t* frame, int32_t length, const aIpAddr& address, uint32_t port);
    // True when the session password matches the text, compared as ChangePassword stores it.
    bool PasswordMatches(const aString& text) const;

    IConfigurationServerHost* host_;
    aString globalsFile_;
    aString detectorsFile_;
    aString defaultsFile_;
    aString passwordFile_;
    int32_t productType_;

    aString Password;          // what logins are compared with (stored in lower case)
    aString PreviousPassword;  // as last read from or written to the password file

    int32_t SessionId;  // -1 without session
    aIpAddr Address;    // the session client's address, 0.0.0.0 without session
    int32_t Port;       // the session client's reply port, -1 without session
    uint32_t LastMsgId; // the id of the last accepted request

    uint32_t UnitId;
    int32_t configurationPort_;
    int32_t listeningPort_;
    int32_t timeout_;
    aString passPhrase_;
    aIpAddr unitAddress_;

    aUdpSocket receiver_;     // bound to the configuration port
    aUdpSocket replySocket_;  // towards the last client that logged in
    int imageSocket_;         // datagram layer socket for image updates

    // The request in hand: where it came from and the id its replies repeat.
    aIpAddr requester_;
    uint32_t replyMsgId_;

    std::vector<std::unique_ptr<CConfigurationEntry>> variables_;  // in globals-file order
    aMap<aString, CConfigurationEntry*> variableMap_;              // by exact name
    CSysInfo sysInfo_;

    std::vector<std::unique_ptr<CConfigDetector>> detectors_;          // in load and add order
    aMap<int32_t, CConfigDetector*> detectorMap_;                       // by Id
    std::vector<std::unique_ptr<CConfigTrafficLight>> trafficLights_;  // in load and add order
    aMap<int32_t, CConfigTrafficLight*> trafficLightMap_;               // by Id
};
