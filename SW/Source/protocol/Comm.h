// The datagram layer of the unit protocol: process-wide initialisation, sockets, sending one frame
// to an IPv4 address and port and receiving one frame with a time-out. With a pass phrase every
// frame travels in the AES-CBC envelope:
//   i32 L (frame length) @0, 16-byte IV @4, AES-CBC of the frame zero-padded to 16 bytes @20,
//   20 + 16 * ceil(L / 16) bytes in all.
// Key: the pass phrase's first (at most 32) bytes zero-padded to 32; AES-128 for up to 16 bytes,
// AES-192 for up to 24, AES-256 above. Each datagram gets a fresh random IV.
// The envelope has no integrity check: the XOR check byte of the frame is all there is.
#pragma once
#include <cstdint>

constexpr int kCommNoSocket = -1;                 // "no socket" (0 is a real one)
constexpr int32_t kCommMaxFrame = 64110;          // the most a unit reads from one datagram
constexpr int32_t kCommEnvelopeHeader = 20;       // L and the IV
constexpr int32_t kCommEnvelopeOverhead = 35;     // largest envelope = frame + 35
constexpr int32_t kCommWorkingBuffer = 65536;     // the most any datagram of the layer can be

// Starts the layer; with a pass phrase (not null, length not 0) encryption is on. 1 on success.
// A repeated call with the same pass phrase (or again without one) succeeds and changes nothing;
// a different pass phrase fails with an Error line until CommCleanup.
int CommInit(const char* passPhrase, int32_t length);
// Forgets (and wipes) the key; encryption is off and CommInit may run again.
void CommCleanup();
// True while the envelope is on.
bool CommIsEncrypting();

// A new IPv4 datagram socket, or kCommNoSocket.
int CommSocket();
// Binds to the port (0: any free one) on every local address.
bool CommBind(int socket, uint16_t port);
// The local port a socket is bound to.
bool CommLocalPort(int socket, uint16_t* port);
// Wakes a thread waiting in CommReceiveFrom on this socket (it then returns false).
void CommShutdownSocket(int socket);
// Closes the socket; close only after any thread receiving on it has left.
bool CommCloseSocket(int socket);

// Sends one frame (wrapped in the envelope when encryption is on) to the address (four bytes,
// network order) and port; true when the system took the datagram.
bool CommSendTo(int socket, const uint8_t* frame, int32_t length, const uint8_t address[4], uint16_t port);

// Waits until the socket can be read (at most timeoutMs, without limit for 0), reads one datagram
// and gives its frame: at most kCommMaxFrame bytes into buffer (which must hold that many).
// False on time-out, a failed wait or read, or a shut-down socket. True with *length 0 for a
// refused envelope. The sender's four address bytes go to address when it is not null.
bool CommReceiveFrom(int socket, uint8_t* buffer, int32_t* length, uint8_t* address, int32_t timeoutMs);
// The same with the caller's buffer size (the client's variant): at most bufferSize bytes of frame.
bool CommReceiveFrom(int socket, uint8_t* buffer, int32_t bufferSize, int32_t* length, uint8_t* address,
                     int32_t timeoutMs);

// The XOR of bytes 0..length-3 equals byte length-2 (false below 2 bytes).
bool CommChecksumOk(const uint8_t* bytes, int32_t length);
// Stores that XOR at length-2.
void CommSetChecksum(uint8_t* bytes, int32_t length);

// Sets the process's key from the pass phrase; 0 for a null key or a negative length.
int AesSetKey(const uint8_t* passPhrase, int32_t length);
// 20 + 16 * ceil(length / 16); 0 for a negative length.
int32_t AesEnvelopeLength(int32_t frameLength);
// Builds the envelope of a frame into out (outSize bytes); returns its length, 0 on failure
// (no key, frame too large for out, cipher error).
int32_t AesEncryptPacket(const uint8_t* frame, int32_t length, uint8_t* out, int32_t outSize);
// Opens an envelope of receivedLength bytes into out (outSize bytes); returns the bytes of the
// frame given, L or, for a frame longer than out, outSize (only those are deciphered). 0 when the
// envelope is refused: L not positive, the ciphertext covering L not all received, no key, or a
// cipher error.
int32_t AesDecryptPacket(const uint8_t* envelope, int32_t receivedLength, uint8_t* out, int32_t outSize);
