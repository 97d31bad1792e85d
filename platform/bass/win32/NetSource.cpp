// Internet streams over http and https.
//
// A download thread per stream reads the body as it arrives, hands each piece to the download
// callback and puts it into a ring of fixed size that the decoder drains; when the ring is full
// the thread waits, so an endless body costs no more memory than the ring. Plain http goes over a
// socket of our own that never blocks for long: every wait is a short slice that looks at the
// stream's cancel flag, so a freed stream or a failed open ends its thread within a slice,
// whatever the server does (silent after its head, silent inside it, trickling). https goes
// through WinINet, whose reads end when the connection is closed. Redirects are followed here,
// up to kMaxRedirects hops.
//
// The opener waits until the server answered and the first frames show the format, then returns:
// playback does not wait for a pre-buffer unless one is configured. Each wait ends when nothing
// arrives for the connect time-out, and the whole open ends after that time-out plus
// kOpenMarginMs, however slowly the bytes come. A play-list address (.pls, .m3u, or a play-list
// content type) is read whole (up to 64 KB) and its first entry opened instead.
//
// Freeing the stream marks it cancelled; the thread ends on its own (it holds its share of the
// state), and the download callback is not called again once the free has returned. BASS_Free
// cancels the opens in flight too.
#include <winsock2.h>
#include <ws2tcpip.h>
// clang-format off
#include <windows.h>
#include <wininet.h>
// clang-format on

#include <algorithm>
#include <chrono>
#include <cstring>
#include <set>
#include <thread>

#include "platform/bass/dsp/NetText.h"
#include "platform/bass/win32/Internal.h"

namespace vlbass {
namespace {

using Clock = std::chrono::steady_clock;
using Ms = std::chrono::milliseconds;

constexpr size_t kRingBytes = 512 * 1024;
constexpr size_t kReadBlock = 16 * 1024;
constexpr size_t kMaxPlaylistBytes = 64 * 1024;
constexpr size_t kMaxTagBytes = 1024 * 1024;
constexpr size_t kProbeBytes = 64 * 1024;
constexpr size_t kMaxHeadBytes = 16 * 1024;
constexpr int kMaxRedirects = 8;
// Added to the connect time-out to bound a whole open, redirects and play lists included.
constexpr DWORD kOpenMarginMs = 3000;
// How often a blocked wait of the download thread looks at the cancel flag.
constexpr DWORD kSliceMs = 50;
// After the stream ran dry (and at its start) playback resumes once this much is buffered, so a
// stream that comes at its own bit rate plays on without gaps.
constexpr double kCushionSeconds = 0.75;

struct NetStream {
  std::mutex mu;
  std::condition_variable cv;
  // Guarded by mu.
  std::vector<uint8_t> ring = std::vector<uint8_t>(kRingBytes);
  size_t head = 0;  // oldest byte
  size_t size = 0;
  enum class Phase { Connecting, Receiving, Done } phase = Phase::Connecting;
  int error = 0;  // set when the connection failed before the body
  // Set under mu; the download thread also reads it under callbackMu alone and in its waits.
  std::atomic<bool> cancelled{false};
  uint64_t downloaded = 0;
  uint64_t consumed = 0;
  uint64_t contentLength = kUnknown;
  std::string contentType;
  std::string address;                   // after the redirects
  HINTERNET session = nullptr;           // https: closed by Cancel to cut a blocked read short
  uint64_t lastData = GetTickCount64();  // when the last block arrived
  DWORD stallMs = 0;                     // a stream that waits longer than this for data ends

  // Held while the download callback runs; Cancel takes it so no call follows a free.
  std::mutex callbackMu;
  std::atomic<DWORD> threadId{0};
  DOWNLOADPROC* proc = nullptr;
  void* user = nullptr;

  void Cancel() {
    {
      std::lock_guard<std::mutex> lock(mu);
      cancelled = true;
      if (session) InternetCloseHandle(session);
      session = nullptr;
    }
    cv.notify_all();
  }
  // Returns once no download callback runs (at once on the download thread itself).
  void AwaitCallbacks() {
    if (GetCurrentThreadId() != threadId.load()) std::lock_guard<std::mutex> wait(callbackMu);
  }

