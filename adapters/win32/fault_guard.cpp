#include "adapters/win32/fault_guard.h"

#include <malloc.h>
#include <stdlib.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <map>

namespace lmf::win32 {

namespace {

struct GuardFrame {
  void* jump[5];  // __builtin_setjmp's buffer
  GuardFrame* outer;
  DWORD thread;
  GuardMode mode;
  // The thread's exception registration list before the call. The i686
  // system keeps its handlers there, and Wine its own frames on both: a jump
  // out of a handler leaves the dispatcher's entries behind.
  EXCEPTION_REGISTRATION_RECORD* sehHead;
  // What the handlers saw; turned into text only after the jump back, since
  // the handler may run on the last page of an overflowed stack.
  DWORD code;
  void* address;
  ULONG_PTR info[2];
  DWORD infoCount;
  std::string cppText;
  void (*previousAbort)(int);
};

struct Image {
  ULONG_PTR begin, end;
  int loads;
};

// Only the user-interface thread changes these, and only it reads them while
// one of its own guards is active (the handlers check the thread first).
GuardFrame* volatile g_innermost = nullptr;
std::map<HMODULE, Image> g_images;
LPTOP_LEVEL_EXCEPTION_FILTER g_previousFilter = nullptr;

// The crash notes. The user-interface thread fills them; the thread that
// dies reads them, perhaps while the other is writing: each call's lines go
// into the buffer not in use, which then becomes the one in use. Fixed
// buffers, since a dying process may have no heap left.
struct CrashNote {
  char path[MAX_PATH * 2];
  char lines[256];
  char call[2][1024];
  volatile LONG current;  // the buffer of `call` in use; -1 for none yet
  volatile LONG depth;    // widget calls under way (they nest)
  volatile LONG written;  // the record is written once
};
CrashNote g_crash = {{}, {}, {}, -1, 0, 0};

// Where each widget DLL lies and its file name, noted as it loads, for the
// crash record: a dying process must not ask the loader (its lock may be
// held by the very thread that faulted, or by ours inside LoadLibrary). A
// slot is filled before it is marked used, and freed by clearing the mark.
struct CrashImage {
  volatile ULONG_PTR begin, end;  // end 0: the slot is free
  char name[MAX_PATH];
};
CrashImage g_crashImages[256];

void NoteCrashImage(HMODULE module, ULONG_PTR begin, ULONG_PTR end) {
  char path[MAX_PATH] = {};
  const DWORD n = GetModuleFileNameA(module, path, sizeof path);
  const char* name = path;
  for (DWORD i = 0; i < n; ++i)
    if (path[i] == '\\' || path[i] == '/') name = path + i + 1;
  for (CrashImage& slot : g_crashImages) {
    if (slot.end) continue;
    lstrcpynA(slot.name, name, sizeof slot.name);
    slot.begin = begin;
    MemoryBarrier();
    slot.end = end;
    return;
  }
}

void ForgetCrashImage(ULONG_PTR begin) {
  for (CrashImage& slot : g_crashImages)
    if (slot.end && slot.begin == begin) slot.end = 0;
}

// The widget DLL whose code holds `address`; nullptr for any other code.
const char* CrashImageAt(ULONG_PTR address) {
  for (const CrashImage& slot : g_crashImages)
    if (slot.end && address >= slot.begin && address < slot.end) return slot.name;
  return nullptr;
}

// The widget DLL in whose code the process dies: the faulting instruction's,
// or for an abort the nearest widget frame on the aborting thread's stack
// (abort itself runs in the C runtime). "" when no widget's code is there.
const char* DyingWidget(const void* faultAddress) {
  if (faultAddress) {
    const char* name = CrashImageAt(reinterpret_cast<ULONG_PTR>(faultAddress));
    return name ? name : "";
  }
  void* frames[62];
  const USHORT count = RtlCaptureStackBackTrace(0, 62, frames, nullptr);
  for (USHORT i = 0; i < count; ++i)
    if (const char* name = CrashImageAt(reinterpret_cast<ULONG_PTR>(frames[i]))) return name;
  return "";
}

void CopyTruncated(char* to, size_t size, const std::string& from) {
  const size_t n = from.size() < size - 1 ? from.size() : size - 1;
  std::memcpy(to, from.data(), n);
  to[n] = '\0';
}

// Written with the bare file functions and nothing from the heap.
void WriteCrashRecord(const void* faultAddress) {
  if (!g_crash.path[0] || InterlockedExchange(&g_crash.written, 1)) return;
  const char* module = DyingWidget(faultAddress);
  FILETIME ft;
  GetSystemTimeAsFileTime(&ft);
  const unsigned long long since1601 = (static_cast<unsigned long long>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  const long long seconds = static_cast<long long>(since1601 / 10000000ULL) - 11644473600LL;
  const LONG current = g_crash.current;
  static char text[sizeof g_crash.lines + sizeof g_crash.call[0] + MAX_PATH + 96];
  std::snprintf(text, sizeof text, "%s%sInCall=%d\r\nTime=%lld\r\nModule=%s\r\n", g_crash.lines,
                current >= 0 ? g_crash.call[current] : "", g_crash.depth > 0 ? 1 : 0, seconds, module);
  static char temp[sizeof g_crash.path + 8];
  std::snprintf(temp, sizeof temp, "%s.tmp~", g_crash.path);
  HANDLE file = CreateFileA(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD done = 0;
  const BOOL ok = WriteFile(file, text, static_cast<DWORD>(std::strlen(text)), &done, nullptr);
  FlushFileBuffers(file);
  CloseHandle(file);
  if (ok) MoveFileExA(temp, g_crash.path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  else DeleteFileA(temp);
}

// An abort with no guard to take it: the process ends here.
void AbortCrash(int) {
  WriteCrashRecord(nullptr);
  std::signal(SIGABRT, SIG_DFL);
  std::abort();
}

// The bounce function runs here, never on the faulting stack, which may have
// no room left after a stack overflow.
alignas(16) char g_bounceStack[64 * 1024];

[[noreturn]] __attribute__((noinline)) void Bounce() { __builtin_longjmp(g_innermost->jump, 1); }

bool IsHardwareFault(DWORD code) {
  switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
    case EXCEPTION_DATATYPE_MISALIGNMENT:
    case EXCEPTION_FLT_DENORMAL_OPERAND:
    case EXCEPTION_FLT_DIVIDE_BY_ZERO:
    case EXCEPTION_FLT_INEXACT_RESULT:
    case EXCEPTION_FLT_INVALID_OPERATION:
    case EXCEPTION_FLT_OVERFLOW:
    case EXCEPTION_FLT_STACK_CHECK:
    case EXCEPTION_FLT_UNDERFLOW:
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_IN_PAGE_ERROR:
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_INT_OVERFLOW:
    case EXCEPTION_PRIV_INSTRUCTION:
    case EXCEPTION_STACK_OVERFLOW:
      return true;
    default:
      return false;
  }
}

bool InWidgetImage(const void* address) {
  ULONG_PTR a = reinterpret_cast<ULONG_PTR>(address);
  for (const auto& [module, image] : g_images)
    if (a >= image.begin && a < image.end) return true;
  return false;
}

// The thread information block (the system header's accessor trips GCC's
// array-bounds check).
NT_TIB* ThreadTib() {
  NT_TIB* tib;
#if defined(_WIN64)
  asm volatile("movq %%gs:0x30, %0" : "=r"(tib));
#else
  asm volatile("movl %%fs:0x18, %0" : "=r"(tib));
#endif
  return tib;
}

GuardFrame* ActiveGuard() {
  GuardFrame* frame = g_innermost;
  return frame && frame->thread == GetCurrentThreadId() ? frame : nullptr;
}

void Note(GuardFrame* frame, const EXCEPTION_RECORD* rec) {
  frame->code = rec->ExceptionCode;
  frame->address = rec->ExceptionAddress;
  frame->infoCount = rec->NumberParameters < 2 ? rec->NumberParameters : 2;
  for (DWORD i = 0; i < frame->infoCount; ++i) frame->info[i] = rec->ExceptionInformation[i];
}

LONG Redirect(GuardFrame* frame, EXCEPTION_POINTERS* ep) {
  Note(frame, ep->ExceptionRecord);
  ULONG_PTR top = reinterpret_cast<ULONG_PTR>(g_bounceStack + sizeof g_bounceStack) & ~ULONG_PTR(15);
  // As if Bounce had been called: the return address slot is below the top.
#if defined(_WIN64)
  ep->ContextRecord->Rsp = top - 8;
  ep->ContextRecord->Rip = reinterpret_cast<DWORD64>(&Bounce);
#else
  ep->ContextRecord->Esp = top - 4;
  ep->ContextRecord->Eip = reinterpret_cast<DWORD>(&Bounce);
#endif
  return EXCEPTION_CONTINUE_EXECUTION;
}

// Loading and freeing only: the system's loader ends an exception that
// leaves a DllMain with a handler of its own, so no frame of ours sees it.
// A hardware fault in a widget image is noted and the search goes on.
LONG CALLBACK LoaderFaultNote(EXCEPTION_POINTERS* ep) {
  GuardFrame* frame = ActiveGuard();
  if (frame && frame->mode == GuardMode::LetLoaderUnwind && !frame->code &&
      IsHardwareFault(ep->ExceptionRecord->ExceptionCode) && InWidgetImage(ep->ExceptionRecord->ExceptionAddress))
    Note(frame, ep->ExceptionRecord);
  return EXCEPTION_CONTINUE_SEARCH;
}

LONG WINAPI UnhandledFilter(EXCEPTION_POINTERS* ep) {
  if (GuardFrame* frame = ActiveGuard()) return Redirect(frame, ep);
  // Nothing will take this one: the process is about to die.
  WriteCrashRecord(ep->ExceptionRecord->ExceptionAddress);
  return g_previousFilter ? g_previousFilter(ep) : EXCEPTION_CONTINUE_SEARCH;
}

// A C++ exception that leaves a 32-bit widget built with its own copy of the
// DWARF unwinder cannot pass into the host's frames: the widget's runtime
// ends in abort(), which the shared C runtime turns into SIGABRT. During a
// call this comes back to the guard like a fault; its text is not known.
void AbortToGuard(int) {
  GuardFrame* frame = ActiveGuard();
  if (!frame || frame->mode != GuardMode::Redirect) {
    WriteCrashRecord(nullptr);
    std::signal(SIGABRT, SIG_DFL);
    std::abort();
  }
  frame->cppText = "C++ exception";
  __builtin_longjmp(frame->jump, 1);
}

// GCC's own exceptions pass the guard's frame: the try around the call takes them.
bool IsGccException(DWORD code) { return (code & 0xF0FFFFFFu) == 0x20474343u; }

}  // namespace

// The guard's frame handler. An exception that the widget's own frames did
// not handle reaches it on its way out of the call: a fault in the widget's
// code or in a system DLL it called, or a code it raised itself. A fault the
// widget handles itself never gets here. The frame handler sees it
// before the system's window-procedure dispatcher, which would otherwise
// swallow it and leave the host's handler half done.
extern "C" EXCEPTION_DISPOSITION __cdecl LmfGuardFrameHandler(EXCEPTION_RECORD* rec, void*, CONTEXT*, void*) {
  if (rec->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND)) return ExceptionContinueSearch;
  if (IsGccException(rec->ExceptionCode)) return ExceptionContinueSearch;
  GuardFrame* frame = ActiveGuard();
  if (!frame) return ExceptionContinueSearch;
  Note(frame, rec);
  // Nothing between here and the guard needs to run: the dispatcher's frames
  // lie below the guard on the same stack.
  __builtin_longjmp(frame->jump, 1);
}

namespace {

#if defined(_WIN64)
// Calls call(context) in a frame whose exception handler is the guard's.
extern "C" void LmfGuardThunk(void (*call)(void*), void* context);
asm(R"(
    .text
    .globl LmfGuardThunk
    .def LmfGuardThunk; .scl 2; .type 32; .endef
    .seh_proc LmfGuardThunk
LmfGuardThunk:
    .seh_handler LmfGuardFrameHandler, @except
    subq $40, %rsp
    .seh_stackalloc 40
    .seh_endprologue
    movq %rcx, %rax
    movq %rdx, %rcx
    call *%rax
    nop
    addq $40, %rsp
    ret
    .seh_endproc
)");
#else
struct SehRegistration {
  SehRegistration* next;
  void* handler;
};

__attribute__((noinline)) void LmfGuardThunk(void (*call)(void*), void* context) {
  SehRegistration reg{nullptr, reinterpret_cast<void*>(&LmfGuardFrameHandler)};
  asm volatile("movl %%fs:0, %0" : "=r"(reg.next));
  asm volatile("movl %0, %%fs:0" : : "r"(&reg) : "memory");
  call(context);
  asm volatile("movl %0, %%fs:0" : : "r"(reg.next) : "memory");
}
#endif

void InstallHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  AddVectoredExceptionHandler(1, LoaderFaultNote);
  g_previousFilter = SetUnhandledExceptionFilter(UnhandledFilter);
  // An abort() must not show the runtime's own box before the guard takes it.
  _set_error_mode(_OUT_TO_STDERR);
}

std::string Hex(ULONG_PTR v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%0*llX", static_cast<int>(sizeof(void*) * 2), static_cast<unsigned long long>(v));
  return buf;
}

std::string ModuleName(const void* address) {
  HMODULE module = nullptr;
  if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          static_cast<LPCSTR>(address), &module))
    return std::string();
  char path[MAX_PATH] = {};
  DWORD n = GetModuleFileNameA(module, path, sizeof path);
  std::string name(path, n);
  size_t slash = name.find_last_of("\\/");
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

std::string FaultKind(const GuardFrame& f) {
  switch (f.code) {
    case EXCEPTION_ACCESS_VIOLATION: return "access violation";
    case EXCEPTION_INT_DIVIDE_BY_ZERO: return "division by zero";
    case EXCEPTION_STACK_OVERFLOW: return "stack overflow";
    case EXCEPTION_INT_OVERFLOW: return "integer overflow";
    case EXCEPTION_ILLEGAL_INSTRUCTION: return "illegal instruction";
    case EXCEPTION_PRIV_INSTRUCTION: return "privileged instruction";
    case EXCEPTION_FLT_DIVIDE_BY_ZERO:
    case EXCEPTION_FLT_OVERFLOW:
    case EXCEPTION_FLT_UNDERFLOW:
    case EXCEPTION_FLT_INVALID_OPERATION: return "floating point fault";
    case EXCEPTION_IN_PAGE_ERROR: return "in-page error";
    default: {
      char buf[48];
      std::snprintf(buf, sizeof buf, "exception %08lX", static_cast<unsigned long>(f.code));
      return buf;
    }
  }
}

std::string FaultText(const GuardFrame& f) {
  std::string what;
  switch (f.code) {
    case EXCEPTION_ACCESS_VIOLATION: what = "Access violation"; break;
    case EXCEPTION_INT_DIVIDE_BY_ZERO: what = "Division by zero"; break;
    case EXCEPTION_STACK_OVERFLOW: what = "Stack overflow"; break;
    case EXCEPTION_INT_OVERFLOW: what = "Integer overflow"; break;
    case EXCEPTION_ILLEGAL_INSTRUCTION: what = "Illegal instruction"; break;
    case EXCEPTION_PRIV_INSTRUCTION: what = "Privileged instruction"; break;
    case EXCEPTION_FLT_DIVIDE_BY_ZERO: what = "Floating point division by zero"; break;
    case EXCEPTION_FLT_OVERFLOW: what = "Floating point overflow"; break;
    case EXCEPTION_FLT_UNDERFLOW: what = "Floating point underflow"; break;
    case EXCEPTION_FLT_INVALID_OPERATION: what = "Invalid floating point operation"; break;
    case EXCEPTION_IN_PAGE_ERROR: what = "In-page error"; break;
    default: {
      char buf[48];
      std::snprintf(buf, sizeof buf, "External exception %08lX", static_cast<unsigned long>(f.code));
      what = buf;
    }
  }
  std::string text = what + " at address " + Hex(reinterpret_cast<ULONG_PTR>(f.address));
  std::string module = ModuleName(f.address);
  if (!module.empty()) text += " in module " + module;
  if (f.code == EXCEPTION_ACCESS_VIOLATION && f.infoCount == 2)
    text += std::string(f.info[0] == 1 ? ". Write of address " : f.info[0] == 8 ? ". Execution of address "
                                                                                 : ". Read of address ") +
            Hex(f.info[1]);
  return text;
}

// Kept out of GuardedCall so that nothing with a destructor lives in the frame
// the jump returns to.
__attribute__((noinline)) void CallCatchingCpp(void (*call)(void*), void* context, GuardFrame* frame) {
  try {
    LmfGuardThunk(call, context);
  } catch (const std::exception& e) {
    frame->cppText = e.what();
    if (frame->cppText.empty()) frame->cppText = "C++ exception";
  } catch (...) {
    frame->cppText = "C++ exception of an unknown type";
  }
}

}  // namespace

