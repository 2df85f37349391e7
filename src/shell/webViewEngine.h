#pragma once

#include <optional>
#include <string>

#include "processExit.h"

namespace velvor {

// The one window and its web view on one platform. The host calls these
// three operations; each platform's backend fills in the protected *Impl
// ones. Owning, so neither copied nor moved.
class WebViewEngine {
 public:
  virtual ~WebViewEngine() = default;
  WebViewEngine(const WebViewEngine&) = delete;
  WebViewEngine& operator=(const WebViewEngine&) = delete;

  // Creates the window and its web view, loading the entry document; the
  // reason when that fails.
  std::optional<std::string> build() { return buildImpl(); }

  // Runs the event loop until an exit is requested or the window closes,
  // then releases the window and the web view.
  AppExit run() { return runImpl(); }

  // Asks the event loop to end so; callable from any thread. The first
  // request wins. False when the request could not be posted.
  bool requestExit(AppExit exit) { return requestExitImpl(exit); }

 protected:
  WebViewEngine() = default;
  virtual std::optional<std::string> buildImpl() = 0;
  virtual AppExit runImpl() = 0;
  virtual bool requestExitImpl(AppExit exit) = 0;
};

}  // namespace velvor
