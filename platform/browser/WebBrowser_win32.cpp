/*
 * Hosts the system's browser control in a child window of a given parent and connects it to the
 * portable WebBrowser. Create registers a window class, makes the host window, creates the
 * control, gives it a client site, activates it in place and connects an event sink. The site,
 * frame and sink are reference-counted COM objects that point back at Impl, and the destructor
 * detaches them before the control lets them go. Keyboard messages reach the control first,
 * through the program's own loop or a message hook, for the first browser on a thread. FromVariant
 * and ToVariant convert between COM VARIANTs and the portable Variant, both for events and for
 * navigation.
 */
#include "platform/browser/WebBrowser_win32.h"

#include <exdisp.h>
#include <exdispid.h>
#include <mshtmhst.h>
#include <ole2.h>
#include <oleidl.h>

#include "platform/browser/HostSettings.h"
#include "platform/vcl/Win32Loop.h"

namespace browser {

// The portable settings spell out the page engine's numbers; they must be the engine's own.
static_assert(kHostFlags ==
              static_cast<uint32_t>(DOCHOSTUIFLAG_NO3DBORDER |
                                    DOCHOSTUIFLAG_ENABLE_FORMS_AUTOCOMPLETE |
                                    DOCHOSTUIFLAG_IME_ENABLE_RECONVERSION | DOCHOSTUIFLAG_THEME));
// Each id the portable rule must suppress is checked against the engine's own constant, so a
// change to ContextMenuSuppressed that lets one through fails to compile.
static_assert(ContextMenuSuppressed(CONTEXT_MENU_DEFAULT) &&
              ContextMenuSuppressed(CONTEXT_MENU_IMAGE) &&
              ContextMenuSuppressed(CONTEXT_MENU_CONTROL) &&
              ContextMenuSuppressed(CONTEXT_MENU_TABLE) &&
              ContextMenuSuppressed(CONTEXT_MENU_ANCHOR) &&
              ContextMenuSuppressed(CONTEXT_MENU_UNKNOWN) &&
              ContextMenuSuppressed(CONTEXT_MENU_IMGDYNSRC));
// The kept menus are checked the same way: selected text, both scroll bars and media.
static_assert(!ContextMenuSuppressed(CONTEXT_MENU_TEXTSELECT) &&
              !ContextMenuSuppressed(CONTEXT_MENU_VSCROLL) &&
              !ContextMenuSuppressed(CONTEXT_MENU_HSCROLL) &&
              !ContextMenuSuppressed(CONTEXT_MENU_MEDIA));

namespace {

// Registered once per module; a later browser finds the class already there and reuses it.
const wchar_t kHostClass[] = L"VlWebHost";

// Releases one reference and nulls the pointer, so a second call on the same member does nothing.
template <class T>
void SafeRelease(T*& p) {
  if (p) {
    p->Release();
    p = nullptr;
  }
}

// Reinterprets the UTF-16 text as wchar_t without copying; wchar_t is 16 bits on Windows, so the
// code units match. The pointer is valid only as long as s is.
const wchar_t* W(const std::u16string& s) {
  return reinterpret_cast<const wchar_t*>(s.c_str());
}

// Copies exactly n code units, so a BSTR with embedded nulls keeps them; the caller supplies the
// length.
std::u16string U(const wchar_t* s, size_t n) {
  return std::u16string(reinterpret_cast<const char16_t*>(s), n);
}

// Reference counting shared by the three COM objects below; each keeps a pointer to the browser
// that is cleared when the browser goes, since the control may hold on to them for a while.
class RefCounted {
 protected:
  virtual ~RefCounted() = default;
  ULONG AddRefImpl() { return InterlockedIncrement(&refs_); }
  ULONG ReleaseImpl() {
    ULONG n = InterlockedDecrement(&refs_);
    // The last Release deletes the object through the virtual destructor, whichever COM interface
    // it came through.
    if (n == 0) delete this;
    return n;
  }

