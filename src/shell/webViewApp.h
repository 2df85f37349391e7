#pragma once

#include <cstdint>
#include <string>

#include "commandDispatch.h"
#include "hostContext.h"

namespace velvor {

// How the event loop ended.
struct AppExit {
  std::int32_t code = 0;
  bool restart = false;
};

// The one window and its web view, on GTK 3 and WebKitGTK.
class WebViewApp {
 public:
  static constexpr const char* kScheme = "velvor";
  static constexpr const char* kOrigin = "velvor://localhost";

  WebViewApp(const HostContext& context, std::string bridgeScript, CommandDispatcher& dispatcher);
  ~WebViewApp();
  WebViewApp(const WebViewApp&) = delete;
  WebViewApp& operator=(const WebViewApp&) = delete;

  // Creates the windows; throws std::runtime_error when GTK or the web view
  // cannot be set up.
  void build();

  // Runs the event loop until an exit is requested or the window closes.
  AppExit run();

  // Asks the event loop to end with this code; callable from any thread.
  // Returns false when the request could not be posted.
  bool requestExit(std::int32_t code, bool restart);

 public:
  struct State;  // GTK callbacks reach the window through it

 private:
  State* state_;
};

}  // namespace velvor
