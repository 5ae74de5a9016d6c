#!/usr/bin/env python3
"""Writes a file in bgzip's format (BGZF): gzip members of at most
`block` bytes of input each, every header with the "BC" extra field that
holds the member's size, and the empty end-of-file member. Small blocks
give a small test file many members.

Usage: make_bgzf.py block < plain > plain.bgz
"""
import struct
import sys
import zlib


def member(data):
    c = zlib.compressobj(6, zlib.DEFLATED, -15)
    deflated = c.compress(data) + c.flush()
    bsize = 18 + len(deflated) + 8 - 1
    header = struct.pack("<BBBBIBBHBBHH", 0x1F, 0x8B, 8, 4, 0, 0, 0xFF, 6, ord("B"), ord("C"), 2, bsize)
    return header + deflated + struct.pack("<II", zlib.crc32(data) & 0xFFFFFFFF, len(data))


block = int(sys.argv[1])
data = sys.stdin.buffer.read()
out = b"".join(member(data[i:i + block]) for i in range(0, len(data), block)) + member(b"")
sys.stdout.buffer.write(out)