  // mu held: copies up to n bytes from the ring's start without taking them.
  size_t PeekLocked(uint8_t* dst, size_t n) const {
    n = std::min(n, size);
    const size_t first = std::min(n, ring.size() - head);
    std::memcpy(dst, ring.data() + head, first);
    std::memcpy(dst + first, ring.data(), n - first);
    return n;
  }
  size_t TakeLocked(uint8_t* dst, size_t n) {
    n = dst ? PeekLocked(dst, n) : std::min(n, size);
    head = (head + n) % ring.size();
    size -= n;
    consumed += n;
    return n;
  }
};

// Opens in flight, so that BASS_Free can cut them short.
std::mutex g_opensMu;
std::set<NetStream*> g_opens;

struct OpenRegistration {
  NetStream* s;
  explicit OpenRegistration(NetStream* stream) : s(stream) {
    std::lock_guard<std::mutex> lock(g_opensMu);
    g_opens.insert(s);
  }
  ~OpenRegistration() {
    std::lock_guard<std::mutex> lock(g_opensMu);
    g_opens.erase(s);
  }
};

bool StartsWithNoCase(const std::string& s, const char* prefix) {
  const size_t n = std::strlen(prefix);
  return s.size() >= n && _strnicmp(s.c_str(), prefix, n) == 0;
}

bool LooksLikePlaylist(const std::string& url, const std::string& contentType) {
  std::string path = url.substr(0, url.find_first_of("?#"));
  for (char& c : path) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  auto endsWith = [&](const char* e) {
    const size_t n = std::strlen(e);
    return path.size() >= n && path.compare(path.size() - n, n, e) == 0;
  };
  if (endsWith(".pls") || endsWith(".m3u") || endsWith(".m3u8")) return true;
  std::string type = contentType.substr(0, contentType.find(';'));
  for (char& c : type) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return type == "audio/x-scpls" || type == "audio/x-mpegurl" || type == "audio/mpegurl" ||
         type == "application/x-mpegurl";
}

int MapInternetError(DWORD e) {
  switch (e) {
    case ERROR_INTERNET_TIMEOUT:
      return BASS_ERROR_TIMEOUT;
    case ERROR_INTERNET_CANNOT_CONNECT:
    case ERROR_INTERNET_NAME_NOT_RESOLVED:
    case ERROR_INTERNET_CONNECTION_ABORTED:
    case ERROR_INTERNET_CONNECTION_RESET:
      return BASS_ERROR_NONET;
    default:
      return BASS_ERROR_FILEOPEN;
  }
}

DWORD MsUntil(Clock::time_point t) {
  const auto left = std::chrono::duration_cast<Ms>(t - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<DWORD>(std::min<long long>(left, 0x7fffffff));
}

// One request and its answer's body, on the download thread.
class Transport {
 public:
  virtual ~Transport() = default;
  // Sends the request and reads the answer's head: 0 or a BASS error code.
  virtual int Request(const std::string& url, uint32_t offset, bassdsp::HttpHead& head) = 0;
  // Bytes of the body that have arrived (up to max), waiting a slice at most: the count, 0 when
  // none came in the slice, -1 when the body ended or the connection broke.
  virtual int Read(uint8_t* buf, size_t max) = 0;
};

WSADATA* StartWinsock() {
  static WSADATA data;
  static const int ok = WSAStartup(MAKEWORD(2, 2), &data);
  return ok == 0 ? &data : nullptr;
}

// Plain http over a non-blocking socket.
class SocketTransport : public Transport {
 public:
  SocketTransport(NetStream& s, DWORD idleMs, Clock::time_point deadline)
      : s_(s), idleMs_(idleMs), deadline_(deadline) {}
  ~SocketTransport() override {
    if (sock_ != INVALID_SOCKET) closesocket(sock_);
  }

  int Request(const std::string& url, uint32_t offset, bassdsp::HttpHead& head) override {
    if (!StartWinsock()) return BASS_ERROR_NONET;
    // http://[user@]host[:port][/path][?query][#fragment]
    const size_t hostStart = url.find("//") + 2;
    const size_t pathStart = std::min(url.find_first_of("/?#", hostStart), url.size());
    std::string authority = url.substr(hostStart, pathStart - hostStart);
    authority = authority.substr(authority.rfind('@') + 1);  // no credentials go out
    std::string host = authority, port = "80";
    const size_t close = authority.rfind(']');
    const size_t colon = authority.rfind(':');
    if (colon != std::string::npos && (close == std::string::npos || colon > close)) {
      host = authority.substr(0, colon);
      port = authority.substr(colon + 1);
    }
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
      host = host.substr(1, host.size() - 2);
    const uint64_t portNumber = bassdsp::ParseContentLength(port);
    if (host.empty() || portNumber == 0 || portNumber > 65535) return BASS_ERROR_FILEOPEN;
    std::string path = url.substr(pathStart, url.find('#', pathStart) - pathStart);
    if (path.empty() || path[0] != '/') path = "/" + path;
    for (char c : path)
      if (static_cast<unsigned char>(c) <= ' ') return BASS_ERROR_FILEOPEN;  // no header injection

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0 || !found)
      return BASS_ERROR_NONET;
    int error = BASS_ERROR_NONET;
    for (addrinfo* a = found; a && sock_ == INVALID_SOCKET; a = a->ai_next) {
      SOCKET sock = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
      if (sock == INVALID_SOCKET) continue;
      u_long nonBlocking = 1;
      ioctlsocket(sock, FIONBIO, &nonBlocking);
      sock_ = sock;
      if (connect(sock, a->ai_addr, static_cast<int>(a->ai_addrlen)) != 0 &&
          WSAGetLastError() != WSAEWOULDBLOCK) {
        Drop();
        continue;
      }
      const Wait w = WaitSocket(true, Budget());
      int soError = 0;
      int len = sizeof(soError);
      if (w == Wait::Ready &&
          getsockopt(sock, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&soError), &len) == 0 &&
          soError == 0)
        break;
      if (w == Wait::Idle || w == Wait::Cancelled) error = BASS_ERROR_TIMEOUT;
      Drop();
      if (w == Wait::Cancelled || MsUntil(deadline_) == 0) break;
    }
    freeaddrinfo(found);
    if (sock_ == INVALID_SOCKET) return error;

    std::string request = "GET " + path + " HTTP/1.0\r\nHost: " + authority +
                          "\r\nUser-Agent: Veloro\r\nAccept: */*\r\n";
    if (offset) request += "Range: bytes=" + std::to_string(offset) + "-\r\n";
    request += "Connection: close\r\n\r\n";
    for (size_t sent = 0; sent < request.size();) {
      const int k = send(sock_, request.data() + sent, static_cast<int>(request.size() - sent), 0);
      if (k > 0) {
        sent += static_cast<size_t>(k);
        continue;
      }
      if (k < 0 && WSAGetLastError() != WSAEWOULDBLOCK) return BASS_ERROR_NONET;
      const Wait w = WaitSocket(true, Budget());
      if (w != Wait::Ready) return w == Wait::Failed ? BASS_ERROR_NONET : BASS_ERROR_TIMEOUT;
    }

    // The head: each wait ends after the time-out without a byte, the whole of it at the open's
    // bound.
    std::string text;
    size_t end = std::string::npos, bodyAt = 0;
    while (end == std::string::npos) {
      if (text.size() > kMaxHeadBytes) return BASS_ERROR_FILEOPEN;
      const Wait w = WaitSocket(false, Budget());
      if (w != Wait::Ready) return w == Wait::Failed ? BASS_ERROR_NONET : BASS_ERROR_TIMEOUT;
      char buf[2048];
      const int k = recv(sock_, buf, sizeof(buf), 0);
      if (k < 0 && WSAGetLastError() == WSAEWOULDBLOCK) continue;
      if (k <= 0) return BASS_ERROR_NONET;  // closed or reset before the head was whole
      text.append(buf, static_cast<size_t>(k));
      if ((end = text.find("\r\n\r\n")) != std::string::npos) {
        bodyAt = end + 4;
      } else if ((end = text.find("\n\n")) != std::string::npos) {
        bodyAt = end + 2;
      }
    }
    if (!bassdsp::ParseHttpHead(std::string_view(text).substr(0, end), head))
      return BASS_ERROR_FILEOPEN;
    pending_ = text.substr(bodyAt);
    return 0;
  }

