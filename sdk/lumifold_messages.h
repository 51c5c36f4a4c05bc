/*
 * Lumifold host messages: the numbers of the window messages that reach the
 * host's main window (class "TfrmMainLMF"). Plain C without <windows.h>, so
 * the host's portable code, widgets and test programs share the one list.
 *
 * Photos send or post these; other programs may too. Where wParam names a
 * photo it is the photo's Index + 100. POST removal and clone requests, never
 * send them: while handling them the host calls the photo's ExitPlugin and
 * frees its DLL, which must not happen while the photo's code is still on the
 * stack.
 */
#ifndef LUMIFOLD_MESSAGES_H
#define LUMIFOLD_MESSAGES_H

/* All of them lie in the WM_APP range, which starts at 0x8000. */
enum LmfHostMessage {
  WM_HOST_CLOSEPHOTO = 0x8079,     /* wParam = Index + 100: remove me (post it) */
  WM_HOST_CLONEPHOTO = 0x807A,     /* wParam = Index + 100: start a copy of me (post it) */
  WM_HOST_RESERVED = 0x807E,       /* taken, and does nothing */
  WM_HOST_REFRESHWIDGETS = 0x807F, /* scan the installed widgets again */
  WM_HOST_SAVEANDHIDE = 0x80BF,    /* save the settings and the theme, then hide the tray icon */
  WM_HOST_SHOWTRAYICON = 0x80C0,   /* show the tray icon */
  WM_HOST_DOWNLOADDONE = 0x8321    /* the host's answer to a download request */
};

#endif /* LUMIFOLD_MESSAGES_H */
