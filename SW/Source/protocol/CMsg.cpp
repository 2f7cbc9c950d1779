/*
 * Holds one datagram as a byte vector and reads, builds, checks and downgrades it in place. A
 * received message gets its flags once, in the constructor, and later edits do not recompute them.
 * A built message starts as a zeroed frame, takes its payload through the Put methods and is
 * finished by WriteHeader, which stores the check byte last. Accessors pass through HasBytes, so a
 * position outside the frame reads as 0 or is not written. Type-specific rules come from the
 * message type table.
 */
#include "CMsg.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include "Comm.h"
#include "WireCodec.h"

namespace {

// Eight bytes at a time, folded at the end: a 64,000-byte chunk is checked in a few microseconds.
uint8_t XorOf(const uint8_t* bytes, int32_t count)
{
    // XOR works on each byte lane separately, so the machine's byte order does not affect the
    // folded result. For 17 bytes, two words are combined and the last byte is added by the tail
    // loop. memcpy allows the input to be unaligned.
    uint64_t wide = 0;
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        uint64_t word = 0;
        std::memcpy(&word, bytes + i, sizeof word);
        wide ^= word;
    }
    uint8_t x = 0;
    for (int k = 0; k < 8; ++k) x ^= static_cast<uint8_t>(wide >> (8 * k));
    for (; i < count; ++i) x ^= bytes[i];
    return x;
}

}  // namespace

CMsg::CMsg(const uint8_t* bytes, int32_t length)
{
    if (bytes && length > 0) frame_.assign(bytes, bytes + length);
    const int32_t n = GetFrameLength();
    // The last two bytes, check byte and ETX, stay out of the sum: a 19-byte frame sums bytes
    // 0..16 and compares with byte 17.
    checksumOk_ = n >= 2 && XorOf(frame_.data(), n - 2) == frame_[n - 2];
    frameOk_ = n >= 1 && frame_[0] == kStx && frame_[n - 1] == kEtx;
    const uint32_t type = GetType();
    const int32_t version = GetVersion();
    // Thirteen bytes are needed to hold the version field, since a missing one reads as 0. Types
    // above 255 are excluded because both table bounds are 0 for them, which would let version 0
    // pass.
    versionOk_ = n >= 13 && type <= 255 && GetMsgMinimumVersion(type) <= version &&
                 version <= GetMsgCurrentVersion(type);
    const SMsgTypeInfo* info = GetMsgTypeInfo(type);
    // Can only clear the flag set above: a frame with correct STX and ETX still fails without a
    // full header, a table row or a fitting length.
    if (n < 17 || !info || !MsgLengthFits(*info, version, GetFrame(), n)) frameOk_ = false;
    isResponse_ = info && info->className && info->isResponse;
}

CMsg::CMsg(uint16_t type, int32_t length)
{
    // The raised length guarantees room for the direct writes to the first and last byte and for
    // the header fields.
    if (length < kEmptyLength) length = kEmptyLength;
    frame_.assign(static_cast<size_t>(length), 0);
    frame_[0] = kStx;
    frame_[static_cast<size_t>(length) - 1] = kEtx;
    PutU32(5, static_cast<uint32_t>(length));
    PutU16(9, type);
    const SMsgTypeInfo* info = GetMsgTypeInfo(type);
    isResponse_ = info && info->isResponse;
    frameOk_ = checksumOk_ = versionOk_ = true;
}

CMsg::~CMsg() = default;

// Sends the bytes as they stand, so the check byte must already match any edits.
bool CMsg::Send(int socket, const uint8_t address[4], uint16_t port) const
{
    if (frame_.empty()) return false;
    return CommSendTo(socket, frame_.data(), GetFrameLength(), address, port);
}

bool CMsg::Downgrade()
{
    const uint32_t type = GetType();
    const SMsgTypeInfo* info = GetMsgTypeInfo(type);
    const int32_t from = GetVersion();
    // A message already at the minimum stops here, so the target version below is never less than
    // the minimum.
    if (!info || !info->className || from <= GetMsgMinimumVersion(type)) return false;
    const int32_t to = from - 1;
    switch (info->downgrade) {
    case MsgDowngrade::Base: {
        // The datagram stays as it is: only a table that this call lowered is a change worth a resend.
        bool changed = false;
        LowerMsgVersion(type, from, &changed);
        return changed;
    }
    case MsgDowngrade::VersionField:
        if (GetFrameLength() < kEmptyLength) return false;
        RewriteVersion(static_cast<uint16_t>(to));
        break;
    case MsgDowngrade::Reencode:
        // A refused re-encoding returns before the version table is lowered, so other messages of
        // the type keep their version.
        if (!DowngradeLayout(from, to)) return false;
        break;
    }
    LowerMsgVersion(type, from);
    return true;
}

void CMsg::Dump() const {}

// Default for classes without an older layout: a Reencode row then makes Downgrade return false
// unless the class overrides this.
bool CMsg::DowngradeLayout(int32_t, int32_t) { return false; }

aString CMsg::GetTypeName() const { return GetMsgTypeName(GetType()); }

void CMsg::SetUnitId(uint32_t unitId) { PutU32(1, unitId); }

void CMsg::UpdateChecksum()
{
    const int32_t n = GetFrameLength();
    if (n >= 2) frame_[n - 2] = XorOf(frame_.data(), n - 2);
}

void CMsg::WriteHeader(uint32_t unitId, uint16_t type, uint16_t version, uint32_t msgId)
{
    const int32_t n = GetFrameLength();
    if (n < kEmptyLength) return;
    frame_[0] = kStx;
    PutU32(1, unitId);
    PutU32(5, static_cast<uint32_t>(n));
    PutU16(9, type);
    PutU16(11, version);
    PutU32(13, msgId);
    frame_[n - 1] = kEtx;
    // Must come last, because the check byte covers the header fields written above.
    UpdateChecksum();
}

