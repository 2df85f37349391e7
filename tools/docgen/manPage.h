#pragma once

// The manual page velvor.1 and the key list of the AppStream data, written
// from the command-line tables that --help prints.

#include <string>
#include <string_view>

namespace velvor::docs {

// `text` as troff running text: backslashes and hyphens escaped, a leading
// dot or quote kept from being read as a request.
std::string roffText(std::string_view text);

// The whole page in man(7) format. `date` is "YYYY-MM-DD".
std::string manPage(std::string_view version, std::string_view date, std::string_view summary);

// `text` with XML's five special characters escaped.
std::string xmlText(std::string_view text);

// `template` with @VERSION@ and @DATE@ replaced and the line holding @KEYS@
// replaced by one <li> per key row, indented as that line was.
std::string metainfo(std::string_view templateText, std::string_view version, std::string_view date);

}  // namespace velvor::docs