 private:
  // Starts at one: the creator holds that reference and gives it up with SafeRelease in the
  // browser's destructor.
  LONG refs_ = 1;
};

// The page or frame object of an event, able to navigate itself.
class DispFrame : public WebFrame {
 public:
  explicit DispFrame(IDispatch* disp) : disp_(disp) {}
  bool Navigate2(const std::u16string& url, const Variant& flags, const Variant& targetFrameName,
                 const Variant& postData, const Variant& headers) override {
    // No page object came with the event, so there is nothing to navigate.
    if (!disp_) return false;
    IWebBrowser2* wb = nullptr;
    // The navigation goes through this page or frame's own IWebBrowser2, so a frame navigates
    // itself and not the top page.
    if (FAILED(disp_->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(&wb))) || !wb)
      return false;
    // Each VARIANT made here is owned by this method; a monostate gives VT_EMPTY.
    VARIANT vUrl = ToVariant(url), vFlags = ToVariant(flags), vTarget = ToVariant(targetFrameName),
            vPost = ToVariant(postData), vHeaders = ToVariant(headers);
    HRESULT hr = wb->Navigate2(&vUrl, &vFlags, &vTarget, &vPost, &vHeaders);
    // Cleared whether or not the call succeeded, freeing any BSTR or SAFEARRAY that ToVariant
    // allocated.
    VariantClear(&vUrl);
    VariantClear(&vFlags);
    VariantClear(&vTarget);
    VariantClear(&vPost);
    VariantClear(&vHeaders);
    wb->Release();
    return SUCCEEDED(hr);
  }

 private:
  // No reference is taken: a DispFrame is made on the stack for one handler call only.
  IDispatch* disp_;
};

}  // namespace

struct Win32WebBrowser::Impl {
  class Site;
  class Frame;
  class Sink;

  // The browser this belongs to; its hwnd_ is the host window that the site reports.
  Win32WebBrowser* owner = nullptr;
  Site* site = nullptr;
  Frame* frame = nullptr;
  Sink* sink = nullptr;
  // ole and wb are the same control under two interfaces, each holding its own reference.
  IOleObject* ole = nullptr;
  IWebBrowser2* wb = nullptr;
  // The event connection and its cookie, kept for Unadvise in the destructor; cp stays null when
  // Advise failed.
  IConnectionPoint* cp = nullptr;
  DWORD cookie = 0;
  // The WH_GETMESSAGE hook, set only when no Win32Loop serves this thread.
  HHOOK hook = nullptr;
  vcl::Win32Loop* loop = nullptr;  // the loop that gives us keys first, instead of the hook

  // The root ancestor of the host window; the in-place frame reports it as the frame window.
  HWND TopWindow() const { return GetAncestor(owner->hwnd_, GA_ROOT); }
  void BeforeNavigate2(DISPPARAMS* p);
  // Static because a hook procedure has no object; it finds the browser through tKeyTarget.
  static LRESULT CALLBACK GetMsgHook(int code, WPARAM wp, LPARAM lp);
  bool PreTranslate(MSG* msg);
};

namespace {
// The browser whose control gets keyboard messages first; one per UI thread is enough here.
thread_local Win32WebBrowser::Impl* tKeyTarget = nullptr;
}  // namespace

