// The driver of the Linux control: vek::VekEncode through its public header,
// its timer on a GLib main context of the test's own, pumped by pumpEvents.
#include <glib.h>

#include <vek/VekEncode.h>

#include "tests/control_parity/case_runner.h"
#include "tests/support/main_context.h"

namespace vek::parity {
namespace {

// Turns the table's text calls into typed calls on VekEncode and its events back into text lines.
// call() guards against a released control and catches raised errors, while dispatch picks the
// method by name and writes its value and by-reference arguments into the result. The object is
// its own event sink, so events raised inside a call or while pumpUntil runs the context land in
// the same `events` list, in order. release() destroys the control but keeps the context and the
// recorded events.
class LinuxDriver : public ControlDriver, private VekEncodeEvents {
 public:
  CallResult call(const MethodShape& method, const std::vector<std::string>& args) override {
    CallResult r;
    // Stands for methods that return nothing; dispatch overwrites it for the others.
    r.value = kEmptyResult;
    if (!control_) {
      r.value = "(released)";
      return r;
    }
    // Only ControlError becomes a result; other exceptions, such as one from parsing a number,
    // pass on to the caller. After a raised error `outs` is still empty, since dispatch fills it
    // after the method returns.
    try {
      dispatch(method.name, args, r);
    } catch (const ControlError& e) {
      r.raised = RaisedError{e.number(), e.description()};
    }
    return r;
  }

  bool pumpUntil(const std::function<bool()>& done, int boundMs) override { return test::runUntil(done, boundMs); }
  void release() override { control_.reset(); }

 private:
  void ErrorCode(int32_t& n, std::string& d) override { events.push_back("ErrorCode " + std::to_string(n) + " " + d); }
  void Finished() override { events.push_back("Finished"); }
  void Progress(int32_t& p) override { events.push_back("Progress " + std::to_string(p)); }
  void ID3v1GenreList(bool& clear, std::string& genre) override {
    events.push_back(std::string("ID3v1GenreList ") + (clear ? "true " : "false ") + genre);
  }

  static int32_t number(const std::string& text) { return static_cast<int32_t>(std::stol(text)); }

  // Indexes `a` without a check, so the caller must pass one text per parameter of the method's
  // shape.
  void dispatch(std::string_view name, const std::vector<std::string>& a, CallResult& r) {
    auto result = [&](int32_t n) { r.value = std::to_string(n); };
    if (name == "MP3EncodePause") return control_->MP3EncodePause();
    if (name == "MP3EncodeResume") return control_->MP3EncodeResume();
    if (name == "MP3EncodeCancel") return control_->MP3EncodeCancel();
    if (name == "MP3Encode") {
      return control_->MP3Encode(a[0], a[1], number(a[2]), a[3], a[4], number(a[5]), number(a[6]));
    }
    if (name == "About") return control_->About();
    if (name == "ControlName") {
      r.value = control_->ControlName();
      return;
    }
    if (name == "SelectProcessPriority") return control_->SelectProcessPriority(number(a[0]));
    if (name == "Generate_ID3v1Genre") return control_->Generate_ID3v1Genre();
    if (name == "Read_ID3_v1_tag") {
      // The control needs variables it can write to, so the texts are copied first. Numbers sit at
      // indexes 1 and 6, as in Tnttttnt.
      int32_t track = number(a[1]), genre = number(a[6]);
      std::string title = a[2], artist = a[3], album = a[4], year = a[5], comment = a[7];
      result(control_->Read_ID3_v1_tag(a[0], track, title, artist, album, year, genre, comment));
      r.outs = {std::to_string(track), title, artist, album, year, std::to_string(genre), comment};
      return;
    }
    if (name == "Write_ID3_v1_tag") {
      return result(control_->Write_ID3_v1_tag(a[0], number(a[1]), a[2], a[3], a[4], a[5], number(a[6]), a[7]));
    }
    if (name == "Remove_ID3V1_tag") return result(control_->Remove_ID3V1_tag(a[0]));
    if (name == "Read_ID3_v2_tag") {
      // Copies everything after the file name: f[0] is a[1] and f[11] is a[12].
      std::vector<std::string> f(a.begin() + 1, a.end());
      result(control_->Read_ID3_v2_tag(a[0], f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], f[9], f[10], f[11]));
      r.outs = f;
      return;
    }
    if (name == "Write_ID3_v2_tag") {
      return result(
          control_->Write_ID3_v2_tag(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11], a[12]));
    }
    if (name == "Remove_ID3V2_tag") return result(control_->Remove_ID3V2_tag(a[0]));
    r.value = "(no such method)";
  }

  // The context first: the control's timer lands on it.
  test::MainContext context_;
  // Declared after the context, so it is created later and destroyed earlier; swapping the two
  // members would leave the timer without its context.
  std::unique_ptr<VekEncode> control_ = std::make_unique<VekEncode>(static_cast<VekEncodeEvents*>(this));
};

}  // namespace

DriverOrReason makeDriver() { return {std::make_unique<LinuxDriver>(), "", false}; }

}  // namespace vek::parity
