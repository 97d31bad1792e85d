#include "tools/loopback-http/LoopbackHttp.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>

namespace loopback {
namespace {

// Asks for Winsock 2.2; held in function-local statics, so startup runs once, before the first
// socket is made.
struct WinsockInit {
  WinsockInit() {
    WSADATA d;
    WSAStartup(MAKEWORD(2, 2), &d);
  }
};

// Port 0 lets the system choose a free port, which getsockname reads back; a failed bind returns
// 0.
uint16_t BindLoopback(SOCKET s) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) return 0;
  int len = sizeof(a);
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  return ntohs(a.sin_port);
}

// Sockets are non-blocking and every wait is short, so the server notices `quit` and never hangs
// on a peer that stopped reading.
bool WaitFor(SOCKET s, bool write, const std::atomic<bool>& quit) {
  // Each select waits at most 50 ms (0 s, 50000 µs), and a timeout loops back to test quit. True
  // means ready; false means a select error or quit.
  while (!quit) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s, &set);
    timeval tv{0, 50000};
    const int r = select(0, write ? nullptr : &set, write ? &set : nullptr, nullptr, &tv);
    if (r < 0) return false;
    if (r > 0) return true;
  }
  return false;
}

bool SendAll(SOCKET s, const char* p, size_t n, const std::atomic<bool>& quit) {
  while (n > 0) {
    const int k = send(s, p, static_cast<int>(n), 0);
    // A would-block send waits until writable and retries the same bytes; any other error or a
    // zero return gives false.
    if (k < 0 && WSAGetLastError() == WSAEWOULDBLOCK) {
      if (!WaitFor(s, true, quit)) return false;
      continue;
    }
    if (k <= 0) return false;
    p += k;
    n -= static_cast<size_t>(k);
  }
  return true;
}

// Reads until the peer closes (or quit), discarding.
void Drain(SOCKET s, const std::atomic<bool>& quit) {
  char buf[1024];
  while (WaitFor(s, false, quit)) {
    const int n = recv(s, buf, sizeof(buf), 0);
    // Ends on an orderly close (0) or a real error; a would-block read just waits again.
    if (n == 0 || (n < 0 && WSAGetLastError() != WSAEWOULDBLOCK)) return;
  }
}

// Sleeps up to ms in short steps, so that quit is seen.
void Nap(double ms, const std::atomic<bool>& quit) {
  while (ms > 0 && !quit) {
    // Each step sleeps 1 ms more than the step it counts down. For 45 ms: Sleep(21) leaves 24,
    // Sleep(21) leaves 3, Sleep(4) leaves -1 and the loop ends.
    const double step = ms < 20 ? ms : 20;
    Sleep(static_cast<DWORD>(step) + 1);
    ms -= step + 1;
  }
}

// Any status not listed gets the phrase Status.
const char* Reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 404:
      return "Not Found";
    case 500:
      return "Internal Server Error";
    default:
      return "Status";
  }
}

}  // namespace

Server::Server() {
  static WinsockInit init;
  const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  listen_ = s;
  port_ = BindLoopback(s);
  listen(s, 16);
  // listen_ and port_ are set before the acceptor starts, so Accept and Url read them without a
  // lock.
  acceptor_ = std::thread([this] { Accept(); });
}

Server::~Server() {
  // Order matters: quit_ ends the acceptor's wait within about 50 ms, and the join ensures no new
  // connection thread starts before the listening socket is closed.
  quit_ = true;
  acceptor_.join();
  closesocket(static_cast<SOCKET>(listen_));
  // Connections end at quit; each closes its own socket.
  std::unique_lock<std::mutex> lock(mu_);
  // Detached connection threads still use this object's members, so it waits until the last one
  // has decremented active_ under mu_.
  idle_.wait(lock, [&] { return active_ == 0; });
}

std::string Server::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void Server::Set(const std::string& path, Route route) {
  std::lock_guard<std::mutex> lock(mu_);
  // Replaces any earlier route for the path. A connection copies its route under the same lock, so
  // a change affects only requests read afterwards.
  routes_[path] = std::move(route);
}

std::vector<std::string> Server::Requests() {
  std::lock_guard<std::mutex> lock(mu_);
  // A copy, so the caller can inspect it while connections keep appending.
  return requests_;
}

void Server::Accept() {
  const SOCKET l = static_cast<SOCKET>(listen_);
  while (WaitFor(l, false, quit_)) {
    const SOCKET c = accept(l, nullptr, nullptr);
    if (c == INVALID_SOCKET) continue;
    std::lock_guard<std::mutex> lock(mu_);
    // A connection accepted just as quit_ was set is closed instead of served.
    if (quit_) {
      closesocket(c);
      return;
    }
    u_long nonBlocking = 1;
    // Non-blocking, so every read and write of the connection waits inside WaitFor.
    ioctlsocket(c, FIONBIO, &nonBlocking);
    // Counted before its thread starts, so the destructor cannot see zero while this connection
    // still runs.
    ++active_;
    // Detached, so a finished connection leaves no thread handle behind in the test process.
    std::thread([this, c] {
      Serve(c);
      closesocket(c);
      std::lock_guard<std::mutex> done(mu_);
      if (--active_ == 0) idle_.notify_all();
    }).detach();
  }
}

