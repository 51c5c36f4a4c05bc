// The message boxes of the host, in the words of the portable code: the
// flags and answers it speaks, and the boxes it shows through the prompts.
#pragma once

#include <string>

#include "platform/ports.h"

namespace lmf {

// The message box flags and answers the portable code speaks.
namespace win {
inline constexpr unsigned kMbOk = 0x0;
inline constexpr unsigned kMbOkCancel = 0x1;
inline constexpr unsigned kMbYesNo = 0x4;
inline constexpr unsigned kMbYesNoCancel = 0x3;
inline constexpr unsigned kMbIconError = 0x10;
inline constexpr unsigned kMbIconQuestion = 0x20;
inline constexpr unsigned kMbIconInformation = 0x40;
inline constexpr unsigned kMbDefButton3 = 0x200;
inline constexpr unsigned kMbTopmost = 0x40000;
inline constexpr int kIdOk = 1;
inline constexpr int kIdYes = 6;
}  // namespace win

// The kinds of ShowMsgBox, by their numbers.
enum MsgBoxKind : int {
  kBoxInformation = 0,  // information icon, OK
  kBoxError = 1,        // error icon, OK
  kBoxOkCancel = 2,     // question icon, OK and Cancel
  kBoxYesNoCancel = 3,  // question icon, Yes, No and Cancel; the third button the default
  kBoxOkCancelToo = 4,  // as kBoxOkCancel
};
// A topmost box with the application title as caption; a kind that is none
// of the above shows nothing and returns 0.
int ShowMsgBox(Prompts& prompts, BoxOwner owner, const std::string& text, int kind);
// The modal message dialogs: caption "Information" or "Error", one OK button.
void ShowInformation(Prompts& prompts, const std::string& text);
void ShowError(Prompts& prompts, const std::string& text);
// The plain box: application title, no icon, one OK button.
void ShowPlain(Prompts& prompts, const std::string& text);
// What the top-level error handler shows for an error that escaped a handler.
void ShowException(Prompts& prompts, const std::string& text);

}  // namespace lmf
