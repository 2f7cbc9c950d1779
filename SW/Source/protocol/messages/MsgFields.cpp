/*
 * Looks up frame lengths and makes network text printable, giving 19 or an empty string when there
 * is no entry or text.
 */
#include "MsgFields.h"

#include <cstdio>

#include "MsgTypeTable.h"

int32_t MsgLengthFor(uint16_t type, int32_t version)
{
    const SMsgTypeInfo* info = GetMsgTypeInfo(type);
    if (!info) return 19;
    // Types whose length does not vary by version keep it in slot 0; the others use the checked
    // version as index.
    int32_t slot = 0;
    if (info->lengthRule == MsgLengthRule::PerVersion ||
        (info->lengthRule == MsgLengthRule::Chunk && !info->chunkAnyVersion)) {
        if (version < 0 || version > kMsgMaxLayoutVersion) return 19;
        slot = version;
    }
    const int32_t length = info->lengths[slot];
    return length >= 19 ? length : 19;
}

aString EscapeControlChars(const char* text)
{
    aString out;
    if (!text) return out;
    for (const char* p = text; *p; ++p) {
        // Where char is signed, bytes from 128 up would be negative without this cast and be
        // escaped as if below 32.
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c < 32 || c == 127) {
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02X", c);
            out += code;
        } else if (c == '\\') {
            out += "\\\\";
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}
