// Writes the documents made from the command-line tables:
//   docgen manpage OUT.1 VERSION DATE SUMMARY
//   docgen metainfo TEMPLATE OUT.xml VERSION DATE

#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

#include "../common/writeFile.h"
#include "manPage.h"

namespace {

// The span only views the string, so `text` must live until the write returns, as a temporary
// argument does.
void write(const char* path, const std::string& text) {
  velvor::tools::writeFileAtomically(path, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

}  // namespace

int main(int argc, char** argv) {
  // Without arguments the command is empty, matches neither branch and ends at the usage text with
  // status 2.
  const std::string_view command = argc > 1 ? argv[1] : "";
  try {
    // Six counts the program name, the command and four operands; another count falls through to
    // the usage text.
    if (command == "manpage" && argc == 6) {
      write(argv[2], velvor::docs::manPage(argv[3], argv[4], argv[5]));
      return 0;
    }
    if (command == "metainfo" && argc == 6) {
      write(argv[3], velvor::docs::metainfo(velvor::tools::readFile(argv[2]), argv[4], argv[5]));
      return 0;
    }
  } catch (const std::exception& error) {
    // A failed read or write and a template without its marker all arrive here as exceptions.
    std::fprintf(stderr, "docgen: %s\n", error.what());
    return 1;
  }
  std::fprintf(stderr,
               "usage: docgen manpage OUT.1 VERSION DATE SUMMARY\n"
               "       docgen metainfo TEMPLATE OUT.xml VERSION DATE\n");
  return 2;
}
