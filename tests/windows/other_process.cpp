// A second process for the Windows tests: does one thing to a file and exits
// with 0 when it worked, or with the Win32 error (32: a sharing violation).
//   vek_other_process write PATH          open PATH for writing
//   vek_other_process delete PATH         delete PATH
//   vek_other_process replace PATH FROM   move FROM over PATH
//   vek_other_process hold PATH READY DONE
//                                         load PATH as a library, set the
//                                         event READY, wait for DONE
#include <windows.h>

#include <cstring>

int main(int argc, char** argv) {
  if (argc < 3) return 100;
  const char* action = argv[1];
  const char* path = argv[2];
  BOOL ok = FALSE;
  if (std::strcmp(action, "write") == 0) {
    HANDLE h = ::CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ok = h != INVALID_HANDLE_VALUE;
    if (ok) {
      DWORD put = 0;
      ok = ::WriteFile(h, "X", 1, &put, nullptr);
      ::CloseHandle(h);
    }
  } else if (std::strcmp(action, "delete") == 0) {
    ok = ::DeleteFileA(path);
  } else if (std::strcmp(action, "hold") == 0 && argc > 4) {
    HMODULE module = ::LoadLibraryA(path);
    HANDLE ready = ::OpenEventA(EVENT_MODIFY_STATE, FALSE, argv[3]);
    HANDLE done = ::OpenEventA(SYNCHRONIZE, FALSE, argv[4]);
    if (module == nullptr || ready == nullptr || done == nullptr) return 101;
    ::SetEvent(ready);
    ::WaitForSingleObject(done, INFINITE);
    ok = ::FreeLibrary(module);
  } else if (std::strcmp(action, "replace") == 0 && argc > 3) {
    ok = ::MoveFileExA(argv[3], path, MOVEFILE_REPLACE_EXISTING);
  } else {
    return 100;
  }
  return ok ? 0 : static_cast<int>(::GetLastError());
}
