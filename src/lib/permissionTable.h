#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace velvor {

// Where a call comes from: the page served by the host, or anything else.
enum class CallContext { Local, Remote };

// One row of the permission table.
struct CommandGrant {
  std::string command;
  CallContext context = CallContext::Local;
  std::vector<std::string> windows;
  std::vector<std::string> webviews;
};

// Ordered map from full command name ("plugin:module|command") to its grants.
class PermissionTable {
 public:
  explicit PermissionTable(std::vector<CommandGrant> grants);

  // The table of this program: every granted command for the window "main".
  static PermissionTable standard();

  bool allows(std::string_view command, std::string_view windowLabel, CallContext context) const;
  std::size_t commandCount() const { return grants_.size(); }
  const std::map<std::string, std::vector<CommandGrant>, std::less<>>& grants() const {
    return grants_;
  }

 private:
  std::map<std::string, std::vector<CommandGrant>, std::less<>> grants_;
};

// Window-label pattern match: '*' stands for any run of characters.
bool labelMatches(std::string_view pattern, std::string_view label);

}  // namespace velvor
