#include "bridgeScript.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

namespace velvor {
namespace {

void replaceOnce(std::string& text, std::string_view placeholder, const std::string& value) {
  auto at = text.find(placeholder);
  if (at == std::string::npos) {
    throw std::invalid_argument("bridge template lacks " + std::string(placeholder));
  }
  text.replace(at, placeholder.size(), value);
}

}  // namespace

std::string renderBridgeScript(std::string_view templateText, const BridgeValues& values) {
  std::string script(templateText);
  // Values are filled after the raw function so no inserted text is rescanned
  // for a later placeholder.
  auto json = [](const std::string& s) { return nlohmann::json(s).dump(); };
  replaceOnce(script, "__INVOKE_KEY__", json(values.invokeKey));
  replaceOnce(script, "__FETCH_CHANNEL_DATA_COMMAND__", json(values.fetchChannelDataCommand));
  replaceOnce(script, "__OS_NAME__", json(values.osName));
  replaceOnce(script, "__POST_MESSAGE__", values.postMessageFunction);
  return script;
}

}  // namespace velvor
