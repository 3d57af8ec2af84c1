"""Stands in for journald's native socket and writes one line for each entry:
its arrival time (CLOCK_MONOTONIC, seconds), the sender's name and the message.
WebKitGTK sends its release log there; bench/startup/breakdown.sh reads it.

    journal_stand_in.py SOCKET OUTPUT
"""
import array
import os
import socket
import struct
import sys
import time

path, output = sys.argv[1], sys.argv[2]


def fields_of(data):
    """The fields of one entry in journald's native format: KEY=value lines, or a
    KEY line, a little-endian 64-bit length and that many bytes of value."""
    fields = {}
    at = 0
    while at < len(data):
        end = data.find(b"\n", at)
        if end < 0:
            break
        line = data[at:end]
        if b"=" in line:
            key, value = line.split(b"=", 1)
            at = end + 1
        else:
            size = struct.unpack("<Q", data[end + 1:end + 9])[0]
            key, value = line, data[end + 9:end + 9 + size]
            at = end + 9 + size + 1
        fields[key.decode(errors="replace")] = value.decode(errors="replace")
    return fields


if os.path.exists(path):
    os.unlink(path)
server = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
server.bind(path)
os.chmod(path, 0o666)
server.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 8 << 20)
with open(output, "w", buffering=1) as out:
    while True:
        data, ancillary, _, _ = server.recvmsg(1 << 20, socket.CMSG_SPACE(array.array("i").itemsize))
        arrived = time.clock_gettime(time.CLOCK_MONOTONIC)
        # Large entries come as a sealed memory file instead.
        for level, kind, payload in ancillary:
            if level == socket.SOL_SOCKET and kind == socket.SCM_RIGHTS:
                descriptor = struct.unpack("i", payload[:4])[0]
                data = os.pread(descriptor, 1 << 20, 0)
                os.close(descriptor)
        fields = fields_of(data)
        message = fields.get("MESSAGE", "").replace("\n", " ")
        out.write("%.6f %s %s\n" % (arrived, fields.get("SYSLOG_IDENTIFIER", "?"), message))
