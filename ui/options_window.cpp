#include "ui/options_window.h"

namespace lmf {

void ShowOptionsWindow(Program& p, int /*page*/) {
  p.ports.windows->Show(p.app.MainWindowHandle, true);
  p.ports.windows->BringToTop(p.app.MainWindowHandle);
}

}  // namespace lmf
