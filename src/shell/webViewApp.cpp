/*
 * Puts one WebKitGTK view in a GTK window, serves its pages from the page store under a custom
 * scheme, and carries script messages to the command dispatcher. build() has to succeed before
 * run(), because it creates the window and sets the settings that the message handler reads. The
 * callbacks that need the host reach it through a single State, which the constructor allocates
 * and the destructor deletes. Closing the window and an exit command both go through
 * requestExit(), which posts to the main loop; run() then destroys the window and returns the
 * recorded result.
 */
#include "webViewApp.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <vector>

#include "gobjectPtr.h"
#include "processRestart.h"

namespace velvor {

struct WebViewApp::State {
  WebViewApp* app;
  // Held by reference, as is the dispatcher, so both must outlive the app.
  const HostContext& context;
  std::string bridgeScript;
  CommandDispatcher& dispatcher;
  // Points into context.windows once build() has run, so that list must not change afterwards.
  const HostWindowSettings* settings = nullptr;
  GtkWidget* window = nullptr;  // owned by GTK's list of toplevels
  // Borrowed: the window keeps the view alive as its child.
  WebKitWebView* webView = nullptr;
  GObjectPtr<WebKitWebContext> webContext;
  GObjectPtr<WebKitUserContentManager> contentManager;
  GObjectPtr<GdkPixbuf> icon;
  AppExit exit;
  // Set by the first exit request to run on the main loop; later ones then leave `exit` as it is.
  bool ending = false;
};

namespace {

using State = WebViewApp::State;

// Looks the path up in the page store and hands the bytes to WebKit as a stream. An exception
// becomes a failed load, since it must not escape into the C code that called this.
void answerRequest(WebKitURISchemeRequest* request, gpointer data) {
  auto* state = static_cast<State*>(data);
  const gchar* path = webkit_uri_scheme_request_get_path(request);
  try {
    PageResponse response = state->context.pageStore->respond(path ? path : "/");
    // GBytes does not copy the body, so the vector moves to the heap and is deleted by the free
    // function once the last reference to the bytes is gone.
    auto* body = new std::vector<std::uint8_t>(std::move(response.body));
    GBytes* bytes = g_bytes_new_with_free_func(
        body->data(), body->size(),
        [](gpointer owned) { delete static_cast<std::vector<std::uint8_t>*>(owned); }, body);
    GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
    gint64 length = static_cast<gint64>(g_bytes_get_size(bytes));
    // The stream holds its own reference, so the body survives this release.
    g_bytes_unref(bytes);
    GObjectPtr<WebKitURISchemeResponse> answer(webkit_uri_scheme_response_new(stream.get(), length));
    webkit_uri_scheme_response_set_status(answer.get(), 200, nullptr);
    webkit_uri_scheme_response_set_content_type(answer.get(), response.contentType.c_str());
    webkit_uri_scheme_request_finish_with_response(request, answer.get());
  } catch (const std::exception& error) {
    GError* failure = g_error_new_literal(g_quark_from_static_string("velvor-page-store"), 1, error.what());
    webkit_uri_scheme_request_finish_error(request, failure);
    g_error_free(failure);
  }
}

// Used when the event loop cannot take the exit request: release the window
// and end (or restart) at once.
[[noreturn]] void endNow(State& state, AppExit exit) {
  if (state.window) gtk_widget_destroy(state.window);
  state.window = nullptr;
  // _Exit does not flush stdio buffers, so anything still waiting in them would be lost.
  std::fflush(nullptr);
  if (exit.restart) restartProcess();
  std::_Exit(exit.code);
}

bool isLocalPage(WebKitWebView* webView) {
  const gchar* uri = webkit_web_view_get_uri(webView);
  std::string_view address = uri ? uri : "";
  return address.starts_with(std::string(WebViewApp::kOrigin) + "/");
}

// Takes a bridge call from the page through the dispatcher and answers it with a value or an error
// message. The caller's identity comes from the host's own settings and the view's current
// address, not from the message.
gboolean onCommandMessage(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                          gpointer data) {
  auto* state = static_cast<State*>(data);
  GCharPtr text(jsc_value_is_string(message) ? jsc_value_to_string(message) : nullptr);
  CallerIdentity caller{
      .windowLabel = state->settings->label,
      .webviewLabel = state->settings->label,
      .context = isLocalPage(state->webView) ? CallContext::Local : CallContext::Remote,
  };
  // A message that is not a string is refused here and does not reach the dispatcher.
  CommandOutcome outcome = text ? state->dispatcher.dispatch(text.get(), caller)
                                : CommandOutcome::refuse("invalid message: not a JSON text");
  switch (outcome.kind) {
    case CommandOutcome::Kind::Reply: {
      JSCContext* js = jsc_value_get_context(message);
      std::string json = outcome.result.is_null() ? "null" : outcome.result.dump();
      GObjectPtr<JSCValue> value(jsc_value_new_from_json(js, json.c_str()));
      webkit_script_message_reply_return_value(reply, value.get());
      break;
    }
    case CommandOutcome::Kind::Refuse:
      webkit_script_message_reply_return_error_message(reply, outcome.error.c_str());
      break;
    case CommandOutcome::Kind::Exit:
    case CommandOutcome::Kind::Restart: {
      bool restart = outcome.kind == CommandOutcome::Kind::Restart;
      // A restart carries its own fixed code; the outcome's exit code is used just for a plain
      // exit.
      std::int32_t code = restart ? kRestartExitCode : outcome.exitCode;
      // The event loop ends the process; the call never completes.
      if (!state->app->requestExit(code, restart)) endNow(*state, AppExit{code, restart});
      break;
    }
  }
  // TRUE tells WebKit that the reply has been taken care of here.
  return TRUE;
}

void onConsoleMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
  JSCValue* message = webkit_javascript_result_get_js_value(result);
  GCharPtr text(jsc_value_is_string(message) ? jsc_value_to_string(message) : nullptr);
  // With exceptions turned off, malformed or empty text gives a discarded value, which the object
  // check below drops silently.
  auto parsed = nlohmann::json::parse(text ? text.get() : "", nullptr, false);
  if (!parsed.is_object()) return;
  std::string level = parsed.value("level", "log");
  std::string line = parsed.value("text", "");
  // These two levels mark uncaught failures; others count as console output, so level "warn" with
  // text "slow" prints "[console] slow".
  bool failure = level == "pageerror" || level == "unhandledrejection";
  std::fprintf(stdout, "%s %s\n", failure ? "[page error]" : "[console]", line.c_str());
  // Stdout is block-buffered when it is not a terminal; flushing lets a reader see each line at
  // once.
  std::fflush(stdout);
}

}  // namespace

