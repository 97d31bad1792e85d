/*
 * Stands in for the URL download in tests. Each call to FakeUrlDownload creates a Download,
 * records it in one process-wide registry and then blocks in Run on the calling thread, taking
 * queued steps until it reaches a finish step or gets an E_ABORT answer. The test queues steps
 * with Progress, Report and Finish, takes waiting calls with Next, and reads their answers and
 * results. Both sides share one mutex and one condition variable, and every change notifies all
 * waiters. SetAuto and AbortAll hand each new call a script in place of Next, and Reset ends open
 * calls with E_ABORT and waits for them before forgetting them.
 */
#include "platform/net/FakeDownloader.h"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "platform/vcl/Vcl.h"

namespace net::fake {

namespace {

using Clock = std::chrono::steady_clock;

// BINDSTATUS_DOWNLOADINGDATA: the status code of a report while data arrives.
constexpr ULONG kDownloadingData = 5;

// Waits until done() holds (checked under lock), serving the UI loop's hand-overs meanwhile when
// called on the UI thread, so a download thread waiting in Synchronize is not stuck.
bool WaitFor(std::mutex& mu, std::condition_variable& cv, const std::function<bool()>& done,
             unsigned timeoutMs) {
  // The deadline is fixed once, so repeated turns of the UI loop below do not extend the total
  // wait.
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  vcl::UiLoop* ui = vcl::InstalledUi();
  const bool onUi = ui && ui->IsUiThread();
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mu);
      if (done()) return true;
      if (Clock::now() >= deadline) return false;
      // Off the UI thread nothing needs serving, so the wait sleeps on the condition variable
      // until done or the deadline, and then reports done() as it stands.
      if (!onUi) {
        cv.wait_until(lock, deadline, done);
        return done();
      }
    }
    // The lock is released before the hand-over runs, so a download thread inside Synchronize can
    // take the mutex; the loop then checks done() and the deadline again.
    ui->ProcessHandOvers(1);
  }
}

// Process-wide state guarded by mu. running counts the calls currently inside FakeUrlDownload.
// autoScript, when set, supplies each new call's steps and keeps the call out of waiting.
struct Registry {
  std::mutex mu;
  std::condition_variable cv;
  std::deque<std::shared_ptr<Download>> waiting;  // begun, not taken by Next
  std::vector<std::shared_ptr<Download>> all;     // begun since Reset
  std::vector<std::u16string> started;
  int running = 0;
  std::function<std::deque<Step>(const std::u16string&, const std::u16string&)> autoScript;
};

Registry& R() {
  static Registry* r = new Registry;  // never destroyed: detached threads may still use it
  return *r;
}

}  // namespace

// Shared between the Download and the lambdas that wait on it. steps is consumed front first by
// Run. answers gets one entry per progress step in the order they ran. ended and result are set
// once, when Run returns.
struct Download::Impl {
  std::deque<Step> steps;
  std::vector<HRESULT> answers;
  bool ended = false;
  HRESULT result = S_OK;
};

Download::Download(std::u16string url, std::u16string file)
    : impl_(std::make_shared<Impl>()), url_(std::move(url)), file_(std::move(file)) {}

void Download::Progress(uint32_t progress, uint32_t progressMax) {
  std::lock_guard<std::mutex> lock(R().mu);
  Step s;
  s.progress = progress;
  s.progressMax = progressMax;
  impl_->steps.push_back(s);
  R().cv.notify_all();
}

HRESULT Download::Report(uint32_t progress, uint32_t progressMax, unsigned timeoutMs) {
  size_t before;
  {
    std::lock_guard<std::mutex> lock(R().mu);
    // The answer count before queuing locates this report's answer. For example, with two answers
    // already recorded, this report's answer is answers[2]; this holds only when no earlier queued
    // report is still unanswered.
    before = impl_->answers.size();
  }
  Progress(progress, progressMax);
  auto impl = impl_;
  if (!WaitFor(
          R().mu, R().cv, [&] { return impl->answers.size() > before || impl->ended; }, timeoutMs))
    return E_FAIL;
  std::lock_guard<std::mutex> lock(R().mu);
  // If the call ended without answering, for example because a finish step ran first, the result
  // is E_FAIL.
  return impl->answers.size() > before ? impl->answers[before] : E_FAIL;
}

void Download::Finish(HRESULT result, std::string contents) {
  std::lock_guard<std::mutex> lock(R().mu);
  Step s;
  s.finish = true;
  s.result = result;
  s.contents = std::move(contents);
  impl_->steps.push_back(std::move(s));
  R().cv.notify_all();
}

bool Download::WaitEnded(unsigned timeoutMs) {
  auto impl = impl_;
  return WaitFor(
      R().mu, R().cv, [&] { return impl->ended; }, timeoutMs);
}

std::vector<HRESULT> Download::Answers() const {
  std::lock_guard<std::mutex> lock(R().mu);
  return impl_->answers;
}

bool Download::Ended() const {
  std::lock_guard<std::mutex> lock(R().mu);
  return impl_->ended;
}

HRESULT Download::Result() const {
  std::lock_guard<std::mutex> lock(R().mu);
  return impl_->result;
}

