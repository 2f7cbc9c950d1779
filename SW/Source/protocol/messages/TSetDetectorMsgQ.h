// TSetDetectorMsgQ: a configuration request that carries one detector record of one kind (163-166,
// 172): SessionId at 17, Action at 21, OldId at 23 and the record from 27, in every version. Built
// in the version-3 layout and rebuilt in the layout of current[type]; a refusal steps it down one
// layout (3 to the legacy layout, 2 to 1, 1 to the quarter-scale layout 0; the red-light kind has
// one layout per version). Read requests of versions 0 to 2 are rebuilt as version 3.
#pragma once
#include <cstdio>

#include "CDetectorRecordMsg.h"
#include "MsgFields.h"
#include "aGuard.h"

template <uint16_t Type, class Data, int32_t Kind>
class TSetDetectorMsgQ : public CDetectorRecordMsg {
public:
    static constexpr uint16_t kType = Type;
    static constexpr int32_t kRecordOffset = 27;

    // Built for sending: a new message id, the record in the layout of current[type].
    TSetDetectorMsgQ(uint32_t unitId, int32_t sessionId, uint16_t action, int32_t oldId, const Data& record)
        : CDetectorRecordMsg(Type, kEmptyLength)
    {
        A_GUARD_BEGIN
        // One read of the table: a refusal on another thread must not split length and layout.
        const int32_t version = LayoutVersion(GetMsgCurrentVersion(Type));
        ResizeFrame(MsgLengthFor(Type, version), 0);
        PutI32(17, sessionId);
        PutU16(21, action);
        PutI32(23, oldId);
        WriteRecord(kRecordOffset, record, version);
        WriteHeader(unitId, Type, static_cast<uint16_t>(version), NextMsgId());
        A_GUARD_END
    }
    // From a received datagram; versions 0 to 2 are rebuilt as version 3.
    TSetDetectorMsgQ(const uint8_t* bytes, int32_t length) : CDetectorRecordMsg(bytes, length)
    {
        UpgradeOnRead(Kind, kRecordOffset);
    }

    int32_t GetSessionId() const { return GetI32(17); }
    uint16_t GetAction() const { return GetU16(21); }
    int32_t GetOldId() const { return GetI32(23); }
    // The record in the layout of the message's version, or null.
    const uint8_t* GetRecord(size_t* size) const { return RecordAt(Kind, kRecordOffset, size); }
    // Fills a record object; false for a record of another kind or a datagram too short.
    bool ReadRecord(Data& record) const { return ReadRecordAt(Kind, kRecordOffset, record); }

protected:
    bool DowngradeLayout(int32_t fromVersion, int32_t toVersion) override
    {
        if (!ConvertRecord(Kind, kRecordOffset, fromVersion, toVersion)) return false;
        if (Kind == CLogicalDetectorData::kTypeRedLight) std::printf("Versoin %d\n", static_cast<int>(toVersion));
        return true;
    }
};
