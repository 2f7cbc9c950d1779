// The AES-CBC envelope written here on its own with OpenSSL's EVP interface, so that the library's
// envelope is checked against an independent one: i32 frame length, 16-byte IV, ciphertext of the frame
// zero-padded to whole blocks. The key is the pass phrase zero-padded to 32 bytes, AES-128 for up to 16
// bytes, AES-192 for up to 24, AES-256 above.
#pragma once
#include <string>

#include "FakeUnit.h"

namespace fake {

Bytes Seal(const Bytes& frame, const std::string& passPhrase);
// False when the envelope does not hold its frame.
bool Open(const Bytes& envelope, const std::string& passPhrase, Bytes& frame);

}  // namespace fake
