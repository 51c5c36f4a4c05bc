/*
 * Lumifold widget SDK: everything a widget DLL needs to be hosted.
 *
 * A widget ("photo") is a Windows DLL in Res\Dll\ of the application folder,
 * described by plugins\<folder>\FRIMLET.ini. The host loads the DLL once per
 * running photo and drives it through the eight exports below (and a ninth,
 * optional one, GetPluginWindow). One DLL may serve several photos at once:
 * the PluginID that InitPlugin returns tells them apart in every later call.
 *
 * Call order for one photo
 *   InitPlugin              once, when the photo starts (theme load, "Add
 *                           Photo", a clone). Create and show your window,
 *                           at (Left, Top) when IsNew is 1, and write your
 *                           theme section. Return your PluginID (>= 0); a
 *                           negative result tells the host you failed.
 *   GetPluginWindow         optional: right after an InitPlugin that returned
 *                           a PluginID > 0, and again at any later time.
 *   SetPluginAppActive      zero or more times, any order, while running:
 *   SetPluginAppDeActive      the tray icon was clicked / the host lost
 *                             activation (no arguments: once per photo).
 *   MaskPlugin              show case: 1 before the dark overlay appears
 *                           (raise your window above it), 0 before it goes.
 *   ConfigPlugin            the user asked for your settings.
 *   ChangePluginListNum     the photos were renumbered: use NewIndex as your
 *                           Index from now on and write your section under
 *                           it (the host has erased the old sections).
 *   AlphaOutPlugin          fade out: Level grows through one fade, the last
 *                           value of a sequence is >= 255 (fully faded).
 *   ExitPlugin              last call: close your windows, free everything.
 *                           Removing 1 means your theme section is about to
 *                           be erased. The DLL is freed right after.
 *
 * Threads: every call comes on the host's user-interface thread, one at a
 * time; your windows run on that thread too. Return promptly.
 *
 * Who owns what
 *   - Texts passed to you belong to the host and are valid only during the
 *     call: copy what you keep.
 *   - Your windows, timers, memory and GDI+ objects are yours; release them
 *     in ExitPlugin. The host runs a GDI+ session for the whole process:
 *     do not shut GDI+ down yourself.
 *   - The theme file Themes\<ThemeName> is shared: the host owns [Info] and
 *     erases photo sections on removal; you own your section "frimlet-<Index>"
 *     with the keys below, and write it yourself.
 *
 * Talking to the host: window messages to HostWnd (the window of class
 * "TfrmMainLMF"), wParam = your Index + 100 where named. POST removal and
 * clone requests, never send them: while handling them the host calls your
 * ExitPlugin and frees your DLL, which must not happen while your code is
 * still on the stack.
 *
 * Building: 32-bit DLL (the host is 32-bit), exports undecorated and
 * __stdcall. With mingw link with -Wl,--kill-at (or a .def file) so that the
 * names are "InitPlugin", not "InitPlugin@40"; check with objdump -p.
 */
#ifndef LUMIFOLD_WIDGET_H
#define LUMIFOLD_WIDGET_H

#include <windows.h>
#include <wincrypt.h>
#include <string.h>

#include "lumifold_messages.h" /* the host messages, WM_HOST_* */
#include "lumifold_token.h"

/* A Boolean argument: one byte, 0 or 1, in a 32-bit slot. Read only this byte. */
typedef unsigned char LMF_BOOL;

/* WM_COPYDATA with a download request is described in the SDK README. */

/* Theme file: your section and its keys. FormState is seven fields, each
 * ended by "/"; the host reads only the seventh, "left|top|...", to place a
 * clone of you (default "1/255/0/0/0/1/200|200|128|128/"). The rest is yours. */
#define LMF_THEME_SECTION_PREFIX "frimlet-"
#define LMF_KEY_WIDGET_INI_PATH "WidgetIniPath" /* FRIMLET.ini relative to AppPath */
#define LMF_KEY_NAME "Name"
#define LMF_KEY_AUTHOR "Author"
#define LMF_KEY_NOTES "Notes"
#define LMF_KEY_VERSION "Version"
#define LMF_KEY_DLL_NAME "dllName"
#define LMF_KEY_FORM_STATE "FormState"

/* Results. */
#define LMF_OK 0 /* ConfigPlugin, MaskPlugin, AlphaOutPlugin: anything else is a failure */

#ifdef LMF_WIDGET_BUILD
#define LMF_EXPORT __declspec(dllexport)
#else
#define LMF_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Required. AppHandle: the host's hidden application window; HostWnd: the
 * host's main window; AppPath: the application folder, upper case, with a
 * trailing backslash; IniPath: full path of your FRIMLET.ini; Token: the host
 * token (LmfComputeHostToken); Index: your position, from 0; IsNew: 1 when the
 * user just added you; Left/Top: where a new photo appears; ThemeName: file
 * name of the current theme in AppPath\Themes\. Returns your PluginID. */
