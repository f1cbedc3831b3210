// The errors that the host objects raise to the control: a number and a message,
// with the fixed texts of every failure of deployment, loading and the bridge.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace vek::host {

inline constexpr int32_t kErrorFolder = 70;        // the deployment folder cannot be made or used
inline constexpr int32_t kErrorUnexpected = 5001;  // any other failure while deploying
inline constexpr int32_t kErrorMemory = 5006;      // an engine answer left no terminator
inline constexpr int32_t kErrorLibrary = 5007;     // library not loaded, or no interface1

class HostError : public std::runtime_error {
 public:
  HostError(int32_t number, std::string message)
      : std::runtime_error(message), number_(number), message_(std::move(message)) {}

  int32_t number() const noexcept { return number_; }
  const std::string& message() const noexcept { return message_; }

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
  std::string message_;
};

}  // namespace vek::host
