/*
 * Turns the option and key tables into two documents. manPage builds a page from nothing, walking
 * the options once for the synopsis and again for their descriptions, while metainfo fills the
 * marks of a template it is given. Table text goes through roffText or xmlText first, so that its
 * characters are not read as markup.
 */
#include "manPage.h"

#include <stdexcept>

#include "commandLineHelp.h"

namespace velvor::docs {
namespace {

// The search goes on behind the inserted text, so a replacement that contains `from` is not
// replaced again. `from` must not be empty, since an empty string is found at every position.
std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// "\fB--windowed\fR[=\fIWIDTHxHEIGHT\fR]": the name bold, the value italic.
std::string optionTerm(const OptionHelp& option, bool withAlias) {
  std::string term = "\\fB" + roffText(option.name) + "\\fR";
  if (!option.value.empty()) {
    const std::string value = "\\fI" + roffText(option.value) + "\\fR";
    term += option.valueOptional ? "[=" + value + "]" : "=" + value;
  }
  // The synopsis leaves the alias out; the option list shows it after the name.
  if (withAlias && !option.alias.empty()) term += ", \\fB" + roffText(option.alias) + "\\fR";
  return term;
}

}  // namespace

std::string roffText(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      // A bare hyphen may be set as a typographic one, which could not be copied into a shell as
      // an option.
      out += "\\-";
    } else if (c == '\n') {
      // Only the start of the text is guarded below; a line starting with a dot further on would
      // be read as a request.
      throw std::invalid_argument("a line break in running text");
    } else {
      out += c;
    }
  }
  // \& prints nothing but takes the first place on the line, where troff looks for a request.
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
  return out;
}

std::string manPage(std::string_view version, std::string_view date, std::string_view summary) {
  // The quotes hold an argument with spaces together; roffText passes double quotes through, so
  // the date and the version must contain none.
  std::string page = ".TH VELVOR 1 \"" + roffText(date) + "\" \"velvor " + roffText(version) + "\" \"User Commands\"\n";
  page += ".SH NAME\nvelvor \\- " + roffText(summary) + "\n";
  page += ".SH SYNOPSIS\n.B velvor\n";
  for (const OptionHelp& option : kOptions) page += "[" + optionTerm(option, false) + "]\n";
  page += ".SH DESCRIPTION\n" + roffText(kProgramDescription) + "\n";
  page += ".PP\nThe picture and the music are stored inside the executable; "
          "it reads no other files and nothing from the network.\n";
  page += ".SH OPTIONS\n";
  for (const OptionHelp& option : kOptions) {
    // .TP takes the next line as the label and what follows as the indented text, so the term must
    // stay on one line of its own.
    page += ".TP\n" + optionTerm(option, true) + "\n" + roffText(option.description) + "\n";
  }
  page += ".SH KEYS\n";
  for (const KeyHelp& key : kKeys) {
    page += ".TP\n.B " + roffText(key.keys) + "\n" + roffText(key.action) + "\n";
  }
  page += ".SH EXIT STATUS\n"
          ".TP\n.B 0\nthe show was ended with Escape, or the help or the version was printed\n"
          ".TP\n.B 1\nthe web view's process crashed twice within 60 seconds\n"
          ".TP\n.B 2\nthe command line was refused\n"
          ".PP\nA failure at start\\-up is reported on standard error and ends the program with SIGABRT.\n";
  return page;
}

std::string xmlText(std::string_view text) {
  std::string out;
  // One pass over the input, so the ampersand of an entity just written is not escaped again.
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string metainfo(std::string_view templateText, std::string_view version, std::string_view date) {
  // Both values go in as they are, so they must already be valid XML text.
  std::string text = replaceAll(replaceAll(std::string(templateText), "@VERSION@", version), "@DATE@", date);
  const size_t marker = text.find("@KEYS@");
  if (marker == std::string::npos) throw std::invalid_argument("the template has no @KEYS@ line");
  const size_t lineStart = text.rfind('\n', marker) + 1;  // npos + 1 is 0
  const size_t lineEnd = text.find('\n', marker);
  const std::string indent = text.substr(lineStart, marker - lineStart);
  std::string items;
  for (const KeyHelp& key : kKeys) {
    items += indent + "<li>" + xmlText(key.keys) + ": " + xmlText(key.action) + "</li>\n";
  }
  // The line goes with its line break, as each item brings its own; without a break at the end,
  // the range runs to the end of the text. Whatever follows the marker on its line is dropped too.
  text.replace(lineStart, (lineEnd == std::string::npos ? text.size() : lineEnd + 1) - lineStart, items);
  return text;
}

}  // namespace velvor::docs
