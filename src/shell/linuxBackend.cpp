#include "linuxBackend.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

#include "commandLine.h"
#include "consoleLine.h"
#include "consoleOutput.h"
#include "decodedAhead.h"
#include "exitStatus.h"
#include "gobjectPtr.h"
#include "linuxScripts.h"
#include "localOrigin.h"
#include "navigationPolicy.h"
#include "schemeResponse.h"
#include "screenshot.h"
#include "unresponsivePage.h"
#include "webProcessCrashes.h"
#include "webProcessMemory.h"
#include "webProcessThreads.h"
#include "windowMode.h"

namespace velvor {
namespace {

// The web processes' memory, set through the environment they inherit. What
// the user set stays.
// - glibc's allocator: blocks of 64 KiB and more mapped on their own and
//   unmapped when freed, free memory at the top of the heap given back, two
//   arenas. glibc's default raises both thresholds as large blocks are freed,
//   so the buffers the software renderer takes and frees every frame pile up
//   in the heap: the web process then peaks some 150 MiB higher. The 64 KiB
//   step also takes in the renderer's binning blocks (just over 64 KiB
//   each, taken and freed every frame).
// - JavaScriptCore's heap: a full collection once the heap has grown by a
//   quarter rather than doubled (its default below a quarter of the
//   machine's memory), so the garbage of the frames and of the update ticker
//   is found sooner.
constexpr std::pair<const char*, const char*> kWebProcessMemory[] = {
    {"MALLOC_MMAP_THRESHOLD_", "65536"},
    {"MALLOC_TRIM_THRESHOLD_", "131072"},
    {"MALLOC_ARENA_MAX", "2"},
    {"JSC_smallHeapGrowthFactor", "1.25"},
};

// The web processes' JavaScript compilers. The city is generated once at
// start-up, in about 150 ms of busy code; JavaScriptCore's top tier would
// compile that code on other threads while it runs, taking the second core
// of a small machine from it, and finish when it is done. The top tier now
// waits for about fifteen times as many runs, which the frame loop's hot
// code, run for every light or instance, reaches within a few dozen frames
// and the city's, run once, mostly does not.
constexpr std::pair<const char*, const char*> kWebProcessCompilers[] = {
    {"JSC_thresholdForFTLOptimizeAfterWarmUp", "1000000"},
};

void tuneWebProcesses() {
  for (const auto& [name, value] : kWebProcessMemory) g_setenv(name, value, FALSE);
  for (const auto& [name, value] : kWebProcessCompilers) g_setenv(name, value, FALSE);
}

using MemoryPressureSettingsPtr =
    std::unique_ptr<WebKitMemoryPressureSettings, ReleaseWith<webkit_memory_pressure_settings_free>>;

MemoryPressureSettingsPtr webProcessMemoryLimits() {
  const WebProcessMemoryLimits& limits = kWebProcessMemoryLimits;
  MemoryPressureSettingsPtr settings(webkit_memory_pressure_settings_new());
  // Each threshold is checked against the ones already set: the strict one
  // first (above the default conservative one), the kill one last.
  webkit_memory_pressure_settings_set_memory_limit(settings.get(), limits.limitMiB);
  webkit_memory_pressure_settings_set_strict_threshold(settings.get(), limits.strictFraction);
  webkit_memory_pressure_settings_set_conservative_threshold(settings.get(), limits.conservativeFraction);
  webkit_memory_pressure_settings_set_kill_threshold(settings.get(), limits.killFraction);
  webkit_memory_pressure_settings_set_poll_interval(settings.get(), limits.pollSeconds);
  return settings;
}

// Console lines written at exit before the process ends without them.
constexpr std::chrono::milliseconds kConsoleDrainTime{1000};

// The isolated script world of the bridge and of the host's message handlers.
constexpr const char* kBridgeWorld = "velvor-bridge";
constexpr const char* kCommandHandler = "hostBridge";
constexpr const char* kConsoleHandler = "hostConsole";

using UserScriptPtr = std::unique_ptr<WebKitUserScript, ReleaseWith<webkit_user_script_unref>>;
using ReplyPtr = std::unique_ptr<WebKitScriptMessageReply, ReleaseWith<webkit_script_message_reply_unref>>;
using SurfacePtr = std::unique_ptr<cairo_surface_t, ReleaseWith<cairo_surface_destroy>>;
// A toplevel window is owned by GTK's list of toplevels until destroyed.
using WindowPtr = std::unique_ptr<GtkWidget, ReleaseWith<gtk_widget_destroy>>;

// Hands the bytes to GLib without a copy; GLib releases them with the GBytes.
GBytesPtr bytesOf(std::vector<std::uint8_t> bytes) {
  using Bytes = std::vector<std::uint8_t>;
  auto owned = std::make_unique<Bytes>(std::move(bytes));
  auto* data = owned->data();
  auto size = owned->size();
  auto release = [](gpointer held) { std::unique_ptr<Bytes>(static_cast<Bytes*>(held)); };
  return GBytesPtr(g_bytes_new_with_free_func(data, size, release, owned.release()));
}

WebProcessEnd endReason(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED: return WebProcessEnd::Crashed;
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT: return WebProcessEnd::ExceededMemoryLimit;
    default: return WebProcessEnd::TerminatedByHost;
  }
}

void logLine(std::FILE* stream, const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stream);
  std::fputc('\n', stream);
  std::fflush(stream);
}