// The client site: in-place site and document host of the control.
class Win32WebBrowser::Impl::Site : public IOleClientSite,
                                    public IOleInPlaceSite,
                                    public IDocHostUIHandler,
                                    RefCounted {
 public:
  explicit Site(Impl* impl) : impl_(impl) {}
  // After Detach, every method that reads impl_ answers as if no browser were there: no window, no
  // in-place activation, no frame.
  void Detach() { impl_ = nullptr; }

  // IUnknown
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    // IOleWindow is answered by the IOleInPlaceSite base, which derives from it; each success adds
    // a reference for the caller.
    if (riid == IID_IUnknown || riid == IID_IOleClientSite)
      *ppv = static_cast<IOleClientSite*>(this);
    else if (riid == IID_IOleWindow || riid == IID_IOleInPlaceSite)
      *ppv = static_cast<IOleInPlaceSite*>(this);
    else if (riid == IID_IDocHostUIHandler)
      *ppv = static_cast<IDocHostUIHandler*>(this);
    else {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return AddRefImpl(); }
  STDMETHODIMP_(ULONG) Release() override { return ReleaseImpl(); }

  // IOleClientSite
  STDMETHODIMP SaveObject() override { return E_NOTIMPL; }
  STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker** ppmk) override {
    if (ppmk) *ppmk = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP GetContainer(IOleContainer** ppContainer) override {
    if (ppContainer) *ppContainer = nullptr;
    // No container object is offered; the out pointer is cleared first, as COM requires on
    // failure.
    return E_NOINTERFACE;
  }
  STDMETHODIMP ShowObject() override { return S_OK; }
  STDMETHODIMP OnShowWindow(BOOL) override { return S_OK; }
  STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }

  // IOleWindow / IOleInPlaceSite
  STDMETHODIMP GetWindow(HWND* phwnd) override {
    if (!phwnd) return E_POINTER;
    *phwnd = impl_ ? impl_->owner->hwnd_ : nullptr;
    // Fails once detached, so the control gets no window handle from a browser that is going away.
    return *phwnd ? S_OK : E_FAIL;
  }
  STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
  // S_FALSE after Detach refuses in-place activation.
  STDMETHODIMP CanInPlaceActivate() override { return impl_ ? S_OK : S_FALSE; }
  STDMETHODIMP OnInPlaceActivate() override { return S_OK; }
  STDMETHODIMP OnUIActivate() override { return S_OK; }
  STDMETHODIMP GetWindowContext(IOleInPlaceFrame** ppFrame, IOleInPlaceUIWindow** ppDoc,
                                LPRECT lprcPosRect, LPRECT lprcClipRect,
                                LPOLEINPLACEFRAMEINFO info) override;
  STDMETHODIMP Scroll(SIZE) override { return E_NOTIMPL; }
  STDMETHODIMP OnUIDeactivate(BOOL) override { return S_OK; }
  STDMETHODIMP OnInPlaceDeactivate() override { return S_OK; }
  STDMETHODIMP DiscardUndoState() override { return E_NOTIMPL; }
  STDMETHODIMP DeactivateAndUndo() override { return E_NOTIMPL; }
  STDMETHODIMP OnPosRectChange(LPCRECT lprcPosRect) override {
    IOleInPlaceObject* ip = nullptr;
    if (impl_ && impl_->ole &&
        SUCCEEDED(
            impl_->ole->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&ip))) &&
        ip) {
      // The same rectangle serves as position and clip, so nothing of the control is clipped.
      ip->SetObjectRects(lprcPosRect, lprcPosRect);
      ip->Release();
    }
    return S_OK;
  }

  // IDocHostUIHandler
  STDMETHODIMP ShowContextMenu(DWORD dwID, POINT*, IUnknown*, IDispatch*) override {
    // S_OK: handled here, so the engine shows nothing; S_FALSE: the engine shows its menu.
    return ContextMenuSuppressed(dwID) ? S_OK : S_FALSE;
  }
  STDMETHODIMP GetHostInfo(DOCHOSTUIINFO* info) override {
    if (!info) return E_POINTER;
    // kHostFlags is checked against the engine's own flags at the top of this file.
    info->dwFlags = kHostFlags;
    info->dwDoubleClick = DOCHOSTUIDBLCLK_DEFAULT;
    // No host style sheet or namespace is supplied.
    info->pchHostCss = nullptr;
    info->pchHostNS = nullptr;
    return S_OK;
  }
  STDMETHODIMP ShowUI(DWORD, IOleInPlaceActiveObject*, IOleCommandTarget*, IOleInPlaceFrame*,
                      IOleInPlaceUIWindow*) override {
    return S_OK;
  }
  STDMETHODIMP HideUI() override { return S_OK; }
  STDMETHODIMP UpdateUI() override { return S_OK; }
  STDMETHODIMP EnableModeless(BOOL) override { return S_OK; }
  STDMETHODIMP OnDocWindowActivate(BOOL) override { return S_OK; }
  STDMETHODIMP OnFrameWindowActivate(BOOL) override { return S_OK; }
  STDMETHODIMP ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) override { return S_OK; }
  STDMETHODIMP TranslateAccelerator(LPMSG msg, const GUID*, DWORD) override {
    // S_OK claims the key so the control does not act on it; S_FALSE lets it handle the key as
    // usual. GetKeyState gives the modifier state as of the message being processed.
    if (msg && (msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN) &&
        KeySwallowed(static_cast<uint32_t>(msg->wParam), GetKeyState(VK_CONTROL) < 0,
                     GetKeyState(VK_SHIFT) < 0, GetKeyState(VK_MENU) < 0))
      return S_OK;
    return S_FALSE;
  }
  STDMETHODIMP GetOptionKeyPath(LPOLESTR* pchKey, DWORD) override {
    if (pchKey) *pchKey = nullptr;
    // S_FALSE with a null path leaves the engine on its own default settings.
    return S_FALSE;
  }
  STDMETHODIMP GetDropTarget(IDropTarget*, IDropTarget** ppDropTarget) override {
    if (ppDropTarget) *ppDropTarget = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP GetExternal(IDispatch** ppDispatch) override {
    if (ppDispatch) *ppDispatch = nullptr;
    // No window.external object is given to pages.
    return S_FALSE;
  }
  STDMETHODIMP TranslateUrl(DWORD, LPWSTR, LPWSTR* ppchURLOut) override {
    if (ppchURLOut) *ppchURLOut = nullptr;
    // A null output with S_FALSE means the address is used unchanged.
    return S_FALSE;
  }
  STDMETHODIMP FilterDataObject(IDataObject*, IDataObject** ppDORet) override {
    if (ppDORet) *ppDORet = nullptr;
    // The data object goes through unfiltered.
    return S_FALSE;
  }

 private:
  Impl* impl_;
};

