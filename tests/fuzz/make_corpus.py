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
# MPEG audio frames. Header bytes: sync, version and layer (III), bit rate and
# sample rate indexes, channel mode; no CRC word.
def frame_size(version, kbps, rate, pad):
    return (144000 if version == 1 else 72000) * kbps // rate + pad


def mp3_frame(version=1, kbps=128, rate=44100, mono=False, pad=0, fill=0x55, body=b""):
    vbits = {1: 3, 2: 2, 25: 0}[version]
    rates = {1: [44100, 48000, 32000], 2: [22050, 24000, 16000], 25: [11025, 12000, 8000]}[version]
    table = [0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320] if version == 1 else \
        [0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160]
    head = bytes([0xFF, 0xE0 | vbits << 3 | 1 << 1 | 1, table.index(kbps) << 4 | rates.index(rate) << 2 | pad << 1,
                  (3 if mono else 1) << 6])
    size = frame_size(version, kbps, rate, pad)
    return (head + body + bytes([fill]) * size)[:size]


def info_frame(name=b"Xing", delay=576, padding=1000, **kw):
    mono, mpeg1 = kw.get("mono", False), kw.get("version", 1) == 1
    side = (17 if mono else 32) if mpeg1 else (9 if mono else 17)
    tag = name + struct.pack(">I", 0x0F) + struct.pack(">II", 10, 4170) + bytes(range(100)) + bytes(4)
    tag += b"LAME3.100" + bytes(11) + bytes([delay >> 4, (delay & 15) << 4 | padding >> 8, padding & 255])
    tag += bytes(12)
    return mp3_frame(fill=0, body=bytes(side) + tag, **kw)


AUDIO_FRAMES = mp3_frame() * 3
# The reader's source hands out 7 * first byte + 1 bytes a read.
write("mp3_frames", "three-frames", b"\x00" + AUDIO_FRAMES)
write("mp3_frames", "info-then-audio", b"\x10" + info_frame() + AUDIO_FRAMES)
write("mp3_frames", "placeholder-then-audio", b"\x03" + mp3_frame(fill=0) + AUDIO_FRAMES)
write("mp3_frames", "padded-mpeg2-mono", b"\x01" + mp3_frame(2, 64, 22050, True, 1) * 2 + mp3_frame(25, 8, 8000))
write("mp3_frames", "truncated-last", b"\x40" + AUDIO_FRAMES[:-10])
write("mp3_frames", "garbage-after", b"\xff" + AUDIO_FRAMES + b"TAG" + bytes(125))
write("mp3_frames", "free-format", b"\x00" + b"\xff\xfb\x00\x00" + bytes(400))

# The Info frame target: a byte for where the first frame ends (8 bytes a
# step), two for the padding to write, the first frame, then the stream.
def info_case(first, stream, padding=2000):
    return bytes([len(first) // 8, padding >> 4 & 255, (padding & 15) << 4]) + first + stream


xing = info_frame()
write("info_frame", "xing-and-stream", info_case(xing[:408], xing[408:] + AUDIO_FRAMES))
write("info_frame", "info-name", info_case(info_frame(b"Info")[:416], AUDIO_FRAMES))
write("info_frame", "mono-mpeg2", info_case(info_frame(version=2, kbps=64, rate=24000, mono=True)[:192], AUDIO_FRAMES))
write("info_frame", "tag-cut-short", info_case(xing[:8 * 20], AUDIO_FRAMES))
write("info_frame", "audio-header-low-rate", info_case(b"", mp3_frame(2, 8, 16000) * 2))
write("info_frame", "no-info", info_case(mp3_frame()[:400], AUDIO_FRAMES))

# The RIFF walk reuses the WAV input's seeds and adds shapes it treats alone.
for name in sorted(os.listdir(os.path.join(HERE, "corpus", "wav_input"))):
    with open(os.path.join(HERE, "corpus", "wav_input", name), "rb") as f:
        write("riff_walk", name, f.read())
write("riff_walk", "data-size-zero", wav(SAMPLES)[:40] + struct.pack("<I", 0) + SAMPLES)
write("riff_walk", "chunk-after-data", wav(SAMPLES) + b"LIST" + struct.pack("<I", 4) + b"INFO")
write("riff_walk", "fmt-odd-size", wav(SAMPLES, size=17) + b"\0")
write("riff_walk", "huge-chunk", b"RIFF" + struct.pack("<I", 100) + b"WAVE" + b"JUNK" + struct.pack("<I", 0xFFFFFFF0))
write("riff_walk", "not-riff", b"RIFX" + bytes(60))

# Lines of the worker protocol: a job as the parent writes it, and reports.
job = ('{"bitrate":128,"channels":2,"cut_after_frames":0,"data_offset":44,"first_sample":0,"mode":"joint",'
       '"output":"2f746d702f612e6d7033","output_windows":"5a3a5c746d705c612e6d7033","paused":false,'
       '"priority":0,"quality":"normal","sample_count":44100,"sample_frames":88200,"sample_rate":44100,'
       '"vbr":false,"vbr_max":320,"wav":"2f746d702f612e776176","wav_windows":"5a3a5c746d705c612e776176"}')
write("job_line", "job", job.encode() + b"\n")
write("job_line", "job-paused-high", job.replace('"paused":false', '"paused":true')
      .replace('"priority":0', '"priority":3').encode())
write("job_line", "job-odd-hex", job.replace('"wav":"2f', '"wav":"2').encode())
write("job_line", "job-missing-field", job.replace('"vbr":false,', '').encode())
# Numbers the job's fields cannot hold: once converted silently (a float out
# of range undefined), now the line is refused.
write("job_line", "job-negative-offset", job.replace('"data_offset":44', '"data_offset":-1').encode())
write("job_line", "job-float-channels", job.replace('"channels":2', '"channels":1e300').encode())
write("job_line", "job-channels-too-wide", job.replace('"channels":2', '"channels":70000').encode())
write("job_line", "job-fraction-rate", job.replace('"sample_rate":44100', '"sample_rate":44100.5').encode())
for name, line in {"progress": b"progress 42", "cut": b"cut", "end": b"end 0 The encode finished.",
                   "end-no-message": b"end 5", "refused": b"refused cannot write /tmp/a.wav",
                   "progress-junk": b"progress 4x"}.items():
    write("job_line", "report-" + name, line)
print("corpus written under", os.path.join(HERE, "corpus"))
