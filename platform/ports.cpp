#include "platform/ports.h"

namespace lmf {

const char* ExportName(Export e) {
  switch (e) {
    case Export::InitPlugin: return "InitPlugin";
    case Export::ExitPlugin: return "ExitPlugin";
    case Export::ConfigPlugin: return "ConfigPlugin";
    case Export::MaskPlugin: return "MaskPlugin";
    case Export::AlphaOutPlugin: return "AlphaOutPlugin";
    case Export::ChangePluginListNum: return "ChangePluginListNum";
    case Export::SetPluginAppActive: return "SetPluginAppActive";
    case Export::SetPluginAppDeActive: return "SetPluginAppDeActive";
  }
  return "";
}

}  // namespace lmf
