#include "themes/UntNewTheme.h"

#include "settings/UntPub.h"
#include "settings/message_boxes.h"
#include "settings/text.h"

namespace lmf {

namespace {
constexpr int kKeyEnter = 13;
constexpr int kKeyEscape = 27;
}  // namespace

void TfrmNewTheme::FormCreate(NewThemeView& view) { view.SetAuthorText(CurrentUserName(*ports_.system)); }

void TfrmNewTheme::FormShow(NewThemeView& view) { view.FocusName(); }

void TfrmNewTheme::FormKeyDown(NewThemeView& view, int key) {
  if (key == kKeyEscape)
    bt_cancelClick(view);
  else if (key == kKeyEnter)
    bt_OKClick(view);
}

void TfrmNewTheme::bt_cancelClick(NewThemeView& view) { view.SetModalResult(kModalCancel); }

void TfrmNewTheme::bt_OKClick(NewThemeView& view) {
  const unsigned infoBox = win::kMbIconInformation | win::kMbOk | win::kMbTopmost;
  std::string text = view.NameText();
  if (text.find_first_of(kForbiddenNameChars) != std::string::npos) {
    view.ShowBox(kForbiddenNameMessage, kAppTitle, infoBox);
    view.FocusName();
    return;
  }
  // The theme file is named with the text as typed, so a name whose trimmed
  // or untrimmed form names an existing theme would overwrite that theme.
  // Names compare as the file system compares them: "\xC9t\xE9" is the theme
  // "\xE9t\xE9", whatever letters of the code page differ in case.
  System& system = *ports_.system;
  const std::string trimmed = system.UpperCase(Trim(text) + kThemeExtension),
                    typed = system.UpperCase(text + kThemeExtension);
  for (const std::string& existing : ListFilesByExt(*ports_.files, ThemesDir(app_), kThemeExtensionWord)) {
    const std::string name = system.UpperCase(existing);
    if (name == trimmed || name == typed) {
      view.ShowBox(kThemeExistsMessage, kAppTitle, infoBox);
      view.FocusName();
      return;
    }
  }
  name_ = text;
  author_ = view.AuthorText();
  view.SetModalResult(kModalOk);
}

}  // namespace lmf
