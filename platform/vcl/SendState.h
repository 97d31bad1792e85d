// What a thread blocked in UiLoop::Send waits on; guarded by the loop's own lock.
#pragma once

#include <exception>

namespace vcl {

struct SendState {
  bool done = false;  // run, or released by Shutdown
  std::exception_ptr error;
};

}  // namespace vcl
