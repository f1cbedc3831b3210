// See lame_options.h.
#include "cli/app/lame_options.h"

#include <CLI/CLI.hpp>

#include <cmath>

namespace vek::cli {

namespace {

// lame's VBR presets, as lame 3.100 defines them; "insane" is 320 kbit/s CBR.
struct Preset {
  const char* name;
  int32_t vbrQuality;  // -1: constant bit rate
  int32_t bitrate;
};

constexpr Preset kPresets[] = {
    {"medium", 4, 0},
    {"standard", 2, 0},
    {"extreme", 0, 0},
    {"insane", -1, 320},
};

// The MP3 sample rates, in Hz.
constexpr int32_t kRates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};

struct RefusedOption {
  const char* names;
  bool takesValue;
  const char* instead;
};

// lame's options that vek cannot honour, with what to write instead.
constexpr RefusedOption kRefused[] = {
    {"--lowpass", true, "vek cannot set a lowpass filter: leave --lowpass out (libmp3lame picks one for the bit rate)"},
    {"--highpass", true, "vek cannot set a highpass filter: leave --highpass out"},
    {"-s", true, "vek reads no raw PCM, so -s has nothing to set: give a WAV, FLAC or other file libsndfile reads"},
    {"-r", false, "vek reads no raw PCM: convert the input to a WAV file (e.g. sox -t raw ... in.wav) and give that"},
    {"--bitwidth", true, "vek reads no raw PCM: give a WAV, FLAC or other file whose header tells the sample width"},
    {"-x", false, "vek reads no raw PCM, so there are no bytes to swap: give a WAV or other file libsndfile reads"},
    {"-f", false, "vek has no fast mode -f: write -q 7 instead"},
    {"--cbr", false, "constant bit rate is vek's default: leave --cbr out and give -b KBPS"},
    {"--decode", false, "vek does not decode MP3: use lame --decode or mpg123 -w"},
};

const Preset* findPreset(const std::string& name) {
  for (const Preset& p : kPresets) {
    if (name == p.name) return &p;
  }
  return nullptr;
}

// A name the command gives a meaning of its own (batch's -r, recursive)
// keeps it: only the others are refused.
void addRefusedOptions(CLI::App& cmd) {
  for (const RefusedOption& r : kRefused) {
    const std::string name = r.names, instead = r.instead;
    if (cmd.get_option_no_throw(name) != nullptr) continue;
    CLI::Option* option = nullptr;
    if (r.takesValue) {
      option = cmd.add_option_function<std::string>(
          name, [name, instead](const std::string&) { throw CLI::ValidationError(name, instead); });
    } else {
      option = cmd.add_flag_function(name, [name, instead](int64_t) { throw CLI::ValidationError(name, instead); });
    }
    option->group("");  // refused, so not listed
  }
}

std::optional<int32_t> resampleHertz(double khz) {
  const auto hertz = static_cast<int32_t>(std::lround(khz < 1000 ? khz * 1000 : khz));
  for (int32_t rate : kRates) {
    if (rate == hertz) return hertz;
  }
  return std::nullopt;
}

// -V, --preset and --abr each pick the bit rate mode: lame takes the last,
// vek refuses a line with two of them.
int modeChoices(const LameOptionValues& v) {
  return (v.vbrQuality ? 1 : 0) + (v.preset.empty() ? 0 : 1) + (v.abr ? 1 : 0);
}

std::optional<std::string> applyPreset(const std::string& name, EncodeSettings& s, bool bitrateGiven) {
  if (const Preset* p = findPreset(name)) {
    if (p->vbrQuality < 0) {
      if (bitrateGiven) return "--preset " + name + " is " + std::to_string(p->bitrate) + " kbit/s: leave -b out";
      s.bitrate = p->bitrate;
    } else {
      s.vbr = true;
      s.vbrQuality = p->vbrQuality;
    }
    return std::nullopt;
  }
  int32_t kbps = 0;
  if (CLI::detail::lexical_cast(name, kbps) && kbps >= 8 && kbps <= 320) {
    s.abrBitrate = kbps;
    return std::nullopt;
  }
  if (name == "cbr") return "--preset cbr N is constant N kbit/s: write -b N instead";
  return "--preset takes medium, standard, extreme, insane or an average bit rate of 8 to 320; '" + name +
         "' is none of them";
}

// lame's bit rate when none is given: the one nearest to a compression of
// 11.025 to 1 at the output rate (128 kbit/s for stereo at 44.1 kHz, 96 at
// 32 kHz), among the MP3 bit rates the control takes. Counted for two
// channels unless -m mono says one.
int32_t lameDefaultBitrate(int32_t hertz, const std::string& mode) {
  static constexpr int32_t kBitrates[] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
  const int channels = mode == kStereoModeMono ? 1 : 2;
  const double wanted = hertz * 16.0 * channels / (1000 * 11.025);
  int32_t best = kBitrates[0];
  for (int32_t kbps : kBitrates) {
    if (std::abs(kbps - wanted) < std::abs(best - wanted)) best = kbps;
  }
  return best;
}

}  // namespace