// The in-place frame: the top-level window that holds the host window. No menus, no tool space.
class Win32WebBrowser::Impl::Frame : public IOleInPlaceFrame, RefCounted {
 public:
  explicit Frame(Impl* impl) : impl_(impl) {}
  void Detach() { impl_ = nullptr; }

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    // All four ids are served by the one IOleInPlaceFrame base, which derives from
    // IOleInPlaceUIWindow and IOleWindow.
    if (riid == IID_IUnknown || riid == IID_IOleWindow || riid == IID_IOleInPlaceUIWindow ||
        riid == IID_IOleInPlaceFrame) {
      *ppv = static_cast<IOleInPlaceFrame*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return AddRefImpl(); }
  STDMETHODIMP_(ULONG) Release() override { return ReleaseImpl(); }

  STDMETHODIMP GetWindow(HWND* phwnd) override {
    if (!phwnd) return E_POINTER;
    *phwnd = impl_ ? impl_->TopWindow() : nullptr;
    return *phwnd ? S_OK : E_FAIL;
  }
  STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
  // No toolbar or border space is given to the control.
  STDMETHODIMP GetBorder(LPRECT) override { return INPLACE_E_NOTOOLSPACE; }
  STDMETHODIMP RequestBorderSpace(LPCBORDERWIDTHS) override { return INPLACE_E_NOTOOLSPACE; }
  STDMETHODIMP SetBorderSpace(LPCBORDERWIDTHS) override { return S_OK; }
  STDMETHODIMP SetActiveObject(IOleInPlaceActiveObject*, LPCOLESTR) override { return S_OK; }
  // Menu requests succeed but change nothing.
  STDMETHODIMP InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) override { return S_OK; }
  STDMETHODIMP SetMenu(HMENU, HOLEMENU, HWND) override { return S_OK; }
  STDMETHODIMP RemoveMenus(HMENU) override { return S_OK; }
  STDMETHODIMP SetStatusText(LPCOLESTR) override { return S_OK; }
  STDMETHODIMP EnableModeless(BOOL) override { return S_OK; }
  // The frame has no accelerators of its own, so every key goes on.
  STDMETHODIMP TranslateAccelerator(LPMSG, WORD) override { return S_FALSE; }

 private:
  Impl* impl_;
};

// The sink of the control's DWebBrowserEvents2; only BeforeNavigate2 is handled.
class Win32WebBrowser::Impl::Sink : public IDispatch, RefCounted {
 public:
  explicit Sink(Impl* impl) : impl_(impl) {}
  void Detach() { impl_ = nullptr; }

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    // The event interface id is answered too, as the connection point may ask for it when Advise
    // is called.
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == DIID_DWebBrowserEvents2) {
      *ppv = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return AddRefImpl(); }
  STDMETHODIMP_(ULONG) Release() override { return ReleaseImpl(); }

  // Events arrive by DISPID alone, so no names or type information are offered.
  STDMETHODIMP GetTypeInfoCount(UINT* n) override {
    if (n) *n = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                      UINT*) override {
    // Seven arguments are required before BeforeNavigate2 indexes a[0] to a[6]; any other event or
    // argument count is acknowledged and ignored.
    if (id == DISPID_BEFORENAVIGATE2 && impl_ && params && params->cArgs == 7)
      impl_->BeforeNavigate2(params);
    return S_OK;
  }

 private:
  Impl* impl_;
};

