/*
 * Tests which commands the standard permission table lets a page call. The table is walked as a
 * whole, to show that its grants hold only for local calls from one window, and is compared with
 * the modules that carry the commands out. Single decisions and the matching of window labels are
 * then checked row by row.
 */
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "commandDispatch.h"
#include "permissionTable.h"
#include "screenshot.h"

namespace velvor {
namespace {

// Every granted command is reachable from the local page in the window
// "main", and from nowhere else: no other window label, no remote page.
TEST(PermissionTable, EveryCommandIsReachableFromTheLocalMainWindowOnly) {
  const auto table = PermissionTable::standard();
  // With an empty table the loop below would pass without checking anything.
  ASSERT_FALSE(table.grants().empty());
  // Near misses of `main`: other case, one letter more or less, a leading space, and a star, which
  // must not act as a pattern when it comes from the caller.
  const char* otherWindows[] = {"", "other", "Main", "main2", "mai", "*", " main"};
  for (const auto& [command, grants] : table.grants()) {
    EXPECT_TRUE(table.allows(command, "main", CallContext::Local)) << command;
    EXPECT_FALSE(table.allows(command, "main", CallContext::Remote)) << command;
    for (const char* window : otherWindows) {
      EXPECT_FALSE(table.allows(command, window, CallContext::Local)) << command << " from '" << window << "'";
    }
  }
}

// What the page sends is granted; a granted command of a module the host
// registers is one that module handles, so the table opens nothing the host
// would answer with "not found".
TEST(PermissionTable, GrantsWhatThePageSendsAndNothingTheHostsModulesLack) {
  const auto table = PermissionTable::standard();
  for (const char* sent : {"plugin:process|exit", "plugin:screenshot|save"}) {
    EXPECT_TRUE(table.allows(sent, "main", CallContext::Local)) << sent;
  }
  // The transparent comparison lets find take a string_view without first building a string.
  const std::map<std::string, CommandModule, std::less<>> hostModules{{"process", processModule},
                                                                      {"screenshot", screenshotModule}};
  for (const auto& [command, grants] : table.grants()) {
    const std::size_t bar = command.find('|');
    // A command reads `plugin:<module>|<name>` with neither part empty. `plugin:` is 7 characters
    // long, so in `plugin:process|exit` the bar is at 14, the module is the 7 characters from 7
    // on, and the name is `exit`. The assertion also keeps the substr calls below within range.
    ASSERT_TRUE(command.starts_with("plugin:") && bar != std::string::npos && bar > 7 && bar + 1 < command.size())
        << command;
    const auto module = hostModules.find(std::string_view(command).substr(7, bar - 7));
    // Grants for modules outside the map, such as `plugin:window|title`, are skipped: there is no
    // module here to ask.
    if (module == hostModules.end()) continue;
    const std::string name = command.substr(bar + 1);
    // The arguments are empty on purpose. A command that refuses them is still known to its
    // module, so only the exact "not found" text counts as a failure.
    EXPECT_NE(module->second(name, nlohmann::json::object()).error, "command " + name + " not found") << command;
  }
}

TEST(PermissionTable, DecidesByCommandWindowAndContext) {
  auto table = PermissionTable::standard();
  struct Case {
    std::string command;
    std::string window;
    CallContext context;
    bool allowed;
  };
  // Each refused row changes one thing in an allowed call (context, window, case, command or
  // prefix), so a failing row shows which part was not compared.
  const Case cases[] = {
      {"plugin:process|exit", "main", CallContext::Local, true},
      {"plugin:process|restart", "main", CallContext::Local, true},
      {"plugin:window|title", "main", CallContext::Local, true},
      {"plugin:screenshot|save", "main", CallContext::Local, true},
      {"plugin:screenshot|save", "main", CallContext::Remote, false},
      {"plugin:screenshot|save", "other", CallContext::Local, false},
      {"plugin:process|exit", "main", CallContext::Remote, false},
      {"plugin:process|exit", "other", CallContext::Local, false},
      {"plugin:process|exit", "Main", CallContext::Local, false},
      {"plugin:process|kill", "main", CallContext::Local, false},
      {"plugin:Process|exit", "main", CallContext::Local, false},
      {"process|exit", "main", CallContext::Local, false},
      {"", "main", CallContext::Local, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(table.allows(c.command, c.window, c.context), c.allowed) << c.command << " from " << c.window;
  }
}

TEST(PermissionTable, LabelPatterns) {
  struct Case {
    const char* pattern;
    const char* label;
    bool matches;
  };
  // A pattern without a star must equal the whole label, and an empty one matches only the empty
  // label. In the last row a star has to cover a stretch that itself contains a `b`, so matching
  // cannot rely on there being just one.
  const Case cases[] = {{"main", "main", true},   {"main", "main2", false}, {"*", "anything", true},
                        {"ma*", "main", true},    {"*n", "main", true},     {"m*x", "main", false},
                        {"", "", true},           {"", "main", false},      {"a*b*c", "aXbYbZc", true}};
  for (const auto& c : cases) EXPECT_EQ(labelMatches(c.pattern, c.label), c.matches) << c.pattern << " " << c.label;
}

}  // namespace
}  // namespace velvor
