/*
 * Turns one raw message from the page into a CommandOutcome, which the caller then carries out.
 * dispatch works as a chain of gates: the first that fails returns a refusal, and each later step
 * relies on what the earlier ones established. A call that passes goes to the function stored in
 * modules_ under its module name, and processModule has the shape of such a function. The one
 * thing dispatch changes is ending_, which an exit or restart sets and which then closes the first
 * gate for later calls.
 */
#include "commandDispatch.h"

#include <limits>

namespace velvor {
namespace {

// Rejects messages nested deeper than the limit without building anything.
bool nestingWithin(std::string_view text, int limit) {
  // Counts open brackets in one pass, skipping those inside strings. With a limit of 32 the 33rd
  // bracket open at once fails. Balance and matching pairs are not checked here; that is left to
  // the parser.
  int depth = 0;
  bool inString = false;
  bool escaped = false;
  for (char c : text) {
    if (inString) {
      // A backslash shields exactly one character: in "a\"[" the escaped quote does not end the
      // string, so the bracket after it is not counted.
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '{' || c == '[') {
      if (++depth > limit) return false;
    } else if (c == '}' || c == ']') {
      --depth;
    }
  }
  return true;
}

}  // namespace

// Integers take the default branch and appear as the bare number; the callers put the word
// "integer" in front themselves where they need it.
std::string describeForError(const nlohmann::json& value) {
  constexpr std::size_t kShown = 64;
  switch (value.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::boolean: return "boolean `" + value.dump() + "`";
    case nlohmann::json::value_t::number_float: return "floating point `" + value.dump() + "`";
    case nlohmann::json::value_t::string: {
      std::string text = value.get<std::string>();
      if (text.size() > kShown) text = text.substr(0, kShown) + "...";
      // The cut above counts bytes and may split a UTF-8 character; the replace handler puts a
      // substitution character there, where the default one would throw.
      return "string " + nlohmann::json(text).dump(-1, ' ', false,
                                                    nlohmann::json::error_handler_t::replace);
    }
    case nlohmann::json::value_t::array: return "sequence";
    case nlohmann::json::value_t::object: return "map";
    default: return value.dump();
  }
}

std::string invalidArgsText(std::string_view key, std::string_view command, std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " +
         std::string(reason);
}

CommandDispatcher::CommandDispatcher(InvokeKey key, PermissionTable permissions)
    : key_(std::move(key)), permissions_(std::move(permissions)) {}

void CommandDispatcher::registerModule(std::string name, CommandModule module) {
  // Registering a name again replaces the earlier module.
  modules_[std::move(name)] = std::move(module);
}

CommandOutcome CommandDispatcher::dispatch(std::string_view message, const CallerIdentity& caller) {
  if (ending_) return CommandOutcome::refuse("the program is ending");
  if (message.size() > kMaxMessageBytes) return CommandOutcome::refuse("invalid message: too large");
  // The length test comes first, so matches is given exactly kLength characters.
  if (message.size() < InvokeKey::kLength || !key_.matches(message.substr(0, InvokeKey::kLength))) {
    return CommandOutcome::refuse("invalid invoke key");
  }
  std::string_view call = message.substr(InvokeKey::kLength);
  if (!nestingWithin(call, kMaxMessageDepth)) return CommandOutcome::refuse("invalid message: nested too deeply");
  // With exceptions turned off, bad JSON yields a discarded value, tested next, instead of a
  // throw.
  nlohmann::json parsed = nlohmann::json::parse(call, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) {
    return CommandOutcome::refuse("invalid message: not a JSON object");
  }

  auto cmd = parsed.find("cmd");
  if (cmd == parsed.end() || !cmd->is_string()) {
    return CommandOutcome::refuse("invalid message: missing command name");
  }
  // A reference into parsed, and the name views below point into the same string, so parsed has to
  // stay alive and unchanged until the module returns.
  const std::string& command = cmd->get_ref<const std::string&>();
  if (command.size() > kMaxCommandNameBytes) return CommandOutcome::refuse("invalid message: command name too long");
  if (!permissions_.allows(command, caller.windowLabel, caller.context)) {
    return CommandOutcome::refuse("Command " + command + " not allowed by ACL");
  }

  // Granted names all have the form "plugin:<module>|<command>".
  std::string_view name(command);
  // Cuts "plugin:a|b" into module "a" and command "b". No check is repeated here: the permission
  // table must grant no name without this prefix, since removing more characters than a view holds
  // is undefined.
  name.remove_prefix(std::string_view("plugin:").size());
  std::size_t bar = name.find('|');
  std::string_view moduleName = name.substr(0, bar);
  std::string_view commandName = name.substr(bar + 1);
  auto module = modules_.find(moduleName);
  if (module == modules_.end()) {
    return CommandOutcome::refuse("plugin " + std::string(moduleName) + " not found");
  }

  static const nlohmann::json kNoArgs = nlohmann::json::object();
  auto payload = parsed.find("payload");
  // A missing and a null payload both become the empty object. Any other type is passed on as it
  // is, which is why a module tests for an object itself.
  const nlohmann::json& args = (payload == parsed.end() || payload->is_null()) ? kNoArgs : *payload;
  CommandOutcome outcome = module->second(commandName, args);
  // Set after the module has answered, so an exit refused for a bad code leaves the dispatcher
  // open.
  if (outcome.kind == CommandOutcome::Kind::Exit || outcome.kind == CommandOutcome::Kind::Restart) {
    ending_ = true;
  }
  return outcome;
}

CommandOutcome processModule(std::string_view command, const nlohmann::json& args) {
  if (command == "restart") return CommandOutcome::restart();
  if (command != "exit") {
    return CommandOutcome::refuse("command " + std::string(command) + " not found");
  }
  if (!args.is_object()) {
    return CommandOutcome::refuse(
        invalidArgsText("code", "exit", "invalid type: " + describeForError(args) + ", expected a map"));
  }
  auto code = args.find("code");
  if (code == args.end()) return CommandOutcome::refuse(invalidArgsText("code", "exit", "missing field `code`"));
  constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
  constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
  // Must come before the is_number_integer test, which is true for unsigned values too. The parser
  // stores non-negative integers as unsigned: 2147483647 passes, 2147483648 is refused, and -1
  // goes on to the signed branch.
  if (code->is_number_unsigned()) {
    auto value = code->get<std::uint64_t>();
    if (value > static_cast<std::uint64_t>(kMax)) {
      return CommandOutcome::refuse(invalidArgsText(
          "code", "exit", "invalid value: integer `" + std::to_string(value) + "`, expected i32"));
    }
    return CommandOutcome::exit(static_cast<std::int32_t>(value));
  }
  if (code->is_number_integer()) {
    auto value = code->get<std::int64_t>();
    if (value < kMin || value > kMax) {
      return CommandOutcome::refuse(invalidArgsText(
          "code", "exit", "invalid value: integer `" + std::to_string(value) + "`, expected i32"));
    }
    return CommandOutcome::exit(static_cast<std::int32_t>(value));
  }
  // What remains is no integer at all: 1.5 gives "invalid type: floating point `1.5`, expected
  // i32".
  return CommandOutcome::refuse(
      invalidArgsText("code", "exit", "invalid type: " + describeForError(*code) + ", expected i32"));
}

}  // namespace velvor