STDMETHODIMP Win32WebBrowser::Impl::Site::GetWindowContext(IOleInPlaceFrame** ppFrame,
                                                           IOleInPlaceUIWindow** ppDoc,
                                                           LPRECT lprcPosRect, LPRECT lprcClipRect,
                                                           LPOLEINPLACEFRAMEINFO info) {
  // No document window: the control works with the frame alone.
  if (ppDoc) *ppDoc = nullptr;
  // The frame is handed out with a reference for the caller, as COM out parameters require.
  if (ppFrame) {
    *ppFrame = impl_ ? impl_->frame : nullptr;
    if (*ppFrame) (*ppFrame)->AddRef();
  }
  // Once detached the out pointers above are already null, so failing here leaves the caller
  // nothing to release.
  if (!impl_) return E_FAIL;
  RECT rc{};
  // Position and clip are both the host window's whole client area; HostProc keeps them in step on
  // WM_SIZE.
  GetClientRect(impl_->owner->hwnd_, &rc);
  if (lprcPosRect) *lprcPosRect = rc;
  if (lprcClipRect) *lprcClipRect = rc;
  if (info) {
    info->fMDIApp = FALSE;
    // hwndFrame is the top-level window, the same one Frame::GetWindow reports.
    info->hwndFrame = impl_->TopWindow();
    info->haccel = nullptr;
    // The container supplies no accelerator table.
    info->cAccelEntries = 0;
  }
  return S_OK;
}

// The event's arguments come last to first: pDisp, URL, Flags, TargetFrameName, PostData,
// Headers, Cancel. Values are handed to the handler as ours; Cancel goes back to the control.
void Win32WebBrowser::Impl::BeforeNavigate2(DISPPARAMS* p) {
  VARIANTARG* a = p->rgvarg;
  // pDisp may come by value or by reference; anything else gives a DispFrame with no page, whose
  // Navigate2 returns false.
  IDispatch* disp = (a[6].vt == VT_DISPATCH)                                  ? a[6].pdispVal
                    : (a[6].vt == (VT_DISPATCH | VT_BYREF) && a[6].ppdispVal) ? *a[6].ppdispVal
                                                                              : nullptr;
  // Cancel is written back only when it came as a VARIANT_BOOL by reference; otherwise the
  // handler's choice is dropped.
  VARIANT_BOOL* cancelOut = (a[0].vt == (VT_BOOL | VT_BYREF)) ? a[0].pboolVal : nullptr;
  // A copy: the handler may replace the event while it runs.
  BeforeNavigate2Event handler = owner->OnBeforeNavigate2;
  // With no handler the event passes untouched, and Cancel keeps the control's own value.
  if (!handler) return;
  // Each value is copied out of the event, so the handler may change them freely; only cancel goes
  // back to the control.
  Variant url = FromVariant(&a[5]), flags = FromVariant(&a[4]), target = FromVariant(&a[3]),
          post = FromVariant(&a[2]), headers = FromVariant(&a[1]);
  // Any non-zero VARIANT_BOOL counts as true, not only VARIANT_TRUE.
  bool cancel = cancelOut && *cancelOut != VARIANT_FALSE;
  DispFrame frame(disp);
  // Keep the control alive: the handler may navigate, and a navigation may run messages.
  IWebBrowser2* keep = wb;
  // Released only after Cancel is written, so the control outlives the whole event.
  if (keep) keep->AddRef();
  try {
    handler(owner, &frame, url, flags, target, post, headers, cancel);
  } catch (...) {
    // A failure inside the handler must not unwind into the control.
  }
  // VARIANT_TRUE is -1, the COM truth value, not 1.
  if (cancelOut) *cancelOut = cancel ? VARIANT_TRUE : VARIANT_FALSE;
  if (keep) keep->Release();
}

// Keyboard messages for the control's windows go to the control first, as a container's message
// loop would do; those it handles (or that are swallowed) are not dispatched again.
LRESULT CALLBACK Win32WebBrowser::Impl::GetMsgHook(int code, WPARAM wp, LPARAM lp) {
  // Only messages taken off the queue (PM_REMOVE); a peek that leaves the message would otherwise
  // have it handled twice.
  if (code == HC_ACTION && wp == PM_REMOVE && tKeyTarget) {
    MSG* msg = reinterpret_cast<MSG*>(lp);
    if (tKeyTarget->PreTranslate(msg)) {
      // A hook cannot drop a message, so it becomes WM_NULL, which the loop dispatches to no
      // effect.
      msg->message = WM_NULL;
      msg->wParam = 0;
      msg->lParam = 0;
    }
  }
  // The hook chain goes on in every case.
  return CallNextHookEx(nullptr, code, wp, lp);
}

