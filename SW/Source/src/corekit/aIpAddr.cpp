/*
 * Holds an IPv4 address as four bytes beside the host text it came from. Resolve fills both from a
 * name, while SetAddress takes the bytes and derives the text from them.
 */
#include "aIpAddr.h"

#include <cstring>

#include "platform/Socket.h"

aIpAddr::aIpAddr() : bytes_{0, 0, 0, 0} {}

aIpAddr::aIpAddr(const aIpAddr& other) : host_(other.host_) { std::memcpy(bytes_, other.bytes_, sizeof bytes_); }

aIpAddr& aIpAddr::operator=(const aIpAddr& other) {
    if (this != &other) {
        host_ = other.host_;
        std::memcpy(bytes_, other.bytes_, sizeof bytes_);
    }
    return *this;
}

aIpAddr::~aIpAddr() = default;

bool aIpAddr::Resolve(const char* host) {
    uint8_t found[4];
    // Looked up into a local array, so a failed lookup leaves the old address and host text
    // untouched.
    if (host == nullptr || !platform::ResolveIpv4(host, found)) return false;
    host_ = host;
    std::memcpy(bytes_, found, sizeof bytes_);
    return true;
}

bool aIpAddr::Resolve(const aString& host) {
    // Copy first: host may be this address's own text.
    aString text(host);
    return Resolve(text.CStr());
}

bool aIpAddr::SetAddress(const uint8_t bytes[4]) {
    if (bytes == nullptr) return false;
    return SetAddress(bytes[0], bytes[1], bytes[2], bytes[3]);
}

bool aIpAddr::SetAddress(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
    bytes_[0] = b0;
    bytes_[1] = b1;
    bytes_[2] = b2;
    bytes_[3] = b3;
    host_ = ToString();
    return true;
}

aString aIpAddr::ToString() const {
    return aString::Format("%d.%d.%d.%d", static_cast<int>(bytes_[0]), static_cast<int>(bytes_[1]),
                           static_cast<int>(bytes_[2]), static_cast<int>(bytes_[3]));
}

aString aIpAddr::GetHost() const { return host_; }

// Tells equal (0) from different (1) and gives no order, so it can't serve for sorting. The host
// text is not compared.
int aIpAddr::Compare(const aIpAddr& other) const {
    return std::memcmp(bytes_, other.bytes_, sizeof bytes_) == 0 ? 0 : 1;
}
