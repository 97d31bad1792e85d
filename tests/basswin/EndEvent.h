// An end sync that sets an event, for the tests that wait for a stream to finish playing.
#pragma once

#include <windows.h>

#include "platform/bass/Bass.h"

namespace basstest {

struct EndEvent {
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  EndEvent() = default;
  EndEvent(const EndEvent&) = delete;
  EndEvent& operator=(const EndEvent&) = delete;
  ~EndEvent() { CloseHandle(event); }
  static void Proc(HSYNC, uint32_t, uint32_t, void* user) {
    SetEvent(static_cast<EndEvent*>(user)->event);
  }
  bool Wait(DWORD ms) { return WaitForSingleObject(event, ms) == WAIT_OBJECT_0; }
};

}  // namespace basstest
