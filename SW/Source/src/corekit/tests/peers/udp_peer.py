#!/usr/bin/env python3
"""A UDP peer on 127.0.0.1 for the socket tests.

  udp_peer.py echo            binds a free port, prints "port N", then sends every datagram back
                              to its sender until it receives b"quit" (or 20 s pass in silence).
  udp_peer.py send PORT HEX   sends the bytes to 127.0.0.1:PORT from a free port, prints
                              "from N", waits up to 10 s for one reply and prints "reply HEX
                              FROMHOST" (or "timeout").
"""
import socket
import sys


def echo():
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind(("127.0.0.1", 0))
    sock.settimeout(20.0)
    print("port %d" % sock.getsockname()[1], flush=True)
    while True:
        try:
            data, sender = sock.recvfrom(70000)
        except socket.timeout:
            return 1
        if data == b"quit":
            return 0
        sock.sendto(data, sender)


def send(port, hex_bytes):
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind(("127.0.0.1", 0))
    sock.settimeout(10.0)
    print("from %d" % sock.getsockname()[1], flush=True)
    sock.sendto(bytes.fromhex(hex_bytes), ("127.0.0.1", port))
    try:
        data, sender = sock.recvfrom(70000)
    except socket.timeout:
        print("timeout", flush=True)
        return 1
    print("reply %s %s" % (data.hex() or "-", sender[0]), flush=True)
    return 0


if __name__ == "__main__":
    if len(sys.argv) >= 2 and sys.argv[1] == "echo":
        sys.exit(echo())
    if len(sys.argv) >= 4 and sys.argv[1] == "send":
        sys.exit(send(int(sys.argv[2]), sys.argv[3]))
    sys.stderr.write(__doc__)
    sys.exit(2)