bool Win32WebBrowser::Impl::PreTranslate(MSG* msg) {
  // Only key messages are offered to the control.
  if (msg->message < WM_KEYFIRST || msg->message > WM_KEYLAST) return false;
  // IsChild covers descendants at any depth, so the engine's nested windows inside the host window
  // count.
  if (!msg->hwnd || !IsChild(owner->hwnd_, msg->hwnd)) return false;
  // Ctrl+N is claimed before the control sees it, so the control cannot act on it.
  if ((msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN) &&
      KeySwallowed(static_cast<uint32_t>(msg->wParam), GetKeyState(VK_CONTROL) < 0,
                   GetKeyState(VK_SHIFT) < 0, GetKeyState(VK_MENU) < 0))
    return true;
  if (!wb) return false;
  IOleInPlaceActiveObject* active = nullptr;
  bool handled = false;
  if (SUCCEEDED(
          wb->QueryInterface(IID_IOleInPlaceActiveObject, reinterpret_cast<void**>(&active))) &&
      active) {
    // S_OK from the active object means the control consumed the key, and the caller must not
    // dispatch it again.
    handled = active->TranslateAccelerator(msg) == S_OK;
    active->Release();
  }
  return handled;
}

namespace {

// Resizes the control with the host window and leaves painting to the control.
LRESULT CALLBACK HostProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_SIZE) {
    // impl is null until Create stores it and after the destructor clears it, so early and late
    // WM_SIZE messages are ignored.
    auto* impl = reinterpret_cast<Win32WebBrowser::Impl*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (impl && impl->ole) {
      IOleInPlaceObject* ip = nullptr;
      if (SUCCEEDED(
              impl->ole->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&ip))) &&
          ip) {
        // LOWORD and HIWORD of lp are the new client width and height, so the control fills the
        // window from its top-left corner.
        RECT rc{0, 0, LOWORD(lp), HIWORD(lp)};
        ip->SetObjectRects(&rc, &rc);
        ip->Release();
      }
    }
    return 0;
  }
  // Reports the background as erased, so the host paints nothing under the control.
  if (msg == WM_ERASEBKGND) return 1;
  return DefWindowProcW(hwnd, msg, wp, lp);
}

bool RegisterHostClass(HINSTANCE inst) {
  WNDCLASSEXW wc{};
  // Already registered by an earlier browser of this module, so it is reused.
  if (GetClassInfoExW(inst, kHostClass, &wc)) return true;
  wc.cbSize = sizeof(wc);
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = HostProc;
  wc.hInstance = inst;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = kHostClass;
  return RegisterClassExW(&wc) != 0;
}

}  // namespace

