// The program entry: one instance at a time, the main window and its message loop.
#include <ole2.h>
#include <windows.h>

#include "platform/vcl/Win32Loop.h"
#include "player/untMain.h"
#include "player/untMain_win32.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  // The embedded browser needs OLE on the UI thread.
  OleInitialize(nullptr);
  const auto* runOne = reinterpret_cast<const wchar_t*>(kRunOneName);
  SetLastError(0);
  HANDLE mutex = CreateMutexW(nullptr, TRUE, runOne);
  // Another instance runs (or the mutex cannot be made): end at once, without a window. A handle
  // we may hold is closed by the system at exit.
  if (mutex && GetLastError() == 0) {
    // Other programs look for this atom; it outlives the process on purpose.
    GlobalAddAtomW(runOne);
    // Kept until the process ends: cover downloads still running may hand over to it after the
    // loop is over, and a loop shut down turns them away at once.
    vcl::Win32Loop& loop = *new vcl::Win32Loop;
    {
      TVlMainWindow window;
      if (window.Created()) {
        window.Show();
        loop.Run();
      }
      CloseHandle(mutex);
      // The window goes (and FormDestroy runs) after the mutex is closed.
    }
    loop.Shutdown();
  }
  OleUninitialize();
  return 0;
}
