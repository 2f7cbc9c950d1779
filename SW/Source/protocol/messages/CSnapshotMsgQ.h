// CSnapshotMsgQ: the snapshot query (type 37): zoom region (detector scale, four units per pixel),
// capture and zoom requests and the chunk asked for. Versions 0 and 1 share the layout.
#pragma once
#include <cstdint>

#include "CMsg.h"

class CSnapshotMsgQ : public CMsg {
public:
    static constexpr uint16_t kType = MT_SNAPSHOT_QUERY;

    // Built for sending: a new message id, version current[type]. The arguments come in another order
    // than the wire's (RoiY2, RoiX1, RoiY1, RoiX2).
    CSnapshotMsgQ(uint32_t unitId, int16_t roiX2, int16_t roiY2, int16_t roiX1, int16_t roiY1, int32_t capture,
                  uint8_t zoom, uint32_t offset, uint32_t chunkLength);
    // From a received datagram; the length rule comes from the type table.
    CSnapshotMsgQ(const uint8_t* bytes, int32_t length);

    int16_t GetRoiY2() const { return GetI16(17); }
    int16_t GetRoiX1() const { return GetI16(19); }
    int16_t GetRoiY1() const { return GetI16(21); }
    int16_t GetRoiX2() const { return GetI16(23); }
    int32_t GetCapture() const { return GetI32(25); }  // 0 or more: take a fresh camera frame
    uint8_t GetZoom() const { return GetU8(29); }  // 1: the zoomed image of the region
    uint32_t GetOffset() const { return GetU32(30); }
    uint32_t GetChunkLength() const { return GetU32(34); }  // bytes asked for

    void Dump() const override;
};
