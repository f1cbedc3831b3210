// The control's 14 methods as data, and the one way the parity cases drive a
// control: call a method by name with its arguments as text, then pump the
// control's thread until an event shows or a bound passes. The Linux control
// and the Windows control through COM each implement ControlDriver, so one
// table of cases holds both to one behaviour.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vek::parity {

// What a method gives back: an always-empty VARIANT, a string, a 32-bit integer.
enum class ResultKind { Empty, Text, Number };

struct MethodShape {
  std::string_view name;
  ResultKind result;
  // One letter per parameter, in order: T a string, N a 32-bit integer, by
  // value; t and n the same by reference (in and out).
  std::string_view params;
};

// Slot order of the control's interface (DISPIDs 1 to 14).
inline constexpr MethodShape kMethods[] = {
    {"MP3EncodePause", ResultKind::Empty, ""},
    {"MP3EncodeResume", ResultKind::Empty, ""},
    {"MP3EncodeCancel", ResultKind::Empty, ""},
    {"MP3Encode", ResultKind::Empty, "TTNTTNN"},
    {"About", ResultKind::Empty, ""},
    {"ControlName", ResultKind::Text, ""},
    {"SelectProcessPriority", ResultKind::Empty, "N"},
    {"Read_ID3_v1_tag", ResultKind::Number, "Tnttttnt"},
    {"Generate_ID3v1Genre", ResultKind::Empty, ""},
    {"Write_ID3_v1_tag", ResultKind::Number, "TNTTTTNT"},
    {"Remove_ID3V1_tag", ResultKind::Number, "T"},
    {"Read_ID3_v2_tag", ResultKind::Number, "Ttttttttttttt"},
    {"Write_ID3_v2_tag", ResultKind::Number, "TTTTTTTTTTTTT"},
    {"Remove_ID3V2_tag", ResultKind::Number, "T"},
};

const MethodShape* findMethod(std::string_view name);

// How an empty VARIANT result is written in a CallResult.
inline constexpr std::string_view kEmptyResult = "(empty)";

struct RaisedError {
  int32_t number = 0;
  std::string description;
};

struct CallResult {
  // kEmptyResult, the returned string, or the returned integer in decimal;
  // "(vt N)" when a COM result has a type the method does not return.
  std::string value;
  // The by-reference arguments after the call, in parameter order.
  std::vector<std::string> outs;
  // An error the method raised instead of returning.
  std::optional<RaisedError> raised;
};

// Event lines as the drivers record them, all arguments written out:
//   "ErrorCode <number> <description>", "Finished", "Progress <n>",
//   "ID3v1GenreList <true|false> <genre>".
class ControlDriver {
 public:
  virtual ~ControlDriver() = default;
  // `args` holds one text per parameter of the method's shape; numbers in decimal.
  virtual CallResult call(const MethodShape& method, const std::vector<std::string>& args) = 0;
  // Runs the control's thread (its timer ticks and events) until `done` holds
  // or `boundMs` has passed; true when `done` held.
  virtual bool pumpUntil(const std::function<bool()>& done, int boundMs) = 0;
  // Lets the control go, as a host that closes its form: the control ends
  // (cancelling a running job) and no call follows.
  virtual void release() = 0;

  std::vector<std::string> events;
};

}  // namespace vek::parity
