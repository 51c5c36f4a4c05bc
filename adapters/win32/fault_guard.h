// Catching faults raised inside a widget call, so that one broken photo
// cannot take the host down with it.
//
// mingw has no __try/__except and catch (...) does not see an access
// violation, so a guard works like this: GuardedCall takes a jump point just
// before the call, and the call is made from a frame with an exception
// handler of its own. As on Windows, the widget's own frames see its faults
// first: a widget that handles a fault itself goes on, and the host never
// notices. What the widget leaves unhandled (a fault in its code or in a
// system DLL it called, RaiseException with a code of its own) meets the
// frame's handler on its way out, which jumps back to the guard; this must
// happen there, since the system's window-procedure dispatcher swallows
// exceptions that leave a window procedure. An unhandled-exception filter is
// the last net: it redirects the faulting thread to a bounce function on a
// stack of its own (the faulting stack may be full), which jumps back too.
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
  // later load. Its handler ends the fault before any frame of ours sees it,
  // so a hardware fault in a widget image is noted by a vectored handler as
  // it is raised; one that nobody handles is still taken by the guard.
  LetLoaderUnwind,
};

// Runs call(context) under a guard. False when it faulted, with a readable
// text in `fault` ("Access violation at address ... in module clock.dll ...").
// `kind`, when given, receives the fault's kind in a few words ("access
// violation", "C++ exception").
bool GuardedCall(void (*call)(void* context), void* context, std::string& fault,
                 GuardMode mode = GuardMode::Redirect, std::string* kind = nullptr);

// Whether this thread is inside a guarded call: a widget's code is on its stack.
bool InsideGuardedCall();

// What the crash notes hold, and where they go. The unhandled-exception
// filter and the abort handler write them when the process is about to die
// of something no guard took; nothing else writes them. Armed once by the
// host; the handlers are installed then.
void ArmCrashRecord(const std::string& path, const std::string& lines);
void NoteCallStarts(const std::string& lines);
void NoteCallEnded();

}  // namespace lmf::win32
