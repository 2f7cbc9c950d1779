#!/usr/bin/env python3
"""Sends unit-protocol messages in older and current layouts, encoded here from fixed values.

Usage: layout_peer.py <port>. Every frame goes to 127.0.0.1:<port> from an unbound socket, in this
order: incidence event (type 3) at versions 2, 1, 0; presence detector information (type 75) at
versions 3, 1, 0; set-presence request (type 163) at version 0; snapshot response (type 69) at
version 0; system information reply (type 181) at version 0; update-image request (type 171) at
version 0. Prints "SENT <count>".
"""
import socket
import struct
import sys

UNIT = 7


def frame(msg_type, version, msg_id, payload):
    body = struct.pack("<BIIHHI", 0x02, UNIT, 19 + len(payload), msg_type, version, msg_id) + payload
    check = 0
    for b in body:
        check ^= b
    return body + bytes([check, 0x03])


def text(value, size):
    raw = value.encode()[: size - 1]
    return raw + b"\0" * (size - len(raw))


def incidence(version):
    head = struct.pack("<IBH", 0x11223344, 1, 2) + struct.pack("<6I", 1700000000, 11, 1700000001, 22, 0, 0)
    if version == 0:
        return head + struct.pack("<IBiii", 0x01020304, 4, 57, 1200, 3400)
    video = struct.pack("<hhIIIIIB", 640, 480, 1000, 2000, 3000, 4000, 5000, 13)
    tail = struct.pack("<IBiiii", 0x01020304, 4, 57, 1200, 3400, 3000)
    if version == 2:
        tail += struct.pack("<ii", 60, 75)
    return head + video + tail


def square(x, y, side, scale):
    points = [(x, y), (x + side, y), (x + side, y + side), (x, y + side)]
    return b"".join(struct.pack("<HH", px // scale, py // scale) for px, py in points)


def presence(version):
    base = struct.pack("<IBBBBBBI", 31, 3, 1, 0, 1, 0, 1, 15)
    scale = 4 if version == 0 else 1
    region = square(400, 800, 320, scale)
    loop = square(420, 820, 40, scale)
    if version == 3:
        return base + region + loop
    return base + b"\0" * 57 + region + loop


def snapshot_v0():
    states = struct.pack("<15I", 0x105, 0x209, *([0] * 13))
    chunk = bytes(range(5))
    return (struct.pack("<II", 812, 2) + states + struct.pack("<I", 1) + bytes([1, 0, 0]) +
            struct.pack("<IIII", 3, 33, 300, len(chunk)) + chunk)


def system_information_v0():
    return (text("Unit A", 64) + bytes([4, 5, 6]) + struct.pack("<I", 1600000000) + text("SN-0001", 15) +
            text("00:11:22:33:44:55", 18) + struct.pack("<I", 1700000000))


def update_image_v0():
    return struct.pack("<ii", 99, 5) + text("snap.bmp", 64)


def main():
    port = int(sys.argv[1])
    frames = [
        frame(3, 2, 1, incidence(2)),
        frame(3, 1, 3, incidence(1)),
        frame(3, 0, 5, incidence(0)),
        frame(75, 3, 7, presence(3)),
        frame(75, 1, 9, presence(1)),
        frame(75, 0, 11, presence(0)),
        frame(163, 0, 13, struct.pack("<iHi", 0x12345678, 2, -5) + presence(0)),
        frame(69, 0, 15, snapshot_v0()),
        frame(181, 0, 17, system_information_v0()),
        frame(171, 0, 19, update_image_v0()),
    ]
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    for f in frames:
        sock.sendto(f, ("127.0.0.1", port))
    print("SENT %d" % len(frames), flush=True)


if __name__ == "__main__":
    main()
