// The composition root's view of the Win32 adapters: every port's adapter
// and the helpers they share. Adapter sources include only the headers they use.
#pragma once

#include "adapters/win32/application_win32.h"
#include "adapters/win32/crypto_win32.h"
#include "adapters/win32/dpi.h"
#include "adapters/win32/downloads_win32.h"
#include "adapters/win32/file_dialogs_win32.h"
#include "adapters/win32/files_win32.h"
#include "adapters/win32/hotkeys_win32.h"
#include "adapters/win32/mask_win32.h"
#include "adapters/win32/menus_win32.h"
#include "adapters/win32/options_window_win32.h"
#include "adapters/win32/prompts_win32.h"
#include "adapters/win32/registry_win32.h"
#include "adapters/win32/shell_win32.h"
#include "adapters/win32/system_function.h"
#include "adapters/win32/system_text.h"
#include "adapters/win32/system_win32.h"
#include "adapters/win32/tray_icon_win32.h"
#include "adapters/win32/widget_library_win32.h"
#include "adapters/win32/window_procs.h"
#include "adapters/win32/windows_win32.h"