void AddWidgetImage(HMODULE module) {
  auto it = g_images.find(module);
  if (it != g_images.end()) {
    ++it->second.loads;
    return;
  }
  const auto* base = reinterpret_cast<const unsigned char*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  ULONG_PTR begin = reinterpret_cast<ULONG_PTR>(module);
  g_images[module] = Image{begin, begin + nt->OptionalHeader.SizeOfImage, 1};
  NoteCrashImage(module, begin, begin + nt->OptionalHeader.SizeOfImage);
}

void RemoveWidgetImage(HMODULE module) {
  auto it = g_images.find(module);
  if (it != g_images.end() && --it->second.loads <= 0) {
    ForgetCrashImage(it->second.begin);
    g_images.erase(it);
  }
}

void ArmCrashRecord(const std::string& path, const std::string& lines) {
  InstallHandlers();
  CopyTruncated(g_crash.lines, sizeof g_crash.lines, lines);
  CopyTruncated(g_crash.path, sizeof g_crash.path, path);
  std::signal(SIGABRT, AbortCrash);
}

void NoteCallStarts(const std::string& lines) {
  const LONG next = g_crash.current == 0 ? 1 : 0;
  CopyTruncated(g_crash.call[next], sizeof g_crash.call[next], lines);
  InterlockedExchange(&g_crash.current, next);
  InterlockedIncrement(&g_crash.depth);
}

