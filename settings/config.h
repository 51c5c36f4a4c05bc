// config.ini: read once at start, written only by SaveConfig.
#pragma once

#include <stdexcept>
#include <string>

namespace lmf {

struct AppValues;
struct Ports;
struct Settings;

// Raised when a whole-file write fails; carries the system's error text. It
// reaches the command that asked for the save, which ends there, and the
// top-level error handler shows it.
class SaveError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

void LoadConfig(const Ports& ports, const AppValues& app, Settings& cfg);
// Throws SaveError when the file cannot be written; the in-memory settings
// stay as they were and the old file is untouched.
void SaveConfig(const Ports& ports, const AppValues& app, const Settings& cfg);

}  // namespace lmf
