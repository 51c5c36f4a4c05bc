// The objects a screen reader gets from the host where the system's own fall
// short.
//
// The photo list: the list box is owner-drawn, and the system's own
// accessible object of such a list (Wine's at least) names no items; ours
// names each photo by its line's text, tells which line is selected and
// focused, where each lies, and gives a line's fault count as its
// description. Everything else about the list itself is the system's
// standard object's.
//
// Edit boxes: the system names an edit box by the nearest static label
// before it in the z-order (Wine walks back past other controls), never by
// its content. The options window's path box has the check box "Custom
// trayicon" before it and no label, so the system would name it by a label
// of another control; ours is the standard object with the text of the
// control right before it as its name.
//
// oleacc and oleaut32 are loaded the first time a client asks, so a host
// that nobody reads never maps them.
#include <oleacc.h>
#include <commctrl.h>

#include <string>

#include "adapters/win32/accessible_objects.h"
#include "adapters/win32/system_function.h"
#include "adapters/win32/system_text.h"
#include "adapters/win32/window_procs.h"

namespace lmf::win32 {

namespace {

const IID kIidAccessible = {0x618736e0, 0x3c3d, 0x11cf, {0x81, 0x0c, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

using CreateStdFn = HRESULT(WINAPI*)(HWND, LONG, REFIID, void**);
using LresultFn = LRESULT(WINAPI*)(REFIID, WPARAM, LPUNKNOWN);

// The texts go to the client as BSTRs; oleaut32 too is loaded only when asked.
BSTR ToBstr(const std::wstring& wide) {
  static const auto alloc = SystemFunction<decltype(&SysAllocStringLen)>("oleaut32.dll", "SysAllocStringLen");
  return alloc ? alloc(wide.data(), static_cast<UINT>(wide.size())) : nullptr;
}
BSTR ToBstr(const std::string& text) { return ToBstr(Widen(text)); }

// The system's standard object behind an object of ours: everything it is
// not told otherwise is the standard object's answer.
class StandardAccessible : public IAccessible {
 public:
  explicit StandardAccessible(IAccessible* standard) : std_(standard) {}
  virtual ~StandardAccessible() { std_->Release(); }
  StandardAccessible(const StandardAccessible&) = delete;
  StandardAccessible& operator=(const StandardAccessible&) = delete;

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == kIidAccessible) {
      *out = static_cast<IAccessible*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
  ULONG STDMETHODCALLTYPE Release() override {
    const LONG left = InterlockedDecrement(&refs_);
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }

  // IDispatch: clients of IAccessible call its methods directly.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (count) *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }

  // IAccessible
  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override { return std_->get_accParent(parent); }
  HRESULT STDMETHODCALLTYPE get_accChildCount(long* count) override { return std_->get_accChildCount(count); }
  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** out) override {
    return std_->get_accChild(child, out);
  }
  HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override { return std_->get_accName(child, name); }
  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
    return std_->get_accValue(child, value);
  }
  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* text) override {
    return std_->get_accDescription(child, text);
  }
  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
    return std_->get_accRole(child, role);
  }
  HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
    return std_->get_accState(child, state);
  }
  HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* help) override { return std_->get_accHelp(child, help); }
  HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, long* topic) override {
    return std_->get_accHelpTopic(file, child, topic);
  }
  HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* keys) override {
    return std_->get_accKeyboardShortcut(child, keys);
  }
  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focus) override { return std_->get_accFocus(focus); }
  HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* selection) override {
    return std_->get_accSelection(selection);
  }
  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override {
    return std_->get_accDefaultAction(child, action);
  }
  HRESULT STDMETHODCALLTYPE accSelect(long flags, VARIANT child) override { return std_->accSelect(flags, child); }
  HRESULT STDMETHODCALLTYPE accLocation(long* left, long* top, long* width, long* height, VARIANT child) override {
    return std_->accLocation(left, top, width, height, child);
  }
  HRESULT STDMETHODCALLTYPE accNavigate(long dir, VARIANT start, VARIANT* end) override {
    return std_->accNavigate(dir, start, end);
  }
  HRESULT STDMETHODCALLTYPE accHitTest(long x, long y, VARIANT* hit) override { return std_->accHitTest(x, y, hit); }
  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override { return std_->accDoDefaultAction(child); }
  HRESULT STDMETHODCALLTYPE put_accName(VARIANT child, BSTR name) override { return std_->put_accName(child, name); }
  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR value) override {
    return std_->put_accValue(child, value);
  }

 protected:
  IAccessible* std_;

 private:
  LONG refs_ = 1;
};

