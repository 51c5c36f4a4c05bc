// The program's start: paths, package argument, single instance, main window.
#pragma once

#include <string>
#include <vector>

namespace lmf {

struct Host;
class MainForm;

// Runs the start sequence and, for the host, the message loop with `form` as
// its main window. Returns the process exit code. `exePath` is the running
// executable's full path and `args` the command-line arguments after it.
int ProgramMain(Host& p, MainForm& form, const std::string& exePath, const std::vector<std::string>& args);

// A second copy's part, once the mutex told it that a host runs.
void RunSecondInstance(Host& p);

}  // namespace lmf
