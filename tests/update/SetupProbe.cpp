// Stands in for the setup program in the update window's tests: run with /SILENT, it leaves
// "<its own path>.ran" holding the command line it was given.
#include <windows.h>

#include <cwchar>

int wmain(int argc, wchar_t** argv) {
  bool silent = false;
  for (int i = 1; i < argc; ++i) silent = silent || std::wcscmp(argv[i], L"/SILENT") == 0;
  if (!silent) return 2;
  wchar_t self[MAX_PATH + 8];
  DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return 3;
  std::wcscat(self, L".ran");
  HANDLE f = CreateFileW(self, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return 4;
  const wchar_t* cmd = GetCommandLineW();
  DWORD written = 0;
  WriteFile(f, cmd, static_cast<DWORD>(std::wcslen(cmd) * sizeof(wchar_t)), &written, nullptr);
  CloseHandle(f);
  return 0;
}
