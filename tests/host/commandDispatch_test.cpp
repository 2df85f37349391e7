/*
 * Sends messages to a CommandDispatcher and checks the outcome: exit, restart, screenshot, or a
 * refusal with its exact text. A message is the invoke key followed directly by a JSON object with
 * cmd and payload, and the caller's identity is passed beside it. The dispatcher keeps state: once
 * it has accepted an exit, it refuses the next one. Tests that need an accepted exit therefore
 * build a dispatcher per case or leave that call to the end.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "commandDispatch.h"
#include "screenshot.h"

namespace velvor {
namespace {

// Has letters as well as digits, so that the upper-case spelling in the refusal table is a
// different key.
constexpr const char* kKey = "0123456789abcdefghij";

class DispatchTest : public testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so an exit accepted in one test does not reach
  // the next. Only the process module is registered here; the screenshot test adds its own.
  DispatchTest() : dispatcher_(InvokeKey::fromText(kKey), PermissionTable::standard()) {
    dispatcher_.registerModule("process", processModule);
  }

  CommandOutcome call(const std::string& message, CallerIdentity caller = {"main", "main", CallContext::Local}) {
    return dispatcher_.dispatch(message, caller);
  }
  // A bridge message: the key, then the call as JSON.
  static std::string framed(const nlohmann::json& call, std::string_view key = kKey) {
    // No separator stands between key and JSON; with an empty key the message starts at the brace.
    return std::string(key) + call.dump();
  }
  static std::string message(std::string command, nlohmann::json payload, std::string_view key = kKey) {
    return framed({{"cmd", std::move(command)}, {"payload", std::move(payload)}}, key);
  }

  CommandDispatcher dispatcher_;
};

TEST_F(DispatchTest, ExitCarriesTheCode) {
  struct Case {
    nlohmann::json code;
    std::int32_t expected;
  };
  // Both ends of the 32-bit range are accepted. The lowest value is written as -2147483647 - 1
  // because 2147483648 does not fit an int before the minus is applied.
  const Case cases[] = {{0, 0}, {3, 3}, {-1, -1}, {2147483647, 2147483647}, {-2147483648LL, -2147483647 - 1}};
  for (const auto& c : cases) {
    // An accepted exit ends the dispatcher's work, so the fixture's own could serve only the first
    // case.
    CommandDispatcher fresh(InvokeKey::fromText(kKey), PermissionTable::standard());
    fresh.registerModule("process", processModule);
    auto outcome = fresh.dispatch(message("plugin:process|exit", {{"code", c.code}}), {"main", "main"});
    ASSERT_EQ(outcome.kind, CommandOutcome::Kind::Exit) << c.code << ": " << outcome.error;
    EXPECT_EQ(outcome.exitCode, c.expected);
  }
}

TEST_F(DispatchTest, AScreenshotReachesTheHostOnlyFromTheLocalMainWindow) {
  dispatcher_.registerModule("screenshot", screenshotModule);
  const std::string save = message("plugin:screenshot|save", {{"time", 12.35}});
  auto outcome = call(save);
  ASSERT_EQ(outcome.kind, CommandOutcome::Kind::Screenshot) << outcome.error;
  EXPECT_EQ(outcome.showTimeHundredths, 1235);
  EXPECT_EQ(call(save, {"main", "main", CallContext::Remote}).error, "Command plugin:screenshot|save not allowed by ACL");
  EXPECT_EQ(call(save, {"other", "other", CallContext::Local}).error, "Command plugin:screenshot|save not allowed by ACL");
  // The grant is per command: registering the module does not open its other names, even to the
  // local main window.
  EXPECT_EQ(call(message("plugin:screenshot|delete", {})).error, "Command plugin:screenshot|delete not allowed by ACL");
}

TEST_F(DispatchTest, RestartIsGranted) {
  EXPECT_EQ(call(message("plugin:process|restart", nlohmann::json::object())).kind, CommandOutcome::Kind::Restart);
}

TEST_F(DispatchTest, RefusalsInTheirOrder) {
  struct Case {
    const char* name;
    std::string message;
    CallerIdentity caller;
    std::string error;
  };
  const CallerIdentity main{"main", "main", CallContext::Local};
  const std::string invalid = "invalid args `code` for command `exit`: ";
  // A wrong key is reported even when the command is not granted either, so the reply to a keyless
  // caller says nothing about permissions. For the exit code, 1.5 and 1e300 are refused by type as
  // floating point, while 2147483648 has the right type and is refused by value, being one past
  // the top of the range.
  const Case cases[] = {
      {"wrong key", message("plugin:process|exit", {{"code", 0}}, "AAAAAAAAAAAAAAAAAAAA"), main, "invalid invoke key"},
      {"short key", message("plugin:process|exit", {{"code", 0}}, "0123"), main, "invalid invoke key"},
      {"no key", framed({{"cmd", "plugin:process|exit"}, {"payload", {{"code", 0}}}}, ""), main, "invalid invoke key"},
      {"key inside the call", framed({{"cmd", "plugin:process|exit"}, {"key", kKey}}, ""), main, "invalid invoke key"},
      {"key in other case", message("plugin:process|exit", {{"code", 0}}, "0123456789ABCDEFGHIJ"), main,
       "invalid invoke key"},
      {"wrong key before ACL", message("plugin:process|kill", {}, "x"), main, "invalid invoke key"},
      {"ungranted", message("plugin:process|kill", {}), main, "Command plugin:process|kill not allowed by ACL"},
      {"other window", message("plugin:process|exit", {{"code", 0}}), {"second", "second", CallContext::Local},
       "Command plugin:process|exit not allowed by ACL"},
      {"remote page", message("plugin:process|exit", {{"code", 0}}), {"main", "main", CallContext::Remote},
       "Command plugin:process|exit not allowed by ACL"},
      {"unregistered module", message("plugin:window|title", {}), main, "plugin window not found"},
      {"fraction", message("plugin:process|exit", {{"code", 1.5}}), main,
       invalid + "invalid type: floating point `1.5`, expected i32"},
      {"missing", message("plugin:process|exit", nlohmann::json::object()), main, invalid + "missing field `code`"},
      {"no payload", framed({{"cmd", "plugin:process|exit"}}), main, invalid + "missing field `code`"},
      {"string", message("plugin:process|exit", {{"code", "3"}}), main,
       invalid + "invalid type: string \"3\", expected i32"},
      {"too big", message("plugin:process|exit", {{"code", 2147483648LL}}), main,
       invalid + "invalid value: integer `2147483648`, expected i32"},
      {"too small", message("plugin:process|exit", {{"code", -2147483649LL}}), main,
       invalid + "invalid value: integer `-2147483649`, expected i32"},
      {"huge", message("plugin:process|exit", {{"code", 1e300}}), main,
       invalid + "invalid type: floating point `1e+300`, expected i32"},
      {"null", message("plugin:process|exit", {{"code", nullptr}}), main, invalid + "invalid type: null, expected i32"},
      {"bool", message("plugin:process|exit", {{"code", true}}), main,
       invalid + "invalid type: boolean `true`, expected i32"},
      {"array", message("plugin:process|exit", {{"code", {1}}}), main, invalid + "invalid type: sequence, expected i32"},
      {"payload array", message("plugin:process|exit", {1, 2}), main,
       invalid + "invalid type: sequence, expected a map"},
      {"command not text", framed({{"cmd", 5}}), main, "invalid message: missing command name"},
  };
  for (const auto& c : cases) {
    auto outcome = call(c.message, c.caller);
    EXPECT_EQ(outcome.kind, CommandOutcome::Kind::Refuse) << c.name;
    EXPECT_EQ(outcome.error, c.error) << c.name;
  }
  // Nothing refused changes the state: a valid exit still goes through.
  EXPECT_EQ(call(message("plugin:process|exit", {{"code", 3}})).kind, CommandOutcome::Kind::Exit);
}

TEST_F(DispatchTest, HostileMessagesAreRefusedNotFatal) {
  const std::string longText(200000, 'x');
  const std::string key = kKey;
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += '[';
  // Covers keyless text, cut-off JSON, JSON that is no object, deep nesting, a number beyond 64
  // bits, a lone surrogate and bytes that are not UTF-8. Each has to come back as a refusal; an
  // exception leaving dispatch would fail the test.
  const std::string cases[] = {
      "",
      "not json",
      key,
      key + "not json",
      key + "{\"cmd\":",
      key + "[]",
      key + "null",
      key + "\"text\"",
      "{\"cmd\":\"plugin:process|exit\",\"key\":\"" + longText + "\"}",
      key + "{\"cmd\":\"" + longText.substr(0, 60000) + "\"}",
      key + deep.substr(0, 60000),
      key + "{\"a\":" + deep.substr(0, 60000),
      std::string(kMaxMessageBytes + 1, ' '),
      key + "{\"cmd\":\"plugin:process|exit\",\"payload\":{\"code\":\"" + longText.substr(0, 60000) + "\"}}",
      key + "{\"cmd\":\"plugin:process|exit\",\"payload\":{\"code\":123456789012345678901234567890}}",
      key + "{\"cmd\":\"plugin:process|exit\",\"payload\":{\"code\":\"\\ud800\"}}",
      key + std::string("\xff\xfe{\"cmd\"}"),
      std::string(key.size(), '\0') + "{}",
  };
  for (const auto& text : cases) {
    auto outcome = dispatcher_.dispatch(text, {"main", "main", CallContext::Local});
    EXPECT_EQ(outcome.kind, CommandOutcome::Kind::Refuse) << text.substr(0, 80);
    EXPECT_FALSE(outcome.error.empty());
    // The row with a 60000-character command name meets this bound only if the refusal does not
    // quote the name in full.
    EXPECT_LT(outcome.error.size(), 400u) << "refusals stay short";
  }
}

TEST_F(DispatchTest, ChecksTheKeyBeforeParsingAndCapsTheSize) {
  // A keyless message of nested arrays is refused for its key, without being
  // read; the same message with the key is refused for its nesting.
  const std::string nested(kMaxMessageBytes - 100, '[');
  EXPECT_EQ(call(nested).error, "invalid invoke key");
  // The nested text is 100 bytes short of the cap, so with the 20-byte key it is still 80 under,
  // and the nesting decides, not the size.
  EXPECT_EQ(call(kKey + nested).error, "invalid message: nested too deeply");
  // The cap holds for keyed messages too; a call just under it still works.
  const std::string exit = message("plugin:process|exit", {{"code", 4}, {"pad", ""}});
  // The same call with an empty pad gives the size of everything else; each x adds one byte, so
  // the full message is exactly as long as the cap.
  const std::string padding(kMaxMessageBytes - exit.size(), 'x');
  const std::string full = message("plugin:process|exit", {{"code", 4}, {"pad", padding}});
  ASSERT_EQ(full.size(), kMaxMessageBytes);
  // One space more exceeds the cap. This refusal has to be checked before the accepted exit below,
  // which changes how later calls are answered.
  EXPECT_EQ(call(full + " ").error, "invalid message: too large");
  EXPECT_EQ(call(full).kind, CommandOutcome::Kind::Exit);
}

TEST_F(DispatchTest, NothingIsHandledAfterAnAcceptedExit) {
  ASSERT_EQ(call(message("plugin:process|exit", {{"code", 1}})).kind, CommandOutcome::Kind::Exit);
  // The second call is as valid as the first, so only the state left by the first can refuse it.
  EXPECT_EQ(call(message("plugin:process|exit", {{"code", 2}})).kind, CommandOutcome::Kind::Refuse);
}

}  // namespace
}  // namespace velvor
