/*
 * Decides whether a command may run, from its full name, the label of the calling window and the
 * call's context. standard() expands the module list below into one grant per command, and the
 * constructor groups grants by name. allows() looks the name up, then checks context and window
 * patterns through labelMatches; whatever no grant covers is refused.
 */
#include "permissionTable.h"

#include <initializer_list>
#include <utility>

namespace velvor {
namespace {

struct ModuleCommands {
  std::string_view module;
  std::initializer_list<std::string_view> commands;
};

// The shell's default command sets of its built-in modules, the process
// module's default set and the host's screenshot of the window.
const std::initializer_list<ModuleCommands> kGrantedCommands = {
    {"app", {"bundle_type", "identifier", "name", "version", "shell_version"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
    {"menu",
     {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new",
      "popup", "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu",
      "set_as_help_menu_for_nsapp", "set_as_window_menu", "set_as_windows_menu_for_nsapp",
      "set_checked", "set_enabled", "set_icon", "set_text", "text"}},
    {"path",
     {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
      "resolve_directory"}},
    {"process", {"exit", "restart"}},
    {"resources", {"close"}},
    {"screenshot", {"save"}},
    {"tray",
     {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
      "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip",
      "set_visible"}},
    {"webview",
     {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
    {"window",
     {"available_monitors", "current_monitor", "cursor_position", "get_all_windows",
      "inner_position", "inner_size", "internal_toggle_maximize", "is_always_on_top",
      "is_closable", "is_decorated", "is_enabled", "is_focused", "is_fullscreen",
      "is_maximizable", "is_maximized", "is_minimizable", "is_minimized", "is_resizable",
      "is_visible", "monitor_from_point", "outer_position", "outer_size", "primary_monitor",
      "scale_factor", "theme", "title"}},
};

}  // namespace

PermissionTable::PermissionTable(std::vector<CommandGrant> grants) {
  for (auto& grant : grants) {
    std::string name = grant.command;
    // Grants that share a command name collect in one vector, so a second grant adds to the first
    // instead of replacing it, and commandCount() counts names, not grants.
    grants_[name].push_back(std::move(grant));
  }
}

PermissionTable PermissionTable::standard() {
  std::vector<CommandGrant> grants;
  for (const auto& module : kGrantedCommands) {
    for (std::string_view command : module.commands) {
      // The key must be spelled exactly as callers pass it to allows(): module "process" with
      // command "exit" gives "plugin:process|exit".
      grants.push_back(CommandGrant{
          .command = "plugin:" + std::string(module.module) + "|" + std::string(command),
          .context = CallContext::Local,
          .windows = {"main"},
          .webviews = {},
      });
    }
  }
  return PermissionTable(std::move(grants));
}

bool PermissionTable::allows(std::string_view command, std::string_view windowLabel,
                             CallContext context) const {
  auto it = grants_.find(command);
  if (it == grants_.end()) return false;
  for (const auto& grant : it->second) {
    // Contexts must be equal, so a Local grant does not cover a Remote call; with the table from
    // standard(), where each grant is Local, Remote calls are refused.
    if (grant.context != context) continue;
    for (const auto& pattern : grant.windows) {
      if (labelMatches(pattern, windowLabel)) return true;
    }
  }
  return false;
}

bool labelMatches(std::string_view pattern, std::string_view label) {
  // Iterative glob with backtracking to the last '*'.
  std::size_t p = 0, l = 0, star = std::string_view::npos, resume = 0;
  while (l < label.size()) {
    // The '*' test comes before the literal one; otherwise a '*' in the label would use up the
    // wildcard as a plain character, and "*" would fail on "*a".
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = l;
    } else if (p < pattern.size() && pattern[p] == label[l]) {
      ++p;
      ++l;
    } else if (star != std::string_view::npos) {
      // On a mismatch the last '*' swallows one more character and matching restarts behind it.
      // With "a*b" on "acbb", the star first takes "c", then "cb", and the final "b" ends both
      // strings.
      p = star + 1;
      l = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Pattern text left over means the label was too short: "main-*" matches "main-", but "main"
  // does not match "mai".
  return p == pattern.size();
}

}  // namespace velvor