  int Read(uint8_t* buf, size_t max) override {
    if (pendingPos_ < pending_.size()) {
      const size_t n = std::min(max, pending_.size() - pendingPos_);
      std::memcpy(buf, pending_.data() + pendingPos_, n);
      pendingPos_ += n;
      return static_cast<int>(n);
    }
    const Wait w = WaitSocket(false, kSliceMs);
    if (w == Wait::Idle) return 0;
    if (w != Wait::Ready) return -1;
    const int k = recv(sock_, reinterpret_cast<char*>(buf), static_cast<int>(max), 0);
    if (k > 0) return k;
    if (k < 0 && WSAGetLastError() == WSAEWOULDBLOCK) return 0;
    return -1;
  }

 private:
  enum class Wait { Ready, Idle, Cancelled, Failed };

  // The wait for the next step: the time-out, but never past the open's bound.
  DWORD Budget() const { return std::min(idleMs_, MsUntil(deadline_)); }

  void Drop() {
    closesocket(sock_);
    sock_ = INVALID_SOCKET;
  }

  // Waits up to ms for the socket to be readable (or writable), a slice at a time.
  Wait WaitSocket(bool write, DWORD ms) {
    const auto until = Clock::now() + Ms(ms);
    for (;;) {
      if (s_.cancelled) return Wait::Cancelled;
      const DWORD left = MsUntil(until);
      fd_set set, failed;
      FD_ZERO(&set);
      FD_ZERO(&failed);
      FD_SET(sock_, &set);
      FD_SET(sock_, &failed);
      const DWORD slice = std::min(left, kSliceMs);
      timeval tv{0, static_cast<long>(slice * 1000)};
      const int r = select(0, write ? nullptr : &set, write ? &set : nullptr, &failed, &tv);
      if (r < 0) return Wait::Failed;
      if (r > 0) return FD_ISSET(sock_, &failed) ? Wait::Failed : Wait::Ready;
      if (left <= kSliceMs) return Wait::Idle;
    }
  }

