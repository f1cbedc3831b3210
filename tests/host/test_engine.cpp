// A small engine library for the host tests: interface1 with commands that
// show what crossed the bridge and keep a setting in module state, so that two
// loaded copies can be told apart.
//
//   setvalue n          keep n; returns 0
//   getvalue            returns the kept value
//   return n            returns n
//   record  t2 t3 t4    keeps the three texts (CallWindow); returns 0
//   numbers n2 n3 n4    keeps the three words in decimal (CallWindowLONG); returns 0
//   seen    buf - i     copies kept item i (0 to 2) into buf; returns its length
//   seenhex buf - i     the same in upper-case hex
//   where   buf         copies the file name this module was loaded from into buf
//   write   buf src     copies src with its terminator into buf; returns its length
//   fill    buf t3 n    writes n bytes 'x' into buf (no terminator), makes the
//                       first letter of the command upper case and t3 upper case;
//                       returns n
//   anything else       returns -1, touches nothing
#include <dlfcn.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

int32_t gValue = 0;
std::string gSeen[3];

const char* text(intptr_t word) { return reinterpret_cast<const char*>(word); }
char* buffer(intptr_t word) { return reinterpret_cast<char*>(word); }

int32_t copyOut(intptr_t to, const std::string& what) {
  std::memcpy(buffer(to), what.c_str(), what.size() + 1);
  return static_cast<int32_t>(what.size());
}

std::string hex(const std::string& bytes) {
  std::string out;
  char two[3];
  for (unsigned char c : bytes) {
    std::snprintf(two, sizeof two, "%02X", c);
    out += two;
  }
  return out;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int32_t interface1(char* command, intptr_t a2, intptr_t a3,
                                                                     intptr_t a4) {
  const std::string c = command;
  if (c == "setvalue") {
    gValue = static_cast<int32_t>(a2);
    return 0;
  }
  if (c == "getvalue") return gValue;
  if (c == "return") return static_cast<int32_t>(a2);
  if (c == "record") {
    gSeen[0] = text(a2);
    gSeen[1] = text(a3);
    gSeen[2] = text(a4);
    return 0;
  }
  if (c == "numbers") {
    gSeen[0] = std::to_string(a2);
    gSeen[1] = std::to_string(a3);
    gSeen[2] = std::to_string(a4);
    return 0;
  }
  if (c == "seen") return copyOut(a2, gSeen[a4 % 3]);
  if (c == "seenhex") return copyOut(a2, hex(gSeen[a4 % 3]));
  if (c == "where") {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&interface1), &info) == 0 || info.dli_fname == nullptr) return -1;
    return copyOut(a2, info.dli_fname);
  }
  if (c == "write") return copyOut(a2, text(a3));
  if (c == "fill") {
    std::memset(buffer(a2), 'x', static_cast<size_t>(a4));
    command[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(command[0])));
    for (char* p = buffer(a3); *p != '\0'; ++p) *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    return static_cast<int32_t>(a4);
  }
  return -1;
}