void Server::Serve(uintptr_t sock) {
  const SOCKET s = static_cast<SOCKET>(sock);
  std::string req;
  char buf[2048];
  // Reads until the blank line that ends the head, or until at least 16384 bytes have come. A
  // close, an error or quit before that ends the connection without an answer.
  while (req.find("\r\n\r\n") == std::string::npos && req.size() < 16384) {
    if (!WaitFor(s, false, quit_)) return;
    const int n = recv(s, buf, sizeof(buf), 0);
    if (n < 0 && WSAGetLastError() == WSAEWOULDBLOCK) continue;
    if (n <= 0) return;
    req.append(buf, static_cast<size_t>(n));
  }
  const size_t a = req.find(' ');
  const size_t b = req.find(' ', a + 1);
  // The path is the text between the first two spaces (GET /x.mp3 HTTP/1.0 gives /x.mp3), with any
  // query kept. With no space the path is empty.
  const std::string path = a == std::string::npos ? "" : req.substr(a + 1, b - a - 1);
  Route r;
  {
    std::lock_guard<std::mutex> lock(mu_);
    // Every request is recorded, whether it matches or not.
    requests_.push_back(path);
    auto it = routes_.find(path);
    if (it == routes_.end()) {
      r.status = 404;
      r.contentType = "text/plain";
      r.body = "not found";
    } else {
      r = it->second;
    }
  }
  if (r.noAnswer) return Drain(s, quit_);
  std::string head = "HTTP/1.0 " + std::to_string(r.status) + " " + Reason(r.status) + "\r\n";
  head += "Content-Type: " + r.contentType + "\r\n";
  if (!r.location.empty()) head += "Location: " + r.location + "\r\n";
  // lengthHeader wins over the real size. An endless or zero-padded body gets no Content-Length.
  if (!r.lengthHeader.empty())
    head += "Content-Length: " + r.lengthHeader + "\r\n";
  else if (r.sendLength && !r.endless && !r.zerosAfter)
    head += "Content-Length: " + std::to_string(r.body.size()) + "\r\n";
  head += "Connection: close\r\n\r\n";
  // Sends only this prefix of the head, then holds silent; the default SIZE_MAX always sends the
  // whole head.
  if (r.headStallAfter < head.size()) {
    SendAll(s, head.data(), r.headStallAfter, quit_);
    return Drain(s, quit_);
  }
  if (!SendAll(s, head.data(), head.size(), quit_)) return;
  // Paced bodies go in pieces of a twentieth of a second.
  const size_t piece = r.bytesPerSecond > 0
                           ? std::max<size_t>(1, static_cast<size_t>(r.bytesPerSecond / 20))
                           : r.chunk;
  // Pacing example: 8000 bytes per second gives pieces of 400 bytes.
  DWORD start = GetTickCount();
  size_t sent = 0;
  bool paused = false;
  auto pace = [&] {
    if (r.bytesPerSecond <= 0) return;
    // The time by which sent bytes are due: 4000 bytes at 8000 B/s are due at 500 ms, and being
    // ahead naps the difference.
    const double due = sent / r.bytesPerSecond * 1000.0;
    const double now = GetTickCount() - start;
    if (due > now) Nap(due - now, quit_);
  };
  auto sendPart = [&](const char* p, size_t n) {
    while (n > 0 && !quit_) {
      // Counts cover every byte sent, across repeats and trailing zeros. Piece sizes are capped at
      // these limits, so exactly stallAfter or resetAfter bytes go out first.
      if (sent >= r.stallAfter) {
        Drain(s, quit_);
        return false;
      }
      if (sent >= r.resetAfter) {
        linger l{1, 0};  // a reset, not an orderly close
        // A zero linger time makes the later closesocket abort the connection.
        setsockopt(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&l), sizeof(l));
        return false;
      }
      if (sent >= r.pauseAfter && !paused) {
        paused = true;
        Nap(r.pauseMs, quit_);
        // Taken once. Moving start by pauseMs lets pacing resume where it stopped instead of
        // rushing to catch up.
        start += r.pauseMs;
      }
      size_t k = std::min({piece, n, r.stallAfter - sent, r.resetAfter - sent});
      // Until the pause is taken, a piece also stops at pauseAfter.
      if (!paused) k = std::min(k, r.pauseAfter - sent);
      // The delay is slept in 10 ms steps, so 25 ms sleeps 30.
      for (unsigned waited = 0; waited < r.chunkDelayMs && !quit_; waited += 10) Sleep(10);
      if (!SendAll(s, p, k, quit_)) return false;
      p += k;
      n -= k;
      sent += k;
      if (r.endless) endlessSent_ += k;
      pace();
    }
    // False once quit is set, which also ends the endless and zero loops.
    return !quit_;
  };
  do {
    if (!sendPart(r.body.data(), r.body.size())) return;
  } while (r.endless && !quit_);
  // Zero pieces go on until a stall, a reset, a send failure or quit.
  if (r.zerosAfter) {
    const std::string zeros(piece, '\0');
    while (sendPart(zeros.data(), zeros.size())) {
    }
    return;
  }
  // A half-close ends the body for a client that has no Content-Length; the connection thread
  // closes the socket.
  shutdown(s, SD_SEND);
}

uint16_t UnusedPort() {
  static WinsockInit init;
  const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  const uint16_t port = BindLoopback(s);
  // Only this socket held the port, so nothing listens there once it is closed.
  closesocket(s);
  return port;
}

}  // namespace loopback