  NetStream& s_;
  const DWORD idleMs_;
  const Clock::time_point deadline_;
  SOCKET sock_ = INVALID_SOCKET;
  std::string pending_;  // body bytes that came with the head
  size_t pendingPos_ = 0;
};

std::string QueryString(HINTERNET req, DWORD what) {
  char buf[2048];
  DWORD size = sizeof(buf);
  if (!HttpQueryInfoA(req, what, buf, &size, nullptr)) return {};
  return std::string(buf, std::min<DWORD>(size, sizeof(buf)));
}

// https through WinINet; Cancel closes its session, which ends a blocked read.
class WinInetTransport : public Transport {
 public:
  WinInetTransport(NetStream& s, DWORD timeoutMs) : s_(s), timeoutMs_(timeoutMs) {}
  ~WinInetTransport() override {
    std::lock_guard<std::mutex> lock(s_.mu);
    if (session_ && s_.session == session_) {
      if (req_) InternetCloseHandle(req_);
      InternetCloseHandle(session_);
      s_.session = nullptr;
    }
  }

  int Request(const std::string& url, uint32_t offset, bassdsp::HttpHead& head) override {
    HINTERNET session = InternetOpenA("Veloro", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    if (!session) return BASS_ERROR_FILEOPEN;
    for (DWORD opt : {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_RECEIVE_TIMEOUT,
                      INTERNET_OPTION_SEND_TIMEOUT})
      InternetSetOptionA(session, opt, &timeoutMs_, sizeof(timeoutMs_));
    {
      std::lock_guard<std::mutex> lock(s_.mu);
      if (s_.cancelled) {
        InternetCloseHandle(session);
        return BASS_ERROR_TIMEOUT;
      }
      s_.session = session_ = session;
    }
    std::string headers;
    if (offset) headers = "Range: bytes=" + std::to_string(offset) + "-\r\n";
    const DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE |
                        INTERNET_FLAG_PRAGMA_NOCACHE | INTERNET_FLAG_NO_COOKIES |
                        INTERNET_FLAG_NO_UI | INTERNET_FLAG_NO_AUTH |
                        INTERNET_FLAG_NO_AUTO_REDIRECT;
    HINTERNET req =
        InternetOpenUrlA(session, url.c_str(), headers.empty() ? nullptr : headers.c_str(),
                         static_cast<DWORD>(headers.size()), flags, 0);
    if (!req) return MapInternetError(GetLastError());
    {
      std::lock_guard<std::mutex> lock(s_.mu);
      if (s_.session != session_) {  // cancelled meanwhile: the session took the request along
        session_ = nullptr;
        return BASS_ERROR_TIMEOUT;
      }
      req_ = req;
    }
    DWORD status = 0, len = sizeof(status);
    if (!HttpQueryInfoA(req, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &len,
                        nullptr))
      return BASS_ERROR_HTTP;
    head.status = static_cast<int>(status);
    head.location = QueryString(req, HTTP_QUERY_LOCATION);
    head.contentType = QueryString(req, HTTP_QUERY_CONTENT_TYPE);
    const std::string length = QueryString(req, HTTP_QUERY_CONTENT_LENGTH);
    head.contentLength = bassdsp::ParseContentLength(length);
    return 0;
  }

  int Read(uint8_t* buf, size_t max) override {
    // What has arrived, not a full block: a slow stream must not wait for one.
    DWORD avail = 0, got = 0;
    if (!InternetQueryDataAvailable(req_, &avail, 0, 0) || avail == 0) return -1;
    const DWORD want = static_cast<DWORD>(std::min<size_t>(avail, max));
    if (!InternetReadFile(req_, buf, want, &got) || got == 0) return -1;
    return static_cast<int>(got);
  }

 private:
  NetStream& s_;
  DWORD timeoutMs_;
  HINTERNET session_ = nullptr;
  HINTERNET req_ = nullptr;
};

bool IsRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

void Download(std::shared_ptr<NetStream> s, std::string url, uint32_t offset, DWORD timeoutMs,
              Clock::time_point deadline) {
  s->threadId = GetCurrentThreadId();
  std::unique_ptr<Transport> t;
  bassdsp::HttpHead head;
  int error = 0;
  for (int hop = 0;; ++hop) {
    if (StartsWithNoCase(url, "https://"))
      t = std::make_unique<WinInetTransport>(*s, timeoutMs);
    else
      t = std::make_unique<SocketTransport>(*s, timeoutMs, deadline);
    error = t->Request(url, offset, head);
    if (error) break;
    if (!IsRedirect(head.status)) {
      if (head.status < 200 || head.status >= 300) error = BASS_ERROR_HTTP;
      break;
    }
    // Past the hop limit the server is taken to loop: that is its fault, hence the HTTP code.
    if (hop == kMaxRedirects) {
      error = BASS_ERROR_HTTP;
      break;
    }
    const std::string next = bassdsp::ResolveAddress(url, head.location);
    if (next.empty()) {
      error = head.location.empty() ? BASS_ERROR_HTTP : BASS_ERROR_FILEOPEN;
      break;
    }
    url = next;
    t.reset();
  }
  bool callbacks = false;  // blocks go to the download callback (a play list's text does not)
  {
    std::lock_guard<std::mutex> lock(s->mu);
    if (error) {
      s->error = error;
      s->phase = NetStream::Phase::Done;
    } else {
      s->contentLength = head.contentLength;
      s->contentType = head.contentType;
      s->address = url;
      callbacks = s->proc && !LooksLikePlaylist(url, s->contentType);
      s->phase = NetStream::Phase::Receiving;
    }
  }
  s->cv.notify_all();

  std::vector<uint8_t> block(kReadBlock);
  uint64_t left = error ? 0 : head.contentLength;  // kNoLength: until the server closes
  uint64_t lastArrival = GetTickCount64();
  while (left > 0 && !s->cancelled) {
    const int n =
        t->Read(block.data(), static_cast<size_t>(std::min<uint64_t>(left, block.size())));
    if (n < 0) break;  // the end of the body or a broken connection
    if (n == 0) {
      if (GetTickCount64() - lastArrival > s->stallMs) break;  // a server that stopped sending
      continue;
    }
    if (left != bassdsp::kNoLength) left -= static_cast<uint64_t>(n);
    {
      std::lock_guard<std::mutex> cb(s->callbackMu);
      if (s->cancelled) break;
      if (callbacks) s->proc(block.data(), static_cast<uint32_t>(n), s->user);
    }
    std::unique_lock<std::mutex> lock(s->mu);
    size_t done = 0;
    while (done < static_cast<size_t>(n)) {
      s->cv.wait(lock, [&] { return s->cancelled || s->size < s->ring.size(); });
      if (s->cancelled) break;
      const size_t tail = (s->head + s->size) % s->ring.size();
      const size_t room = std::min(s->ring.size() - s->size, s->ring.size() - tail);
      const size_t k = std::min<size_t>(room, static_cast<size_t>(n) - done);
      std::memcpy(s->ring.data() + tail, block.data() + done, k);
      s->size += k;
      s->downloaded += k;
      s->lastData = GetTickCount64();
      done += k;
      s->cv.notify_all();
    }
    lastArrival = GetTickCount64();
  }
  {
    std::lock_guard<std::mutex> lock(s->mu);
    s->phase = NetStream::Phase::Done;
  }
  s->cv.notify_all();
  t.reset();
}

class NetMpegSource : public Source {
 public:
  NetMpegSource(std::shared_ptr<NetStream> s, const bassdsp::MpegStreamInfo& info)
      : s_(std::move(s)), info_(info) {
    splitter_.Reset(info.header);
    skipFirst_ = info.audioStart > info.firstFrame;  // a Xing/Info/VBRI frame, not audio
    if (info.frames > 0) frames_ = info.Samples();
    cushionBytes_ = std::min<size_t>(
        kRingBytes / 2, static_cast<size_t>(info.header.bitrateKbps * 125.0 * kCushionSeconds));
  }
  int Open() { return decoder_.Open(info_.header); }

