/*
 * Maps each sort of message to a single Prompts::Show call with its icon, buttons and caption;
 * only ShowMsgBox lets the caller choose the owner and returns the answer.
 */
#include "settings/message_boxes.h"

#include "settings/UntPub.h"

namespace lmf {

int ShowMsgBox(Prompts& prompts, BoxOwner owner, const std::string& text, int kind) {
  unsigned flags;
  switch (kind) {
    case kBoxInformation: flags = win::kMbIconInformation | win::kMbOk; break;
    case kBoxError: flags = win::kMbIconError | win::kMbOk; break;
    case kBoxOkCancel:
    case kBoxOkCancelToo: flags = win::kMbIconQuestion | win::kMbOkCancel; break;
    // With topmost added below, this makes 0x20 | 0x3 | 0x200 | 0x40000 = 0x40223.
    case kBoxYesNoCancel: flags = win::kMbIconQuestion | win::kMbYesNoCancel | win::kMbDefButton3; break;
    // Leaves before flags is read unset; 0 equals neither kIdOk nor kIdYes, so it cannot pass for
    // consent.
    default: return 0;
  }
  return prompts.Show(owner, text, kAppTitle, flags | win::kMbTopmost);
}

void ShowInformation(Prompts& prompts, const std::string& text) {
  prompts.Show(BoxOwner::Application, text, "Information", win::kMbIconInformation | win::kMbOk);
}

void ShowError(Prompts& prompts, const std::string& text) {
  prompts.Show(BoxOwner::Application, text, "Error", win::kMbIconError | win::kMbOk);
}

void ShowPlain(Prompts& prompts, const std::string& text) {
  prompts.Show(BoxOwner::Application, text, kAppTitle, win::kMbOk);
}

// Differs from ShowError only in its caption, the application title.
void ShowException(Prompts& prompts, const std::string& text) {
  prompts.Show(BoxOwner::Application, text, kAppTitle, win::kMbIconError | win::kMbOk);
}

}  // namespace lmf
