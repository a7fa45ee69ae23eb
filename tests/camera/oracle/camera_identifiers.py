#!/usr/bin/env python3
"""An independent reckoning of a virtual camera's identifiers: prints, for the installation UUID
given, each flavour's legacy identifier and device identifier, one pair a line."""
import struct
import sys
import uuid

OFFSET, PRIME = 14695981039346656037, 1099511628211
PREFIXES = ["app.orvane.camera.", "app.orvane.dev.camera."]


def fnv1a(data):
    h = OFFSET
    for byte in data:
        h = ((h ^ byte) * PRIME) & 0xFFFFFFFFFFFFFFFF
    return h


installation = uuid.UUID(sys.argv[1])
for prefix in PREFIXES:
    p, u = prefix.encode(), installation.bytes
    raw = bytearray(struct.pack("<QQ", fnv1a(p + u), fnv1a(u + p)))
    raw[6] = (raw[6] & 0x0F) | 0x80
    raw[8] = (raw[8] & 0x3F) | 0x80
    print(prefix + str(installation).upper(), str(uuid.UUID(bytes=bytes(raw))).upper())
