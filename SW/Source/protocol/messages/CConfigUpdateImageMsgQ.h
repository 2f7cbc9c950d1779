// CConfigUpdateImageMsgQ: the image update request (type 171) that the configuration server
// forwards to the unit: SessionId at 17, Exposure at 21, FileName at 25 (64 bytes); version 1 adds
// the zoom region (ZoomY1 89, ZoomX2 91, ZoomY2 93, ZoomX1 95) and ZoomOn at 97 (100 bytes against
// 91). FileName comes from the network: it is carried and logged (escaped), never opened here.
#pragma once
#include <cstdint>

#include "CMsg.h"

class CConfigUpdateImageMsgQ : public CMsg {
public:
    static constexpr uint16_t kType = MT_CNF_UPDATE_IMAGE_QUERY;

    // Built for sending: a new message id, the version-1 layout (version 0 when current[171] is 0).
    CConfigUpdateImageMsgQ(uint32_t unitId, int32_t sessionId, int32_t exposure, const char* fileName, bool zoomOn,
                           uint16_t zoomX1, uint16_t zoomY1, uint16_t zoomX2, uint16_t zoomY2);
    // From a received datagram (kept in the layout received).
    CConfigUpdateImageMsgQ(const uint8_t* bytes, int32_t length);

    int32_t GetSessionId() const { return GetI32(17); }
    int32_t GetExposure() const { return GetI32(21); }
    aString GetFileName() const { return GetText(25, 64); }
    // The zoom fields read 0 in a version-0 request, as after its rebuilding as version 1.
    uint16_t GetZoomY1() const { return ZoomField(89); }
    uint16_t GetZoomX2() const { return ZoomField(91); }
    uint16_t GetZoomY2() const { return ZoomField(93); }
    uint16_t GetZoomX1() const { return ZoomField(95); }
    bool GetZoomOn() const { return GetVersion() >= 1 && GetFlag(97); }

    // Rebuilds a version-0 request as version 1 (100 bytes, zoom fields 0); true when it holds
    // version 1.
    bool Upgrade();

protected:
    bool DowngradeLayout(int32_t fromVersion, int32_t toVersion) override;

private:
    uint16_t ZoomField(int32_t pos) const { return GetVersion() >= 1 ? GetU16(pos) : 0; }
};
