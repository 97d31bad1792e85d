// A URL download that a test drives, in place of the system's. Each download call blocks its
// thread until the test tells it what happens: progress reports (passed to the callback on the
// downloading thread, its answers recorded) and the end (a result code, and on S_OK the bytes
// written to the file). It is the default downloader of the native build; Install() puts it in
// place anywhere else.
//
// How a test drives it (on the UI thread of a vcl::ManualLoop):
//
//   net::fake::Reset();                        // SetUp: forget earlier calls
//   ... the code under test starts a download thread ...
//   auto d = net::fake::Next();                // the next call that began; waits for it
//   EXPECT_EQ(d->Url(), u"http://...");        // and d->File()
//   HRESULT a = d->Report(10, 100);            // one progress report and the callback's answer
//   d->Finish(S_OK, "bytes of the file");      // writes the file; the call returns S_OK
//   d->Finish(INET_E_RESOURCE_NOT_FOUND);      // or: the call fails with that code
//   d->WaitEnded();                            // the call has returned
//   net::fake::Reset();                        // TearDown: ends the calls still open (E_ABORT)
//
// Every wait here, when made on the UI thread, runs the UI loop's hand-overs meanwhile, so a
// download thread's Synchronize calls are served while the test waits. Report answers E_ABORT,
// the call then returns E_ABORT at once and later steps are ignored, as the system does.
//
// For many downloads at once, SetAuto makes each new call run a script by itself, without Next.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/net/UrlDownload.h"

namespace net::fake {

struct Step {
  bool finish = false;    // false: a progress report
  uint32_t progress = 0;  // a report's two numbers
  uint32_t progressMax = 0;
  HRESULT result = S_OK;  // the end's result
  std::string contents;   // written to the file when the result is S_OK
};

class Download {
 public:
  const std::u16string& Url() const { return url_; }
  const std::u16string& File() const { return file_; }

  // Queues a progress report; returns at once.
  void Progress(uint32_t progress, uint32_t progressMax);
  // Queues a report and waits for the callback's answer.
  HRESULT Report(uint32_t progress, uint32_t progressMax, unsigned timeoutMs = 10000);
  // Queues the end of the call.
  void Finish(HRESULT result, std::string contents = {});
  // Waits until the call has returned; false on timeout.
  bool WaitEnded(unsigned timeoutMs = 10000);

  // The callback's answers so far, one per report, and whether the call has returned.
  std::vector<HRESULT> Answers() const;
  bool Ended() const;
  HRESULT Result() const;

  Download(std::u16string url, std::u16string file);
  // Runs the call on the downloading thread.
  HRESULT Run(IBindStatusCallback* callback, std::deque<Step> script);

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
  std::u16string url_;
  std::u16string file_;
};

// The fake as the downloader of this process.
void Install();
// Ends every call still open with E_ABORT, waits until they returned, and forgets all calls and
// the automatic script.
void Reset();
// Ends every call still open with E_ABORT and makes every later call end so at once, until the
// next Reset: a test's last step, so that threads still on their way to the download end too.
void AbortAll();
// The next call that began and was not taken yet; waits up to timeoutMs for it (null then).
std::shared_ptr<Download> Next(unsigned timeoutMs = 10000);
// URLs of every call made since Reset, in the order they began.
std::vector<std::u16string> Started();
// Calls running right now.
int Running();
// From now on each new call runs script(url, file) by itself and is not handed to Next.
void SetAuto(
    std::function<std::deque<Step>(const std::u16string& url, const std::u16string& file)> script);

// The downloader function itself.
HRESULT FakeUrlDownload(IUnknown* caller, const std::u16string& url, const std::u16string& file,
                        DWORD reserved, IBindStatusCallback* callback);

}  // namespace net::fake
