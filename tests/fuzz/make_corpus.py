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
    "empty-frame-ends-tag": tag(3, frame23("TIT2", b"\0a") + frame23("ABCD", b"")) + AUDIO,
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


def fmt(tag=1, channels=2, rate=44100, bits=16, size=16):
    body = struct.pack("<HhIIHH", tag, channels, rate, rate * channels * bits // 8, channels * bits // 8, bits)
    return b"fmt " + struct.pack("<I", size) + body.ljust(size, b"\0")


def wav(samples, chunks_before_data=b"", **kw):
    body = b"WAVE" + fmt(**kw) + chunks_before_data + b"data" + struct.pack("<I", len(samples)) + samples
    return b"RIFF" + struct.pack("<I", len(body)) + body


SAMPLES = bytes(range(256)) * 2
write("wav_input", "canonical", wav(SAMPLES))
write("wav_input", "mono-8000", wav(SAMPLES, channels=1, rate=8000))
write("wav_input", "fact-chunk", wav(SAMPLES, b"fact" + struct.pack("<I", 4) + bytes(4), size=18))
write("wav_input", "data-in-list", wav(SAMPLES, b"LIST" + struct.pack("<I", 8) + b"INFOdata"))
write("wav_input", "data-late", wav(SAMPLES, b"JUNK" + struct.pack("<I", 80) + bytes(80)))
write("wav_input", "header-only-short", wav(b"")[:40])
write("wav_input", "extensible", wav(SAMPLES, tag=0xFFFE, size=40))
write("wav_input", "24-bit", wav(SAMPLES, bits=24))
write("wav_input", "rate-11025", wav(SAMPLES, rate=11025))
# Chunk layouts the walk steps through.
write("wav_input", "junk-before-fmt", b"RIFF" + struct.pack("<I", 4 + 36 + 8 + len(SAMPLES)) + b"WAVE" + b"JUNK" +
      struct.pack("<I", 28) + bytes(28) + fmt() + b"data" + struct.pack("<I", len(SAMPLES)) + SAMPLES)
write("wav_input", "odd-chunk", wav(SAMPLES, b"note" + struct.pack("<I", 3) + b"odd\0"))
write("wav_input", "data-size-streamed", wav(SAMPLES)[:40] + struct.pack("<I", 0xFFFFFFFF) + SAMPLES)
write("wav_input", "extensible-pcm",
      wav(SAMPLES, tag=0xFFFE, size=40)[:36] + struct.pack("<HHI", 22, 16, 3) +
      bytes.fromhex("0100000000001000800000aa00389b71") + wav(SAMPLES)[36:])

for name, path in {
    "drive-folder": "C:\\out\\song.mp3",
    "nested-levels": "C:\\a\\b\\c\\song.mp3",
    "drive-root": "C:\\song.mp3",
    "drive-z-root": "Z:\\music\\song.mp3",
    "network-share": "\\\\server\\share\\sub\\song.mp3",
    "network-server-only": "\\\\server\\song.mp3",
    "unmapped-drive": "Q:\\out\\song.mp3",
    "relative": "music\\song.mp3",
    "bare-name": "song.mp3",
    "rooted": "\\music\\song.mp3",
    "forward-slashes": "C:/out/song.mp3",
    "second-colon": "C:\\a:b\\song.mp3",
    "forbidden": "C:\\a*b\\s?.mp3",
    "dot-dot": "C:\\..\\..\\up\\song.mp3",
    "trailing-blanks": "C:\\out \\song.mp3",
    "ends-with-backslash": "C:\\out\\",
    "doubled-backslashes": "C:\\\\out\\\\song.mp3",
}.items():
    write("output_path", name, path.encode("latin-1"))
print("corpus written under", os.path.join(HERE, "corpus"))
