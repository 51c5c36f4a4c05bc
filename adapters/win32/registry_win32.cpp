#include "adapters/win32/registry_win32.h"

#include <memory>
#include <type_traits>

#include "adapters/win32/handles.h"

namespace lmf::win32 {

namespace {

using Key = RegKey;

// The package file types go to the user's own classes: the merged
// HKEY_CLASSES_ROOT view shows them to the shell, and writing there needs no
// administrator rights.
Key CreateKey(RegRoot root, const std::string& key, REGSAM access) {
  HKEY base = HKEY_CURRENT_USER;
  std::string path = root == RegRoot::ClassesRoot ? "Software\\Classes\\" + key : key;
  HKEY opened = nullptr;
  if (RegCreateKeyExA(base, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr, &opened,
                      nullptr) != ERROR_SUCCESS)
    return Key();
  return Key(opened);
}

}  // namespace

bool Win32Registry::SetString(RegRoot root, const std::string& key, const std::string& name,
                              const std::string& data) {
  Key k = CreateKey(root, key, KEY_SET_VALUE);
  if (!k) return false;
  return RegSetValueExA(k.get(), name.empty() ? nullptr : name.c_str(), 0, REG_SZ,
                        reinterpret_cast<const BYTE*>(data.c_str()), static_cast<DWORD>(data.size() + 1)) ==
         ERROR_SUCCESS;
}

bool Win32Registry::DeleteValue(RegRoot root, const std::string& key, const std::string& name) {
  Key k = CreateKey(root, key, KEY_SET_VALUE);
  if (!k) return false;
  LONG rc = RegDeleteValueA(k.get(), name.empty() ? nullptr : name.c_str());
  return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND;
}

}  // namespace lmf::win32