// Every failure after the window exists returns null; the unique_ptr then runs the destructor,
// which releases whatever was made so far and destroys the window.
std::unique_ptr<Win32WebBrowser> Win32WebBrowser::Create(HWND parent) {
  HINSTANCE inst = GetModuleHandleW(nullptr);
  if (!RegisterHostClass(inst)) return nullptr;
  std::unique_ptr<Win32WebBrowser> b(new Win32WebBrowser());
  b->impl_ = std::make_unique<Impl>();
  Impl* impl = b->impl_.get();
  // owner is set before any COM object exists, since the site reads owner->hwnd_ on its first
  // call.
  impl->owner = b.get();
  RECT pr{};
  GetClientRect(parent, &pr);
  // The host window starts at the parent's full client size.
  b->hwnd_ = CreateWindowExW(0, kHostClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
                             pr.right, pr.bottom, parent, nullptr, inst, nullptr);
  if (!b->hwnd_) return nullptr;
  // Each starts with one reference, held by Impl until the destructor.
  impl->site = new Impl::Site(impl);
  impl->frame = new Impl::Frame(impl);
  impl->sink = new Impl::Sink(impl);

  if (FAILED(CoCreateInstance(CLSID_WebBrowser, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject,
                              reinterpret_cast<void**>(&impl->ole))) ||
      !impl->ole)
    return nullptr;
  // The site must be set before DoVerb, which asks it for the window and frame.
  if (FAILED(impl->ole->SetClientSite(static_cast<IOleClientSite*>(impl->site)))) return nullptr;
  // Tells OLE the control is embedded in this container.
  OleSetContainedObject(impl->ole, TRUE);
  RECT rc{};
  GetClientRect(b->hwnd_, &rc);
  // Activates the control in place inside the host window at its current client rectangle; the
  // site's GetWindowContext supplies the frame.
  if (FAILED(impl->ole->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr,
                               static_cast<IOleClientSite*>(impl->site), -1, b->hwnd_, &rc)))
    return nullptr;
  if (FAILED(impl->ole->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(&impl->wb))) ||
      !impl->wb)
    return nullptr;
  // Not silent: the control may show its own dialog boxes (script errors and the like).
  impl->wb->put_Silent(VARIANT_FALSE);

  IConnectionPointContainer* cpc = nullptr;
  // A missing event connection is not fatal: the browser still navigates, only OnBeforeNavigate2
  // is never raised.
  if (SUCCEEDED(impl->wb->QueryInterface(IID_IConnectionPointContainer,
                                         reinterpret_cast<void**>(&cpc))) &&
      cpc) {
    if (SUCCEEDED(cpc->FindConnectionPoint(DIID_DWebBrowserEvents2, &impl->cp)) && impl->cp) {
      // A failed Advise leaves cp null, so the destructor does not Unadvise.
      if (FAILED(impl->cp->Advise(impl->sink, &impl->cookie))) SafeRelease(impl->cp);
    }
    cpc->Release();
  }
  // From here on, WM_SIZE resizes the control.
  SetWindowLongPtrW(b->hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(impl));
  // Only the first browser on a thread takes the keys; a later one gets neither filter nor hook.
  if (!tKeyTarget) {
    // The program's own loop hands keys over without a hook; any other loop gets the hook.
    impl->loop = vcl::Win32Loop::OfThisThread();
    if (impl->loop)
      impl->loop->SetKeyFilter([impl](MSG& msg) { return impl->PreTranslate(&msg); });
    else
      impl->hook =
          SetWindowsHookExW(WH_GETMESSAGE, &Impl::GetMsgHook, nullptr, GetCurrentThreadId());
    tKeyTarget = impl;
  }
  return b;
}

Win32WebBrowser::~Win32WebBrowser() {
  if (impl_) {
    Impl* impl = impl_.get();
    // Keys stop reaching this browser first, before the control they would go to is released.
    if (tKeyTarget == impl) tKeyTarget = nullptr;
    if (impl->hook) UnhookWindowsHookEx(impl->hook);
    // A loop that has gone has uninstalled itself.
    if (impl->loop && impl->loop == vcl::Win32Loop::OfThisThread()) impl->loop->SetKeyFilter({});
    // The sink is disconnected before the control is released, so no event reaches a browser being
    // torn down.
    if (impl->cp) {
      impl->cp->Unadvise(impl->cookie);
      SafeRelease(impl->cp);
    }
    if (impl->wb) {
      // Ends any navigation under way before the control is released.
      impl->wb->Stop();
      SafeRelease(impl->wb);
    }
    if (impl->ole) {
      IOleInPlaceObject* ip = nullptr;
      if (SUCCEEDED(
              impl->ole->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&ip))) &&
          ip) {
        // Deactivated in place, then closed without saving, then cut off from the site, which
        // drops the control's references to it.
        ip->InPlaceDeactivate();
        ip->Release();
      }
      impl->ole->Close(OLECLOSE_NOSAVE);
      impl->ole->SetClientSite(nullptr);
      SafeRelease(impl->ole);
    }
    // Detached before the last Release: the control may still hold references to these objects,
    // and they must not reach the Impl being destroyed.
    if (impl->site) impl->site->Detach();
    if (impl->frame) impl->frame->Detach();
    if (impl->sink) impl->sink->Detach();
    SafeRelease(impl->site);
    SafeRelease(impl->frame);
    SafeRelease(impl->sink);
  }
  if (hwnd_) {
    // Cleared before DestroyWindow, so HostProc finds no impl while the window goes.
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    DestroyWindow(hwnd_);
  }
}

// Borrowed: no reference is added, and the pointer is valid only while the browser lives.
IWebBrowser2* Win32WebBrowser::Control() const {
  return impl_ ? impl_->wb : nullptr;
}

