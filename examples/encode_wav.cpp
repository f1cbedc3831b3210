// An example host application of the vek control: encodes a WAV file to MP3
// while showing the progress, then gives the MP3 an ID3v2 title and reads it
// back.
//
//   encode_wav INPUT.wav OUTPUT.mp3 [TITLE]
//
// The control reports through events on the thread that made it; a program
// without a GLib main loop of its own lets them through with vek::pumpEvents.
#include <vek/VekEncode.h>

#include <cstdint>
#include <iostream>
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
  const std::string input = vek::toWindowsPath(argv[1]);
  const std::string output = vek::toWindowsPath(argv[2]);
  const std::string title = argc == 4 ? argv[3] : "An example";
  if (input.empty() || output.empty()) {
    std::cerr << "a path cannot be given to the control\n";
    return 2;
  }

  Events events;
  vek::VekEncode control(&events);
  try {
    control.MP3Encode(input, output, 128, "joint", "normal", /*VBR=*/0, /*VBRMaxBitrate=*/320);
    // A refused request reports at once, inside MP3Encode, and no Finished
    // follows; otherwise wait for the end of the job.
    if (events.result == -1) {
      while (!events.finished) vek::pumpEvents(100);
    }
    std::cout << "\n";
    if (events.result != 0) {
      std::cerr << "error " << events.result << ": " << events.message << "\n";
      return 1;
    }

    int32_t written = control.Write_ID3_v2_tag(output, "1", title, "", "", "", "", "", "", "", "",
                                               "", "");
    std::string track, readTitle, artist, album, year, genre, comment, encodedBy, url, copyright,
        originalArtist, composer;
    int32_t read = control.Read_ID3_v2_tag(output, track, readTitle, artist, album, year, genre,
                                           comment, encodedBy, url, copyright, originalArtist,
                                           composer);
    if (written != 0 || read != 0) {
      std::cerr << "tag write " << written << ", read " << read << "\n";
      return 1;
    }
    std::cout << "title: " << readTitle << "\n";
  } catch (const vek::ControlError& e) {
    std::cerr << "error " << e.number() << ": " << e.description() << "\n";
    return 1;
  }
  return 0;
}
