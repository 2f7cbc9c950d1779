// CConfigTrafficLights: the traffic-lights part of a unit's configuration session. It holds only its
// owning configuration, whose unit id, session number, lock and transaction its requests use. Every
// request runs under the configuration's lock; CreateTrafficLight takes no lock and sends nothing.
#pragma once

#include <cstdint>

class CConfiguration;
class CConfigTrafficLight;
class CTrafficLightData;

class CConfigTrafficLights {
public:
    // owner is borrowed; the configuration owns this part and outlives it.
    explicit CConfigTrafficLights(CConfiguration* owner) : owner_(owner) {}
    CConfigTrafficLights(const CConfigTrafficLights&) = delete;
    CConfigTrafficLights& operator=(const CConfigTrafficLights&) = delete;
    virtual ~CConfigTrafficLights();

    CConfiguration* GetOwner() const { return owner_; }

    // The unit's number of traffic lights, 0 without a reply.
    int32_t Count();
    // A new record with its lamps at full scale (the caller's), or null. index -1 reads the light id.
    CTrafficLightData* Get(int32_t index, int32_t id);
    // Action and old id go to the unit unchanged (the unit modifies with 2 and adds with 3, and
    // acknowledges any other action without a change). Result codes as CConfiguration::TransactResult.
    int32_t Set(int32_t action, const CTrafficLightData& record, int32_t oldId);
    // True when the unit acknowledged; index -1 removes the light id.
    bool Remove(int32_t index, int32_t id);

    // A new editable copy of a unit's traffic light (one reference, the caller's), or null.
    CConfigTrafficLight* GetTrafficLight(int32_t index, int32_t id);
    // A new editable traffic light (one reference, the caller's): unit id -1, Id -1, no lamps.
    CConfigTrafficLight* CreateTrafficLight();
    int32_t ApplyTrafficLight(const CConfigTrafficLight& light, int32_t action, int32_t oldId);

private:
    CConfiguration* owner_;
};