  uint32_t Rate() const override { return info_.header.sampleRate; }
  uint64_t Frames() const override { return frames_; }

  size_t Read(float* out, size_t frames) override {
    if (buffering_ && !Cushioned()) return 0;
    size_t done = 0;
    while (done < frames) {
      done += decoder_.TakeStereo(pcm_, pcmPos_, out + 2 * done, frames - done);
      if (done == frames) break;
      pcm_.clear();
      pcmPos_ = 0;
      const bassdsp::Bytes frame = splitter_.Next();
      if (!frame.empty()) {
        if (skipFirst_) {
          skipFirst_ = false;
          continue;
        }
        decoder_.Decode(frame, pcm_);
        continue;
      }
      if (!Fill()) {
        if (!ended_) buffering_ = true;  // ran dry: wait for a cushion again
        break;
      }
    }
    return done;
  }

  bool Ended() const override { return ended_; }
  bool Seek(uint64_t) override { return false; }

  // The tag at the start is part of what was downloaded and read: it is counted once, there.
  uint64_t FilePosition(uint32_t mode) const override {
    std::lock_guard<std::mutex> lock(s_->mu);
    switch (mode) {
      case BASS_FILEPOS_CURRENT:
        return s_->consumed;
      case BASS_FILEPOS_DOWNLOAD:
        return s_->downloaded;
      case BASS_FILEPOS_END:
        return s_->contentLength;
    }
    return kUnknown;
  }

