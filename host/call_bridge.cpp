// The call bridge: how texts and numbers cross to interface1.
//
// Each text goes in a private buffer: its characters in the ANSI code page and
// one zero byte, nothing more. The control's strings are UTF-8: under the
// UTF-8 page (the default) they cross byte for byte, both ways; under a
// single-byte page a character the page lacks becomes '?' (file names never
// get here unchecked: the control refuses one the page cannot express). Numbers are 32-bit signed values, sign-extended
// into their machine word. The engine may write into a text buffer but never
// beyond its end; it is told no length.
#include <string_view>

#include "host/host_error.h"
#include "host/mp3_class.h"
#include "platform/code_page.h"

namespace vek::host {
namespace {

// Room that CallWindow2 gives its answer buffer: a string22 of fewer than
// kShortAnswer characters gets kAnswerRoom zero characters appended, so the
// buffer never holds less than 300 bytes.
constexpr size_t kShortAnswer = 299;
constexpr size_t kAnswerRoom = 300;

std::string textBuffer(std::string_view text) {
  std::string buffer = platform::toAnsi(text);
  buffer.push_back('\0');
  return buffer;
}

intptr_t word(std::string& buffer) { return reinterpret_cast<intptr_t>(buffer.data()); }
intptr_t word(int32_t number) { return static_cast<intptr_t>(number); }

// The buffer up to its first zero byte (all of it when there is none), as a
// control string.
std::string copyBack(const std::string& buffer) {
  return platform::fromAnsi(std::string_view(buffer).substr(0, buffer.find('\0')));
}

}  // namespace

MP3Class::EngineEntry MP3Class::entry() const {
  if (LibraryHandle == nullptr) throw HostError::loading(env_.supportAddress);
  if (EntryPoint == nullptr) throw HostError::locating(env_.supportAddress);
  return EngineEntry{EntryPoint};
}

int32_t MP3Class::CallWindow(const std::string& string11, const std::string& string22, const std::string& string33,
                             const std::string& string44) {
  const EngineEntry call = entry();
  std::string a1 = textBuffer(string11);
  std::string a2 = textBuffer(string22);
  std::string a3 = textBuffer(string33);
  std::string a4 = textBuffer(string44);
  return call(a1.data(), word(a2), word(a3), word(a4));
}

int32_t MP3Class::CallWindowLONG(const std::string& string11, int32_t string22, int32_t string33, int32_t string44) {
  const EngineEntry call = entry();
  std::string a1 = textBuffer(string11);
  return call(a1.data(), word(string22), word(string33), word(string44));
}

int32_t MP3Class::CallWindow2(std::string& string11, std::string& string22, std::string& string33, int32_t string44) {
  const EngineEntry call = entry();
  // The room is counted in the buffer's bytes, which under a single-byte
  // page are its characters.
  std::string a2 = textBuffer(string22);
  if (a2.size() - 1 < kShortAnswer) a2.insert(a2.size() - 1, kAnswerRoom, '\0');
  std::string a1 = textBuffer(string11);
  std::string a3 = textBuffer(string33);
  const int32_t result = call(a1.data(), word(a2), word(a3), word(string44));

  string11 = copyBack(a1);
  string22 = copyBack(a2);
  if (a2.find('\0') == std::string::npos) throw HostError::memory(env_.supportAddress);
  string33 = copyBack(a3);
  return result;
}

}  // namespace vek::host
