/* The exports of a widget DLL with empty bodies, built in several ways for
   the package maker's tests: 32-bit with bare names (-Wl,--kill-at), 32-bit
   with the decorated __stdcall names, 64-bit, and without InitPlugin. */
#define EXPORT __declspec(dllexport)
#ifdef _WIN64
#define CALL
#else
#define CALL __attribute__((stdcall))
#endif

#ifndef NO_INIT
EXPORT int CALL InitPlugin(void* app, void* host, const char* appPath, const char* iniPath, const char* token,
                           int index, int isNew, int left, int top, const char* theme) {
  return 1;
}
#endif
EXPORT void CALL ExitPlugin(int id, int removing) {}
EXPORT int CALL ConfigPlugin(int id) { return 0; }
EXPORT int CALL AlphaOutPlugin(int id, int level) { return 0; }
EXPORT void CALL ChangePluginListNum(int id, int index) {}
EXPORT void CALL SetPluginAppActive(void) {}
EXPORT void CALL SetPluginAppDeActive(void) {}
/* MaskPlugin is left out on purpose: an optional export the tool warns about. */