  void Cancel() override { s_->Cancel(); }
  void AwaitCallbacks() override { s_->AwaitCallbacks(); }

 private:
  // Whether enough has come to start (or go on) playing: the cushion, the end of the download,
  // or a wait so long that the stream is about to end as stalled.
  bool Cushioned() {
    std::lock_guard<std::mutex> lock(s_->mu);
    if (s_->size >= cushionBytes_ || s_->phase == NetStream::Phase::Done || s_->cancelled ||
        GetTickCount64() - s_->lastData > s_->stallMs)
      buffering_ = false;
    return !buffering_;
  }

  // Moves what the download thread has brought into the frame splitter, without waiting.
  bool Fill() {
    uint8_t buf[kReadBlock];
    size_t n;
    bool done, stalled = false;
    {
      std::lock_guard<std::mutex> lock(s_->mu);
      n = s_->TakeLocked(buf, sizeof(buf));
      done = s_->phase == NetStream::Phase::Done && s_->size == 0;
      if (n == 0 && !done && GetTickCount64() - s_->lastData > s_->stallMs) stalled = done = true;
    }
    if (stalled && !endPushed_) {
      // A server that stopped sending: the stream ends with what it had. An https connection is
      // closed off the mixer thread.
      std::thread([s = s_] { s->Cancel(); }).detach();
    }
    s_->cv.notify_all();
    if (n > 0) {
      splitter_.Push(bassdsp::Bytes(buf, n));
      return true;
    }
    if (done && !endPushed_) {
      splitter_.EndOfStream();
      endPushed_ = true;
      return true;
    }
    if (done) ended_ = true;
    return false;
  }

