// The errors that the host objects raise to the control: a number and a message,
// with the fixed texts of every failure of deployment, loading and the bridge.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include <vek/result_codes.h>

namespace vek::host {

// The numbers (vek/result_codes.h defines and describes them).
using vek::kErrorFolder;
using vek::kErrorLibrary;
using vek::kErrorMemory;
using vek::kErrorUnexpected;

class HostError : public std::runtime_error {
 public:
  HostError(int32_t number, const std::string& description) : std::runtime_error(description), number_(number) {}

  int32_t number() const noexcept { return number_; }
  // The text, as what() holds it; the control passes it on as ControlError's.
  std::string description() const { return what(); }

  // 70: "Unable to create the destination folder " followed by the folder.
  static HostError folder(const std::string& deployFolder);
  // 5001: "Unexpected error , please contact the developer " and the address.
  static HostError unexpected(const std::string& supportAddress);
  // 5006: "Unexpected memory problem , please contact the developer " and the address.
  static HostError memory(const std::string& supportAddress);
  // 5007: "Error loading a required dll , please contact the developer " and the address.
  static HostError loading(const std::string& supportAddress);
  // 5007: "Error locating the interface1 function on a required dll , please
  // contact the developer " and the address.
  static HostError locating(const std::string& supportAddress);

 private:
  int32_t number_;
};

}  // namespace vek::host
