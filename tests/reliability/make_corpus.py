#!/usr/bin/env python3
"""Writes the damaged-file corpus into corpus/ and the table of the results
that every command reading a file must give for it into corpus/expected.tsv.

Each file is built next to the results expected of it, with the reason. The
results follow the commands' documented codes:

  passfiles         0 when the header passes the WAV check (whatever the
                    bytes after it), else 102; no other code for these files
  getid3v1          0 trailer read, 2 no "TAG" in the last 128 bytes,
                    3 shorter than 128 bytes
  setid3v1          0 written, 3 shorter than 128 bytes
  removeid3v1       0 removed or no trailer, 3 shorter than 128 bytes
  getid3v2          0 read, 2 no tag of version 2.3/2.4 at the start,
                    3 damaged header (size byte with its top bit set, tag
                    longer than the file, undefined header flag, extended
                    header that does not fit)
  setid3v2          0 written, 3 old tag unreadable (as for getid3v2's 3),
                    8 an old frame of more than 64000 bytes
  remove_id3v2_tag  0 removed or no tag, 3 size not to be trusted (top bit,
                    longer than the file); an undefined flag does not stop it

The last column is the length of the leading tag that setid3v2 replaces and
remove_id3v2_tag removes (0 without one), header and 2.4 footer included.

Random bytes come from a fixed seed, so the files are the same on every run.
"""
import os
import random
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus")
COMMANDS = ["passfiles", "getid3v1", "setid3v1", "removeid3v1", "getid3v2", "setid3v2", "remove_id3v2_tag"]
rng = random.Random(8)
rows = []


def add(name, data, passfiles, v1=None, v2=None, v2len=0, **overrides):
    """v1 and v2 default to what a file without any tag of that kind gives."""
    if v1 is None:
        v1 = (3, 3, 3) if len(data) < 128 else (0 if data[-128:-125] == b"TAG" else 2, 0, 0)
    if v2 is None:
        assert not (data[:3] == b"ID3" and len(data) >= 10 and data[3] in (3, 4)), name
        v2 = (2, 0, 0)
    codes = dict(zip(COMMANDS, (passfiles,) + tuple(v1) + tuple(v2)))
    codes.update(overrides)
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)
    rows.append([name] + [str(codes[c]) for c in COMMANDS] + [str(v2len)])


# --- WAV files -------------------------------------------------------------

def fmt(tag=1, channels=2, rate=44100, bits=16, size=16):
    block = channels * bits // 8 if channels > 0 else 0
    body = struct.pack("<HhIIHH", tag, channels, rate, rate * max(block, 0), block & 0xFFFF, bits)
    return b"fmt " + struct.pack("<I", size) + body.ljust(size, b"\0")


def wav(samples=b"", riff_size=None, data_size=None, **kw):
    body = b"WAVE" + fmt(**kw) + b"data" + struct.pack("<I", len(samples) if data_size is None else data_size)
    body += samples
    return b"RIFF" + struct.pack("<I", len(body) if riff_size is None else riff_size) + body


def tone(frames):
    return b"".join(struct.pack("<hh", (i * 300) % 20000 - 10000, (i * 170) % 16000 - 8000) for i in range(frames))


good = wav(tone(1000))
add("wav-empty", b"", 102)                                  # nothing to read: zeros everywhere
add("wav-riff-only", b"RIFF", 102)                          # no "WAVE" at 8
add("wav-header-cut-at-20", good[:20], 102)                 # format fields read as zeros: not 16-bit
add("wav-header-cut-at-36", good[:36], 0)                   # every field there: reading starts at 60, past the end
add("wav-header-only", wav(), 0)                            # a job with no samples still ends with 0
add("wav-absurd-sizes", wav(tone(500), riff_size=0xFFFFFFFF, data_size=0xFFFFFFFF), 0)  # sizes are never used
add("wav-zero-data-size", wav(tone(500), data_size=0), 0)
add("wav-odd-length", good + b"\x01", 0)
add("wav-8-bit", wav(bytes(range(256)) * 4, bits=8), 102)
add("wav-24-bit", wav(bytes(3000), bits=24), 102)
add("wav-float", wav(bytes(4000), tag=3, bits=32), 102)
add("wav-extensible", wav(tone(500), tag=0xFFFE, size=40), 102)
add("wav-adpcm", wav(bytes(1000), tag=2, bits=4), 102)
add("wav-six-channels", wav(bytes(6000), channels=6), 102)
add("wav-no-channels", wav(tone(100), channels=0), 102)
add("wav-negative-channels", wav(tone(100), channels=-32767), 102)
add("wav-rate-44101", wav(tone(500), rate=44101), 102)
add("wav-rate-0", wav(tone(500), rate=0), 102)
add("wav-big-endian-rifx", b"RIFX" + good[4:], 102)
add("wav-rf64", b"RF64" + good[4:], 102)
add("wav-data-chunk-late", b"RIFF\0\0\0\0WAVE" + fmt() + b"LIST" + struct.pack("<I", 80) + bytes(80)
    + b"data" + struct.pack("<I", 4000) + tone(1000), 0)    # no "data" in the first 100 bytes: from 60