class PhotoListAccessible final : public StandardAccessible {
 public:
  PhotoListAccessible(HWND list, IAccessible* standard, std::function<std::string(int)> description)
      : StandardAccessible(standard), list_(list), description_(std::move(description)) {}

  HRESULT STDMETHODCALLTYPE get_accChildCount(long* count) override {
    if (!count) return E_POINTER;
    *count = Count();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    return Line(child) >= 0 ? S_FALSE : E_INVALIDARG;  // lines are simple elements
  }
  HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
    if (IsSelf(child)) return std_->get_accName(child, name);
    const int line = Line(child);
    if (!name) return E_POINTER;
    if (line < 0) return E_INVALIDARG;
    *name = ToBstr(LineText(line));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
    if (IsSelf(child)) return std_->get_accValue(child, value);
    if (value) *value = nullptr;
    return Line(child) >= 0 ? S_FALSE : E_INVALIDARG;
  }
  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* text) override {
    if (IsSelf(child)) return std_->get_accDescription(child, text);
    const int line = Line(child);
    if (!text) return E_POINTER;
    *text = nullptr;
    if (line < 0) return E_INVALIDARG;
    const std::string tip = description_ ? description_(line) : std::string();
    if (tip.empty()) return S_FALSE;
    *text = ToBstr(tip);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
    if (!role) return E_POINTER;
    if (!IsSelf(child) && Line(child) < 0) return E_INVALIDARG;
    role->vt = VT_I4;
    role->lVal = IsSelf(child) ? ROLE_SYSTEM_LIST : ROLE_SYSTEM_LISTITEM;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
    if (IsSelf(child)) return std_->get_accState(child, state);
    const int line = Line(child);
    if (!state) return E_POINTER;
    if (line < 0) return E_INVALIDARG;
    long bits = STATE_SYSTEM_SELECTABLE | STATE_SYSTEM_FOCUSABLE;
    if (line == Selected()) {
      bits |= STATE_SYSTEM_SELECTED;
      if (GetFocus() == list_) bits |= STATE_SYSTEM_FOCUSED;
    }
    RECT item{}, client{};
    GetClientRect(list_, &client);
    SendMessageA(list_, LB_GETITEMRECT, static_cast<WPARAM>(line), reinterpret_cast<LPARAM>(&item));
    if (item.bottom <= client.top || item.top >= client.bottom) bits |= STATE_SYSTEM_OFFSCREEN | STATE_SYSTEM_INVISIBLE;
    state->vt = VT_I4;
    state->lVal = bits;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* help) override {
    if (IsSelf(child)) return std_->get_accHelp(child, help);
    if (help) *help = nullptr;
    return S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, long* topic) override {
    return std_->get_accHelpTopic(file, child, topic);
  }
  HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* keys) override {
    if (IsSelf(child)) return std_->get_accKeyboardShortcut(child, keys);
    if (keys) *keys = nullptr;
    return S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focus) override {
    if (!focus) return E_POINTER;
    focus->vt = VT_EMPTY;
    if (GetFocus() != list_) return S_FALSE;
    const int line = Selected();
    focus->vt = VT_I4;
    focus->lVal = line >= 0 ? line + 1 : CHILDID_SELF;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* selection) override {
    if (!selection) return E_POINTER;
    const int line = Selected();
    selection->vt = line >= 0 ? VT_I4 : VT_EMPTY;
    if (line >= 0) selection->lVal = line + 1;
    return line >= 0 ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override {
    if (IsSelf(child)) return std_->get_accDefaultAction(child, action);
    if (!action) return E_POINTER;
    if (Line(child) < 0) return E_INVALIDARG;
    *action = ToBstr(std::wstring(L"Double Click"));  // Config, as a double click does
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE accSelect(long flags, VARIANT child) override {
    if (IsSelf(child)) return std_->accSelect(flags, child);
    const int line = Line(child);
    if (line < 0) return E_INVALIDARG;
    if (flags & SELFLAG_TAKEFOCUS) SetFocus(list_);
    if (flags & (SELFLAG_TAKESELECTION | SELFLAG_ADDSELECTION)) {
      SendMessageA(list_, LB_SETCURSEL, static_cast<WPARAM>(line), 0);
      NotifySelection();
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE accLocation(long* left, long* top, long* width, long* height, VARIANT child) override {
    if (IsSelf(child)) return std_->accLocation(left, top, width, height, child);
    const int line = Line(child);
    if (!left || !top || !width || !height) return E_POINTER;
    if (line < 0) return E_INVALIDARG;
    RECT item{};
    SendMessageA(list_, LB_GETITEMRECT, static_cast<WPARAM>(line), reinterpret_cast<LPARAM>(&item));
    MapWindowPoints(list_, nullptr, reinterpret_cast<POINT*>(&item), 2);
    *left = item.left;
    *top = item.top;
    *width = item.right - item.left;
    *height = item.bottom - item.top;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE accNavigate(long dir, VARIANT start, VARIANT* end) override {
    if (!end) return E_POINTER;
    end->vt = VT_EMPTY;
    const long count = Count();
    long to = 0;
    if (IsSelf(start)) {
      if (dir == NAVDIR_FIRSTCHILD) to = 1;
      else if (dir == NAVDIR_LASTCHILD) to = count;
      else return std_->accNavigate(dir, start, end);
    } else {
      const int line = Line(start);
      if (line < 0) return E_INVALIDARG;
      if (dir == NAVDIR_NEXT || dir == NAVDIR_DOWN) to = line + 2;
      else if (dir == NAVDIR_PREVIOUS || dir == NAVDIR_UP) to = line;
      else return S_FALSE;
    }
    if (to < 1 || to > count) return S_FALSE;
    end->vt = VT_I4;
    end->lVal = to;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE accHitTest(long x, long y, VARIANT* hit) override {
    if (!hit) return E_POINTER;
    POINT pt{x, y};
    ScreenToClient(list_, &pt);
    RECT client{};
    GetClientRect(list_, &client);
    if (PtInRect(&client, pt)) {
      const LRESULT at = SendMessageA(list_, LB_ITEMFROMPOINT, 0, MAKELPARAM(pt.x, pt.y));
      if (HIWORD(at) == 0 && static_cast<long>(LOWORD(at)) < Count()) {
        hit->vt = VT_I4;
        hit->lVal = LOWORD(at) + 1;
        return S_OK;
      }
    }
    return std_->accHitTest(x, y, hit);
  }
  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
    if (IsSelf(child)) return std_->accDoDefaultAction(child);
    const int line = Line(child);
    if (line < 0) return E_INVALIDARG;
    // As the user's double click: the list's parent hears LBN_DBLCLK.
    SendMessageA(list_, LB_SETCURSEL, static_cast<WPARAM>(line), 0);
    PostMessageA(GetParent(list_), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list_), LBN_DBLCLK),
                 reinterpret_cast<LPARAM>(list_));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT, BSTR) override { return E_NOTIMPL; }

 private:
  static bool IsSelf(const VARIANT& child) { return child.vt == VT_I4 && child.lVal == CHILDID_SELF; }
  long Count() const {
    const LRESULT n = SendMessageA(list_, LB_GETCOUNT, 0, 0);
    return n == LB_ERR ? 0 : static_cast<long>(n);
  }
  // The line a child id names, from 0; -1 for none.
  int Line(const VARIANT& child) const {
    if (child.vt != VT_I4 || child.lVal < 1 || child.lVal > Count()) return -1;
    return static_cast<int>(child.lVal - 1);
  }
  int Selected() const {
    const LRESULT sel = SendMessageA(list_, LB_GETCURSEL, 0, 0);
    return sel == LB_ERR ? -1 : static_cast<int>(sel);
  }
  std::string LineText(int line) const {
    const LRESULT length = SendMessageA(list_, LB_GETTEXTLEN, static_cast<WPARAM>(line), 0);
    if (length == LB_ERR || length <= 0) return std::string();
    std::string text(static_cast<size_t>(length) + 1, '\0');
    SendMessageA(list_, LB_GETTEXT, static_cast<WPARAM>(line), reinterpret_cast<LPARAM>(&text[0]));
    text.resize(static_cast<size_t>(length));
    return text;
  }
  void NotifySelection() const {
    const int line = Selected();
    if (line >= 0) NotifyWinEvent(EVENT_OBJECT_SELECTION, list_, OBJID_CLIENT, line + 1);
  }

  HWND list_;
  std::function<std::string(int)> description_;
};

// A label's text as a screen reader says it: "&&" is an ampersand, any other
// "&" marks the mnemonic and goes.
std::string WithoutMnemonic(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size()) ++i;
    out += text[i];
  }
  return out;
}

