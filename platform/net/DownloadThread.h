// The download thread pattern shared by the cover-picture download (TFileDownLoadThread) and the
// setup download (TFileUpdateThread): a worker thread that downloads one URL into one file
// through the system's URL download, with a status-callback object that relays each progress
// report to the UI thread synchronously and answers the first report after a terminate request
// with E_ABORT. The two classes differ only in their names and in what the picture thread does
// on the UI thread between a successful download and OnComplete.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>

#include "platform/net/UrlDownload.h"
#include "platform/vcl/Vcl.h"

namespace net {

// The status-callback object: a COM object counted like the framework's TInterfacedObject (0
// references when made, freed by the Release that drops the last one). Its thread is not owned.
template <class Thread>
class TBindMonitor final : public IBindStatusCallback {
 public:
  explicit TBindMonitor(Thread* AThread) : FThread(AThread) {}
  TBindMonitor(const TBindMonitor&) = delete;
  TBindMonitor& operator=(const TBindMonitor&) = delete;

  // Answer the next progress report (and every later one) with E_ABORT. Download thread, or the
  // UI thread while the download thread waits for it.
  bool ShouldAbort() const { return FShouldAbort.load(); }
  void SetShouldAbort(bool value) { FShouldAbort.store(value); }
  ULONG RefCount() const { return refs_.load(); }

