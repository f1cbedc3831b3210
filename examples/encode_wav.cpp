// An example host application of the vek control: encodes a WAV file to MP3
// while showing the progress, then gives the MP3 an ID3v2 title and reads it
// back.
//
//   encode_wav INPUT.wav OUTPUT.mp3 [TITLE]
//
// The control reports through events on the thread that made it; a program
// without a GLib main loop of its own lets them through with vek::pumpEvents.
#include <vek/VekEncode.h>

#include <chrono>
#include <cstdint>
#include <iostream>
#include <optional>
#include <string>

namespace {

class Events : public vek::VekEncodeEvents {
 public:
  void ErrorCode(int32_t& number, std::string& description) override {
    result = number;
    message = description;
  }
  void Finished() override { finished = true; }
  void Progress(int32_t& percent) override { std::cout << "\r" << percent << "%" << std::flush; }

  int32_t result = -1;  // -1 until the control reports one
  std::string message;
  bool finished = false;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::cerr << "usage: encode_wav INPUT.wav OUTPUT.mp3 [TITLE]\n";
    return 2;
  }
  // The control takes Windows paths; drive Z: is the POSIX root.
  const std::optional<std::string> input = vek::toWindowsPath(argv[1]);
  const std::optional<std::string> output = vek::toWindowsPath(argv[2]);
  const std::string title = argc == 4 ? argv[3] : "An example";
  if (!input || !output) {
    std::cerr << "a path cannot be given to the control\n";
    return 2;
  }

  Events events;
  vek::VekEncode control(&events);
  try {
    control.MP3Encode(*input, *output, 128, vek::kStereoModeJoint, vek::kQualityNormal, /*VBR=*/0,
                      /*VBRMaxBitrate=*/320);
    // A refused request reports at once, inside MP3Encode, and no Finished
    // follows; otherwise wait for the end of the job.
    if (events.result == -1) {
      while (!events.finished) vek::pumpEvents(std::chrono::milliseconds(100));
    }
    std::cout << "\n";
    if (events.result != vek::kResultOk) {
      std::cerr << "error " << events.result << ": " << events.message << "\n";
      return 1;
    }

    int32_t written = control.Write_ID3_v2_tag(*output, "1", title, "", "", "", "", "", "", "", "", "", "");
    const vek::TagReading<vek::Id3v2Fields> read = control.readId3v2Tag(*output);
    if (written != vek::kV2Written || !read.fields) {
      std::cerr << "tag write " << written << ", read " << read.result << "\n";
      return 1;
    }
    std::cout << "title: " << read.fields->title << "\n";
  } catch (const vek::ControlError& e) {
    std::cerr << "error " << e.number() << ": " << e.description() << "\n";
    return 1;
  }
  return 0;
}
