#!/usr/bin/env python3
"""A configuration client of its own, for the configuration server tests.

Usage: config_client.py <server port> <unit id> <password>
Talks to 127.0.0.1:<server port> from one socket and prints one line per step:
"PING <type>", "BADLOGIN <type> <code>", "SESSION <n>", "COUNT <n>", "VAR <name>=<value>",
"SET <type>", "LOGOUT <type>", "AFTER <type> <code>". Any missing reply prints "TIMEOUT <step>".
"""
import socket
import struct
import sys


def frame(unit, kind, version, ident, payload):
    length = 17 + len(payload) + 2
    body = struct.pack("<BIIHHI", 2, unit, length, kind, version, ident) + payload
    check = 0
    for b in body:
        check ^= b
    return body + bytes([check, 3])


def text(value, size):
    raw = value.encode("utf-8")[: size - 1]
    return raw + b"\0" * (size - len(raw))


def parse(reply):
    if len(reply) < 19 or reply[0] != 2 or reply[-1] != 3:
        return None
    check = 0
    for b in reply[:-2]:
        check ^= b
    if check != reply[-2]:
        return None
    _, unit, length, kind, version, ident = struct.unpack("<BIIHHI", reply[:17])
    return kind, ident, reply[17:-2]


def main():
    port, unit, password = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind(("127.0.0.1", 0))
    sock.settimeout(10.0)
    own = sock.getsockname()[1]
    ident = [1000]

    def ask(step, kind, payload, version=0):
        ident[0] += 1
        sock.sendto(frame(unit, kind, version, ident[0], payload), ("127.0.0.1", port))
        try:
            reply, _ = sock.recvfrom(2048)
        except socket.timeout:
            print("TIMEOUT %s" % step, flush=True)
            sys.exit(1)
        parsed = parse(reply)
        if parsed is None or parsed[1] != ident[0]:
            print("BADREPLY %s" % step, flush=True)
            sys.exit(1)
        return parsed[0], parsed[2]

    kind, _ = ask("ping", 51, struct.pack("<I", own))
    print("PING %d" % kind)
    kind, body = ask("badlogin", 128, text(password + "x", 64) + struct.pack("<I", own))
    print("BADLOGIN %d %d" % (kind, body[0] if kind == 193 else -1))
    kind, body = ask("login", 128, text(password, 64) + struct.pack("<I", own))
    session = struct.unpack("<i", body[:4])[0] if kind == 180 else -1
    print("SESSION %d" % session)
    prefix = struct.pack("<i", session)
    kind, body = ask("count", 150, prefix)
    count = struct.unpack("<I", body[:4])[0] if kind == 182 else -1
    print("COUNT %d" % count)
    for index in range(max(count, 0)):
        kind, body = ask("var", 151, prefix + text("", 64) + struct.pack("<i", index))
        name = body[0:64].split(b"\0")[0].decode()
        value = body[64:128].split(b"\0")[0].decode()
        print("VAR %s=%s" % (name, value))
    kind, _ = ask("set", 152, prefix + text("Global/DefaultLanguage", 64) + text("3", 64))
    print("SET %d" % kind)
    kind, body = ask("get", 151, prefix + text("Global/DefaultLanguage", 64) + struct.pack("<i", 0))
    print("VAR %s=%s" % (body[0:64].split(b"\0")[0].decode(), body[64:128].split(b"\0")[0].decode()))
    kind, _ = ask("logout", 129, prefix)
    print("LOGOUT %d" % kind)
    kind, body = ask("after", 150, prefix)
    print("AFTER %d %d" % (kind, body[0] if kind == 193 else -1), flush=True)


if __name__ == "__main__":
    main()
