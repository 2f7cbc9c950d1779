#!/usr/bin/env python3
"""A plain unit-protocol peer with its own frame encoder and decoder.

Binds 127.0.0.1 on a free port and prints "PORT <n>". For every datagram it answers to
127.0.0.1:<reply port>: an acknowledgement (type 192) with the datagram's id when the frame is
sound (STX, ETX, check byte, length field), a refusal (type 193, code 1) otherwise, code 0 for a
type it does not know. A datagram of type 192 with id 0xFFFFFFFF ends it. Prints "DONE <count>".
"""
import socket
import struct
import sys


def frame(unit, msg_type, version, msg_id, payload=b""):
    body = struct.pack("<BIIHHI", 0x02, unit, 19 + len(payload), msg_type, version, msg_id) + payload
    check = 0
    for b in body:
        check ^= b
    return body + bytes([check, 0x03])


def sound(data):
    if len(data) < 19 or data[0] != 0x02 or data[-1] != 0x03:
        return False
    check = 0
    for b in data[:-2]:
        check ^= b
    return check == data[-2] and struct.unpack_from("<I", data, 5)[0] == len(data)


def main():
    reply_port = int(sys.argv[1])
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind(("127.0.0.1", 0))
    sock.settimeout(10.0)
    print("PORT %d" % sock.getsockname()[1], flush=True)
    count = 0
    while True:
        try:
            data, _ = sock.recvfrom(70000)
        except socket.timeout:
            break
        count += 1
        unit = struct.unpack_from("<I", data, 1)[0] if len(data) >= 5 else 0
        msg_type = struct.unpack_from("<H", data, 9)[0] if len(data) >= 11 else 0xFFFF
        msg_id = struct.unpack_from("<I", data, 13)[0] if len(data) >= 17 else 0
        if msg_type == 192 and msg_id == 0xFFFFFFFF:
            break
        if not sound(data):
            reply = frame(unit, 193, 0, msg_id, bytes([1, 0]))
        elif msg_type not in (192, 193):
            reply = frame(unit, 193, 0, msg_id, bytes([0, 0]))
        else:
            reply = frame(unit, 192, 0, msg_id)
        sock.sendto(reply, ("127.0.0.1", reply_port))
    print("DONE %d" % count, flush=True)


if __name__ == "__main__":
    main()
