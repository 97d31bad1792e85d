// Starts a program and tells when its first visible top-level window appeared, for the idle
// benchmark. It starts the player and the baseline alike, so both pay the same process start
// under the emulator, and it ends once the window is seen: the program it started goes on alone.
//   idle_probe.exe [wait-ms] program.exe [args...]
// Prints "start <ms>" (the wall clock at the start, milliseconds since 1970, so a server on the
// host can be compared with it), "window <ms>" (milliseconds from the start to the window) and
// "pid <id>"; exits 1 when no window appeared within wait-ms (default 60000).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>

namespace {

struct Search {
  DWORD pid;
  HWND found;
};

BOOL CALLBACK FindShown(HWND h, LPARAM lp) {
  auto* s = reinterpret_cast<Search*>(lp);
  DWORD pid = 0;
  GetWindowThreadProcessId(h, &pid);
  if (pid == s->pid && IsWindowVisible(h) && !GetWindow(h, GW_OWNER)) {
    s->found = h;
    return FALSE;
  }
  return TRUE;
}

uint64_t EpochMs() {
  FILETIME ft;
  GetSystemTimePreciseAsFileTime(&ft);
  const uint64_t t = (uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  return t / 10000 - 11644473600000ull;  // 100 ns units since 1601 to ms since 1970
}

std::wstring Quoted(const wchar_t* arg) {
  std::wstring s = L"\"";
  s += arg;
  s += L"\"";
  return s;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  int first = 1;
  DWORD waitMs = 60000;
  if (argc > 1 && iswdigit(argv[1][0])) {
    waitMs = wcstoul(argv[1], nullptr, 10);
    first = 2;
  }
  if (argc <= first) {
    fprintf(stderr, "usage: idle_probe.exe [wait-ms] program.exe [args...]\n");
    return 2;
  }
  std::wstring cmd = Quoted(argv[first]);
  for (int i = first + 1; i < argc; ++i) cmd += L" " + Quoted(argv[i]);

  LARGE_INTEGER freq, t0, t1;
  QueryPerformanceFrequency(&freq);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  const uint64_t startEpoch = EpochMs();
  QueryPerformanceCounter(&t0);
  if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                      &pi)) {
    fprintf(stderr, "cannot start the program (error %lu)\n", GetLastError());
    return 2;
  }
  CloseHandle(pi.hThread);
  Search s{pi.dwProcessId, nullptr};
  for (;;) {
    EnumWindows(FindShown, reinterpret_cast<LPARAM>(&s));
    QueryPerformanceCounter(&t1);
    if (s.found) break;
    const double ms = 1000.0 * double(t1.QuadPart - t0.QuadPart) / double(freq.QuadPart);
    if (ms >= waitMs || WaitForSingleObject(pi.hProcess, 2) != WAIT_TIMEOUT) break;
  }
  CloseHandle(pi.hProcess);
  printf("start %llu\n", static_cast<unsigned long long>(startEpoch));
  printf("pid %lu\n", pi.dwProcessId);
  if (!s.found) {
    printf("no window\n");
    return 1;
  }
  printf("window %.1f\n", 1000.0 * double(t1.QuadPart - t0.QuadPart) / double(freq.QuadPart));
  return 0;
}
