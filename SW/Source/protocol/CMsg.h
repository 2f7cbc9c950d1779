// CMsg: base of every message of the unit protocol. It owns one whole datagram (STX to ETX) and
// the flags computed when a datagram is read (frame, check byte, version supported, response).
// Per-type facts (name, versions, length rule, response flag, downgrade kind) come from the message
// type table (MsgTypeTable.h); a class adds only its own fields and what differs by version.
//
// Frame: STX 0x02 @0, u32 unit id @1, u32 length @5, u16 type @9, u16 version @11, u32 message id @13,
// payload from 17, check byte (XOR of bytes 0..length-3) @length-2, ETX 0x03 @length-1, little-endian.
#pragma once
#include <cstdint>
#include <vector>

#include "MsgTypeTable.h"
#include "aString.h"

class CMsg {
public:
    static constexpr int32_t kPayloadOffset = 17;     // first payload byte
    static constexpr int32_t kEmptyLength = 19;       // a frame without payload
    static constexpr int32_t kMaxReceiveLength = 64110;  // the most a unit reads from one datagram
    static constexpr uint8_t kStx = 0x02;
    static constexpr uint8_t kEtx = 0x03;

    // From a received datagram: copies the bytes and sets check-ok, frame-ok (STX, ETX and the
    // type's length rule), version-ok and the response flag, all from the type table. Any length
    // and null bytes are safe (the flags are then false).
    CMsg(const uint8_t* bytes, int32_t length);
    CMsg(const CMsg& other) = default;
    CMsg& operator=(const CMsg& other) = default;
    virtual ~CMsg();

    // Sends the frame as one datagram through the datagram layer (enciphered when it is on).
    // address: four bytes in network order.
    virtual bool Send(int socket, const uint8_t address[4], uint16_t port) const;
    // After a refusal with code 6: steps this message down one version from its own version and
    // lowers the type's current version to at most that, once, atomically. False, with nothing
    // changed, at the minimum version or when the class has no older layout to go to.
    virtual bool Downgrade();
    // Prints the fields to standard output; the base prints nothing.
    virtual void Dump() const;

    // Header fields (0 when the datagram is too short to hold them).
    uint16_t GetType() const { return GetU16(9); }
    uint16_t GetVersion() const { return GetU16(11); }
    uint32_t GetId() const { return GetU32(13); }
    uint32_t GetUnitId() const { return GetU32(1); }
    // The length field at 5 as sent; never use it for bounds (GetFrameLength is the real length).
    uint32_t GetLength() const { return GetU32(5); }
    aString GetTypeName() const;

    bool IsFrameOk() const { return frameOk_; }
    bool IsChecksumOk() const { return checksumOk_; }
    bool IsVersionSupported() const { return versionOk_; }
    bool IsResponse() const { return isResponse_; }

    // Writes the unit id at 1; the check byte is not recomputed (call UpdateChecksum before sending).
    void SetUnitId(uint32_t unitId);
    // Stores the XOR of bytes 0..length-3 at length-2.
    void UpdateChecksum();

    // The whole datagram; valid until the message is converted, downgraded or destroyed.
    const uint8_t* GetFrame() const { return frame_.empty() ? nullptr : frame_.data(); }
    int32_t GetFrameLength() const { return static_cast<int32_t>(frame_.size()); }
    // The table row of this message's type (null for a type without a row).
    const SMsgTypeInfo* GetTypeInfo() const { return GetMsgTypeInfo(GetType()); }

    // Bounds-checked reads at byte positions of the whole datagram: 0 (or "") outside it.
    bool HasBytes(int32_t pos, int32_t count) const;
    uint8_t GetU8(int32_t pos) const;
    uint16_t GetU16(int32_t pos) const;
    uint32_t GetU32(int32_t pos) const;
    int16_t GetI16(int32_t pos) const { return static_cast<int16_t>(GetU16(pos)); }
    int32_t GetI32(int32_t pos) const { return static_cast<int32_t>(GetU32(pos)); }
    // A message flag: set when the byte is not 0.
    bool GetFlag(int32_t pos) const { return GetU8(pos) != 0; }
    // Text of a fixed field of size bytes, up to its first NUL (cut at the field's size).
    aString GetText(int32_t pos, int32_t size) const;
    // Pointer to count bytes at pos, or null when they are not all inside the datagram.
    const uint8_t* GetBytes(int32_t pos, int32_t count) const;

protected:
    // For building: a zeroed frame of length bytes with STX, ETX, the length field and the type in
    // place, the three flags true and the response flag from the table. Write the payload, then
    // WriteHeader.
    CMsg(uint16_t type, int32_t length);