// Unlike Control, a reference is added here for the caller, who must Release it.
IDispatch* Win32WebBrowser::EventSink() const {
  if (!impl_ || !impl_->sink) return nullptr;
  impl_->sink->AddRef();
  return impl_->sink;
}

void Win32WebBrowser::Navigate(const std::u16string& url) {
  if (!impl_ || !impl_->wb) return;
  // Only the address is given; flags, target, post data and headers are empty VARIANTs.
  VARIANT vUrl = ToVariant(url);
  VARIANT empty;
  VariantInit(&empty);
  impl_->wb->Navigate2(&vUrl, &empty, &empty, &empty, &empty);
  VariantClear(&vUrl);
}

// Unwraps nested VARIANT references, then maps a BSTR to text, a one-dimensional byte array to
// bytes, empty, null and error to nothing, and anything else convertible to a 32-bit integer to a
// number.
Variant FromVariant(const VARIANT* v) {
  while (v && v->vt == (VT_VARIANT | VT_BYREF)) v = v->pvarVal;
  if (!v) return {};
  VARTYPE vt = v->vt;
  bool byRef = (vt & VT_BYREF) != 0;
  vt &= ~VT_BYREF;
  if (vt == VT_BSTR) {
    // A null BSTR, which COM treats as empty, gives empty text.
    BSTR s = byRef ? (v->pbstrVal ? *v->pbstrVal : nullptr) : v->bstrVal;
    return s ? U(s, SysStringLen(s)) : std::u16string();
  }
  if (vt == (VT_ARRAY | VT_UI1)) {
    SAFEARRAY* sa = byRef ? (v->pparray ? *v->pparray : nullptr) : v->parray;
    std::vector<uint8_t> bytes;
    // Only one dimension is read. The defaults lo 0 and hi -1 mean a failing bound query leaves hi
    // below lo, so nothing is copied.
    if (sa && SafeArrayGetDim(sa) == 1) {
      LONG lo = 0, hi = -1;
      SafeArrayGetLBound(sa, 1, &lo);
      SafeArrayGetUBound(sa, 1, &hi);
      void* data = nullptr;
      if (hi >= lo && SUCCEEDED(SafeArrayAccessData(sa, &data))) {
        // Bounds 0 and 9, for example, copy ten bytes.
        bytes.assign(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + (hi - lo + 1));
        SafeArrayUnaccessData(sa);
      }
    }
    return bytes;
  }
  // VT_ERROR is how an omitted optional argument arrives, so it counts as nothing.
  if (vt == VT_EMPTY || vt == VT_NULL || vt == VT_ERROR) return {};
  VARIANT n;
  VariantInit(&n);
  // Anything else is coerced to VT_I4; a value that will not convert gives nothing. n needs no
  // clearing, as an I4 owns nothing.
  if (SUCCEEDED(VariantChangeType(&n, const_cast<VARIANT*>(v), 0, VT_I4)))
    return static_cast<int32_t>(n.lVal);
  return {};
}

// The caller owns the result and must VariantClear it; a monostate gives VT_EMPTY.
VARIANT ToVariant(const Variant& v) {
  VARIANT out;
  VariantInit(&out);
  if (const auto* n = std::get_if<int32_t>(&v)) {
    out.vt = VT_I4;
    out.lVal = *n;
  } else if (const auto* s = std::get_if<std::u16string>(&v)) {
    out.vt = VT_BSTR;
    // The length is passed, so embedded null characters survive.
    out.bstrVal = SysAllocStringLen(W(*s), static_cast<UINT>(s->size()));
  } else if (const auto* b = std::get_if<std::vector<uint8_t>>(&v)) {
    // Zero-based, sized to the vector; an empty vector gives an empty array and copies nothing.
    SAFEARRAYBOUND bound{static_cast<ULONG>(b->size()), 0};
    SAFEARRAY* sa = SafeArrayCreate(VT_UI1, 1, &bound);
    // A failed SafeArrayCreate leaves the result VT_EMPTY.
    if (sa) {
      void* data = nullptr;
      if (!b->empty() && SUCCEEDED(SafeArrayAccessData(sa, &data))) {
        memcpy(data, b->data(), b->size());
        SafeArrayUnaccessData(sa);
      }
      out.vt = VT_ARRAY | VT_UI1;
      out.parray = sa;
    }
  }
  return out;
}

}  // namespace browser
