#!/usr/bin/env python3
"""An independent writer of the camera list and of the helper messages, with struct and uuid: prints
the hexadecimal bytes of the sample list and of each sample message, one a line, in the order the
test lists them."""
import struct
import uuid

OFFSET, PRIME = 14695981039346656037, 1099511628211


def fnv1a(data):
    h = OFFSET
    for byte in data:
        h = ((h ^ byte) * PRIME) & 0xFFFFFFFFFFFFFFFF
    return h


def device_identifier(installation, prefix):
    p, u = prefix.encode(), installation.bytes
    raw = bytearray(struct.pack("<QQ", fnv1a(p + u), fnv1a(u + p)))
    raw[6] = (raw[6] & 0x0F) | 0x80
    raw[8] = (raw[8] & 0x3F) | 0x80
    return bytes(raw)


def text(value):
    data = value.encode("utf-8")
    return struct.pack("<B", len(data)) + data


def entry(installation, name, microphone, suspended, formats):
    prefix = "app.orvane.camera."
    out = installation.bytes + device_identifier(installation, prefix)
    out += struct.pack("<BB", 1 if suspended else 0, len(formats))
    for width, height, rate in formats:
        out += struct.pack("<HHH", width, height, rate)
    return out + text(prefix + str(installation).upper()) + text(name) + text(microphone)


first = uuid.UUID("6F1C3A52-9B7E-4D0A-8E2F-1A2B3C4D5E6F")
second = uuid.UUID("00112233-4455-6677-8899-AABBCCDDEEFF")
entries = [entry(first, "Desk camera", "", False, [(1920, 1080, 30), (1280, 720, 60)]),
           entry(second, "Caméra ☕", "mic-7", True, [(640, 360, 30)])]
section = struct.pack("<B", len(entries)) + b"".join(entries)
token = bytes(range(1, 17))
lines = [b"OVCL" + struct.pack("<H", 1) + token + struct.pack("<i", -4242) + section]

head = lambda code: struct.pack("<HH", 1, code)
identifier = "app.orvane.camera." + str(first).upper()
lines += [
    head(1) + token + struct.pack("<B", 0),
    head(2) + section,
    head(3),
    head(11) + struct.pack("<Hi", 1, 777),
    head(13) + struct.pack("<H", 9),
    head(14) + struct.pack("<B", 1) + text(identifier),
    head(15) + struct.pack("<i", -50),
    head(21) + text(identifier) + struct.pack("<IB", 3, 255),
    head(21) + text(identifier) + struct.pack("<IB", 1, 2),
    head(31) + text(identifier),
    head(34) + struct.pack("<QQ", 2**63 + 5, 33_333_333),
    head(51),
]
for line in lines:
    print(line.hex())