    // Completes a frame whose payload is in place: STX, unit id, length, type, version, message id,
    // ETX and the check byte.
    void WriteHeader(uint32_t unitId, uint16_t type, uint16_t version, uint32_t msgId);
    // Rewrites the version field and the check byte (same layout in both versions).
    void RewriteVersion(uint16_t version);

    // Writes at byte positions of the whole datagram; a write outside it is dropped.
    void PutU8(int32_t pos, uint8_t value);
    void PutU16(int32_t pos, uint16_t value);
    void PutU32(int32_t pos, uint32_t value);
    void PutI16(int32_t pos, int16_t value) { PutU16(pos, static_cast<uint16_t>(value)); }
    void PutI32(int32_t pos, int32_t value) { PutU32(pos, static_cast<uint32_t>(value)); }
    void PutFlag(int32_t pos, bool value) { PutU8(pos, value ? 1 : 0); }
    // At most size - 1 characters and NULs to the field's end; null writes the empty text.
    void PutText(int32_t pos, int32_t size, const char* text);
    void PutBytes(int32_t pos, const void* data, int32_t count);
    uint8_t* MutableBytes(int32_t pos, int32_t count);

    // Replaces the datagram (conversion between layouts); the flags stay as they were.
    void ReplaceFrame(std::vector<uint8_t> frame);
    // New zeroed datagram of length bytes whose first copyCount bytes come from the old one.
    void ResizeFrame(int32_t length, int32_t copyCount);

    // Re-encoding downgrade of the classes whose table row says Reencode: rebuild the payload from
    // the layout of fromVersion into that of toVersion and rewrite the header (length, version,
    // check byte). Return false, with the datagram untouched, when there is no such step.
    virtual bool DowngradeLayout(int32_t fromVersion, int32_t toVersion);

    // "<class>::Dump() BEGIN ...\n" and "<class>::Dump() END\n\n" on standard output.
    static void DumpBegin(const char* className);
    static void DumpEnd(const char* className);
    // The character printed on an "Etx" line: the ETX byte plus 48 ('3' for an intact frame).
    char EtxChar() const;

    void SetResponse(bool isResponse) { isResponse_ = isResponse; }
    void SetFrameOk(bool ok) { frameOk_ = ok; }

private:
    std::vector<uint8_t> frame_;
    bool isResponse_ = false;
    bool frameOk_ = false;
    bool checksumOk_ = false;
    bool versionOk_ = false;
};

// Turns a received datagram into the object of its type's class (the caller owns it), whatever its
// flags say; null for 16 bytes or fewer, a type without a class (logged at the Verbose level, one
// such datagram in twenty) or no memory.
CMsg* CreateMsg(const uint8_t* bytes, int32_t length);

// Completes a frame whose payload is in place (see CMsg::WriteHeader).
void WriteMsgHeader(CMsg& msg, uint32_t unitId, uint16_t type, uint16_t version, uint32_t msgId);

// "MT_..." for a type with a class, "Error-Switch" for any other number.
aString GetMsgTypeName(uint32_t type);

// Process-wide version table and message-id counter. Before InitMsgVersions every version is 0.
// Fills the table from the type table and sets the id counter, once per process: later calls change
// nothing. Production passes RandomFirstMsgId(); tests may pass 1.
void InitMsgVersions(uint32_t firstMsgId);
void InitMsgVersions();  // with RandomFirstMsgId()
// A random odd value, so a restarted process does not repeat the ids of the previous run.
uint32_t RandomFirstMsgId();
// The next message id (the counter grows by 2, wrapping at 2^32); safe from any thread.
uint32_t NextMsgId();
// Current and minimum version of a type; 0 for a number outside 0..255.
int32_t GetMsgCurrentVersion(uint32_t type);
int32_t GetMsgMinimumVersion(uint32_t type);
// Lowers current[type] to at most fromVersion - 1 (compare-exchange); false when fromVersion is at
// or below the minimum. A table already lower is left as it is (and the result is still true);
// changed, when given, tells whether this call did the lowering.
bool LowerMsgVersion(uint32_t type, int32_t fromVersion, bool* changed = nullptr);
// Tests only: forgets InitMsgVersions and fills the table and the counter again.
void ResetMsgVersionsForTesting(uint32_t firstMsgId);
