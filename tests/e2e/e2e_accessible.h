// A control as a screen reader reads it: the client object that oleacc's
// AccessibleObjectFromWindow gives for its window. Link oleacc, oleaut32 and
// uuid; the calling thread needs COM.
#pragma once

#include <windows.h>

#include <oleacc.h>

#include <string>

namespace lmf::e2e {

inline std::string Narrow(BSTR text) {
  if (!text) return "(null)";
  const int n = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n > 0 ? n : 1), '\0');
  WideCharToMultiByte(CP_ACP, 0, text, -1, &out[0], n, nullptr, nullptr);
  out.resize(out.empty() ? 0 : out.size() - 1);
  return out;
}

// The client object a screen reader gets for the window, released at the end.
struct Accessible {
  explicit Accessible(HWND wnd) {
    result = AccessibleObjectFromWindow(wnd, OBJID_CLIENT, __uuidof(IAccessible), reinterpret_cast<void**>(&object));
  }
  ~Accessible() {
    if (object) object->Release();
  }
  Accessible(const Accessible&) = delete;
  Accessible& operator=(const Accessible&) = delete;
  std::string Name(long child = CHILDID_SELF) const {
    if (!object) return "(no object: " + std::to_string(static_cast<unsigned long>(result)) + ")";
    VARIANT id;
    id.vt = VT_I4;
    id.lVal = child;
    BSTR name = nullptr;
    if (FAILED(object->get_accName(id, &name))) return "(failed)";
    std::string text = Narrow(name);
    SysFreeString(name);
    return text;
  }
  std::string Description(long child) const {
    VARIANT id;
    id.vt = VT_I4;
    id.lVal = child;
    BSTR text = nullptr;
    if (!object || object->get_accDescription(id, &text) != S_OK) return "";
    std::string out = Narrow(text);
    SysFreeString(text);
    return out;
  }
  long Children() const {
    long n = -1;
    if (object) object->get_accChildCount(&n);
    return n;
  }
  long State(long child) const {
    VARIANT id, state;
    id.vt = VT_I4;
    id.lVal = child;
    VariantInit(&state);
    if (!object || FAILED(object->get_accState(id, &state)) || state.vt != VT_I4) return -1;
    return state.lVal;
  }
  long Role(long child) const {
    VARIANT id, role;
    id.vt = VT_I4;
    id.lVal = child;
    VariantInit(&role);
    if (!object || FAILED(object->get_accRole(id, &role)) || role.vt != VT_I4) return -1;
    return role.lVal;
  }
  // The child that has the keyboard focus as get_accFocus tells it (its
  // line + 1, or CHILDID_SELF); -1 when it names none.
  long FocusedChild() const {
    VARIANT focus;
    VariantInit(&focus);
    if (!object || object->get_accFocus(&focus) != S_OK || focus.vt != VT_I4) return -1;
    return focus.lVal;
  }
  IAccessible* object = nullptr;
  HRESULT result = E_FAIL;
};

}  // namespace lmf::e2e
