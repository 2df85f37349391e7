// Fuzzes what the page can reach: the command dispatcher, with every input
// taken as a bridge message, the console relay's messages, and the page
// store, with the same bytes taken as a request path. Built with clang, libFuzzer, AddressSanitizer and
// UndefinedBehaviorSanitizer; beyond those, it checks what the host relies on.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "commandDispatch.h"
#include "consoleLine.h"
#include "schemeResponse.h"
#include "screenshot.h"
#include "storeFixture.h"

namespace {

using namespace velvor;

// The seeds in seeds/ carry this key, so the fuzzer starts past the key check.
constexpr std::string_view kKey = "0123456789abcdefghij";

const PageStore& store() {
  static const StoreFixture fixture = [] {
    StoreFixture made;
    made.add("/index.html", "<!doctype html>entry")
        .add("/docs/index.html", "docs")
        .add("/about.html", "about")
        .add("/assets/app.js", "console.log(1)")
        .add("/icon.ico", std::string("\x89PNG\r\n\x1a\n", 8) + "pixels")
        .add("/data.bin", std::string("\0\1\2\3", 4))
        .addDamaged("/broken.html", "a page long enough to be cut in half when it is stored");
    return made;
  }();
  static const PageStore built = fixture.store();
  return built;
}

void require(bool condition) {
  if (!condition) std::abort();
}

void fuzzDispatch(std::string_view message) {
  // An accepted exit makes a dispatcher refuse everything after it, so a
  // fresh one follows each.
  static std::optional<CommandDispatcher> dispatcher;
  if (!dispatcher) {
    dispatcher.emplace(InvokeKey::fromText(std::string(kKey)), PermissionTable::standard());
    dispatcher->registerModule("process", processModule);
    dispatcher->registerModule("screenshot", screenshotModule);
  }
  CommandOutcome outcome = dispatcher->dispatch(message, {"main", "main", CallContext::Local});
  if (outcome.kind == CommandOutcome::Kind::Exit || outcome.kind == CommandOutcome::Kind::Restart) dispatcher.reset();
  if (outcome.kind == CommandOutcome::Kind::Refuse) {
    require(!outcome.error.empty() && outcome.error.size() < 400);
  } else {
    // Nothing gets past the dispatcher without the key, within the cap.
    require(message.starts_with(kKey) && message.size() <= kMaxMessageBytes);
  }
  if (outcome.kind == CommandOutcome::Kind::Reply) (void)outcome.result.dump();
  if (outcome.kind == CommandOutcome::Kind::Screenshot) {
    // Whatever the time, one plain file name of the show's range.
    require(outcome.showTimeHundredths >= 0 && outcome.showTimeHundredths <= 6000);
    const std::string name = screenshotFileName(outcome.showTimeHundredths);
    require(name.find('/') == std::string::npos && name.size() <= std::string_view("velvor-60.00s.png").size());
  }
}

void fuzzConsole(std::string_view message) {
  // Whatever the page sends, at most one bounded line.
  if (auto line = consoleLineFor(message)) {
    require(line->find('\n') == std::string::npos);
    require(line->size() <= std::string_view("[page error] ").size() + kMaxConsoleTextBytes + kConsoleCutMarker.size());
  }
}

void fuzzStore(std::string_view path) {
  const PageStore& pages = store();
  SchemeResponse response = answerPageRequest(pages, path);
  const PageStoreEntry* entry = pages.resolve(path);
  require(entry != nullptr);  // the fixture has an entry document: never 404
  if (entry->key == "/broken.html") {
    require(response.status == 500);
  } else {
    require(response.status == 200);
    require(response.bytes == pages.lookup(entry->key));
  }
  // An exact lookup finds only stored keys.
  if (pages.lookup(path)) require(pages.find(path) != nullptr && pages.find(path)->key == path);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  fuzzDispatch(input);
  fuzzConsole(input);
  fuzzStore(input);
  return 0;
}
