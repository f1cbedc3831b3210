// Every number the control's callers meet, defined here once and described
// here once: the results of an encode job and the control's refusals (both
// arrive through the ErrorCode event; vek::resultMessage gives their texts),
// the results of the tag methods, and the numbers of vek::ControlError.
//
// The engine, its hosts and the control use these same constants, so a
// number means one thing on every side.
#pragma once

#include <cstdint>

namespace vek {

// --- The end of an encode job: the engine's job state once a job has ended --

inline constexpr int32_t kResultOk = 0;                    // the MP3 file was written completely
inline constexpr int32_t kResultEncoderUnavailable = 101;  // encoder library missing or incomplete
inline constexpr int32_t kResultInvalidWav = 102;          // the input fails the WAV header check
inline constexpr int32_t kResultInputOpenFailed = 103;     // the input cannot be opened
inline constexpr int32_t kResultOutputCreateFailed = 104;  // the output file cannot be created (also:
                                                           // a name the code page cannot express)
inline constexpr int32_t kResultStreamRefused = 105;       // the encoder refuses the configuration
inline constexpr int32_t kResultEncoderFailed = 106;       // encoding, flushing or reading failed
inline constexpr int32_t kResultOutputWriteFailed = 107;   // fewer bytes written than produced
inline constexpr int32_t kResultInvalidBitrate = 108;      // not an accepted bit rate
inline constexpr int32_t kResultInvalidQuality = 109;      // quality outside 0 to 2
inline constexpr int32_t kResultOutputNameMissing = 110;   // no file name after the last backslash
inline constexpr int32_t kResultOutputFolderFailed = 111;  // the output folder cannot be prepared
inline constexpr int32_t kResultUserAbort = 112;           // the job was cancelled
inline constexpr int32_t kResultInvalidStereoMode = 120;   // stereo mode outside 0 to 4

// Not a result: the job state while a job runs (any larger value counts as
// running too).
inline constexpr int32_t kJobRunning = 1000;

// --- Requests the control refuses before the engine sees them ---------------

inline constexpr int32_t kRefusedSameFile = 2;      // MP3Encode: the input is the output
inline constexpr int32_t kRefusedInputEmpty = 3;    // MP3Encode: no input name
inline constexpr int32_t kRefusedOutputEmpty = 4;   // MP3Encode: no output name
inline constexpr int32_t kRefusedInputInvalid = 5;  // MP3Encode: the input cannot be opened and read
inline constexpr int32_t kRefusedBusy = 9;          // MP3Encode: a job is running
inline constexpr int32_t kRefusedPriority = 12;     // SelectProcessPriority: not 1, 2 or 3

// The number ErrorCode carries for a code without a message of its own; its
// text is "Unexpected error " and the code.
inline constexpr int32_t kUnexpectedResultNumber = 255;

// --- Read_ID3_v1_tag, Write_ID3_v1_tag, Remove_ID3V1_tag ---------------------
// Reading gives 0 to 3; writing 0 to 4; removing reuses the meanings of
// writing (0 also when the file had no tag and is unchanged).

inline constexpr int32_t kV1Ok = 0;
inline constexpr int32_t kV1CannotOpen = 1;  // the file cannot be opened (for writing: for reading and writing)
inline constexpr int32_t kV1NoTag = 2;       // reading: no "TAG" trailer, or fewer than 128 bytes read
inline constexpr int32_t kV1IoFailed = 2;    // writing: the read, the write, the shortening or the close failed
inline constexpr int32_t kV1TooShort = 3;    // the file is shorter than a 128-byte trailer
inline constexpr int32_t kV1ReadOnly = 4;    // writing: the file is read-only

// --- Read_ID3_v2_tag ----------------------------------------------------------

inline constexpr int32_t kV2Read = 0;
inline constexpr int32_t kV2CannotOpen = 1;     // the file cannot be opened or read
inline constexpr int32_t kV2NoTag = 2;          // the file has no ID3v2 tag
inline constexpr int32_t kV2DamagedHeader = 3;  // the tag's header is damaged

// --- Write_ID3_v2_tag and Remove_ID3V2_tag ------------------------------------
// The file is rewritten through a temporary file in the deployment folder and
// copied over the target; on any failure the target is unchanged.

inline constexpr int32_t kV2Written = 0;
inline constexpr int32_t kV2ReadOnly = 1;
inline constexpr int32_t kV2NoTempFile = 2;        // no temporary file can be created
inline constexpr int32_t kV2OldTagUnreadable = 3;  // the old tag cannot be read (or its header is damaged)
inline constexpr int32_t kV2HeaderNotWritten = 4;  // the header cannot be written at the start of the temporary file
inline constexpr int32_t kV2TargetUnreadable = 5;  // the target cannot be opened or read (or another program writes it)
inline constexpr int32_t kV2TempWriteFailed = 6;   // the temporary file cannot be opened, written or closed
inline constexpr int32_t kV2CopyBackFailed = 7;    // the copy over the target failed
inline constexpr int32_t kV2FrameTooLarge = 8;     // writing: an old frame declares more than 64000 bytes

// --- vek::ControlError: failures of the control's own machinery --------------

inline constexpr int32_t kErrorFolder = 70;        // the deployment folder cannot be made or used
inline constexpr int32_t kErrorUnexpected = 5001;  // any other failure while deploying
inline constexpr int32_t kErrorMemory = 5006;      // an engine answer left no terminator
inline constexpr int32_t kErrorLibrary = 5007;     // a library not loaded, or no interface1 in it
// Read_ID3_v2_tag, for a field size the engine reports that no buffer fits.
inline constexpr int32_t kErrorOverflow = 6;         // size + 10 does not fit in 32 bits
inline constexpr int32_t kErrorInvalidArgument = 5;  // a size below -10

}  // namespace vek
