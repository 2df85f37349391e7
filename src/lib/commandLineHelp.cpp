/*
 * Builds the program's help texts from the tables kOptions and kKeys, so a new row shows up in
 * them without a change here. nameWithValue gives the one spelling of an option that the synopsis,
 * the usage line and the option list share. usageText joins the pieces: a synopsis broken between
 * options, the wrapped description, then two tables laid out by columns, which relies on wrap for
 * its texts.
 */
#include "commandLineHelp.h"

#include <algorithm>
#include <vector>

namespace velvor {
namespace {

constexpr size_t kLineWidth = 79;

std::string nameWithValue(const OptionHelp& option) {
  std::string text(option.name);
  if (option.value.empty()) return text;
  // An option "--a" with value "N" reads "--a=N", or "--a[=N]" when the value may be left out.
  return option.valueOptional ? text + "[=" + std::string(option.value) + "]"
                              : text + "=" + std::string(option.value);
}

// `text` in lines of at most `width` characters (a longer word stands alone).
std::vector<std::string> wrap(std::string_view text, size_t width) {
  std::vector<std::string> lines;
  std::string line;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(' ', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view word = text.substr(start, end - start);
    // The 1 is the joining space: at width 10, two words of five letters need 11 and are split. An
    // empty line takes its word whatever the length, so no empty line is put out.
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      lines.push_back(std::move(line));
      // A moved-from string has unspecified content, so it is emptied before reuse.
      line.clear();
    }
    // Spaces in a row yield empty words, which are dropped here.
    if (!word.empty()) {
      if (!line.empty()) line += ' ';
      line += word;
    }
    start = end + 1;
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

// Rows of "  label  text", the texts aligned after the widest label.
std::string columns(const std::vector<std::pair<std::string, std::string_view>>& rows) {
  size_t labelWidth = 0;
  for (const auto& [label, text] : rows) labelWidth = std::max(labelWidth, label.size());
  const size_t indent = 2 + labelWidth + 2;
  std::string out;
  for (const auto& [label, text] : rows) {
    // The texts get what the labels leave of the line, but at least 20 characters, which also
    // keeps the unsigned subtraction from wrapping round when labels are very wide.
    const auto lines = wrap(text, kLineWidth > indent + 20 ? kLineWidth - indent : 20);
    out += "  " + label;
    for (size_t i = 0; i < lines.size(); ++i) {
      // Pads the first line after its label and later lines from the margin. With a widest label
      // of 20 the indent is 24; a label of 6 then gets 16 spaces, and 2 + 6 + 16 is 24.
      out += std::string(i == 0 ? indent - 2 - label.size() : indent, ' ') + lines[i] + "\n";
    }
    if (lines.empty()) out += "\n";
  }
  return out;
}

}  // namespace

std::string optionLabel(const OptionHelp& option) {
  std::string label = nameWithValue(option);
  if (!option.alias.empty()) label += ", " + std::string(option.alias);
  return label;
}

std::string synopsisText() {
  std::string text = "velvor";
  // Stays on one line however long it grows; usageText does its own breaking.
  for (const OptionHelp& option : kOptions) text += " [" + nameWithValue(option) + "]";
  return text;
}

std::string usageText() {
  // The synopsis wrapped between its options, the later lines under the first option.
  const std::string lead = "usage: velvor";
  std::string out = lead;
  std::size_t lineLength = out.size();
  for (const OptionHelp& option : kOptions) {
    const std::string word = "[" + nameWithValue(option) + "]";
    // Options are placed whole, not passed through wrap, which would also break at a space inside
    // the brackets.
    if (lineLength + 1 + word.size() > kLineWidth) {
      out += "\n" + std::string(lead.size(), ' ');
      lineLength = lead.size();
    }
    out += " " + word;
    // Counts the leading space too. The lead is 13 characters long, so the first option of each
    // line starts after 14.
    lineLength += 1 + word.size();
  }
  out += "\n\n";
  for (const std::string& line : wrap(kProgramDescription, kLineWidth)) out += line + "\n";

  std::vector<std::pair<std::string, std::string_view>> options;
  for (const OptionHelp& option : kOptions) options.emplace_back(optionLabel(option), option.description);
  std::vector<std::pair<std::string, std::string_view>> keys;
  for (const KeyHelp& key : kKeys) keys.emplace_back(std::string(key.keys), key.action);
  return out + "\noptions:\n" + columns(options) + "\nkeys:\n" + columns(keys);
}

}  // namespace velvor