void NoteCallEnded() {
  if (g_crash.depth > 0) InterlockedDecrement(&g_crash.depth);
}

bool InsideGuardedCall() {
  const GuardFrame* frame = g_innermost;
  return frame && frame->thread == GetCurrentThreadId();
}

bool GuardedCall(void (*call)(void* context), void* context, std::string& fault, GuardMode mode,
                 std::string* kind) {
  InstallHandlers();
  GuardFrame frame{};
  frame.mode = mode;
  frame.outer = g_innermost;
  frame.thread = GetCurrentThreadId();
  frame.sehHead = ThreadTib()->ExceptionList;
  frame.previousAbort = std::signal(SIGABRT, AbortToGuard);
  g_innermost = &frame;
  bool faulted = false;
  if (__builtin_setjmp(frame.jump) == 0) {
    CallCatchingCpp(call, context, &frame);
  } else {
    faulted = true;
  }
  // Read back through the global: after the jump only memory is trustworthy.
  GuardFrame* self = g_innermost;
  g_innermost = self->outer;
  std::signal(SIGABRT, self->previousAbort);
  if (faulted) ThreadTib()->ExceptionList = self->sehHead;
  if (self->code || (faulted && self->cppText.empty())) {
    // The overflowed stack has lost its guard page; without it the next
    // overflow would end the process instead of raising a fault.
    if (self->code == EXCEPTION_STACK_OVERFLOW) _resetstkoflw();
    fault = FaultText(*self);
    if (kind) *kind = self->code ? FaultKind(*self) : "C++ exception";
    return false;
  }
  if (!self->cppText.empty()) {
    fault = self->cppText;
    if (kind) *kind = "C++ exception";
    return false;
  }
  return true;
}

}  // namespace lmf::win32
