// CFilter: the detector filter of a historic's cursor; -1 in either field means any.
#pragma once

#include <cstdint>

class CFilter {
public:
    CFilter();
    virtual ~CFilter();

    int32_t GetDetectorType() const { return detectorType_; }
    int32_t GetDetectorId() const { return detectorId_; }
    void SetDetectorType(int32_t type) { detectorType_ = type; }
    void SetDetectorId(int32_t id) { detectorId_ = id; }

private:
    int32_t detectorType_;
    int32_t detectorId_;
};