add("wav-random-header-then-samples", wav(rng.randbytes(3000)), 0)
add("wav-with-id3v1-trailer", good + b"TAG" + b"Title".ljust(30, b"\0") + bytes(94) + b"\xff", 0,
    v1=(0, 0, 0))
for n in (60, 700, 4000):
    data = rng.randbytes(n)
    add("wav-random-%d" % n, data, 102)

# --- MP3 and ID3 files ------------------------------------------------------

AUDIO = b"\xff\xfb\x90\x64" + bytes((i * 37) & 0xFF for i in range(600))


def synchsafe(n):
    return bytes([(n >> 21) & 0x7F, (n >> 14) & 0x7F, (n >> 7) & 0x7F, n & 0x7F])


def frame23(fid, body, status=0, fmt_flags=0, size=None):
    return fid.encode() + struct.pack(">I", len(body) if size is None else size) + bytes([status, fmt_flags]) + body


def frame24(fid, body, status=0, fmt_flags=0):
    return fid.encode() + synchsafe(len(body)) + bytes([status, fmt_flags]) + body


def tag(version, frames, flags=0, padding=0, size=None):
    return b"ID3" + bytes([version, 0, flags]) + synchsafe(len(frames) + padding if size is None else size) \
        + frames + bytes(padding)


def v1trailer(genre=255, track=7):
    return b"TAG" + b"Song".ljust(30, b"\0") + b"Band".ljust(30, b"\0") + b"Disc".ljust(30, b"\0") + b"1999" \
        + b"Note".ljust(28, b"\0") + bytes([0, track, genre])


OK = (0, 0, 0)
titled = frame23("TIT2", b"\0Title") + frame23("TPE1", b"\0Artist")
add("mp3-no-tags", AUDIO, 102)
add("mp3-all-ff", b"\xff" * 1000, 102)
add("mp3-id3-later-in-file", AUDIO + tag(3, titled) + AUDIO, 102)  # a tag counts only at the start
add("mp3-id3-header-cut", b"ID3\x03\x00", 102)              # fewer than 10 bytes: no tag; setid3v2 puts one in front
t = tag(3, titled, size=5000)
add("mp3-tag-size-past-end", t + AUDIO, 102, v2=(3, 3, 3))
t = tag(3, titled)
add("mp3-tag-one-past-the-file", t[:-1], 102, v2=(3, 3, 3))  # the header claims one byte more than there is
add("mp3-tag-is-the-whole-file", t, 102, v2=OK, v2len=len(t))  # removing it leaves an empty file
t = tag(3, b"")
add("mp3-tag-size-zero", t + AUDIO, 102, v2=OK, v2len=10)
t = tag(3, frame23("TIT2", b"") + frame23("PRIV", b"") + frame23("TPE1", b"\0a"))
add("mp3-frame-sizes-zero", t + AUDIO, 102, v2=OK, v2len=len(t))
t = tag(3, frame23("TIT2", b"\0a") + frame23("TALB", b"\0\0\0x", size=900))
add("mp3-frame-size-past-tag", t + AUDIO, 102, v2=OK, v2len=len(t))
t = tag(3, frame23("PRIV", b"\0x", size=0x7FFFFFFF) + frame23("TIT2", b"\0a"))
add("mp3-frame-size-huge", t + AUDIO, 102, v2=OK, v2len=len(t))
t = tag(3, frame23("PRIV", b"\0x", size=0xFFFFFFFF) + frame23("TIT2", b"\0a"))
add("mp3-frame-size-negative", t + AUDIO, 102, v2=OK, v2len=len(t))
t = tag(3, frame23("TIT2", b"\0a") + b"TPE1\0\0")              # a frame header cut short by the tag's end
add("mp3-frame-header-cut", t + AUDIO, 102, v2=OK, v2len=len(t))
t = tag(3, frame23("PRIV", bytes(64001)) + frame23("TIT2", b"\0a"))
add("mp3-frame-64001", t + AUDIO, 102, v2=(0, 8, 0), v2len=len(t))  # too large an old frame to carry
t = tag(3, frame23("PRIV", bytes(64000)) + frame23("TIT2", b"\0a"))
add("mp3-frame-64000", t + AUDIO, 102, v2=OK, v2len=len(t))
t = tag(3, frame23("TIT2", b"\0a\xff\x00\xe0b") + frame23("PRIV", b"\xff\x00\xff\x00"), flags=0x80)
add("mp3-unsync-23", t + AUDIO, 102, v2=OK, v2len=len(t))
t = tag(3, frame23("TIT2", b"\0a") + b"\xff", flags=0x80)
add("mp3-unsync-dangling-ff", t + AUDIO, 102, v2=OK, v2len=len(t))
t = tag(4, frame24("TIT2", b"\0a\xff\x00b") + frame24("TPE1", b"\x03\xc3\xa9\xff\x00", fmt_flags=0x02),
        flags=0x80)