  std::shared_ptr<NetStream> s_;
  bassdsp::MpegStreamInfo info_;
  uint64_t frames_ = kUnknown;
  size_t cushionBytes_ = 0;
  bool buffering_ = true;
  bassdsp::MpegFrameSplitter splitter_;
  AcmDecoder decoder_;
  std::vector<int16_t> pcm_;
  size_t pcmPos_ = 0;
  bool skipFirst_ = false;
  bool endPushed_ = false;
  bool ended_ = false;
};

// Waits until pred holds: 0, or BASS_ERROR_TIMEOUT when nothing arrived for idleMs or the open's
// bound passed, or BASS_ERROR_INIT when BASS_Free cut the open short.
template <class Pred>
int WaitFor(NetStream& s, std::unique_lock<std::mutex>& lock, DWORD idleMs,
            Clock::time_point deadline, Pred pred) {
  uint64_t seen = s.downloaded;
  auto idleEnd = Clock::now() + Ms(idleMs);
  while (!pred()) {
    if (s.cancelled) return BASS_ERROR_INIT;
    if (s.cv.wait_until(lock, std::min(idleEnd, deadline)) == std::cv_status::timeout && !pred()) {
      if (s.cancelled) return BASS_ERROR_INIT;
      if (Clock::now() >= deadline || s.downloaded == seen) return BASS_ERROR_TIMEOUT;
      seen = s.downloaded;
      idleEnd = Clock::now() + Ms(idleMs);
    }
  }
  return 0;
}

std::unique_ptr<Source> OpenOne(const std::string& url, uint32_t offset, DOWNLOADPROC* proc,
                                void* user, bassdsp::TagSet& tags, int& err, std::string& next,
                                DWORD timeout, Clock::time_point deadline) {
  auto s = std::make_shared<NetStream>();
  s->stallMs = 3 * timeout;
  s->proc = proc;
  s->user = user;
  OpenRegistration registration(s.get());
  std::thread(Download, s, url, offset, timeout, deadline).detach();

  auto fail = [&](int code) -> std::unique_ptr<Source> {
    s->Cancel();
    s->AwaitCallbacks();
    err = code;
    return nullptr;
  };
  std::unique_lock<std::mutex> lock(s->mu);
  auto ended = [&] { return s->phase == NetStream::Phase::Done; };
  // The download thread times the connection and the head out itself and says why.
  int e = WaitFor(*s, lock, MsUntil(deadline), deadline,
                  [&] { return s->phase != NetStream::Phase::Connecting; });
  if (!e) e = s->error;
  if (e) {
    lock.unlock();
    return fail(e);
  }

  if (LooksLikePlaylist(s->address, s->contentType)) {
    if (!L().netPlaylist.load()) {
      lock.unlock();
      return fail(BASS_ERROR_FILEFORM);
    }
    if (int w = WaitFor(*s, lock, timeout, deadline,
                        [&] { return ended() || s->size >= kMaxPlaylistBytes; })) {
      lock.unlock();
      return fail(w);
    }
    std::string body(std::min(s->size, kMaxPlaylistBytes), '\0');
    s->PeekLocked(reinterpret_cast<uint8_t*>(body.data()), body.size());
    const std::string base = s->address;
    lock.unlock();
    next = bassdsp::FirstPlaylistEntry(body, base);
    return fail(next.empty() ? BASS_ERROR_FILEFORM : 0);
  }

  // An ID3v2 tag first: read for its texts (up to a bound) and dropped.
  uint64_t tagBytes = 0;
  if (int w = WaitFor(*s, lock, timeout, deadline, [&] { return ended() || s->size >= 10; })) {
    lock.unlock();
    return fail(w);
  }
  {
    uint8_t head[10];
    const size_t n = s->PeekLocked(head, sizeof(head));
    tagBytes = bassdsp::Id3v2TagSize(bassdsp::Bytes(head, n));
  }
  if (tagBytes > 0) {
    std::vector<uint8_t> tag;
    uint64_t left = tagBytes;
    while (left > 0) {
      if (int w = WaitFor(*s, lock, timeout, deadline, [&] { return ended() || s->size > 0; })) {
        lock.unlock();
        return fail(w);
      }
      if (s->size == 0) break;  // the body ended inside the tag
      const size_t n = static_cast<size_t>(std::min<uint64_t>(left, s->size));
      const size_t keep = std::min(n, kMaxTagBytes - std::min(kMaxTagBytes, tag.size()));
      const size_t at = tag.size();
      tag.resize(at + keep);
      s->PeekLocked(tag.data() + at, keep);
      s->TakeLocked(nullptr, n);
      left -= n;
      s->cv.notify_all();
    }
    bassdsp::ReadId3v2(tag, tags);
  }

  // The first frames decide the format; each arrival is looked at, so a slow stream opens as
  // soon as its first frames are in.
  bassdsp::MpegStreamInfo info;
  const uint64_t rest = s->contentLength == kUnknown || s->contentLength < tagBytes
                            ? UINT64_MAX
                            : s->contentLength - tagBytes;
  std::vector<uint8_t> probe;
  for (size_t seen = 0;;) {
    if (int w = WaitFor(*s, lock, timeout, deadline,
                        [&] { return ended() || s->size > seen || s->size >= kProbeBytes; })) {
      lock.unlock();
      return fail(w);
    }
    probe.resize(std::min(s->size, kProbeBytes));
    s->PeekLocked(probe.data(), probe.size());
    const bool all = ended();
    const bassdsp::ParseError pe =
        bassdsp::ProbeMpeg(probe, all ? probe.size() : rest, false, info);
    if (pe == bassdsp::ParseError::None) break;
    if (pe != bassdsp::ParseError::NeedMore || all || probe.size() >= kProbeBytes) {
      lock.unlock();
      return fail(BASS_ERROR_FILEFORM);
    }
    seen = probe.size();
  }
  const uint32_t prebuf = L().netPrebufPercent.load();
  if (prebuf > 0) {
    // A share of five seconds of the stream (or of the ring, when that holds less).
    const size_t fiveSeconds = size_t(info.header.bitrateKbps) * 125 * 5;
    const size_t want = std::min(kRingBytes, fiveSeconds) * prebuf / 100;
    WaitFor(*s, lock, timeout, deadline, [&] { return ended() || s->size >= want; });
  }
  lock.unlock();
  auto source = std::make_unique<NetMpegSource>(s, info);
  if (int oe = source->Open()) return fail(oe);
  return source;
}

}  // namespace

void CancelOpensInFlight() {
  std::lock_guard<std::mutex> lock(g_opensMu);
  for (NetStream* s : g_opens) s->Cancel();
}

std::unique_ptr<Source> OpenUrlSource(const std::string& url, uint32_t offset, DOWNLOADPROC* proc,
                                      void* user, bassdsp::TagSet& tags, int& err) {
  if (!bassdsp::IsInternetAddress(url)) {
    err = BASS_ERROR_FILEOPEN;
    return nullptr;
  }
  DWORD timeout = L().netTimeoutMs.load();
  if (timeout == 0) timeout = 5000;
  const Clock::time_point deadline = Clock::now() + Ms(timeout) + Ms(kOpenMarginMs);
  std::string address = url;
  // A play list's entry may itself be a play list, once.
  for (int depth = 0; depth < 2; ++depth) {
    std::string next;
    std::unique_ptr<Source> s =
        OpenOne(address, depth ? 0 : offset, proc, user, tags, err, next, timeout, deadline);
    if (s || next.empty()) return s;
    address = next;
  }
  err = BASS_ERROR_FILEFORM;
  return nullptr;
}

}  // namespace vlbass