WebViewApp::WebViewApp(const HostContext& context, std::string bridgeScript, CommandDispatcher& dispatcher)
    : state_(new State{.app = this, .context = context, .bridgeScript = std::move(bridgeScript),
                       .dispatcher = dispatcher, .settings = nullptr, .window = nullptr, .webView = nullptr,
                       .webContext = {}, .contentManager = {}, .icon = {}, .exit = {}, .ending = false}) {}

WebViewApp::~WebViewApp() { delete state_; }

void WebViewApp::build() {
  State& s = *state_;
  if (s.context.windows.empty()) throw std::runtime_error("no window is configured");
  // Only the first configured window is built.
  s.settings = &s.context.windows.front();
  const HostWindowSettings& settings = *s.settings;

  GCharPtr dataDir(g_build_filename(g_get_user_data_dir(), s.context.identifier.c_str(), nullptr));
  GCharPtr cacheDir(g_build_filename(g_get_user_cache_dir(), s.context.identifier.c_str(), nullptr));
  GObjectPtr<WebKitWebsiteDataManager> dataManager(WEBKIT_WEBSITE_DATA_MANAGER(
      g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", dataDir.get(),
                   "base-cache-directory", cacheDir.get(), nullptr)));
  s.webContext.reset(webkit_web_context_new_with_website_data_manager(dataManager.get()));
  // WebKit gets the bare State pointer with no destroy function, so State must stay alive while
  // requests can still arrive.
  webkit_web_context_register_uri_scheme(s.webContext.get(), kScheme, answerRequest, &s, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(s.webContext.get());
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);

  s.contentManager.reset(webkit_user_content_manager_new());
  // Injection at document start puts the bridge in place before the page's own scripts run;
  // subframes do not receive it.
  WebKitUserScript* bridge = webkit_user_script_new(s.bridgeScript.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(s.contentManager.get(), bridge);
  webkit_user_script_unref(bridge);
  // Connected before the handlers are registered, so no message can arrive unheard. The name after
  // "::" must equal the registered one.
  g_signal_connect(s.contentManager.get(), "script-message-with-reply-received::hostBridge",
                   G_CALLBACK(onCommandMessage), &s);
  g_signal_connect(s.contentManager.get(), "script-message-received::hostConsole",
                   G_CALLBACK(onConsoleMessage), &s);
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(s.contentManager.get(),
                                                                               "hostBridge", nullptr) ||
      !webkit_user_content_manager_register_script_message_handler(s.contentManager.get(), "hostConsole")) {
    throw std::runtime_error("cannot register the script bridge");
  }

  WebKitSettings* webSettings = webkit_settings_new();
  webkit_settings_set_enable_webgl(webSettings, TRUE);
  webkit_settings_set_javascript_can_access_clipboard(webSettings, TRUE);
  webkit_settings_set_media_playback_requires_user_gesture(webSettings, FALSE);
  // Console lines are printed by onConsoleMessage instead.
  webkit_settings_set_enable_write_console_messages_to_stdout(webSettings, FALSE);
  WebKitWebsitePolicies* policies =
      webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);

  s.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(s.window);
  gtk_window_set_title(window, settings.title.c_str());
  gtk_window_set_decorated(window, settings.decorations);
  gtk_window_set_deletable(window, settings.closable);
  gtk_window_set_keep_above(window, settings.alwaysOnTop);
  gtk_window_set_default_size(window, settings.width, settings.height);
  // The pixbuf borrows the pixels without copying them, so the icon data in the context must
  // outlive it. It reads 32 rows of 32 * 4 = 128 bytes, 4096 in all.
  s.icon.reset(gdk_pixbuf_new_from_data(s.context.windowIcon.data(), GDK_COLORSPACE_RGB, TRUE, 8, 32, 32, 32 * 4,
                                        nullptr, nullptr));
  gtk_window_set_icon(window, s.icon.get());
  // Returning TRUE keeps GTK from destroying the window at once; run() does that after the loop
  // has ended.
  g_signal_connect(s.window, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                     auto* app = static_cast<WebViewApp*>(data);
                     app->requestExit(0, false);
                     return TRUE;
                   }),
                   this);

  if (settings.fullscreen) {
    // Without a window manager full screen is only a hint, so the window is
    // also placed on the monitor's geometry.
    GdkDisplay* display = gdk_display_get_default();
    // A display may name no primary monitor; the first one stands in for it.
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (!monitor) monitor = gdk_display_get_monitor(display, 0);
    if (!monitor) throw std::runtime_error("no monitor to place the window on");
    GdkRectangle area;
    gdk_monitor_get_geometry(monitor, &area);
    gtk_window_move(window, area.x, area.y);
    // A size request is a minimum, so the window covers the monitor even if the full-screen hint
    // is ignored. On a 1920x1080 monitor at x 1920, it starts at 1920 and is at least 1920x1080.
    gtk_widget_set_size_request(s.window, area.width, area.height);
    gtk_window_fullscreen(window);
  }
  gtk_window_set_resizable(window, settings.resizable);

  // The web context, content manager and policies can be given only at construction. The view
  // takes its own references to the settings and policies, hence the two releases that follow.
  s.webView = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", s.webContext.get(),
                                           "user-content-manager", s.contentManager.get(), "settings",
                                           webSettings, "website-policies", policies, nullptr));
  g_object_unref(webSettings);
  g_object_unref(policies);
  gtk_container_add(GTK_CONTAINER(s.window), GTK_WIDGET(s.webView));
  g_signal_connect(s.webView, "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer) {
                     std::fprintf(stderr, "velvor: the web process ended (reason %d)\n", static_cast<int>(reason));
                   }),
                   nullptr);

  std::string address = std::string(kOrigin) + "/" + settings.entryDocument;
  webkit_web_view_load_uri(s.webView, address.c_str());
  if (settings.visible) gtk_widget_show_all(s.window);
  if (settings.focused) {
    gtk_window_present(window);
    // Keyboard input goes to the page without a click first.
    gtk_widget_grab_focus(GTK_WIDGET(s.webView));
  }
}

// Blocks until a posted request quits the loop, then destroys the window before handing back the
// recorded exit.
AppExit WebViewApp::run() {
  gtk_main();
  if (state_->window) gtk_widget_destroy(state_->window);
  state_->window = nullptr;
  return state_->exit;
}

// Leaves the state untouched on the calling thread and posts a heap-allocated request to the main
// loop. One posted before run() waits until the loop starts.
bool WebViewApp::requestExit(std::int32_t code, bool restart) {
  struct Request {
    State* state;
    AppExit exit;
  };
  auto* request = new Request{state_, {code, restart}};
  guint posted = g_idle_add_full(
      G_PRIORITY_HIGH,
      [](gpointer data) -> gboolean {
        auto* request = static_cast<Request*>(data);
        // Checked and set only on the main loop's thread, so it needs no lock. If code 0 is posted
        // first and code 3 second, run() returns 0.
        if (!request->state->ending) {
          request->state->ending = true;
          request->state->exit = request->exit;
          gtk_main_quit();
        }
        return G_SOURCE_REMOVE;
      },
      request, [](gpointer data) { delete static_cast<Request*>(data); });
  return posted != 0;
}

}  // namespace velvor