LMF_EXPORT int __stdcall InitPlugin(HWND AppHandle, HWND HostWnd, const char* AppPath, const char* IniPath,
                                    const char* Token, int Index, LMF_BOOL IsNew, int Left, int Top,
                                    const char* ThemeName);
/* Expected (the host shows a message when it is missing). */
LMF_EXPORT void __stdcall ExitPlugin(int PluginID, LMF_BOOL Removing);
/* Expected. 0 on success. */
LMF_EXPORT int __stdcall ConfigPlugin(int PluginID);
/* Optional. 0 on success. */
LMF_EXPORT int __stdcall MaskPlugin(int PluginID, LMF_BOOL ShowCase);
/* Expected. 0 on success. */
LMF_EXPORT int __stdcall AlphaOutPlugin(int PluginID, int Level);
/* Optional. */
LMF_EXPORT void __stdcall ChangePluginListNum(int PluginID, int NewIndex);
/* Optional. */
LMF_EXPORT void __stdcall SetPluginAppActive(void);
LMF_EXPORT void __stdcall SetPluginAppDeActive(void);
/* Optional. The photo's top-level window, the one the user sees and drags;
 * NULL for a PluginID you do not know. The host keeps this window in place
 * across display changes, on the desktop through Show desktop and under
 * full-screen programs. Without this export the host takes the top-level
 * windows that InitPlugin created on its thread. Never throw or fault. */
LMF_EXPORT HWND __stdcall GetPluginWindow(int PluginID);

#ifdef __cplusplus
}
#endif

/* --- The host token ------------------------------------------------------
 * Token = MD5hex( upper( MD5hex(AppPath + D) ) + LMF_TOKEN_PHRASE ), where D is
 * today's date in the user's short-date format (GetDateFormatA with
 * LOCALE_USER_DEFAULT and DATE_SHORTDATE) and MD5hex gives 32 lower-case hex
 * digits. Compute it in InitPlugin and compare it with Token to know the host
 * is your own. Link with advapi32. */

/* MD5 of `len` bytes as 32 lower-case hex digits plus NUL into out[33].
 * Returns 0 when the system's crypto provider is unavailable. */
static inline int LmfMd5Hex(const char* data, DWORD len, char out[33]) {
  static const char hex[] = "0123456789abcdef";
  HCRYPTPROV prov = 0;
  HCRYPTHASH hash = 0;
  BYTE digest[16];
  DWORD size = sizeof digest;
  int ok = 0;
  DWORD i;
  if (!CryptAcquireContextA(&prov, NULL, NULL, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT)) return 0;
  if (CryptCreateHash(prov, CALG_MD5, 0, 0, &hash)) {
    if (CryptHashData(hash, (const BYTE*)data, len, 0) && CryptGetHashParam(hash, HP_HASHVAL, digest, &size, 0) &&
        size == 16) {
      for (i = 0; i < 16; ++i) {
        out[2 * i] = hex[digest[i] >> 4];
        out[2 * i + 1] = hex[digest[i] & 15];
      }
      out[32] = '\0';
      ok = 1;
    }
    CryptDestroyHash(hash);
  }
  CryptReleaseContext(prov, 0);
  return ok;
}

/* The token the host passes to a widget started today from `appPath`, into
 * out[33]. Returns 0 on failure (path too long, no crypto provider). */
static inline int LmfComputeHostToken(const char* appPath, char out[33]) {
  char buf[MAX_PATH + 128];
  char date[80];
  char h1[33];
  size_t pathLen = strlen(appPath);
  int dateLen = GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, NULL, NULL, date, sizeof date);
  int i;
  if (dateLen <= 0 || pathLen + (size_t)dateLen > sizeof buf) return 0;
  memcpy(buf, appPath, pathLen);
  memcpy(buf + pathLen, date, (size_t)dateLen - 1);
  if (!LmfMd5Hex(buf, (DWORD)(pathLen + (size_t)dateLen - 1), h1)) return 0;
  for (i = 0; i < 32; ++i)
    if (h1[i] >= 'a' && h1[i] <= 'f') h1[i] = (char)(h1[i] - 'a' + 'A');
  memcpy(buf, h1, 32);
  memcpy(buf + 32, LMF_TOKEN_PHRASE, sizeof LMF_TOKEN_PHRASE - 1);
  return LmfMd5Hex(buf, (DWORD)(32 + sizeof LMF_TOKEN_PHRASE - 1), out);
}

#endif /* LUMIFOLD_WIDGET_H */
