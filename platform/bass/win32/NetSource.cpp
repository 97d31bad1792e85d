// Internet streams over http and https (WinINet).
//
// A download thread per stream reads the body in blocks, hands each block to the download
// callback and puts it into a ring of fixed size that the decoder drains; when the ring is full
// the thread waits, so an endless body costs no more memory than the ring. The opener waits (with
// the connect time-out for every step that makes no progress) until the server answered and the
// first frames show the format, then returns: playback does not wait for a pre-buffer unless one
// is configured. A play-list address (.pls, .m3u, or a play-list content type) is read whole (up to
// 64 KB) and its first entry opened instead.
//
// Freeing the stream marks it cancelled and closes its connection; the thread ends on its own
// (it holds its share of the state), and the download callback is not called again once the
// free has returned.
#include <windows.h>
// clang-format off
#include <wininet.h>
// clang-format on

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/bass/win32/Internal.h"

namespace vlbass {
namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kRingBytes = 512 * 1024;
constexpr size_t kReadBlock = 16 * 1024;
constexpr size_t kMaxPlaylistBytes = 64 * 1024;
constexpr size_t kMaxTagBytes = 1024 * 1024;
constexpr size_t kProbeBytes = 64 * 1024;

struct NetStream {
  std::mutex mu;
  std::condition_variable cv;
  // Guarded by mu.
  std::vector<uint8_t> ring = std::vector<uint8_t>(kRingBytes);
  size_t head = 0;  // oldest byte
  size_t size = 0;
  enum class Phase { Connecting, Receiving, Done } phase = Phase::Connecting;
  int error = 0;  // set when the connection failed before the body
  // Set under mu; the download thread also reads it under callbackMu alone.
  std::atomic<bool> cancelled{false};
  uint64_t downloaded = 0;
  uint64_t consumed = 0;
  uint64_t contentLength = kUnknown;
  std::string contentType;
  HINTERNET session = nullptr;           // closed by Cancel to cut a blocked read short
  uint64_t lastData = GetTickCount64();  // when the last block arrived
  DWORD stallMs = 0;  // a playing stream that waits longer than this for data ends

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

bool StartsWithNoCase(const std::string& s, const char* prefix) {
  const size_t n = std::strlen(prefix);
  return s.size() >= n && _strnicmp(s.c_str(), prefix, n) == 0;
}

bool IsInternetAddress(const std::string& url) {
  return StartsWithNoCase(url, "http://") || StartsWithNoCase(url, "https://");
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

std::string QueryString(HINTERNET req, DWORD what) {
  char buf[256];
  DWORD size = sizeof(buf);
  if (!HttpQueryInfoA(req, what, buf, &size, nullptr)) return {};
  return std::string(buf, std::min<DWORD>(size, sizeof(buf)));
}

void Download(std::shared_ptr<NetStream> s, std::string url, uint32_t offset, DWORD timeoutMs) {
  s->threadId = GetCurrentThreadId();
  HINTERNET session = InternetOpenA("Veloro", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
  HINTERNET req = nullptr;
  int error = 0;
  bool callbacks = false;  // blocks go to the download callback (a play list's text does not)
  if (session) {
    for (DWORD opt : {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_RECEIVE_TIMEOUT,
                      INTERNET_OPTION_SEND_TIMEOUT})
      InternetSetOptionA(session, opt, &timeoutMs, sizeof(timeoutMs));
    std::lock_guard<std::mutex> lock(s->mu);
    if (s->cancelled) {
      InternetCloseHandle(session);
      return;
    }
    s->session = session;
  } else {
    error = BASS_ERROR_FILEOPEN;
  }
  if (!error) {
    std::string headers;
    if (offset) headers = "Range: bytes=" + std::to_string(offset) + "-\r\n";
    const DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE |
                        INTERNET_FLAG_PRAGMA_NOCACHE | INTERNET_FLAG_NO_COOKIES |
                        INTERNET_FLAG_NO_UI | INTERNET_FLAG_NO_AUTH;
    req = InternetOpenUrlA(session, url.c_str(), headers.empty() ? nullptr : headers.c_str(),
                           static_cast<DWORD>(headers.size()), flags, 0);
    if (!req) {
      error = MapInternetError(GetLastError());
    } else {
      DWORD status = 0, len = sizeof(status);
      if (!HttpQueryInfoA(req, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &len,
                          nullptr) ||
          status >= 400)
        error = BASS_ERROR_HTTP;
    }
  }
  {
    std::lock_guard<std::mutex> lock(s->mu);
    if (error) {
      s->error = error;
      s->phase = NetStream::Phase::Done;
    } else {
      const std::string length = QueryString(req, HTTP_QUERY_CONTENT_LENGTH);
      if (!length.empty()) s->contentLength = std::strtoull(length.c_str(), nullptr, 10);
      s->contentType = QueryString(req, HTTP_QUERY_CONTENT_TYPE);
      callbacks = s->proc && !LooksLikePlaylist(url, s->contentType);
      s->phase = NetStream::Phase::Receiving;
    }
  }
  s->cv.notify_all();

  std::vector<uint8_t> block(kReadBlock);
  while (!error) {
    DWORD n = 0;
    if (!InternetReadFile(req, block.data(), static_cast<DWORD>(block.size()), &n) || n == 0)
      break;  // the end of the body, a broken connection or a server that stopped sending
    {
      std::lock_guard<std::mutex> cb(s->callbackMu);
      if (s->cancelled) break;
      if (callbacks) s->proc(block.data(), n, s->user);
    }
    std::unique_lock<std::mutex> lock(s->mu);
    size_t done = 0;
    while (done < n) {
      s->cv.wait(lock, [&] { return s->cancelled || s->size < s->ring.size(); });
      if (s->cancelled) break;
      const size_t tail = (s->head + s->size) % s->ring.size();
      const size_t room = std::min(s->ring.size() - s->size, s->ring.size() - tail);
      const size_t k = std::min<size_t>(room, n - done);
      std::memcpy(s->ring.data() + tail, block.data() + done, k);
      s->size += k;
      s->downloaded += k;
      s->lastData = GetTickCount64();
      done += k;
      s->cv.notify_all();
    }
    if (s->cancelled) break;
  }
  {
    std::lock_guard<std::mutex> lock(s->mu);
    s->phase = NetStream::Phase::Done;
    if (req && s->session) InternetCloseHandle(req);
    if (s->session) InternetCloseHandle(s->session);
    s->session = nullptr;
  }
  s->cv.notify_all();
}

class NetMpegSource : public Source {
 public:
  NetMpegSource(std::shared_ptr<NetStream> s, const bassdsp::MpegStreamInfo& info,
                uint64_t tagBytes)
      : s_(std::move(s)), info_(info), tagBytes_(tagBytes) {
    splitter_.Reset(info.header);
    skipFirst_ = info.audioStart > info.firstFrame;  // a Xing/Info/VBRI frame, not audio
    if (info.frames > 0) frames_ = info.Samples();
  }
  int Open() { return decoder_.Open(info_.header); }

  uint32_t Rate() const override { return info_.header.sampleRate; }
  uint64_t Frames() const override { return frames_; }

  size_t Read(float* out, size_t frames) override {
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
      if (!Fill()) break;
    }
    return done;
  }

  bool Ended() const override { return ended_; }
  bool Seek(uint64_t) override { return false; }

  uint64_t FilePosition(uint32_t mode) const override {
    std::lock_guard<std::mutex> lock(s_->mu);
    switch (mode) {
      case BASS_FILEPOS_CURRENT:
        return tagBytes_ + s_->consumed;
      case BASS_FILEPOS_DOWNLOAD:
        return tagBytes_ + s_->downloaded;
      case BASS_FILEPOS_END:
        return s_->contentLength;
    }
    return kUnknown;
  }

  void Cancel() override { s_->Cancel(); }
  void AwaitCallbacks() override { s_->AwaitCallbacks(); }

 private:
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
      // A server that stopped sending: the stream ends with what it had. The connection is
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
  uint64_t tagBytes_;
  uint64_t frames_ = kUnknown;
  bassdsp::MpegFrameSplitter splitter_;
  AcmDecoder decoder_;
  std::vector<int16_t> pcm_;
  size_t pcmPos_ = 0;
  bool skipFirst_ = false;
  bool endPushed_ = false;
  bool ended_ = false;
};

// The first entry of a .pls or .m3u text, made absolute against the list's own address; empty
// when there is no internet address in it.
std::string FirstPlaylistEntry(const std::string& body, const std::string& base) {
  size_t pos = 0;
  while (pos < body.size()) {
    size_t end = body.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = body.size();
    std::string line = body.substr(pos, end - pos);
    pos = end + 1;
    const size_t a = line.find_first_not_of(" \t");
    if (a == std::string::npos) continue;
    line = line.substr(a, line.find_last_not_of(" \t") - a + 1);
    if (line[0] == '#' || line[0] == '[') continue;
    const size_t eq = line.find('=');
    if (StartsWithNoCase(line, "file") && eq != std::string::npos)
      line = line.substr(eq + 1);
    else if (eq != std::string::npos && line.find("://") == std::string::npos)
      continue;  // another key of a .pls
    if (IsInternetAddress(line)) return line;
    if (line.find(':') != std::string::npos || line[0] == '\\') continue;  // not a web address
    const size_t slash = base.rfind('/');
    return base.substr(0, slash + 1) + line;
  }
  return {};
}

// Waits until pred holds. False when nothing arrived for timeoutMs, or the stream was cut off.
template <class Pred>
bool WaitFor(NetStream& s, std::unique_lock<std::mutex>& lock, DWORD timeoutMs, Pred pred) {
  uint64_t seen = s.downloaded;
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!pred()) {
    if (s.cancelled) return false;
    if (s.cv.wait_until(lock, deadline) == std::cv_status::timeout && !pred()) {
      if (s.downloaded == seen) return false;
      seen = s.downloaded;
      deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    }
  }
  return true;
}

std::unique_ptr<Source> OpenOne(const std::string& url, uint32_t offset, DOWNLOADPROC* proc,
                                void* user, bassdsp::TagSet& tags, int& err, std::string& next) {
  DWORD timeout = L().netTimeoutMs.load();
  if (timeout == 0) timeout = 5000;
  auto s = std::make_shared<NetStream>();
  s->stallMs = 3 * timeout;
  s->proc = proc;
  s->user = user;
  std::thread(Download, s, url, offset, timeout).detach();

  auto fail = [&](int code) -> std::unique_ptr<Source> {
    s->Cancel();
    s->AwaitCallbacks();
    err = code;
    return nullptr;
  };
  std::unique_lock<std::mutex> lock(s->mu);
  if (!WaitFor(*s, lock, timeout, [&] { return s->phase != NetStream::Phase::Connecting; })) {
    lock.unlock();
    return fail(BASS_ERROR_TIMEOUT);
  }
  if (s->error) {
    lock.unlock();
    return fail(s->error);
  }
  auto ended = [&] { return s->phase == NetStream::Phase::Done; };

  if (LooksLikePlaylist(url, s->contentType)) {
    if (!L().netPlaylist.load()) {
      lock.unlock();
      return fail(BASS_ERROR_FILEFORM);
    }
    if (!WaitFor(*s, lock, timeout, [&] { return ended() || s->size >= kMaxPlaylistBytes; })) {
      lock.unlock();
      return fail(BASS_ERROR_TIMEOUT);
    }
    std::string body(std::min(s->size, kMaxPlaylistBytes), '\0');
    s->PeekLocked(reinterpret_cast<uint8_t*>(body.data()), body.size());
    lock.unlock();
    next = FirstPlaylistEntry(body, url);
    return fail(next.empty() ? BASS_ERROR_FILEFORM : 0);
  }

  // An ID3v2 tag first: read for its texts (up to a bound) and dropped.
  uint64_t tagBytes = 0;
  if (!WaitFor(*s, lock, timeout, [&] { return ended() || s->size >= 10; })) {
    lock.unlock();
    return fail(BASS_ERROR_TIMEOUT);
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
      if (!WaitFor(*s, lock, timeout, [&] { return ended() || s->size > 0; })) {
        lock.unlock();
        return fail(BASS_ERROR_TIMEOUT);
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

  // The first frames decide the format.
  bassdsp::MpegStreamInfo info;
  const uint64_t rest = s->contentLength == kUnknown || s->contentLength < tagBytes
                            ? UINT64_MAX
                            : s->contentLength - tagBytes;
  std::vector<uint8_t> probe;
  for (size_t want = 4096;; want = std::min(want * 2, kProbeBytes)) {
    if (!WaitFor(*s, lock, timeout, [&] { return ended() || s->size >= want; })) {
      lock.unlock();
      return fail(BASS_ERROR_TIMEOUT);
    }
    probe.resize(std::min(s->size, kProbeBytes));
    s->PeekLocked(probe.data(), probe.size());
    const bool all = ended();
    const bassdsp::ParseError e = bassdsp::ProbeMpeg(probe, all ? probe.size() : rest, false, info);
    if (e == bassdsp::ParseError::None) break;
    if (e != bassdsp::ParseError::NeedMore || all || probe.size() >= kProbeBytes) {
      lock.unlock();
      return fail(BASS_ERROR_FILEFORM);
    }
  }
  const uint32_t prebuf = L().netPrebufPercent.load();
  if (prebuf > 0) {
    // A share of five seconds of the stream (or of the ring, when that holds less).
    const size_t fiveSeconds = size_t(info.header.bitrateKbps) * 125 * 5;
    const size_t want = std::min(kRingBytes, fiveSeconds) * prebuf / 100;
    WaitFor(*s, lock, timeout, [&] { return ended() || s->size >= want; });
  }
  lock.unlock();
  auto source = std::make_unique<NetMpegSource>(s, info, tagBytes);
  if (int e = source->Open()) return fail(e);
  return source;
}

}  // namespace

std::unique_ptr<Source> OpenUrlSource(const std::string& url, uint32_t offset, DOWNLOADPROC* proc,
                                      void* user, bassdsp::TagSet& tags, int& err) {
  if (!IsInternetAddress(url)) {
    err = BASS_ERROR_FILEOPEN;
    return nullptr;
  }
  std::string address = url;
  // A play list's entry may itself be a play list, once.
  for (int depth = 0; depth < 2; ++depth) {
    std::string next;
    std::unique_ptr<Source> s = OpenOne(address, depth ? 0 : offset, proc, user, tags, err, next);
    if (s || next.empty()) return s;
    address = next;
  }
  err = BASS_ERROR_FILEFORM;
  return nullptr;
}

}  // namespace vlbass
