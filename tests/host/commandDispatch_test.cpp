#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "commandDispatch.h"

namespace velvor {
namespace {

constexpr const char* kKey = "0123456789abcdefghij";

class DispatchTest : public testing::Test {
 protected:
  DispatchTest() : dispatcher_(InvokeKey::fromText(kKey), PermissionTable::standard()) {
    dispatcher_.registerModule("process", processModule);
  }

  CommandOutcome call(const nlohmann::json& message, CallerIdentity caller = {"main", "main", CallContext::Local}) {
    return dispatcher_.dispatch(message.dump(), caller);
  }
  static nlohmann::json message(std::string command, nlohmann::json payload, std::string key = kKey) {
    return {{"cmd", std::move(command)}, {"payload", std::move(payload)}, {"key", std::move(key)}};
  }

  CommandDispatcher dispatcher_;
};

TEST_F(DispatchTest, ExitCarriesTheCode) {
  struct Case {
    nlohmann::json code;
    std::int32_t expected;
  };
  const Case cases[] = {{0, 0}, {3, 3}, {-1, -1}, {2147483647, 2147483647}, {-2147483648LL, -2147483647 - 1}};
  for (const auto& c : cases) {
    CommandDispatcher fresh(InvokeKey::fromText(kKey), PermissionTable::standard());
    fresh.registerModule("process", processModule);
    auto outcome = fresh.dispatch(message("plugin:process|exit", {{"code", c.code}}).dump(), {"main", "main"});
    ASSERT_EQ(outcome.kind, CommandOutcome::Kind::Exit) << c.code << ": " << outcome.error;
    EXPECT_EQ(outcome.exitCode, c.expected);
  }
}

TEST_F(DispatchTest, RestartIsGranted) {
  EXPECT_EQ(call(message("plugin:process|restart", nlohmann::json::object())).kind, CommandOutcome::Kind::Restart);
}

TEST_F(DispatchTest, RefusalsInTheirOrder) {
  struct Case {
    const char* name;
    nlohmann::json message;
    CallerIdentity caller;
    std::string error;
  };
  const CallerIdentity main{"main", "main", CallContext::Local};
  const std::string invalid = "invalid args `code` for command `exit`: ";
  const Case cases[] = {
      {"wrong key", message("plugin:process|exit", {{"code", 0}}, "AAAAAAAAAAAAAAAAAAAA"), main, "invalid invoke key"},
      {"short key", message("plugin:process|exit", {{"code", 0}}, "0123"), main, "invalid invoke key"},
      {"no key", {{"cmd", "plugin:process|exit"}, {"payload", {{"code", 0}}}}, main, "invalid invoke key"},
      {"key not text", {{"cmd", "plugin:process|exit"}, {"key", 12}}, main, "invalid invoke key"},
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
      {"no payload", {{"cmd", "plugin:process|exit"}, {"key", kKey}}, main, invalid + "missing field `code`"},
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
      {"command not text", {{"cmd", 5}, {"key", kKey}}, main, "invalid message: missing command name"},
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
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += '[';
  const std::string cases[] = {
      "",
      "not json",
      "{\"cmd\":",
      "[]",
      "null",
      "\"text\"",
      "{\"cmd\":\"plugin:process|exit\",\"key\":\"" + longText + "\"}",
      "{\"cmd\":\"" + longText + "\",\"key\":\"" + std::string(kKey) + "\"}",
      deep,
      "{\"a\":" + deep,
      std::string(kMaxMessageBytes + 1, ' '),
      std::string("{\"cmd\":\"plugin:process|exit\",\"key\":\"") + kKey + "\",\"payload\":{\"code\":\"" + longText +
          "\"}}",
      std::string("{\"cmd\":\"plugin:process|exit\",\"key\":\"") + kKey +
          "\",\"payload\":{\"code\":123456789012345678901234567890}}",
      std::string("{\"cmd\":\"plugin:process|exit\",\"key\":\"") + kKey + "\",\"payload\":{\"code\":\"\\ud800\"}}",
      std::string("\xff\xfe{\"cmd\"}"),
  };
  for (const auto& text : cases) {
    auto outcome = dispatcher_.dispatch(text, {"main", "main", CallContext::Local});
    EXPECT_EQ(outcome.kind, CommandOutcome::Kind::Refuse) << text.substr(0, 80);
    EXPECT_FALSE(outcome.error.empty());
    EXPECT_LT(outcome.error.size(), 400u) << "refusals stay short";
  }
}

TEST_F(DispatchTest, NothingIsHandledAfterAnAcceptedExit) {
  ASSERT_EQ(call(message("plugin:process|exit", {{"code", 1}})).kind, CommandOutcome::Kind::Exit);
  EXPECT_EQ(call(message("plugin:process|exit", {{"code", 2}})).kind, CommandOutcome::Kind::Refuse);
}

}  // namespace
}  // namespace velvor
