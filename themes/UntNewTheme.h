// The new-theme dialog TfrmNewTheme: asks for the name and author of a new
// theme. The window lives in the platform layer; this is its behaviour.
#pragma once

#include <string>

#include "platform/ports.h"

namespace lmf {

struct AppValues;

// Shown when a theme name holds a character no file name may hold. UTF-8:
// the colon after "words" is the full-width one.
inline constexpr const char* kForbiddenNameMessage =
    "Please retry,Do not use these words\xEF\xBC\x9A\r \\ / : * ? \" < > | ";
inline constexpr const char* kThemeExistsMessage = "Already exists,Please input again.";
inline constexpr const char* kForbiddenNameChars = "/\\:*?\"<>|";
inline constexpr int kModalOk = 1;
inline constexpr int kModalCancel = 2;

class TfrmNewTheme : public NewThemeForm {
 public:
  TfrmNewTheme(const Ports& ports, const AppValues& app) : ports_(ports), app_(app) {}

  void FormCreate(NewThemeView& view) override;
  void FormShow(NewThemeView& view) override;
  void FormKeyDown(NewThemeView& view, int key) override;
  void bt_OKClick(NewThemeView& view) override;
  void bt_cancelClick(NewThemeView& view) override;

  // edtname and edtAuth as they stood when a valid name was confirmed.
  const std::string& ThemeName() const { return name_; }
  const std::string& Author() const { return author_; }

 private:
  const Ports& ports_;
  const AppValues& app_;
  std::string name_, author_;
};

}  // namespace lmf
