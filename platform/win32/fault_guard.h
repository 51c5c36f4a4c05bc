// Catching faults raised inside a widget call, so that one broken photo
// cannot take the host down with it.
//
// mingw has no __try/__except and catch (...) does not see an access
// violation, so a guard works like this: GuardedCall takes a jump point just
// before the call. A vectored handler acts on hardware faults whose address
// lies inside a loaded widget image and redirects the faulting thread to a
// bounce function on a stack of its own (the faulting stack may be full),
// which jumps back to the guard. Every other exception that the widget's own
// frames leave unhandled (a fault inside a system DLL it called,
// RaiseException with a code of its own) meets the exception handler of the
// frame the call is made from, which jumps back too; this must happen there,
// since the system's window-procedure dispatcher swallows exceptions that
// leave a window procedure. An unhandled-exception filter is the last net.
// C++ exceptions are caught by an ordinary try around the call.
//
// Widgets are called on the user-interface thread only; a guard taken there
// never acts on another thread's fault. Guards nest: a widget that sends a
// message to the host window may cause another guarded widget call.
//
// After a fault the widget's state is undefined (its locks, its heap). What
// the host does next is decided by the caller.
#pragma once

#include <windows.h>

#include <string>

namespace lmf::win32 {

// Images whose hardware faults the guard may take. Counted: a DLL loaded by
// several photos stays a widget image until the last of them is freed.
void AddWidgetImage(HMODULE module);
void RemoveWidgetImage(HMODULE module);

enum class GuardMode {
  // A fault jumps straight back to the guard.
  Redirect,
  // For loading and freeing: the system's loader guards a widget's DllMain
  // itself and must be let unwind, or it would keep its lock and hang every
  // later load. A hardware fault in a widget image is only noted; one that
  // nobody handles is still taken by the guard.
  LetLoaderUnwind,
};

// Runs call(context) under a guard. False when it faulted, with a readable
// text in `fault` ("Access violation at address ... in module clock.dll ...").
bool GuardedCall(void (*call)(void* context), void* context, std::string& fault,
                 GuardMode mode = GuardMode::Redirect);

}  // namespace lmf::win32
