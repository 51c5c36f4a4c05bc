#include "ui/UntMask.h"

namespace lmf {

void ShowMask(Program& /*p*/) {}

void CloseMask(Program& /*p*/) {}

}  // namespace lmf
