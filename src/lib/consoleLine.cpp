#include "consoleLine.h"

#include "logText.h"

namespace velvor {

std::string formatConsoleLine(std::string_view level, std::string_view text) {
  bool failure = level == "pageerror" || level == "unhandledrejection";
  bool cut = false;
  std::string line = failure ? "[page error] " : "[console] ";
  line += escapeText(text, kMaxConsoleTextBytes, &cut);
  if (cut) line += kConsoleCutMarker;
  return line;
}

}  // namespace velvor
