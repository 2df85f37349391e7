// Start-up: the command line, then bridge and key, process commands, host
// context on a worker thread with a large stack, then the window and its web
// view until an exit.
#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridgeScript.h"
#include "buildInfo.h"
#include "commandDispatch.h"
#include "commandLine.h"
#include "embeddedPageStore.h"
#include "hostContext.h"
#include "linuxBackend.h"
#include "processExit.h"
#include "screenshot.h"

namespace {

// Start-up failures are final: report, then end at once without clean-up.
[[noreturn]] void failFast(const std::string& message) {
  std::fprintf(stderr, "velvor: %s\n", message.c_str());
  std::fflush(stderr);
  std::abort();
}

struct ContextBuild {
  std::optional<velvor::HostContext> context;
  std::string error;
};

velvor::HostContext buildContextOnWorker() {
  constexpr std::size_t kStackSize = 8u << 20;
  ContextBuild build;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kStackSize);
  pthread_t worker;
  int failed = pthread_create(
      &worker, &attributes,
      [](void* data) -> void* {
        auto* build = static_cast<ContextBuild*>(data);
        try {
          build->context = velvor::buildHostContext(velvor::embeddedPageStore());
        } catch (const std::exception& error) {
          build->error = error.what();
        }
        return nullptr;
      },
      &build);
  pthread_attr_destroy(&attributes);
  if (failed) failFast(std::string("unable to create thread with 8MiB stack: ") + std::strerror(failed));
  pthread_join(worker, nullptr);
  if (!build.context) failFast("thread 'host-context' failed: " + build.error);
  return std::move(*build.context);
}

// Answers --help, --version and a refused command line without opening a
// display; returns what a play of the show needs.
velvor::CommandLine readCommandLine(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  velvor::CommandLine line = velvor::parseCommandLine(arguments);
  switch (line.action) {
    case velvor::CommandLine::Action::Play:
      return line;
    case velvor::CommandLine::Action::Help:
      std::fputs(velvor::usageText().c_str(), stdout);
      std::exit(0);
    case velvor::CommandLine::Action::Version:
      std::fputs(velvor::versionText(velvor::buildVersion(), velvor::sourceRevision()).c_str(), stdout);
      std::exit(0);
    case velvor::CommandLine::Action::Fail:
      std::fprintf(stderr, "velvor: %s\n%s", line.error.c_str(), velvor::usageText().c_str());
      std::exit(2);
  }
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  const velvor::CommandLine commandLine = readCommandLine(argc, argv);
  // What a restart starts again: this executable, its name and its arguments,
  // so the options hold across restarts.
  const velvor::ProcessImage image = velvor::ProcessImage::ofThisProcess(argc, argv);

  // 1. The per-launch key and the bridge script that carries it.
  std::optional<velvor::InvokeKey> key;
  std::string bridgeScript;
  try {
    key = velvor::InvokeKey::generate();
    bridgeScript = velvor::renderBridgeScript(velvor::bridgeScriptTemplate(),
                                              velvor::LinuxBackend::bridgeValues(key->text()));
  } catch (const std::exception& error) {
    failFast(std::string("setting up the command bridge failed: ") + error.what());
  }

  // 2. The command modules: the process's and the screenshot's.
  std::map<std::string, velvor::CommandModule> modules{{"process", velvor::processModule},
                                                       {"screenshot", velvor::screenshotModule}};

  // 3. The host context, built on its own thread.
  velvor::HostContext context = buildContextOnWorker();
  velvor::HostWindowSettings& window = context.windows.front();
  if (commandLine.windowed) velvor::applyWindowedSize(window, *commandLine.windowed);
  if (commandLine.monitor) window.monitor = *commandLine.monitor;
  // The page carries out --scale and --mute itself; it reads them from its address.
  window.entryDocument += velvor::entryQuery(commandLine);
  velvor::CommandDispatcher dispatcher(std::move(*key), context.permissions);
  for (auto& [name, module] : modules) dispatcher.registerModule(name, module);

  // 4. The application: event loop, window and web view. The page's console
  // lines go to standard output from a thread of their own, which lives as
  // long as the process: nothing waits for it at the end but a bounded drain.
  const std::optional<int> monitors = velvor::LinuxBackend::openDisplay();
  if (!monitors) failFast("running the application failed: cannot open a display");
  if (commandLine.monitor && !velvor::displayMonitor(*commandLine.monitor, *monitors, 0)) {
    std::fprintf(stderr, "velvor: there is no monitor %d: this display has %d (0 to %d)\n", *commandLine.monitor,
                 *monitors, *monitors - 1);
    std::exit(2);
  }
  auto& console = *new velvor::ConsoleOutput(STDOUT_FILENO, velvor::kConsoleBacklogBytes);
  velvor::AppExit exit;
  {
    velvor::LinuxBackend backend(context, std::move(bridgeScript), dispatcher, image, console);
    if (auto error = backend.build()) failFast("running the application failed: " + *error);

    // 5. The event loop, until the page's exit command or the window closes.
    exit = backend.run();
  }
  velvor::endProcess(exit, image);
}
