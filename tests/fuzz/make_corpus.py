#!/usr/bin/env python3
"""Writes the seed inputs of the fuzz targets into corpus/<target>/.

The ID3v2 targets start from the tag tests' hand-made fixtures and a few
shapes of our own (a tag as this engine writes it, damaged headers, frames
that overrun); the ID3v1 target from trailers of both layouts. Inputs that
once crashed a target are added to its folder by hand and kept.
"""
import os
import shutil
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "..", "tags", "fixtures")
AUDIO = b"\xff\xfb\x90\x00" + bytes(60)


def synchsafe(n):
    return bytes([(n >> 21) & 0x7F, (n >> 14) & 0x7F, (n >> 7) & 0x7F, n & 0x7F])


def frame23(fid, body, status=0, fmt=0):
    return fid.encode() + struct.pack(">I", len(body)) + bytes([status, fmt]) + body


def tag(version, frames, flags=0, padding=0):
    return b"ID3" + bytes([version, 0, flags]) + synchsafe(len(frames) + padding) + frames + b"\0" * padding


def ours(fields):
    order = ["TENC", "WXXX", "TCOP", "TOPE", "TCOM", "TCON", "TRCK", "COMM", "TYER", "TALB", "TPE1", "TIT2"]
    out = b""
    for fid in order:
        prefix = b"\0\0" if fid == "WXXX" else b"\0\0\0\0\0" if fid == "COMM" else b"\0"
        out += frame23(fid, prefix + fields.get(fid, b""), 0x40 if fid == "TENC" else 0)
    return tag(3, out, padding=10)


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


v2 = {
    "ours-empty": ours({}) + AUDIO,
    "ours-texts": ours({"TIT2": b"Title", "COMM": b"Comment", "WXXX": b"http://a/"}) + AUDIO,
    "carried-and-repeated": tag(3, frame23("PRIV", b"\0owner\0x", 0x60) + frame23("TIT2", b"\0a")
                                + frame23("TIT2", b"\0b"), padding=8) + AUDIO,
    "frame-overruns-tag": tag(3, frame23("TIT2", b"\0a") + b"TALB" + struct.pack(">I", 900) + b"\0\0\0x") + AUDIO,
    "frame-longer-than-file": tag(3, b"XXXX" + struct.pack(">I", 0x00FFFFFF) + b"\0\0" + b"\x55"
                                  + frame23("TPE1", b"\0a") + frame23("KEEP", b"\0b")) + AUDIO,
    "size-top-bit": b"ID3\x03\x00\x00\x00\x00\x80\x10" + bytes(16) + AUDIO,
    "unknown-flags": tag(3, frame23("TIT2", b"\0a"), flags=0x01) + AUDIO,
    "extended-header-23": tag(3, struct.pack(">I", 6) + b"\0\0\0\0\0\0" + frame23("TIT2", b"\0a"), flags=0x40)
                          + AUDIO,
}
for name in sorted(os.listdir(FIXTURES)):
    if name.endswith(".mp3"):
        with open(os.path.join(FIXTURES, name), "rb") as f:
            v2["fixture-" + name[:-4]] = f.read()
for target in ("id3v2_reader", "id3v2_walk"):
    for name, data in v2.items():
        write(target, name, data)


def trailer(title, track=None, genre=0, comment=b"comment"):
    head = b"TAG" + title.ljust(30, b"\0") + b"Artist".ljust(30, b"\0") + b"Album".ljust(30, b"\0") + b"2001"
    tail = comment.ljust(30, b"\0") if track is None else comment[:28].ljust(28, b"\0") + bytes([0, track])
    return head + tail + bytes([genre])


write("id3v1_reader", "v1-layout", AUDIO + trailer(b"Title", None, 17, b"x" * 30))
write("id3v1_reader", "v11-layout", AUDIO + trailer(b"Title", 7, 255))
write("id3v1_reader", "padded-with-blanks", AUDIO + trailer(b"Word".ljust(30, b" "), 0, 148))
write("id3v1_reader", "no-trailer", AUDIO * 3)
write("id3v1_reader", "too-short", b"TAG" + bytes(90))
print("corpus written under", os.path.join(HERE, "corpus"))
