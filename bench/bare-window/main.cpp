// bare-window PAGE [WIDTHxHEIGHT]: a GTK window with one WebKit view showing
// PAGE (a file), as small as a WebKitGTK program gets; 1280x800 unless a size
// is given. Prints, as it happens,
//   shown <unix ms>      the window was mapped
//   painted <unix ms>    the page's first contentful paint
// and runs until SIGTERM. The floor of scripts/bench.
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace {

long long unix_milliseconds() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

constexpr const char* first_paint_script = R"(
  new Promise((resolve) => {
    const look = () => {
      const paint = performance.getEntriesByName("first-contentful-paint")[0];
      if (paint) resolve(performance.timeOrigin + paint.startTime); else requestAnimationFrame(look);
    };
    look();
  });)";

void on_first_paint(GObject* view, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (!value) {
    std::fprintf(stderr, "bare-window: %s\n", error->message);
    g_error_free(error);
    return;
  }
  std::printf("painted %.0f\n", jsc_value_to_double(value));
  std::fflush(stdout);
  g_object_unref(value);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED)
    return;
  webkit_web_view_call_async_javascript_function(
      view, (std::string("return await ") + first_paint_script).c_str(), -1, nullptr, nullptr, nullptr,
      nullptr, on_first_paint, nullptr);
}

gboolean on_map(GtkWidget*, GdkEvent*, gpointer) {
  std::printf("shown %lld\n", unix_milliseconds());
  std::fflush(stdout);
  return FALSE;
}

gboolean on_terminate(gpointer) {
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

} // namespace

int main(int argc, char** argv) {
  int width = 1280;
  int height = 800;
  const bool asked_for_help = argc >= 2 && std::string(argv[1]) == "--help";
  const bool size_read =
      argc != 3 || (std::sscanf(argv[2], "%dx%d", &width, &height) == 2 && width > 0 && height > 0);
  if (argc < 2 || argc > 3 || asked_for_help || !size_read) {
    std::fprintf(stderr, "usage: bare-window PAGE.html [WIDTHxHEIGHT]\n");
    return asked_for_help ? 0 : 2;
  }
  gtk_init(&argc, &argv);
  auto* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  // Its backing stores grow with its area, so the floor is measured at the
  // size of the window it is compared with.
  gtk_window_set_default_size(GTK_WINDOW(window), width, height);
  auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  g_signal_connect(window, "map-event", G_CALLBACK(on_map), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  g_unix_signal_add(SIGTERM, on_terminate, nullptr);
  GFile* page = g_file_new_for_commandline_arg(argv[1]);
  char* address = g_file_get_uri(page);
  webkit_web_view_load_uri(view, address);
  g_free(address);
  g_object_unref(page);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
