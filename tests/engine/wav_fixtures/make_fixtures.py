#!/usr/bin/env python3
"""Writes the WAV layout fixtures of wav_layouts_test.cpp into this folder.

Every file carries the same samples as clean.wav (a two-tone signal, 11025 Hz,
two channels, 0.2 s) under another chunk layout: chunks before the format
chunk or the data chunk, chunks after it, odd sizes with their pad byte, the
extensible format, data sizes that streaming writers leave, and chunks whose
sizes overrun the file.
"""
import math
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
RATE = 11025
FRAMES = 2205
PCM_GUID = bytes.fromhex("0100000000001000800000aa00389b71")
FLOAT_GUID = bytes.fromhex("0300000000001000800000aa00389b71")


def samples():
    out = bytearray()
    for n in range(FRAMES):
        t = n / RATE
        left = int(round(9000 * math.sin(2 * math.pi * 440 * t)))
        right = int(round(7000 * math.sin(2 * math.pi * 660 * t)))
        out += struct.pack("<hh", left, right)
    return bytes(out)


def chunk(cid, body, size=None):
    pad = b"\0" if len(body) % 2 else b""
    return cid + struct.pack("<I", len(body) if size is None else size) + body + pad


def fmt_plain(bits=16, tag=1):
    align = 2 * bits // 8
    return struct.pack("<HHIIHH", tag, 2, RATE, RATE * align, align, bits)


def fmt_extensible(bits=16, valid=16, guid=PCM_GUID):
    align = 2 * bits // 8
    head = struct.pack("<HHIIHH", 0xFFFE, 2, RATE, RATE * align, align, bits)
    return head + struct.pack("<HHI", 22, valid, 0x3) + guid


def riff(*chunks):
    body = b"WAVE" + b"".join(chunks)
    return b"RIFF" + struct.pack("<I", len(body)) + body


def info_list(comment):
    text = comment + b"\0"
    return chunk(b"LIST", b"INFO" + chunk(b"ICMT", text))


def main():
    pcm = samples()
    fmt = chunk(b"fmt ", fmt_plain())
    data = chunk(b"data", pcm)
    files = {
        "clean.wav": riff(fmt, data),
        "list-data-in-comment.wav": riff(fmt, info_list(b"metadata from the recorder"), data),
        "junk-before-fmt.wav": riff(chunk(b"JUNK", bytes(28)), fmt, data),
        "bext-before-fmt.wav": riff(chunk(b"bext", b"broadcast data".ljust(602, b"\0")), fmt, data),
        "odd-chunk-pad.wav": riff(fmt, chunk(b"note", b"odd"), data),
        "fact-18-byte-fmt.wav": riff(chunk(b"fmt ", fmt_plain() + b"\0\0"), chunk(b"fact", struct.pack("<I", FRAMES)),
                                     data),
        "extensible-16.wav": riff(chunk(b"fmt ", fmt_extensible()), data),
        "list-after-data.wav": riff(fmt, data, info_list(b"a comment after the samples")),
        "id3-after-data.wav": riff(fmt, data, chunk(b"id3 ", b"ID3\3\0\0\0\0\0\x10" + bytes(16))),
        "data-size-past-end.wav": riff(fmt, chunk(b"data", pcm, size=len(pcm) + 4096)),
        "data-size-zero.wav": riff(fmt, chunk(b"data", pcm, size=0)),
        "data-size-ffffffff.wav": riff(fmt, chunk(b"data", pcm, size=0xFFFFFFFF)),
        "extensible-24.wav": riff(chunk(b"fmt ", fmt_extensible(bits=24, valid=24)), data),
        "extensible-float.wav": riff(chunk(b"fmt ", fmt_extensible(guid=FLOAT_GUID)), data),
        "junk-overruns-before-fmt.wav": riff(chunk(b"JUNK", bytes(28), size=1 << 20), fmt, data),
        "fmt-overruns.wav": riff(chunk(b"fmt ", fmt_plain(), size=1 << 20)),
    }
    for name, content in files.items():
        with open(os.path.join(HERE, name), "wb") as out:
            out.write(content)


if __name__ == "__main__":
    main()
