// Drives vuvevid.dll as a host does: loads it from this program's folder,
// deploys the encoder library into the deployment folder, and calls
// interface1 through CallWindowProcA, one word per argument. The commands
// come from a script file, one per line, its bytes passed as they are (ANSI):
//   n KEYWORD NUMBER     interface1(KEYWORD, NUMBER, 0, 0)
//   t KEYWORD TEXT       interface1(KEYWORD, TEXT, 0, 0)
//   e INPUT OUTPUT       passfiles INPUT (with @ for SIDE in OUTPUT only), then intreturn until the job has ended
// A '@' in a text or path stands for SIDE, the second argument, so that one
// script names the files of each side. Every result is printed, one a line.
//   vek_interface1_driver SCRIPT SIDE
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

std::string programFolder() {
  char name[MAX_PATH];
  const DWORD n = ::GetModuleFileNameA(nullptr, name, sizeof name);
  std::string path(name, n);
  return path.substr(0, path.find_last_of('\\') + 1);
}

// The deployment folder, GetTempPathA + "VekSoftware\", holding this
// build's encoder library.
bool deployEncoder() {
  char temp[MAX_PATH + 1];
  if (::GetTempPathA(sizeof temp, temp) == 0) return false;
  const std::string folder = std::string(temp) + "VekSoftware\\";
  ::CreateDirectoryA(folder.c_str(), nullptr);
  const std::string source = programFolder() + "zoraz3ada100.dll";
  return ::CopyFileA(source.c_str(), (folder + "zoraz3ada100.dll").c_str(), FALSE) != FALSE;
}

std::string withSide(std::string text, const std::string& side) {
  for (size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, side);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: vek_interface1_driver SCRIPT SIDE\n");
    return 2;
  }
  if (!deployEncoder()) {
    std::fprintf(stderr, "cannot deploy the encoder library\n");
    return 3;
  }
  HMODULE engine = ::LoadLibraryA((programFolder() + "vuvevid.dll").c_str());
  auto entry =
      engine ? reinterpret_cast<WNDPROC>(reinterpret_cast<void*>(::GetProcAddress(engine, "interface1"))) : nullptr;
  if (entry == nullptr) {
    std::fprintf(stderr, "cannot load vuvevid.dll or find interface1\n");
    return 4;
  }
  const auto call = [&](const char* keyword, LONG_PTR arg1, LONG_PTR arg2) {
    return static_cast<long>(
        ::CallWindowProcA(entry, reinterpret_cast<HWND>(const_cast<char*>(keyword)), static_cast<UINT>(arg1), arg2, 0));
  };
  _setmode(_fileno(stdout), _O_BINARY);
  std::ifstream script(argv[1], std::ios::binary);
  const std::string side = argv[2];
  std::string line;
  while (std::getline(script, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() < 3) continue;
    const char kind = line[0];
    const size_t space = line.find(' ', 2);
    const std::string keyword = line.substr(2, space - 2);
    const std::string rest = space == std::string::npos ? "" : withSide(line.substr(space + 1), side);
    long result = 0;
    if (kind == 'n') {
      result = call(keyword.c_str(), std::stol(rest), 0);
    } else if (kind == 't') {
      result = call(keyword.c_str(), reinterpret_cast<LONG_PTR>(rest.c_str()), 0);
    } else if (kind == 'e') {
      const std::string input = keyword;
      result = call("passfiles", reinterpret_cast<LONG_PTR>(input.c_str()), reinterpret_cast<LONG_PTR>(rest.c_str()));
      if (result == 0) {
        while ((result = call("intreturn", 0, 0)) == 1000) ::Sleep(2);
      }
    }
    std::printf("%ld\n", result);
  }
  std::fflush(stdout);
  ::FreeLibrary(engine);
  return 0;
}
