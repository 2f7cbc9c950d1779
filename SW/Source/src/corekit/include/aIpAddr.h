// aIpAddr: an IPv4 address as four bytes in network order, with the host text it came from
// (a name or a dotted quad). A new address is "" with 0.0.0.0.
#pragma once
#include <cstdint>
#include "aString.h"

class aIpAddr {
public:
    aIpAddr();
    aIpAddr(const aIpAddr& other);
    aIpAddr& operator=(const aIpAddr& other);
    virtual ~aIpAddr();

    // Resolves a name or dotted quad to its first IPv4 address. On success the host text and
    // the bytes change; on failure neither does. Safe from any thread; may block on name lookup.
    bool Resolve(const char* host);
    bool Resolve(const aString& host);
    // Bytes := the given ones (network order, bytes[0] is the first number); host := dotted quad.
    bool SetAddress(const uint8_t bytes[4]);
    bool SetAddress(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3);
    // The four bytes, network order.
    const uint8_t* GetAddress() const { return bytes_; }
    // "%d.%d.%d.%d" of the bytes.
    aString ToString() const;
    aString GetHost() const;
    // 0 when the four bytes are equal, 1 otherwise; host texts are not compared.
    int Compare(const aIpAddr& other) const;

private:
    aString host_;
    uint8_t bytes_[4];
};
