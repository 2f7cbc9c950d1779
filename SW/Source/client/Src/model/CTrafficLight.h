// CTrafficLight (client library): a traffic light loaded from its unit: the CTrafficLightData record
// (unit id, id, lamps) made into a reference-counted collection item. The application's handle is the
// object itself.
#pragma once

#include "CRefCounter.h"
#include "CTrafficLightData.h"
#include "ICollectionItem.h"

class CTrafficLight : public CRefCounter, public CTrafficLightData, public ICollectionItem {
public:
    // One reference, the creator's; the record is filled through CTrafficLightData.
    CTrafficLight();

    // ICollectionItem: the traffic-light id; the references are those of CRefCounter.
    int32_t GetId() const override { return CTrafficLightData::GetId(); }
    void AddRef() override { CRefCounter::AddRef(); }
    void Release() override { CRefCounter::Release(); }

    // The record part of light; null for a null light.
    static CTrafficLightData* GetData(CTrafficLight* light);

protected:
    ~CTrafficLight() override;
};
