#include "themes/theme_commands.h"

namespace lmf {

void ThemeMenuClick(Program& /*p*/, int /*tag*/, const std::string& /*caption*/) {}

}  // namespace lmf