// The monitor the window is on, else the primary one, else the first.
// The area of the monitor `window` is on, or before it is shown, of monitor
// `requested` (0 the primary, then the others in the display's order).
std::optional<ScreenArea> monitorArea(GtkWidget* window, int requested = 0) {
  GdkDisplay* display = gdk_display_get_default();
  GdkWindow* shown = window ? gtk_widget_get_window(window) : nullptr;
  GdkMonitor* monitor = shown ? gdk_display_get_monitor_at_window(display, shown) : nullptr;
  if (!monitor) {
    int primary = -1;
    const int count = gdk_display_get_n_monitors(display);
    for (int i = 0; i < count; ++i) {
      if (gdk_display_get_monitor(display, i) == gdk_display_get_primary_monitor(display)) primary = i;
    }
    const std::optional<int> chosen = displayMonitor(requested, count, primary);
    monitor = chosen ? gdk_display_get_monitor(display, *chosen) : nullptr;
  }
  if (!monitor) return std::nullopt;
  GdkRectangle area;
  gdk_monitor_get_geometry(monitor, &area);
  return ScreenArea{area.x, area.y, area.width, area.height};
}

void placeWindow(GtkWidget* widget, const WindowPlacement& placement) {
  GtkWindow* window = GTK_WINDOW(widget);
  if (!placement.fullScreen) gtk_window_unfullscreen(window);
  gtk_window_set_decorated(window, placement.decorated);
  // Without a window manager full screen is only a hint, so the window is
  // also given the area itself, both ways.
  const ScreenArea& area = placement.area;
  gtk_widget_set_size_request(widget, area.width, area.height);
  gtk_window_resize(window, area.width, area.height);
  gtk_window_move(window, area.x, area.y);
  if (placement.fullScreen) gtk_window_fullscreen(window);
}

// The path of the saved picture, or why there is none.
struct SavedScreenshot {
  std::string path;
  std::string error;
};

cairo_status_t writeToDescriptor(void* descriptor, const unsigned char* data, unsigned int length) {
  const int fd = *static_cast<int*>(descriptor);
  while (length > 0) {
    ssize_t written = ::write(fd, data, length);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return CAIRO_STATUS_WRITE_ERROR;
    data += written;
    length -= static_cast<unsigned int>(written);
  }
  return CAIRO_STATUS_SUCCESS;
}