add("mp3-unsync-24", t + AUDIO, 102, v2=OK, v2len=len(t))
t = tag(3, titled, flags=0x01)
add("mp3-undefined-header-flag", t + AUDIO, 102, v2=(3, 3, 0), v2len=len(t))
add("mp3-size-top-bit", b"ID3\x03\x00\x00\x00\x00\x80\x10" + bytes(40) + AUDIO, 102, v2=(3, 3, 3))
t = tag(3, struct.pack(">I", 1000) + bytes(6) + titled, flags=0x40)
add("mp3-extended-header-too-big", t + AUDIO, 102, v2=(3, 3, 0), v2len=len(t))
t = tag(4, synchsafe(3) + b"\x01\x00" + frame24("TIT2", b"\0a"), flags=0x40)
add("mp3-extended-header-too-small-24", t + AUDIO, 102, v2=(3, 3, 0), v2len=len(t))
add("mp3-version-22", b"ID3\x02\x00\x00" + synchsafe(13) + b"TT2\x00\x00\x07\x00Title\x00" + AUDIO, 102)
add("mp3-version-25", b"ID3\x05\x00\x00" + synchsafe(16) + frame24("TIT2", b"\0abcde") + AUDIO, 102)
frames = frame24("TIT2", b"\0Title")
t = tag(4, frames, flags=0x10) + b"3DI\x04\x00\x10" + synchsafe(len(frames))
add("mp3-footer-24", t + AUDIO, 102, v2=OK, v2len=len(t))
add("mp3-footer-past-end", tag(4, frames, flags=0x10), 102, v2=(3, 3, 3))  # the 10 footer bytes are missing
t = tag(3, titled, padding=20)
add("mp3-both-tags", t + AUDIO + v1trailer(), 102, v1=OK, v2=OK, v2len=len(t))
add("mp3-trailer-only-127-bytes", v1trailer()[1:], 102)
add("mp3-trailer-only", v1trailer(), 102, v1=OK)             # removing it leaves an empty file
add("mp3-trailer-odd-bytes", AUDIO + v1trailer(genre=200, track=0)[:125] + b"\x41\xff\xff", 102, v1=OK)
t = tag(3, frame23("COMM", b"\0eng" + b"no terminator") + frame23("WXXX", b"\0A")
        + frame23("TCON", b"\0") + frame23("TIT2", b"\x01\xff\xfeT\0i\0t"))
add("mp3-short-bodies", t + AUDIO, 102, v2=OK, v2len=len(t))
t = tag(3, frame23("TIT2", b"\x01T\0i\0") + frame23("TPE1", b"\x01\xfe\xff") + frame23("TALB", b"\x02\0A"))
add("mp3-utf16-without-bom", t + AUDIO, 102, v2=OK, v2len=len(t))
t = tag(4, frame24("TIT2", b"\x03\xc3\x28\xe2\x82") + frame24("TPE1", b"\x03\xf8\x88\x80\x80\x80")
        + frame24("TALB", b"\x09junk encoding"))
add("mp3-bad-utf8-24", t + AUDIO, 102, v2=OK, v2len=len(t))
t = tag(3, frame23("TIT2", b"\0\0\0\x10garbage", fmt_flags=0x80) + frame23("TPE1", b"\0x", fmt_flags=0x40)
        + frame23("TALB", b"\0Album", fmt_flags=0x20))
add("mp3-compressed-encrypted-grouped-23", t + AUDIO, 102, v2=OK, v2len=len(t))
t = tag(4, frame24("TIT2", b"\0a", fmt_flags=0x01) + frame24("TPE1", b"", fmt_flags=0x40)
        + frame24("TALB", b"\0\0\0\x05\0Album", fmt_flags=0x01))
add("mp3-data-length-indicator-short-24", t + AUDIO, 102, v2=OK, v2len=len(t))
t = tag(3, rng.randbytes(2000))
add("mp3-random-frames", t + AUDIO, 102, v2=OK, v2len=len(t))
t = tag(4, rng.randbytes(1500))
add("mp3-random-frames-24", t + AUDIO, 102, v2=OK, v2len=len(t))
for n in (100, 1000, 5000):
    add("mp3-random-%d" % n, rng.randbytes(n), 102)

with open(os.path.join(OUT, "expected.tsv"), "w") as f:
    f.write("# file\t" + "\t".join(COMMANDS) + "\ttag length\n")
    for row in rows:
        f.write("\t".join(row) + "\n")
print("%d files written under %s" % (len(rows), OUT))