  // Only what the object implements: IUnknown and IBindStatusCallback.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) override {
    if (!ppvObject) return E_POINTER;
    if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IBindStatusCallback)) {
      *ppvObject = static_cast<IBindStatusCallback*>(this);
      AddRef();
      return S_OK;
    }
    *ppvObject = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

  HRESULT STDMETHODCALLTYPE OnStartBinding(DWORD, IBinding*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetPriority(LONG*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnLowResource(DWORD) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnProgress(ULONG ulProgress, ULONG ulProgressMax, ULONG,
                                       LPCWSTR) override {
    if (FThread) {
      // An exception must not unwind through the system's download code: it stops the
      // download, and the thread raises it again once the download call has returned.
      try {
        FThread->UpdateProgress(ulProgress, ulProgressMax);
      } catch (...) {
        FThread->RelayFailed(std::current_exception());
        FShouldAbort.store(true);
      }
    }
    return FShouldAbort.load() ? E_ABORT : S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnStopBinding(HRESULT, LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetBindInfo(DWORD*, BINDINFO*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnDataAvailable(DWORD, DWORD, FORMATETC*, STGMEDIUM*) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnObjectAvailable(REFIID, IUnknown*) override { return S_OK; }

 private:
  ~TBindMonitor() = default;  // through Release only

  std::atomic<bool> FShouldAbort{false};
  Thread* FThread;
  std::atomic<ULONG> refs_{0};
};

// The download thread. Self is the concrete class (final), which may define
// `void Downloaded()`: run on the UI thread after a successful download, before OnComplete, and
// `void EnterDownload()` / `void LeaveDownload()`: run on the download thread around the
// download call (to bound how many calls run at once).
template <class Self>
class TDownloadThread : public vcl::TThread {
 public:
  using ProcessEvent = std::function<void(Self* Sender, uint32_t Progress, uint32_t ProgressMax)>;
  using CompleteEvent = std::function<void(Self* Sender)>;
  using FailEvent = std::function<void(Self* Sender, int32_t Reason)>;
  using Monitor = TBindMonitor<Self>;

  // An owner that frees a running thread waits for its end first (the body uses the fields).
  ~TDownloadThread() override {
    if (Started() && !Finished()) {
      Terminate();
      WaitFor();
    }
    --LiveCount();
  }

  // Thread objects of this class that exist now (self-freeing ones included).
  static int Live() { return LiveCount().load(); }

  const std::u16string& SourceURL() const { return FSourceURL; }
  const std::u16string& SaveFileName() const { return FSaveFileName; }
  // The events, read and set on the UI thread; they are raised there too.
  const ProcessEvent& OnProcess() const { return FOnProcess; }
  void SetOnProcess(ProcessEvent e) { FOnProcess = std::move(e); }
  const CompleteEvent& OnComplete() const { return FOnComplete; }
  void SetOnComplete(CompleteEvent e) { FOnComplete = std::move(e); }
  const FailEvent& OnFail() const { return FOnFail; }
  void SetOnFail(FailEvent e) { FOnFail = std::move(e); }
  // Not started yet: created suspended, or with an event missing, and its creator has not
  // called Start.
  bool Suspended() const { return !Started(); }
  // The status-callback object while the download call runs, else null. Read it on the
  // download thread, or from OnProcess (the download thread waits meanwhile).
  Monitor* CurrentMonitor() const { return FMonitor; }
  // The latest report's numbers.
  uint32_t Progress() const { return FProgress; }
  uint32_t ProgressMax() const { return FProgressMax; }

  // Download thread: the monitor's relay of one progress report. Hands the report to OnProcess
  // on the UI thread and waits; a terminate request seen afterwards aborts the download.
  void UpdateProgress(uint32_t Progress, uint32_t ProgressMax) {
    FProgress = Progress;
    FProgressMax = ProgressMax;
    Synchronize([this] { DoProgress(); });
    if (Terminated() && FMonitor) FMonitor->SetShouldAbort(true);
  }
  // UI thread.
  void DoProgress() {
    if (FOnProcess) FOnProcess(self(), FProgress, FProgressMax);
  }
  // Download thread: what a progress report threw, raised again after the download call.
  void RelayFailed(std::exception_ptr e) {
    if (!relayError_) relayError_ = e;
  }

 protected:
  // The thread stays suspended when CreateSuspended is set or any event is missing; otherwise
  // the most derived constructor calls StartUnlessSuspended as its last step, so that every
  // field is set before the body can run.
  TDownloadThread(std::u16string ASrcURL, std::u16string ASaveFileName, ProcessEvent AProgressEvent,
                  CompleteEvent ACompleteEvent, FailEvent AFailEvent, bool CreateSuspended)
      : vcl::TThread(true),
        FSourceURL(std::move(ASrcURL)),
        FSaveFileName(std::move(ASaveFileName)),
        FOnProcess(std::move(AProgressEvent)),
        FOnComplete(std::move(ACompleteEvent)),
        FOnFail(std::move(AFailEvent)) {
    ++LiveCount();
    stayAsleep_ = CreateSuspended || !FOnProcess || !FOnComplete || !FOnFail;
  }
  void StartUnlessSuspended() {
    if (!stayAsleep_) Start();
  }
  // Hidden by Self when it has something to do between the download and OnComplete.
  void Downloaded() {}
  void EnterDownload() {}
  void LeaveDownload() {}

  void Execute() override {
    Monitor* monitor = new Monitor(self());
    FMonitor = monitor;
    IBindStatusCallback* callback = monitor;
    callback->AddRef();
    struct Release {
      TDownloadThread* t;
      IBindStatusCallback* cb;
      ~Release() {
        t->FMonitor = nullptr;
        cb->Release();
      }
    } release{this, callback};
    self()->EnterDownload();
    HRESULT result;
    try {
      result = UrlDownloadToFile(nullptr, FSourceURL, FSaveFileName, 0, callback);
    } catch (...) {
      self()->LeaveDownload();
      throw;
    }
    self()->LeaveDownload();
    if (relayError_) std::rethrow_exception(relayError_);
    if (result == S_OK) {
      Synchronize([this] {
        self()->Downloaded();
        if (FOnComplete) FOnComplete(self());
      });
    } else {
      Synchronize([this, result] {
        if (FOnFail) FOnFail(self(), static_cast<int32_t>(result));
      });
    }
  }

 private:
  Self* self() { return static_cast<Self*>(this); }
  static std::atomic<int>& LiveCount() {
    static std::atomic<int> n{0};
    return n;
  }

  std::u16string FSourceURL;
  std::u16string FSaveFileName;
  uint32_t FProgress = 0;
  uint32_t FProgressMax = 0;
  ProcessEvent FOnProcess;
  CompleteEvent FOnComplete;
  FailEvent FOnFail;
  Monitor* FMonitor = nullptr;
  bool stayAsleep_ = true;
  std::exception_ptr relayError_;
};

}  // namespace net