void addLameOptions(CLI::App& cmd, LameOptionValues& v) {
  const std::string group = "lame's spellings";
  cmd.add_option("-V", v.vbrQuality, "variable bit rate at quality N, 0 (best, largest) to 9 (smallest), as lame -V")
      ->type_name("N")
      ->check(CLI::Range(0, 9).description(""))
      ->group(group);
  cmd.add_option("--preset", v.preset,
                 "medium (-V 4), standard (-V 2), extreme (-V 0), insane (-b 320), or a number: --abr N")
      ->type_name("NAME")
      ->group(group);
  cmd.add_option("--abr", v.abr, "average bit rate of N kbit/s, 8 to 320, as lame --abr")
      ->type_name("KBPS")
      ->check(CLI::Range(8, 320).description(""))
      ->group(group);
  cmd.add_flag("-h", v.high, "high quality, as lame -h: the same as -q 2 (the help is --help)")->group(group);
  cmd.add_option("--resample", v.resample,
                 "the MP3's sample rate in kHz (8, 11.025, 12, 16, 22.05, 24, 32, 44.1, 48), as lame --resample")
      ->type_name("KHZ")
      ->check(CLI::Validator(
          [](std::string& text) -> std::string {
            double khz = 0;
            if (!CLI::detail::lexical_cast(text, khz)) return "";  // the conversion says so
            if (resampleHertz(khz)) return "";
            return text +
                   " is not an MP3 sample rate; the accepted ones are 8, 11.025, 12, 16, 22.05, 24, 32, "
                   "44.1 and 48 (kHz)";
          },
          "", "MP3 sample rate"))
      ->group(group);
  addRefusedOptions(cmd);
}

std::optional<std::string> applyLameOptions(const LameOptionValues& v, bool bitrateGiven, EncodeSettings& s) {
  if (modeChoices(v) > 1) return "-V, --preset and --abr each choose the bit rate mode: give one of them";
  if (v.abr && s.vbr) return "--abr is an average bit rate, --vbr/-v a variable one: give one of them";
  if (v.high && s.lameQuality) return "-h is -q 2: give -h or -q N, not both";
  if (v.vbrQuality) {
    s.vbr = true;
    s.vbrQuality = v.vbrQuality;
  }
  if (v.abr) s.abrBitrate = *v.abr;
  if (!v.preset.empty()) {
    if (auto problem = applyPreset(v.preset, s, bitrateGiven)) return problem;
  }
  // lame's VBR and ABR have no floor but the lowest rate; vek's --vbr alone
  // keeps -b's default of 128 as its minimum.
  if ((s.vbrQuality || s.abrBitrate != 0) && !bitrateGiven) s.bitrate = 32;
  if (v.high) s.lameQuality = 2;
  if (v.resample) {
    s.outputSampleRate = *resampleHertz(*v.resample);
    if (!bitrateGiven && !s.vbr && s.abrBitrate == 0) s.bitrate = lameDefaultBitrate(s.outputSampleRate, s.mode);
  }
  return std::nullopt;
}

}  // namespace vek::cli
