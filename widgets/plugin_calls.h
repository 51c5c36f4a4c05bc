// The host's side of the widget DLL contract: loading a widget and calling
// its eight exports (RunningPhotos::Start and the calls beside it, in
// plugin_calls.cpp), with the host's reaction to a missing export, a failure
// result or a fault inside the call.
#pragma once

#include <stdexcept>

namespace lmf {

// A fault inside a widget call that the calling operation, or failing that
// the top-level error handler, deals with.
class WidgetFault : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace lmf
