#!/usr/bin/env python3
"""Sends datagrams to the unit from chosen loopback addresses, for the network task tests.

Binds a control socket on 127.0.0.1 at a free port and prints "PORT <n>". Every control datagram
"SEND <source address> <port> <hex bytes>" is sent from a socket bound to <source address> (for
example 127.0.0.2 or 127.0.0.3) to 127.0.0.1:<port>, and answered with "SENT" to the control
sender. "QUIT" (or 30 s without a command) ends it.
"""
import socket


def main():
    control = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    control.bind(("127.0.0.1", 0))
    control.settimeout(30.0)
    print("PORT %d" % control.getsockname()[1], flush=True)
    senders = {}
    while True:
        try:
            data, peer = control.recvfrom(70000)
        except socket.timeout:
            break
        words = data.decode("ascii", "replace").split(" ")
        if words[0] == "QUIT":
            break
        if words[0] != "SEND" or len(words) != 4:
            control.sendto(b"BAD", peer)
            continue
        source, port, payload = words[1], int(words[2]), bytes.fromhex(words[3])
        if source not in senders:
            s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            s.bind((source, 0))
            senders[source] = s
        senders[source].sendto(payload, ("127.0.0.1", port))
        control.sendto(b"SENT", peer)
    print("DONE", flush=True)


if __name__ == "__main__":
    main()