void CMsg::RewriteVersion(uint16_t version)
{
    PutU16(11, version);
    UpdateChecksum();
}

bool CMsg::HasBytes(int32_t pos, int32_t count) const
{
    // Negative values are rejected before the casts, which would turn them into huge unsigned
    // numbers.
    return pos >= 0 && count >= 0 && wire::InBounds(frame_.size(), static_cast<size_t>(pos), static_cast<size_t>(count));
}

// A 0 from these readers may be a stored zero or a missing field; HasBytes tells the two apart.
uint8_t CMsg::GetU8(int32_t pos) const { return HasBytes(pos, 1) ? frame_[pos] : 0; }
uint16_t CMsg::GetU16(int32_t pos) const { return HasBytes(pos, 2) ? wire::LoadU16(&frame_[pos]) : 0; }
uint32_t CMsg::GetU32(int32_t pos) const { return HasBytes(pos, 4) ? wire::LoadU32(&frame_[pos]) : 0; }

aString CMsg::GetText(int32_t pos, int32_t size) const
{
    if (size <= 0 || !HasBytes(pos, size)) return aString();
    const uint8_t* field = &frame_[pos];
    return aString(reinterpret_cast<const char*>(field), static_cast<int32_t>(wire::BoundedTextLength(field, size)));
}

const uint8_t* CMsg::GetBytes(int32_t pos, int32_t count) const
{
    // A zero count gives null, so no element is indexed for an empty range.
    return HasBytes(pos, count) && count > 0 ? &frame_[pos] : nullptr;
}

void CMsg::PutU8(int32_t pos, uint8_t value)
{
    if (HasBytes(pos, 1)) frame_[pos] = value;
}
void CMsg::PutU16(int32_t pos, uint16_t value)
{
    if (HasBytes(pos, 2)) wire::StoreU16(&frame_[pos], value);
}
void CMsg::PutU32(int32_t pos, uint32_t value)
{
    if (HasBytes(pos, 4)) wire::StoreU32(&frame_[pos], value);
}

void CMsg::PutText(int32_t pos, int32_t size, const char* text)
{
    if (size <= 0 || !HasBytes(pos, size)) return;
    wire::Writer writer(&frame_[pos], static_cast<size_t>(size));
    writer.Text(0, static_cast<size_t>(size), text);
}

void CMsg::PutBytes(int32_t pos, const void* data, int32_t count)
{
    if (data && count > 0 && HasBytes(pos, count)) std::memcpy(&frame_[pos], data, static_cast<size_t>(count));
}

uint8_t* CMsg::MutableBytes(int32_t pos, int32_t count)
{
    // Writes through this pointer bypass the check byte, and replacing or resizing the frame
    // invalidates it.
    return HasBytes(pos, count) && count > 0 ? &frame_[pos] : nullptr;
}

void CMsg::ReplaceFrame(std::vector<uint8_t> frame) { frame_ = std::move(frame); }

void CMsg::ResizeFrame(int32_t length, int32_t copyCount)
{
    if (length < 0) length = 0;
    std::vector<uint8_t> frame(static_cast<size_t>(length), 0);
    // The copy is limited by both frames: going from 40 bytes to 30 with copyCount 35 copies 30. A
    // copied header still carries the old length field until WriteHeader runs.
    if (copyCount > length) copyCount = length;
    if (copyCount > GetFrameLength()) copyCount = GetFrameLength();
    if (copyCount > 0) std::memcpy(frame.data(), frame_.data(), static_cast<size_t>(copyCount));
    frame_ = std::move(frame);
}

void CMsg::DumpBegin(const char* className) { std::printf("%s::Dump() BEGIN ...\n", className); }

void CMsg::DumpEnd(const char* className) { std::printf("%s::Dump() END\n\n", className); }

char CMsg::EtxChar() const
{
    const int32_t n = GetFrameLength();
    // An ETX of 3 gives 51, the character '3'; an empty frame gives '0'.
    return static_cast<char>((n > 0 ? frame_[n - 1] : 0) + 48);
}

CMsg* CreateMsg(const uint8_t* bytes, int32_t length)
{
    // More than 16 bytes means that the whole header is present, so the type at 9 and 10 can be
    // read directly.
    if (!bytes || length <= 16) return nullptr;
    const uint32_t type = wire::LoadU16(bytes + 9);
    const SMsgTypeInfo* info = GetMsgTypeInfo(type);
    if (!info || !info->className || !info->create) {
        std::printf("ID %d\n", static_cast<int>(type));
        return nullptr;
    }
    // The check byte and frame are not tested here, so callers must look at the message's flags.
    return info->create(bytes, length);
}

void WriteMsgHeader(CMsg& msg, uint32_t unitId, uint16_t type, uint16_t version, uint32_t msgId)
{
    // WriteHeader is protected, so a local derived class names it through its own scope. The
    // resulting member pointer belongs to CMsg and therefore works on any message; no Access
    // object is created.
    struct Access : CMsg {
        static void Write(CMsg& m, uint32_t u, uint16_t t, uint16_t v, uint32_t i)
        {
            (m.*(&Access::WriteHeader))(u, t, v, i);
        }
    };
    Access::Write(msg, unitId, type, version, msgId);
}

aString GetMsgTypeName(uint32_t type)
{
    const SMsgTypeInfo* info = GetMsgTypeInfo(type);
    // A table row without a class name is treated like a missing row.
    if (!info || !info->className) return aString("Error-Switch");
    return aString(info->name);
}
