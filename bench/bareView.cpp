// The baseline for start-up: a bare WebKitGTK view, full screen, loading the
// page's build output straight from disk, with only a console forwarder so
// its first console line can be timed the same way as the host's.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <string>

namespace {

// Wraps console.log in the page: the values are turned to strings, joined with spaces and posted,
// so console.log('a', 1) arrives as "a 1", and the original still runs. The handler name
// benchConsole must match the one main connects and registers.
constexpr const char* kForwarder = R"js(
(function () {
  const original = console.log;
  console.log = function (...values) {
    window.webkit.messageHandlers.benchConsole.postMessage(values.map(String).join(' '));
    return original.apply(this, values);
  };
})();
)js";

void onConsole(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
  // The string is a fresh copy that belongs to this callback, hence the g_free below.
  gchar* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
  std::printf("[console] %s\n", text);
  // Standard output into a pipe or file is block buffered; without the flush a line would arrive
  // late and spoil the timing.
  std::fflush(stdout);
  g_free(text);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bare-view <page dir>\n");
    return 2;
  }
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "bare view");
  GdkMonitor* monitor = gdk_display_get_monitor(gdk_display_get_default(), 0);
  GdkRectangle area;
  gdk_monitor_get_geometry(monitor, &area);
  gtk_widget_set_size_request(window, area.width, area.height);
  gtk_window_fullscreen(GTK_WINDOW(window));

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // Injected at document start, ahead of the page's own scripts, so that the very first console
  // line is already forwarded.
  WebKitUserScript* script = webkit_user_script_new(kForwarder, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  // Connected before the handler is registered, so no message can arrive unheard.
  g_signal_connect(content, "script-message-received::benchConsole", G_CALLBACK(onConsole), nullptr);
  webkit_user_content_manager_register_script_message_handler(content, "benchConsole");

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_webgl(settings, TRUE);
  // The page has a file: address, from which WebKit by default refuses reads of other files; this
  // and the next setting lift that.
  webkit_settings_set_allow_file_access_from_file_urls(settings, TRUE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, TRUE);
  webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);
  // The content manager can be set only while the view is being constructed, hence g_object_new
  // with properties.
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content, "settings",
                                            settings, nullptr));
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  gchar* uri = g_filename_to_uri((std::string(argv[1]) + "/index.html").c_str(), nullptr, nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), uri);
  g_free(uri);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
