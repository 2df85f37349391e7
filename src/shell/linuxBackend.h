#pragma once

#include <memory>
#include <optional>
#include <string>

#include "bridgeScript.h"
#include "commandDispatch.h"
#include "consoleOutput.h"
#include "hostContext.h"
#include "processExit.h"
#include "webViewEngine.h"

namespace velvor {

// The window and web view on Linux: GTK 3 and WebKitGTK. The page is served
// from the host's own scheme; the bridge and the host's message handlers
// live in an isolated script world of the local top frame only; frames may
// only show the local page; a crashed web process is replaced once, and one
// that stops answering is ended.
class LinuxBackend final : public WebViewEngine {
 public:
  // The values this backend fills into the bridge template around `key`.
  static BridgeValues bridgeValues(const std::string& key);

  // Starts GTK on the default display, before a backend is made: the number
  // of the display's monitors, or nothing when no display can be opened.
  static std::optional<int> openDisplay();

  // `bridgeScript` is the rendered bridge; `image` is what a restart starts
  // when the event loop cannot take the request; `console` takes the page's
  // console lines.
  LinuxBackend(const HostContext& context, std::string bridgeScript, CommandDispatcher& dispatcher,
               const ProcessImage& image, ConsoleOutput& console);
  ~LinuxBackend() override;

 protected:
  std::optional<std::string> buildImpl() override;
  AppExit runImpl() override;
  bool requestExitImpl(AppExit exit) override;

 private:
  struct State;  // everything GTK's callbacks reach
  std::unique_ptr<State> state_;
};

}  // namespace velvor
