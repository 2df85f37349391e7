#include <gtest/gtest.h>

#include <set>

#include "permissionTable.h"

namespace velvor {
namespace {

TEST(PermissionTable, GrantsTheEightyNineCommandsToMainOnly) {
  auto table = PermissionTable::standard();
  EXPECT_EQ(table.commandCount(), 89u);
  std::map<std::string, int> perModule;
  for (const auto& [command, grants] : table.grants()) {
    ASSERT_TRUE(command.starts_with("plugin:")) << command;
    perModule[command.substr(7, command.find('|') - 7)]++;
    ASSERT_EQ(grants.size(), 1u);
    EXPECT_EQ(grants[0].windows, std::vector<std::string>{"main"});
    EXPECT_TRUE(grants[0].webviews.empty());
    EXPECT_EQ(grants[0].context, CallContext::Local);
  }
  const std::map<std::string, int> expected = {{"app", 5},  {"event", 4},     {"image", 5}, {"menu", 22},
                                               {"path", 8}, {"process", 2},   {"resources", 1}, {"screenshot", 1},
                                               {"tray", 11}, {"webview", 4}, {"window", 26}};
  EXPECT_EQ(perModule, expected);
}

TEST(PermissionTable, DecidesByCommandWindowAndContext) {
  auto table = PermissionTable::standard();
  struct Case {
    std::string command;
    std::string window;
    CallContext context;
    bool allowed;
  };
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
  const Case cases[] = {{"main", "main", true},   {"main", "main2", false}, {"*", "anything", true},
                        {"ma*", "main", true},    {"*n", "main", true},     {"m*x", "main", false},
                        {"", "", true},           {"", "main", false},      {"a*b*c", "aXbYbZc", true}};
  for (const auto& c : cases) EXPECT_EQ(labelMatches(c.pattern, c.label), c.matches) << c.pattern << " " << c.label;
}

}  // namespace
}  // namespace velvor