// Saves the picture as a new file of the pictures folder, never over an
// existing one and never through a link.
SavedScreenshot saveScreenshot(cairo_surface_t* picture, std::int32_t hundredths) {
  const std::string folder =
      screenshotFolder(g_get_user_special_dir(G_USER_DIRECTORY_PICTURES), g_get_home_dir());
  if (folder.empty()) return {.path = {}, .error = "no pictures folder and no home folder"};
  if (g_mkdir_with_parents(folder.c_str(), 0755) != 0) {
    return {.path = {}, .error = "cannot create " + folder + ": " + std::strerror(errno)};
  }
  for (int attempt = 1; attempt <= kScreenshotNamesPerTime; ++attempt) {
    GCharPtr path(g_build_filename(folder.c_str(), screenshotFileName(hundredths, attempt).c_str(), nullptr));
    int fd = ::open(path.get(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return {.path = {}, .error = std::string("cannot create ") + path.get() + ": " + std::strerror(errno)};
    cairo_status_t status = cairo_surface_write_to_png_stream(picture, &writeToDescriptor, &fd);
    const bool closed = ::close(fd) == 0;
    if (status != CAIRO_STATUS_SUCCESS || !closed) {
      ::unlink(path.get());
      const char* reason = status != CAIRO_STATUS_SUCCESS ? cairo_status_to_string(status) : std::strerror(errno);
      return {.path = {}, .error = std::string("cannot write ") + path.get() + ": " + reason};
    }
    return {.path = path.get(), .error = {}};
  }
  return {.path = {}, .error = "every name for this show time is taken in " + folder};
}

}  // namespace

struct LinuxBackend::State {
  State(LinuxBackend& backend, const HostContext& context, std::string bridgeScript, CommandDispatcher& dispatcher,
        const ProcessImage& image, ConsoleOutput& console)
      : backend(backend),
        context(context),
        bridgeScript(std::move(bridgeScript)),
        dispatcher(dispatcher),
        image(image),
        console(console) {}

  LinuxBackend& backend;
  const HostContext& context;
  std::string bridgeScript;
  CommandDispatcher& dispatcher;
  const ProcessImage& image;
  ConsoleOutput& console;
  const HostWindowSettings* settings = nullptr;
  std::string entryAddress;
  std::optional<DecodedAhead> decodedAhead;  // from the first load on

  // Released in reverse order: the window (and the web view it holds) first.
  GObjectPtr<WebKitWebContext> webContext;
  GObjectPtr<WebKitUserContentManager> contentManager;
  GObjectPtr<GdkPixbuf> icon;
  WindowPtr window;
  WebKitWebView* webView = nullptr;  // held by the window

  bool fullScreen = false;
  std::optional<guint16> fullScreenKeyDown;  // the key that toggled, until it is let go

  GObjectPtr<GCancellable> snapshots;  // cancelled when the window goes
  bool savingScreenshot = false;

  WebProcessCrashes crashes;
  UnresponsivePage unresponsive;
  bool endingUnresponsive = false;  // the host is ending a web process that stopped answering
  guint unresponsiveCheck = 0;      // the pending timer, if any

  std::mutex exitLock;
  std::optional<AppExit> requestedExit;  // the first request, until the loop takes it
  std::optional<AppExit> exit;           // taken by the event loop

  void release() {
    if (unresponsiveCheck) g_source_remove(std::exchange(unresponsiveCheck, 0));
    if (snapshots) g_cancellable_cancel(snapshots.get());
    webView = nullptr;
    window.reset();
    icon.reset();
    contentManager.reset();
    webContext.reset();
  }

  // The event loop takes the first exit request.
  static gboolean takeExitRequest(gpointer data) {
    auto* state = static_cast<State*>(data);
    std::lock_guard lock(state->exitLock);
    if (!state->exit && state->requestedExit) {
      state->exit = state->requestedExit;
      gtk_main_quit();
    }
    return G_SOURCE_REMOVE;
  }

  // When the event loop cannot take a request: release the window and end
  // (or start again) at once.
  [[noreturn]] void endNow(AppExit now) {
    release();
    console.drain(kConsoleDrainTime);
    endProcess(now, image);
  }

  bool exitRequested() {
    std::lock_guard lock(exitLock);
    return requestedExit.has_value();
  }

  void requestExitOrEndNow(AppExit request) {
    if (!backend.requestExit(request)) endNow(request);
  }

  // --- Building the window and its web view ---

  // The web context: own data folders, the page's scheme, WebKit's sandbox
  // and the memory and compiler settings for the web process.
  void buildWebContext() {
    GCharPtr dataDir(g_build_filename(g_get_user_data_dir(), context.identifier.c_str(), nullptr));
    GCharPtr cacheDir(g_build_filename(g_get_user_cache_dir(), context.identifier.c_str(), nullptr));
    GObjectPtr<WebKitWebsiteDataManager> dataManager(WEBKIT_WEBSITE_DATA_MANAGER(
        g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", dataDir.get(), "base-cache-directory",
                     cacheDir.get(), nullptr)));
    tuneWebProcesses();
    MemoryPressureSettingsPtr memoryLimits = webProcessMemoryLimits();
    webContext.reset(WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager",
                                                     dataManager.get(), "memory-pressure-settings",
                                                     memoryLimits.get(), nullptr)));
    webkit_web_context_set_sandbox_enabled(webContext.get(), TRUE);
    const std::string scheme(kLocalScheme);
    webkit_web_context_register_uri_scheme(webContext.get(), scheme.c_str(), &State::onPageRequest, this, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(webContext.get());
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  }

  // The scripts, all in the local top frame only: the bridge and its relay
  // in the isolated world, the page's side and the media workaround in the
  // page's world; then the host's two message handlers in that world.
  std::optional<std::string> buildScripts() {
    const std::string localPages = std::string(kLocalAddressPrefix) + "*";
    const gchar* const allowList[] = {localPages.c_str(), nullptr};
    const std::string isolated = bridgeScript + "\n" + std::string(bridgeRelayScript());
    const std::string pageSide(pageBridgeScript());
    const std::string media(mediaFromBlobScript());
    contentManager.reset(webkit_user_content_manager_new());
    UserScriptPtr scripts[] = {
        UserScriptPtr(webkit_user_script_new_for_world(isolated.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kBridgeWorld,
                                                       allowList, nullptr)),
        UserScriptPtr(webkit_user_script_new(pageSide.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allowList, nullptr)),
        UserScriptPtr(webkit_user_script_new(media.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allowList, nullptr)),
    };
    for (const auto& script : scripts) webkit_user_content_manager_add_script(contentManager.get(), script.get());
    const std::string commandSignal = std::string("script-message-with-reply-received::") + kCommandHandler;
    const std::string consoleSignal = std::string("script-message-with-reply-received::") + kConsoleHandler;
    g_signal_connect(contentManager.get(), commandSignal.c_str(), G_CALLBACK(&State::onCommandMessage), this);
    g_signal_connect(contentManager.get(), consoleSignal.c_str(), G_CALLBACK(&State::onConsoleMessage), this);
    if (!webkit_user_content_manager_register_script_message_handler_with_reply(contentManager.get(),
                                                                                 kCommandHandler, kBridgeWorld) ||
        !webkit_user_content_manager_register_script_message_handler_with_reply(contentManager.get(),
                                                                                 kConsoleHandler, kBridgeWorld)) {
      return "cannot register the script bridge";
    }
    return std::nullopt;
  }

  // The window with its title, icon and keys, full screen on the chosen
  // monitor or a normal window in its middle.
  std::optional<std::string> buildWindow() {
    window.reset(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    GtkWindow* gtkWindow = GTK_WINDOW(window.get());
    gtk_window_set_title(gtkWindow, settings->title.c_str());
    gtk_window_set_deletable(gtkWindow, settings->closable);
    gtk_window_set_keep_above(gtkWindow, settings->alwaysOnTop);
    gtk_window_set_default_size(gtkWindow, settings->width, settings->height);
    icon.reset(gdk_pixbuf_new_from_data(context.windowIcon.data(), GDK_COLORSPACE_RGB, TRUE, 8, 32, 32, 32 * 4,
                                        nullptr, nullptr));
    gtk_window_set_icon(gtkWindow, icon.get());
    g_signal_connect(window.get(), "delete-event", G_CALLBACK(&State::onDeleteEvent), this);
    g_signal_connect(window.get(), "key-press-event", G_CALLBACK(&State::onKeyPress), this);
    g_signal_connect(window.get(), "key-release-event", G_CALLBACK(&State::onKeyRelease), this);

    auto monitor = monitorArea(nullptr, settings->monitor);
    if (!monitor) return "no monitor " + std::to_string(settings->monitor) + " to place the window on";
    fullScreen = settings->fullscreen;
    placeWindow(window.get(), placementFor(settings->fullscreen, *settings, *monitor));
    gtk_window_set_resizable(gtkWindow, settings->resizable);
    snapshots.reset(g_cancellable_new());
    return std::nullopt;
  }

  // The web view filling the window: WebGL, sound without a gesture, no
  // reading of the clipboard, no new windows, no context menu, no printing.
  void buildWebView() {
    GObjectPtr<WebKitSettings> webSettings(webkit_settings_new());
    webkit_settings_set_enable_webgl(webSettings.get(), TRUE);
    // No reading of the clipboard without the user; "c" writes the camera
    // pose from a key press, which needs no such right.
    webkit_settings_set_javascript_can_access_clipboard(webSettings.get(), FALSE);
    webkit_settings_set_media_playback_requires_user_gesture(webSettings.get(), FALSE);
    webkit_settings_set_enable_write_console_messages_to_stdout(webSettings.get(), FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(webSettings.get(), FALSE);
    GObjectPtr<WebKitWebsitePolicies> policies(
        webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr));

    webView = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", webContext.get(),
                                           "user-content-manager", contentManager.get(), "settings",
                                           webSettings.get(), "website-policies", policies.get(), nullptr));
    // The page's black from the first moment, not a white view until it has loaded.
    const GdkRGBA black{0.0, 0.0, 0.0, 1.0};
    webkit_web_view_set_background_color(webView, &black);
    gtk_container_add(GTK_CONTAINER(window.get()), GTK_WIDGET(webView));
    g_signal_connect(webView, "decide-policy", G_CALLBACK(&State::onDecidePolicy), this);
    g_signal_connect(webView, "web-process-terminated", G_CALLBACK(&State::onWebProcessTerminated), this);
    g_signal_connect(webView, "notify::is-web-process-responsive", G_CALLBACK(&State::onResponsiveChanged), this);
    // No context menu: it would offer Back, Forward, Stop and Reload.
    g_signal_connect(webView, "context-menu", G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu*, GdkEvent*,
                                                             WebKitHitTestResult*, gpointer) { return TRUE; }),
                     nullptr);
    // Nor printing: window.print() would open a dialog over the show and hold
    // the page until it is closed.
    g_signal_connect(webView, "print", G_CALLBACK(+[](WebKitWebView*, WebKitPrintOperation*, gpointer) { return TRUE; }),
                     nullptr);
  }

  // The entry document loading, then the window shown and given the keys.
  void loadAndShow() {
    // The web process takes a while to start: the page's files are decoded meanwhile.
    decodedAhead.emplace(*context.pageStore);
    keepSoundAheadOfDrawing();
    webkit_web_view_load_uri(webView, entryAddress.c_str());
    if (settings->visible) gtk_widget_show_all(window.get());
    if (settings->focused) {
      gtk_window_present(GTK_WINDOW(window.get()));
      gtk_widget_grab_focus(GTK_WIDGET(webView));
    }
  }

  // --- GTK and WebKit signals ---

  static void onPageRequest(WebKitURISchemeRequest* request, gpointer data) {
    auto* state = static_cast<State*>(data);
    const gchar* path = webkit_uri_scheme_request_get_path(request);
    SchemeResponse answer = answerPageRequest(*state->context.pageStore, path ? path : "/",
                                              state->decodedAhead ? &*state->decodedAhead : nullptr);
    GBytesPtr bytes = bytesOf(std::move(answer.bytes));
    auto length = static_cast<gint64>(g_bytes_get_size(bytes.get()));
    GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
    GObjectPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), length));
    webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(answer.status), nullptr);
    webkit_uri_scheme_response_set_content_type(response.get(), answer.mime.c_str());
    webkit_uri_scheme_request_finish_with_response(request, response.get());
  }

  static gboolean onCommandMessage(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                   gpointer data) {
    auto* state = static_cast<State*>(data);
    GCharPtr text(jsc_value_is_string(message) ? jsc_value_to_string(message) : nullptr);
    const gchar* address = state->webView ? webkit_web_view_get_uri(state->webView) : nullptr;
    CallerIdentity caller{
        .windowLabel = state->settings->label,
        .webviewLabel = state->settings->label,
        .context = address && isLocalAddress(address) ? CallContext::Local : CallContext::Remote,
    };
    CommandOutcome outcome = text ? state->dispatcher.dispatch(text.get(), caller)
                                  : CommandOutcome::refuse("invalid message: not a text");
    switch (outcome.kind) {
      case CommandOutcome::Kind::Reply: {
        std::string json = outcome.result.is_null() ? "null" : outcome.result.dump();
        GObjectPtr<JSCValue> value(jsc_value_new_from_json(jsc_value_get_context(message), json.c_str()));
        webkit_script_message_reply_return_value(reply, value.get());
        break;
      }
      case CommandOutcome::Kind::Refuse:
        webkit_script_message_reply_return_error_message(reply, outcome.error.c_str());
        break;
      case CommandOutcome::Kind::Exit:
        // The event loop ends the process; the call never completes.
        state->requestExitOrEndNow({.code = outcome.exitCode, .restart = false});
        break;
      case CommandOutcome::Kind::Restart:
        state->requestExitOrEndNow({.code = kRestartExitCode, .restart = true});
        break;
      case CommandOutcome::Kind::Screenshot:
        state->takeScreenshot(outcome.showTimeHundredths, reply, jsc_value_get_context(message));
        break;
    }
    return TRUE;
  }

  // --- Screenshots: the visible web view, answered once saved ---

  struct ScreenshotJob {
    State* state;
    std::int32_t hundredths;
    ReplyPtr reply;
    GObjectPtr<JSCContext> context;
  };

  void takeScreenshot(std::int32_t hundredths, WebKitScriptMessageReply* reply, JSCContext* context) {
    if (savingScreenshot) {
      webkit_script_message_reply_return_error_message(reply, "a screenshot is being saved");
      return;
    }
    savingScreenshot = true;
    auto* job = new ScreenshotJob{this, hundredths, ReplyPtr(webkit_script_message_reply_ref(reply)),
                                  GObjectPtr<JSCContext>(JSC_CONTEXT(g_object_ref(context)))};
    webkit_web_view_get_snapshot(webView, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE,
                                 snapshots.get(), &State::onSnapshot, job);
  }

  static void onSnapshot(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<ScreenshotJob> job(static_cast<ScreenshotJob*>(data));
    GError* failure = nullptr;
    SurfacePtr picture(webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &failure));
    GErrorPtr error(failure);
    if (error && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;  // the window is gone
    job->state->savingScreenshot = false;
    SavedScreenshot saved = picture ? saveScreenshot(picture.get(), job->hundredths)
                                    : SavedScreenshot{.path = {}, .error = error ? error->message : "no picture"};
    if (saved.error.empty()) {
      logLine(stderr, "screenshot saved: " + saved.path);
      GObjectPtr<JSCValue> done(jsc_value_new_null(job->context.get()));
      webkit_script_message_reply_return_value(job->reply.get(), done.get());
    } else {
      logLine(stderr, "screenshot not saved: " + saved.error);
      webkit_script_message_reply_return_error_message(job->reply.get(), saved.error.c_str());
    }
  }

  // The relay waits for each answer: what it has not had answered is
  // what it counts against its budget.
  static gboolean onConsoleMessage(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                   gpointer data) {
    auto* state = static_cast<State*>(data);
    GCharPtr text(jsc_value_is_string(message) ? jsc_value_to_string(message) : nullptr);
    if (text) {
      if (auto line = consoleLineFor(text.get())) state->console.write(std::move(*line));
    }
    GObjectPtr<JSCValue> done(jsc_value_new_null(jsc_value_get_context(message)));
    webkit_script_message_reply_return_value(reply, done.get());
    return TRUE;
  }

  static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;  // the default: show what may be shown
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const gchar* address = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    NavigationDecision verdict =
        decideNavigation(address ? address : "",
                         type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ? NavigationKind::NewWindow
                                                                               : NavigationKind::Frame);
    if (verdict.allowed) {
      webkit_policy_decision_use(decision);
    } else {
      logLine(stderr, verdict.logLine);
      webkit_policy_decision_ignore(decision);
    }
    return TRUE;
  }

  static void onWebProcessTerminated(WebKitWebView* webView, WebKitWebProcessTerminationReason reason,
                                     gpointer data) {
    auto* state = static_cast<State*>(data);
    if (state->exitRequested()) return;  // ended on the way out
    auto now = std::chrono::steady_clock::now();
    WebProcessEnd end =
        std::exchange(state->endingUnresponsive, false) ? WebProcessEnd::Unresponsive : endReason(reason);
    state->unresponsive.onResponsive(true, now);  // the next web process starts afresh
    auto response = state->crashes.onEnd(end, now);
    logLine(stderr, response.message);
    if (response.action == WebProcessCrashes::Action::Reload) {
      webkit_web_view_load_uri(webView, state->entryAddress.c_str());
    } else {
      state->requestExitOrEndNow({.code = kFailureExitStatus, .restart = false});
    }
  }

  // --- A web process that does not answer ---

  void act(UnresponsivePage::Action action) {
    switch (action) {
      case UnresponsivePage::Action::None:
        break;
      case UnresponsivePage::Action::EndWebProcess:
        if (!webView || exitRequested()) break;
        endingUnresponsive = true;
        webkit_web_view_terminate_web_process(webView);
        break;
      case UnresponsivePage::Action::ExitProgram:
        if (exitRequested()) break;
        logLine(stderr, "velvor: the page does not respond; ending on Escape");
        requestExitOrEndNow({.code = 0, .restart = false});
        // A web process that does not answer would not close in time.
        if (webView) webkit_web_view_terminate_web_process(webView);
        break;
    }
  }

  static void onResponsiveChanged(WebKitWebView* webView, GParamSpec*, gpointer data) {
    auto* state = static_cast<State*>(data);
    bool responsive = webkit_web_view_get_is_web_process_responsive(webView);
    state->act(state->unresponsive.onResponsive(responsive, std::chrono::steady_clock::now()));
    if (!responsive) {
      // Timed from this report; an earlier check is of an earlier hang.
      if (state->unresponsiveCheck) g_source_remove(std::exchange(state->unresponsiveCheck, 0));
      auto delay = std::chrono::duration_cast<std::chrono::milliseconds>(UnresponsivePage::kEndAfter);
      state->unresponsiveCheck = g_timeout_add(static_cast<guint>(delay.count()), &State::onUnresponsiveCheck, state);
    }
  }

  static gboolean onUnresponsiveCheck(gpointer data) {
    auto* state = static_cast<State*>(data);
    state->unresponsiveCheck = 0;
    state->act(state->unresponsive.onCheck(std::chrono::steady_clock::now()));
    return G_SOURCE_REMOVE;
  }

  // --- Full screen and the normal window ---

  void toggleFullScreen() {
    auto monitor = monitorArea(window.get());
    if (!monitor) return;
    fullScreen = !fullScreen;
    placeWindow(window.get(), placementFor(fullScreen, *settings, *monitor));
  }

  // Seen before the web view takes the key, so it works when the page hangs;
  // the page never sees the keys the host keeps.
  static gboolean onKeyPress(GtkWidget*, GdkEventKey* event, gpointer data) {
    auto* state = static_cast<State*>(data);
    if (event->keyval == GDK_KEY_Escape) state->act(state->unresponsive.onEscape(std::chrono::steady_clock::now()));
    const gchar* name = gdk_keyval_name(event->keyval);
    const bool commandModifier = (event->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK | GDK_MOD4_MASK | GDK_SUPER_MASK)) != 0;
    if (hostKeyFor(name ? name : "", commandModifier) != HostKey::ToggleFullScreen) return FALSE;
    // A held key repeats its press: it toggles once.
    if (state->fullScreenKeyDown != event->hardware_keycode) {
      state->fullScreenKeyDown = event->hardware_keycode;
      state->toggleFullScreen();
    }
    return TRUE;
  }

  static gboolean onKeyRelease(GtkWidget*, GdkEventKey* event, gpointer data) {
    auto* state = static_cast<State*>(data);
    if (state->fullScreenKeyDown != event->hardware_keycode) return FALSE;
    state->fullScreenKeyDown.reset();
    return TRUE;
  }

  static gboolean onDeleteEvent(GtkWidget*, GdkEvent*, gpointer data) {
    static_cast<State*>(data)->requestExitOrEndNow({.code = 0, .restart = false});
    return TRUE;
  }
};

