#!/usr/bin/env python3
"""Receives client-built queries on 127.0.0.1 and decodes them with its own decoder.

Usage: query_peer.py <count>. Binds a free port and prints "PORT <n>", then for each of <count>
datagrams (waiting up to 10 s each) prints one line: "<type> v<version> id=<id> unit=<unit>" and the
decoded fields, or "BAD <reason>" when the frame's length field, check byte or ETX is wrong.
"""
import socket
import struct
import sys


def text(raw):
    return raw.split(b"\0", 1)[0].decode("latin-1")


def fields(msg_type, p):
    if msg_type == 36:
        return "incidence=%d image=%d offset=%d length=%d" % struct.unpack("<IHII", p)
    if msg_type == 37:
        y2, x1, y1, x2, capture, zoom, offset, length = struct.unpack("<hhhhiBII", p)
        return "left=%d top=%d right=%d bottom=%d capture=%d zoom=%d offset=%d length=%d" % (
            x1, y1, x2, y2, capture, zoom, offset, length)
    if msg_type == 48:
        return "detector=%d flags=%d%d%d%d%d" % struct.unpack("<IBBBBB", p)
    if msg_type == 49:
        return "output=%d time=%d" % struct.unpack("<Bi", p)
    if msg_type == 51:
        return "replyport=%d" % struct.unpack("<I", p)
    if msg_type == 128:
        return "password=%s replyport=%d" % (text(p[:64]), struct.unpack("<I", p[64:68])[0])
    if msg_type == 136:
        session, kind = struct.unpack("<iB", p[:5])
        return "session=%d logtype=%d path=%s" % (session, kind, text(p[5:69]))
    if msg_type == 151:
        session = struct.unpack("<i", p[:4])[0]
        return "session=%d name=%s index=%d" % (session, text(p[4:68]), struct.unpack("<I", p[68:72])[0])
    if msg_type == 152:
        session = struct.unpack("<i", p[:4])[0]
        return "session=%d name=%s value=%s" % (session, text(p[4:68]), text(p[68:132]))
    if msg_type == 161:
        return "session=%d index=%d id=%d" % struct.unpack("<iiI", p)
    if msg_type == 170:
        session, action = struct.unpack("<iH", p[:6])
        light_id, count = struct.unpack("<IB", p[6:11])
        lamps = []
        for i in range(count):
            kind, x, y, r = struct.unpack("<BHHH", p[11 + 7 * i:18 + 7 * i])
            lamps.append("%d:%d,%d,%d" % (kind, x, y, r))
        old = struct.unpack("<i", p[46:50])[0]
        return "session=%d action=%d light=%d lamps=%s old=%d" % (session, action, light_id, "/".join(lamps), old)
    if msg_type == 178:
        session, action = struct.unpack("<iH", p[:6])
        rec = p[6:177]
        ident, op, output, time, count = struct.unpack("<IBBIB", rec[:11])
        conds = []
        for i in range(count):
            conds.append("%d,%d,%d,%d" % struct.unpack("<IBBi", rec[11 + 10 * i:21 + 10 * i]))
        old = struct.unpack("<i", p[177:181])[0]
        return "session=%d action=%d id=%d op=%d output=%d time=%d conditions=%s old=%d" % (
            session, action, ident, op, output, time, "/".join(conds), old)
    return "payload=%d" % len(p)


def main():
    count = int(sys.argv[1])
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind(("127.0.0.1", 0))
    sock.settimeout(10)
    print("PORT %d" % sock.getsockname()[1], flush=True)
    for _ in range(count):
        try:
            data, _ = sock.recvfrom(65536)
        except socket.timeout:
            print("BAD timeout", flush=True)
            return 1
        check = 0
        for b in data[:-2]:
            check ^= b
        stx, unit, length, msg_type, version, msg_id = struct.unpack("<BIIHHI", data[:17])
        if stx != 2 or data[-1] != 3 or check != data[-2] or length != len(data):
            print("BAD frame", flush=True)
            continue
        print("%d v%d id=%d unit=%d %s" % (msg_type, version, msg_id, unit, fields(msg_type, data[17:-2])), flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
