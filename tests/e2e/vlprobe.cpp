// A small Windows helper for the end-to-end checks of the player: it looks at what the running
// program leaves in the system (its window, its atom, its mutexes) and can hold the running
// marker. Prints what it finds; the exit code is 0 when the check holds.
//   vlprobe window [wait-ms]   a visible window of class TVlMain with the title exists
//   vlprobe nowindow           no window of class TVlMain exists
//   vlprobe count              prints the number of windows of class TVlMain
//   vlprobe rect               prints the client area as "x y w h" in screen pixels
//   vlprobe atom               the single-instance atom is in the global atom table
//   vlprobe hold ms            owns the running marker for ms milliseconds
//   vlprobe close              asks the window to close
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>

namespace {

const wchar_t kClass[] = L"TVlMain";
const wchar_t kTitle[] = L"Veloro音乐盒";
const wchar_t kRunOne[] = L"RunOne-4E075433-8540-4600-8946-F3BCB1C4DE07";
const wchar_t kMarker[] = L"Nivo-05984A45-C5D3-41DA-B107-20992605B56F";

HWND FindMain(DWORD waitMs) {
  DWORD start = GetTickCount();
  for (;;) {
    HWND h = FindWindowW(kClass, kTitle);
    if (h && IsWindowVisible(h)) return h;
    if (GetTickCount() - start >= waitMs) return nullptr;
    Sleep(50);
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  const wchar_t* cmd = argv[1];
  if (!wcscmp(cmd, L"window")) {
    HWND h = FindMain(argc > 2 ? wcstoul(argv[2], nullptr, 10) : 0);
    if (!h) {
      printf("no window\n");
      return 1;
    }
    RECT r{};
    GetClientRect(h, &r);
    printf("window client %ldx%ld\n", r.right, r.bottom);
    return 0;
  }
  if (!wcscmp(cmd, L"nowindow")) return FindWindowW(kClass, nullptr) ? 1 : 0;
  if (!wcscmp(cmd, L"count")) {
    int n = 0;
    for (HWND h = FindWindowExW(nullptr, nullptr, kClass, nullptr); h;
         h = FindWindowExW(nullptr, h, kClass, nullptr))
      ++n;
    printf("%d\n", n);
    return 0;
  }
  if (!wcscmp(cmd, L"rect")) {
    HWND h = FindMain(0);
    if (!h) return 1;
    RECT r{};
    GetClientRect(h, &r);
    POINT p{0, 0};
    ClientToScreen(h, &p);
    printf("%ld %ld %ld %ld\n", p.x, p.y, r.right, r.bottom);
    return 0;
  }
  if (!wcscmp(cmd, L"atom")) {
    ATOM a = GlobalFindAtomW(kRunOne);
    printf("atom %u\n", a);
    return a ? 0 : 1;
  }
  if (!wcscmp(cmd, L"hold") && argc > 2) {
    HANDLE m = CreateMutexW(nullptr, TRUE, kMarker);
    if (!m) return 1;
    printf("held\n");
    fflush(stdout);
    Sleep(wcstoul(argv[2], nullptr, 10));
    ReleaseMutex(m);
    CloseHandle(m);
    return 0;
  }
  if (!wcscmp(cmd, L"close")) {
    HWND h = FindWindowW(kClass, nullptr);
    if (!h) return 1;
    PostMessageW(h, WM_CLOSE, 0, 0);
    return 0;
  }
  return 2;
}