std::string WindowText(HWND wnd) {
  const int n = wnd ? GetWindowTextLengthA(wnd) : 0;
  if (n <= 0) return std::string();
  std::string text(static_cast<size_t>(n) + 1, '\0');
  const int got = GetWindowTextA(wnd, &text[0], n + 1);
  text.resize(static_cast<size_t>(got > 0 ? got : 0));
  return text;
}

// The standard object in all but the name of its own element.
class LabelledAccessible final : public StandardAccessible {
 public:
  LabelledAccessible(HWND control, IAccessible* standard) : StandardAccessible(standard), control_(control) {}

  HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
    if (child.vt != VT_I4 || child.lVal != CHILDID_SELF) return std_->get_accName(child, name);
    if (!name) return E_POINTER;
    const std::string label = WithoutMnemonic(WindowText(GetWindow(control_, GW_HWNDPREV)));
    *name = label.empty() ? nullptr : ToBstr(label);
    return label.empty() ? S_FALSE : S_OK;
  }

 private:
  HWND control_;
};

// The system's standard object for `wnd`'s client area, or nullptr; the
// functions that hand an object to the client in `handOver`.
IAccessible* StandardObject(HWND wnd, LresultFn& handOver) {
  static const auto createStd = SystemFunction<CreateStdFn>("oleacc.dll", "CreateStdAccessibleObject");
  static const auto lresult = SystemFunction<LresultFn>("oleacc.dll", "LresultFromObject");
  handOver = lresult;
  if (!createStd || !lresult) return nullptr;
  // The object is handed to the client through COM: this thread needs an
  // apartment for as long as a client may call it, so it keeps the one it
  // joins here.
  static const bool apartment = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  (void)apartment;
  IAccessible* standard = nullptr;
  if (FAILED(createStd(wnd, OBJID_CLIENT, kIidAccessible, reinterpret_cast<void**>(&standard)))) return nullptr;
  return standard;
}

