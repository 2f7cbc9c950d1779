// IConfigurationServerHost: what the configuration server needs from the running unit. The
// simulated unit (CUnit) implements it; tests use a fake. Both operations are called on the
// configuration server's thread only, so an implementation needs no more than an atomic flag.
//
// - SetSimulationPaused: sets (true) or clears (false) the scenario's pause flag, which the
//   camera, the simulated engine and the frame processor poll. The server sets it for the
//   30-second pause of a simulated reboot and clears it when the pause is over.
// - GetListeningPort: the port the unit's message receiver is bound to, where image updates are
//   forwarded on 127.0.0.1; 0 or less when the unit does not know it yet, and the server then
//   takes "Communications/ListeningPort" of the globals file.
#pragma once

#include <cstdint>

class IConfigurationServerHost {
public:
    virtual ~IConfigurationServerHost() = default;

    virtual void SetSimulationPaused(bool paused) = 0;
    virtual int32_t GetListeningPort() const { return 0; }
};