HRESULT Download::Run(IBindStatusCallback* cb, std::deque<Step> script) {
  // The system's side of the call: it holds its own reference while it uses the callback and
  // makes the calls a download makes around its progress reports.
  if (cb) {
    // The call holds its own reference for the whole download and drops it after OnStopBinding.
    cb->AddRef();
    cb->OnStartBinding(0, nullptr);
    LONG priority = 0;
    cb->GetPriority(&priority);
    DWORD flags = 0;
    cb->GetBindInfo(&flags, nullptr);
  }
  {
    std::lock_guard<std::mutex> lock(R().mu);
    // Script steps go after any steps the test already queued on this Download.
    for (auto& s : script) impl_->steps.push_back(std::move(s));
  }
  HRESULT result = S_OK;
  for (;;) {
    Step step;
    {
      std::unique_lock<std::mutex> lock(R().mu);
      // There is no timeout here: a call without a finish step blocks until a test, Reset or
      // AbortAll queues one.
      R().cv.wait(lock, [&] { return !impl_->steps.empty(); });
      step = std::move(impl_->steps.front());
      impl_->steps.pop_front();
    }
    if (step.finish) {
      result = step.result;
      // Only S_OK writes the file, truncating any old one; empty contents leave an empty file. A
      // failed write turns the result into INET_E_DOWNLOAD_FAILURE.
      if (result == S_OK) {
        std::ofstream out(std::filesystem::path(file_), std::ios::binary | std::ios::trunc);
        out.write(step.contents.data(), static_cast<std::streamsize>(step.contents.size()));
        if (!out) result = INET_E_DOWNLOAD_FAILURE;
      }
      break;
    }
    // With no callback, every report is answered S_OK.
    const HRESULT answer =
        cb ? cb->OnProgress(step.progress, step.progressMax, kDownloadingData, nullptr) : S_OK;
    {
      std::lock_guard<std::mutex> lock(R().mu);
      impl_->answers.push_back(answer);
      R().cv.notify_all();
    }
    // Only E_ABORT stops the call; any other answer is recorded and the next step runs.
    if (answer == E_ABORT) {
      result = E_ABORT;
      break;
    }
  }
  if (cb) {
    cb->OnStopBinding(result, nullptr);
    cb->Release();
  }
  std::lock_guard<std::mutex> lock(R().mu);
  impl_->ended = true;
  impl_->result = result;
  // Steps still queued, such as a Finish sent by Reset after the call had ended, are dropped.
  impl_->steps.clear();
  R().cv.notify_all();
  return result;
}

HRESULT FakeUrlDownload(IUnknown*, const std::u16string& url, const std::u16string& file, DWORD,
                        IBindStatusCallback* callback) {
  auto d = std::make_shared<Download>(url, file);
  std::deque<Step> script;
  {
    std::lock_guard<std::mutex> lock(R().mu);
    // The registry keeps the shared pointer, so a Download returned by Next stays valid after the
    // call returns, until Reset.
    R().all.push_back(d);
    R().started.push_back(url);
    ++R().running;
    if (R().autoScript) {
      // The script runs while the registry lock is held, so it must not call any function of this
      // fake, because the mutex is not recursive.
      script = R().autoScript(url, file);
    } else {
      R().waiting.push_back(d);
    }
    R().cv.notify_all();
  }
  const HRESULT result = d->Run(callback, std::move(script));
  std::lock_guard<std::mutex> lock(R().mu);
  --R().running;
  R().cv.notify_all();
  return result;
}

void Install() {
  SetDownloader(&FakeUrlDownload);
}

void Reset() {
  std::vector<std::shared_ptr<Download>> open;
  {
    std::lock_guard<std::mutex> lock(R().mu);
    open = R().all;
    // The script is cleared first, so calls that begin from now on wait for Next again.
    R().autoScript = nullptr;
  }
  // The list is copied and the lock released, because Finish and WaitEnded take the lock
  // themselves.
  for (auto& d : open)
    if (!d->Ended()) d->Finish(E_ABORT);
  // Each wait uses the default timeout, and its result is ignored.
  for (auto& d : open) d->WaitEnded();
  std::lock_guard<std::mutex> lock(R().mu);
  R().all.clear();
  R().waiting.clear();
  R().started.clear();
}

void AbortAll() {
  std::vector<std::shared_ptr<Download>> open;
  {
    std::lock_guard<std::mutex> lock(R().mu);
    open = R().all;
    // The abort script is installed before open calls are ended, so a call that begins in between
    // still ends at once.
    R().autoScript = [](const std::u16string&, const std::u16string&) {
      Step abort;
      abort.finish = true;
      abort.result = E_ABORT;
      return std::deque<Step>{abort};
    };
  }
  for (auto& d : open)
    if (!d->Ended()) d->Finish(E_ABORT);
}

std::shared_ptr<Download> Next(unsigned timeoutMs) {
  // Calls come out in the order they began. The predicate runs under the registry lock, which
  // WaitFor holds while checking it.
  if (!WaitFor(
          R().mu, R().cv, [] { return !R().waiting.empty(); }, timeoutMs))
    return nullptr;
  std::lock_guard<std::mutex> lock(R().mu);
  auto d = R().waiting.front();
  R().waiting.pop_front();
  return d;
}

std::vector<std::u16string> Started() {
  std::lock_guard<std::mutex> lock(R().mu);
  return R().started;
}

int Running() {
  std::lock_guard<std::mutex> lock(R().mu);
  return R().running;
}

void SetAuto(
    std::function<std::deque<Step>(const std::u16string& url, const std::u16string& file)> script) {
  std::lock_guard<std::mutex> lock(R().mu);
  R().autoScript = std::move(script);
}

}  // namespace net::fake
