// CPresenceDetector: a detector of type 3 ("PRESENCE"): one loop over its whole region, reporting
// every change between occupied and free as real-time information and counting vehicles in its
// summary.
#pragma once

#include <cstddef>
#include <cstdint>

#include "CLogicalDetector.h"
#include "CLoop.h"
#include "CPresenceDetectorData.h"

class CPresenceDetector : public CLogicalDetector {
public:
    CPresenceDetector();

    // record: the version-3 wire record of a presence detector (46 bytes). False, with an Error
    // line, for a record that is not one.
    bool Initialize(IDetectorHost* host, const uint8_t* record, size_t size);

    void InitializeSummary(CSummary* summary) override;
    void HandleFrame(const CFrame& frame) override;
    CRealTimeInfo* CreateRTInfo(CDetectorEvent* event, int64_t time) override;

    CLoop& GetLoop() { return loop_; }
    bool GetStatus() const { return status_; }

protected:
    ~CPresenceDetector() override;

private:
    CPresenceDetectorData data_;
    CLoop loop_;
    bool status_;
};
