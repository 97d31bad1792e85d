// A small HTTP/1.0 server on 127.0.0.1 for tests, running on threads of the test process. Each
// path answers as its route says: a body with or without Content-Length, an error status, a body
// that stops half-way and keeps the connection open, an endless body, or no answer at all; and
// the hostile servers a client must survive: silent after (or inside) its head, a body that
// trickles or comes at a given bit rate (with a pause in it), a redirect, a connection reset
// half-way, a Content-Length that lies, zeros for ever after the body (a tag that claims to be
// huge).
#pragma once

#include <atomic>
#include <condition_variable>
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
  bool sendLength = true;            // Content-Length header; otherwise the body ends at close
  size_t stallAfter = SIZE_MAX;      // send this many body bytes, then hold the connection silent
  bool endless = false;              // repeat body for ever
  bool noAnswer = false;             // accept and never answer
  size_t chunk = 4096;               // bytes per send
  size_t headStallAfter = SIZE_MAX;  // send this many bytes of the head, then hold silent
  double bytesPerSecond = 0;         // pace the body (0: as fast as the client takes it)
  std::string location;              // a Location header (with a 3xx status: a redirect)
  std::string lengthHeader;          // sent as Content-Length instead of the body's size
  size_t resetAfter = SIZE_MAX;      // send this many body bytes, then reset the connection
  bool zerosAfter = false;           // after the body, zero bytes for ever
  unsigned chunkDelayMs = 0;         // pause before each send of the body (a slow server)
  size_t pauseAfter = SIZE_MAX;      // send this many body bytes, go silent for pauseMs, go on
  unsigned pauseMs = 0;              // (a paced body then keeps its pace from where it stopped)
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
  int active_ = 0;  // connections being served
  std::condition_variable idle_;
};

// A port on 127.0.0.1 where nothing listens (taken and released again).
uint16_t UnusedPort();

}  // namespace loopback
