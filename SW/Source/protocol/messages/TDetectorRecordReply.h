// TDetectorRecordReply: a reply that carries one detector record of one kind at 17: the
// detector-information responses (73-76, 79) and the configuration detector replies (185-188, 191).
// Built in the version the caller gives (the query's); an older layout is upgraded when read, so a
// received reply always holds the version-3 record.
#pragma once
#include "CDetectorRecordMsg.h"
#include "MsgFields.h"
#include "aGuard.h"

template <uint16_t Type, class Data, int32_t Kind>
class TDetectorRecordReply : public CDetectorRecordMsg {
public:
    static constexpr uint16_t kType = Type;
    static constexpr int32_t kRecordOffset = 17;

    // Built for sending: answers the query whose id is queryId, in the layout of version (0..3).
    TDetectorRecordReply(uint32_t unitId, uint32_t queryId, uint16_t version, const Data& record)
        : CDetectorRecordMsg(Type, MsgLengthFor(Type, LayoutVersion(version)))
    {
        A_GUARD_BEGIN
        WriteRecord(kRecordOffset, record, LayoutVersion(version));
        WriteHeader(unitId, Type, static_cast<uint16_t>(LayoutVersion(version)), queryId);
        A_GUARD_END
    }
    // From a received datagram; versions 0 to 2 are rebuilt as version 3.
    TDetectorRecordReply(const uint8_t* bytes, int32_t length) : CDetectorRecordMsg(bytes, length)
    {
        UpgradeOnRead(Kind, kRecordOffset);
    }

    // The record in the layout of the message's version (3 once read), or null.
    const uint8_t* GetRecord(size_t* size) const { return RecordAt(Kind, kRecordOffset, size); }
    // Fills a record object; false for a record of another kind or a datagram too short.
    bool ReadRecord(Data& record) const { return ReadRecordAt(Kind, kRecordOffset, record); }
};