LRESULT CALLBACK LabelledProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR) {
  if (msg == WM_GETOBJECT && static_cast<LONG>(lParam) == OBJID_CLIENT) {
    try {
      LresultFn handOver = nullptr;
      if (IAccessible* standard = StandardObject(wnd, handOver)) {
        auto* object = new LabelledAccessible(wnd, standard);
        const LRESULT result = handOver(kIidAccessible, wParam, static_cast<IAccessible*>(object));
        object->Release();
        return result;
      }
    } catch (...) {
      TraceSwallowed("An edit box's accessible object");  // the system's own object answers instead
    }
  } else if (msg == WM_NCDESTROY) {
    RemoveWindowSubclass(wnd, LabelledProc, id);
  }
  return DefSubclassProc(wnd, msg, wParam, lParam);
}

}  // namespace

void NameByLabel(HWND edit) {
  if (edit) SetWindowSubclass(edit, LabelledProc, 0, 0);
}

LRESULT AnswerPhotoListObject(HWND list, WPARAM wParam, LPARAM lParam,
                              const std::function<std::string(int)>& description, bool& answered) {
  answered = false;
  if (static_cast<LONG>(lParam) != OBJID_CLIENT) return 0;
  LresultFn handOver = nullptr;
  IAccessible* standard = StandardObject(list, handOver);
  if (!standard) return 0;
  auto* object = new PhotoListAccessible(list, standard, description);
  const LRESULT result = handOver(kIidAccessible, wParam, static_cast<IAccessible*>(object));
  object->Release();
  answered = true;
  return result;
}

}  // namespace lmf::win32
