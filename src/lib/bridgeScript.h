#pragma once

#include <string>
#include <string_view>

namespace velvor {

// The four values filled into the bridge template.
struct BridgeValues {
  std::string postMessageFunction;  // JavaScript expression, inserted as is
  std::string osName;
  std::string fetchChannelDataCommand;
  std::string invokeKey;
};

// The bridge template embedded at build time.
std::string_view bridgeScriptTemplate();

// Fills the template; every value but the first is inserted as a JSON string.
// Throws std::invalid_argument when a placeholder is missing.
std::string renderBridgeScript(std::string_view templateText, const BridgeValues& values);

}  // namespace velvor