BridgeValues LinuxBackend::bridgeValues(const std::string& key) {
  // Captured when the bridge is installed, so nothing changed later can
  // redirect a call.
  return {.postMessageFunction = std::string("((handler, post, apply) => (message) => apply(post, handler, [message]))"
                                             "(window.webkit.messageHandlers.") +
                                 kCommandHandler + ", window.webkit.messageHandlers." + kCommandHandler +
                                 ".postMessage, Reflect.apply)",
          .osName = "linux",
          .fetchChannelDataCommand = "plugin:channel|fetch",
          .invokeKey = key};
}

std::optional<int> LinuxBackend::openDisplay() {
  if (!gtk_init_check(nullptr, nullptr)) return std::nullopt;
  GdkDisplay* display = gdk_display_get_default();
  return display ? gdk_display_get_n_monitors(display) : 0;
}

LinuxBackend::LinuxBackend(const HostContext& context, std::string bridgeScript, CommandDispatcher& dispatcher,
                           const ProcessImage& image, ConsoleOutput& console)
    : state_(std::make_unique<State>(*this, context, std::move(bridgeScript), dispatcher, image, console)) {}

LinuxBackend::~LinuxBackend() { state_->release(); }

std::optional<std::string> LinuxBackend::buildImpl() {
  State& s = *state_;
  if (s.context.windows.empty()) return "no window is configured";
  s.settings = &s.context.windows.front();
  s.entryAddress = std::string(kLocalAddressPrefix) + s.settings->entryDocument;
  s.buildWebContext();
  if (auto error = s.buildScripts()) return error;
  if (auto error = s.buildWindow()) return error;
  s.buildWebView();
  s.loadAndShow();
  return std::nullopt;
}

AppExit LinuxBackend::runImpl() {
  gtk_main();
  state_->release();
  state_->console.drain(kConsoleDrainTime);
  std::lock_guard lock(state_->exitLock);
  return state_->exit.value_or(AppExit{});
}

bool LinuxBackend::requestExitImpl(AppExit exit) {
  {
    std::lock_guard lock(state_->exitLock);
    if (!state_->requestedExit) state_->requestedExit = exit;
  }
  return g_idle_add_full(G_PRIORITY_HIGH, &State::takeExitRequest, state_.get(), nullptr) != 0;
}

}  // namespace velvor
