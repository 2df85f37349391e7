#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "invokeKey.h"
#include "permissionTable.h"

namespace velvor {

// Who sent a call, as the host itself knows it (never taken from the message).
struct CallerIdentity {
  std::string windowLabel;
  std::string webviewLabel;
  CallContext context = CallContext::Local;
};

// What the host does with one call: answer it, refuse it, end the process,
// or save a picture of the window (answered once it is saved).
struct CommandOutcome {
  enum class Kind { Reply, Refuse, Exit, Restart, Screenshot };
  Kind kind = Kind::Refuse;
  nlohmann::json result;     // Reply
  std::string error;         // Refuse
  std::int32_t exitCode = 0; // Exit
  std::int32_t showTimeHundredths = 0;  // Screenshot: the show time it is named after

  static CommandOutcome reply(nlohmann::json value) { return {Kind::Reply, std::move(value), {}, 0}; }
  static CommandOutcome refuse(std::string text) { return {Kind::Refuse, {}, std::move(text), 0}; }
  static CommandOutcome exit(std::int32_t code) { return {Kind::Exit, {}, {}, code}; }
  static CommandOutcome restart() { return {Kind::Restart, {}, {}, 0}; }
  static CommandOutcome screenshot(std::int32_t hundredths) { return {Kind::Screenshot, {}, {}, 0, hundredths}; }
};

// A command module: receives the command name without its module prefix and
// the arguments object.
using CommandModule = std::function<CommandOutcome(std::string_view command, const nlohmann::json& args)>;

// Limits on a bridge message, so hostile input is refused before it is parsed.
// The page's calls are a few hundred bytes at most.
inline constexpr std::size_t kMaxMessageBytes = 64 * 1024;
inline constexpr int kMaxMessageDepth = 32;
inline constexpr std::size_t kMaxCommandNameBytes = 256;

// Checks and routes the page's command calls, in order: invoke key,
// permission table, registered module, the module's own argument checks.
//
// A message is the invoke key (InvokeKey::kLength characters) followed by
// the call as a JSON object {"cmd", "payload", "options"}. The key sits at a
// fixed place so that it is checked before anything of the message is parsed.
class CommandDispatcher {
 public:
  CommandDispatcher(InvokeKey key, PermissionTable permissions);

  void registerModule(std::string name, CommandModule module);

  CommandOutcome dispatch(std::string_view message, const CallerIdentity& caller);

 private:
  InvokeKey key_;
  PermissionTable permissions_;
  std::map<std::string, CommandModule, std::less<>> modules_;
  bool ending_ = false;
};

// The modules' texts for a refused argument: "invalid args `key` for command
// `command`: reason", and a value as the reason names it ("string \"3\"",
// "floating point `1.5`", "sequence"...).
std::string invalidArgsText(std::string_view key, std::string_view command, std::string_view reason);
std::string describeForError(const nlohmann::json& value);

// The process module: "exit" with a 32-bit signed `code`, and "restart".
CommandOutcome processModule(std::string_view command, const nlohmann::json& args);

// The largest 32-bit signed integer marks an exit that restarts the program.
inline constexpr std::int32_t kRestartExitCode = 2147483647;

}  // namespace velvor
