/*
 * Serves HttpGetText from a handler that a test installs, held in one global guarded by a mutex.
 */
#include <mutex>

#include "platform/net/Http.h"
#include "platform/net/HttpFake.h"

namespace net {

namespace {

std::mutex gMutex;
fake::HttpHandler gHandler;

}  // namespace

void fake::SetHttpHandler(HttpHandler handler) {
  std::lock_guard lock(gMutex);
  gHandler = std::move(handler);
}

std::u16string HttpGetText(std::u16string_view url) {
  fake::HttpHandler handler;
  {
    std::lock_guard lock(gMutex);
    // The handler is copied under the lock and called outside it, so a slow handler holds no lock
    // and a handler replaced meanwhile does not affect this request.
    handler = gHandler;
  }
  if (!handler) throw EHttpError(0, "no network in this build");
  return handler(url);
}

}  // namespace net
