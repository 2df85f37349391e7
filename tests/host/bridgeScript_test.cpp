/*
 * Renders bridge templates with renderBridgeScript and compares the result with the exact text
 * wanted. Three of the four values go in as quoted JSON strings, while the post function goes in
 * as raw script. The template embedded in the host is rendered too, to show that it and the
 * renderer agree on the placeholders.
 */
#include <gtest/gtest.h>

#include "bridgeScript.h"
#include "commandDispatch.h"

namespace velvor {
namespace {

TEST(BridgeScript, FillsTheFourValuesAsJsonStrings) {
  const BridgeValues values{"(m) => post(m)", "linux", "plugin:channel|fetch", "ab\"c\\</script>"};
  auto script = renderBridgeScript(
      "f=__POST_MESSAGE__;o=__OS_NAME__;c=__FETCH_CHANNEL_DATA_COMMAND__;k=__INVOKE_KEY__;", values);
  EXPECT_EQ(script,
            "f=(m) => post(m);o=\"linux\";c=\"plugin:channel|fetch\";k=\"ab\\\"c\\\\</script>\";");
}

TEST(BridgeScript, ValuesAreNotRescannedForPlaceholders) {
  // The OS name is itself the text of a later placeholder; replacing one name after another over
  // the whole script would put the key in its place.
  const BridgeValues values{"x", "__INVOKE_KEY__", "y", "key"};
  auto script = renderBridgeScript("__POST_MESSAGE__ __OS_NAME__ __FETCH_CHANNEL_DATA_COMMAND__ __INVOKE_KEY__", values);
  EXPECT_EQ(script, "x \"__INVOKE_KEY__\" \"y\" \"key\"");
}

TEST(BridgeScript, RefusesWhatTheHostWouldRefuseBeforeSendingIt) {
  // The bridge checks a message's size against the host's own cap.
  const std::string cap = "const maxMessageBytes = " + std::to_string(kMaxMessageBytes) + ";";
  EXPECT_NE(std::string(bridgeScriptTemplate()).find(cap), std::string::npos);
}

TEST(BridgeScript, EmbeddedTemplateHasEveryPlaceholder) {
  auto script = renderBridgeScript(bridgeScriptTemplate(), {"post", "linux", "fetch", "KEY0123456789abcdefg"});
  EXPECT_NE(script.find("\"KEY0123456789abcdefg\""), std::string::npos);
  EXPECT_NE(script.find("hostBridge"), std::string::npos);
  // Holds only while neither the template nor the four values contain a double underscore of their
  // own.
  EXPECT_EQ(script.find("__"), std::string::npos) << "a placeholder was left unfilled";
  EXPECT_THROW(renderBridgeScript("no placeholders", {}), std::invalid_argument);
}

}  // namespace
}  // namespace velvor
