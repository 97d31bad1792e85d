// A small HTTP/1.0 server on 127.0.0.1 for tests, running on threads of the test process. Each
// path answers as its route says: a body with or without Content-Length, an error status, a body
// that stops half-way and keeps the connection open, an endless body, or no answer at all.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace loopback {

struct Route {
  int status = 200;
  std::string contentType = "audio/mpeg";
  std::string body;
  bool sendLength = true;        // Content-Length header; otherwise the body ends at close
  size_t stallAfter = SIZE_MAX;  // send this many body bytes, then hold the connection silent
  bool endless = false;          // repeat body for ever
  bool noAnswer = false;         // accept and never answer
  size_t chunk = 4096;           // bytes per send
  unsigned chunkDelayMs = 0;     // pause before each send of the body (a slow server)
};

class Server {
 public:
  Server();  // listens on a free port
  ~Server();
  uint16_t Port() const { return port_; }
  std::string Url(const std::string& path) const;
  void Set(const std::string& path, Route route);
  // Requests served so far (paths).
  std::vector<std::string> Requests();
  // Bytes sent on endless routes so far.
  uint64_t EndlessBytesSent() const { return endlessSent_; }

 private:
  void Accept();
  void Serve(uintptr_t sock);

  uintptr_t listen_ = ~uintptr_t(0);
  uint16_t port_ = 0;
  std::atomic<bool> quit_{false};
  std::atomic<uint64_t> endlessSent_{0};
  std::thread acceptor_;
  std::mutex mu_;
  std::map<std::string, Route> routes_;
  std::vector<std::string> requests_;
  std::vector<uintptr_t> open_;
  std::vector<std::thread> workers_;
};

// A port on 127.0.0.1 where nothing listens (taken and released again).
uint16_t UnusedPort();

}  // namespace loopback
