/*
 * Creates GTK toplevel windows that each hold one WebKit view, keeps them in m_windows by label,
 * and routes the views' signals back to the shell. add_window builds a content manager with the
 * bridge scripts and a reply-capable message handler, then the view, then the window, and passes
 * the NativeWindow record as signal data. The record stays in m_windows until the window's destroy
 * signal calls forget. Requests that can remove a window are posted to the event loop, where the
 * window is looked up again by label. Script messages go to the command hook with a reply it may
 * answer later; load, map and close signals go to the hooks and the observer.
 */
#include "linux/gtk_window_platform.h"

#include "app/main_window_configuration.h"
#include "app/navigation_policy.h"
#include "assets/page_origin.h"
#include "assets/security_policy.h"
#include "bridge/command_bridge.h"
#include "support/identity.h"

namespace kavri {

// Signal handlers hold a raw pointer to this record. It is owned through a unique_ptr in
// m_windows, so its address does not change when the map grows. No code in this file clears
// close_request_pending, so after one intercepted request every later close goes through.
struct GtkWindowPlatform::NativeWindow {
  GtkWindowPlatform* owner{nullptr};
  std::string label;
  GtkWidget* window{nullptr};
  WebKitWebView* view{nullptr};
  WebKitUserContentManager* content{nullptr};
  bool intercepts_close{false};
  bool close_request_pending{false};
};

namespace {

constexpr const char* bridge_channel = "kavri";
// The script world that alone holds the native message channel; see bridge.js.
constexpr const char* bridge_world = "kavri-shell";
// Evaluated with no world name, so it runs in the page's main world and not in bridge_world.
constexpr const char* close_request_script =
    "window.dispatchEvent(new CustomEvent('kavri:close-requested'));";

// Runs on the event loop, by label, so that a window gone in the meantime is simply skipped.
struct PostedWindowAction {
  GtkWindowPlatform* platform;
  std::string label;
  void (*action)(GtkWindowPlatform&, std::string_view label);
};

// The label is copied into the heap record because the caller's string_view may not outlive the
// call. The idle callback takes ownership and frees the record after its single run. The platform
// pointer must still be alive when that run comes.
void post_window_action(GtkWindowPlatform* platform, std::string_view label,
                        void (*action)(GtkWindowPlatform&, std::string_view)) {
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        std::unique_ptr<PostedWindowAction> posted(static_cast<PostedWindowAction*>(data));
        posted->action(*posted->platform, posted->label);
        return G_SOURCE_REMOVE;
      },
      new PostedWindowAction{platform, std::string(label), action}, nullptr);
}

// The trailing "/" keeps out an address that only extends the origin's host with more characters.
// A view with no URI yet counts as not the application's own page.
bool is_own_page(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  const std::string prefix = std::string(page_origin) + "/";
  return uri && std::string_view(uri).starts_with(prefix);
}

} // namespace

GtkWindowPlatform::GtkWindowPlatform(WebKitWebContext* context, const AssetTable& assets)
    : m_context(context), m_assets(assets) {}

// Handlers are disconnected first, so signals sent while the widgets are torn down later cannot
// reach freed records. Each record's content-manager reference is released here. The GTK widgets
// themselves are not destroyed.
GtkWindowPlatform::~GtkWindowPlatform() {
  for (auto& [label, window] : m_windows) {
    g_signal_handlers_disconnect_by_data(window->window, window.get());
    g_signal_handlers_disconnect_by_data(window->content, window.get());
    g_object_unref(window->content);
  }
}

// m_windows uses std::less<>, so a string_view lookup needs no temporary std::string.
GtkWindowPlatform::NativeWindow* GtkWindowPlatform::find(std::string_view label) const {
  auto found = m_windows.find(label);
  return found == m_windows.end() ? nullptr : found->second.get();
}

bool GtkWindowPlatform::has_window(std::string_view label) const { return find(label) != nullptr; }

WebKitWebView* GtkWindowPlatform::web_view(std::string_view label) const {
  auto* window = find(label);
  return window ? window->view : nullptr;
}

GtkWindowPlatform::NativeWindow& GtkWindowPlatform::add_window(const WindowRequest& request) {
  auto record = std::make_unique<NativeWindow>();
  record->owner = this;
  record->label = request.label;

  record->content = webkit_user_content_manager_new();
  // The channel lives in an isolated world of the top frame only: a page's
  // subframes (the runner's previews) never see it, so they cannot ask for
  // the backend's token. The page reaches it through the relay in bridge.js.
  // Nor does the runner's preview document, even if it ever stood alone.
  const std::string bridge_script(m_assets.bridge_script);
  // Only the interface's own pages get it: a window that went to the
  // loopback display address (which frames may load) would hold no channel.
  const std::string page_pattern = std::string(page_origin) + "/*";
  // Pages under the runner preview path match this exclusion and get neither script, even though
  // they also match page_pattern.
  const std::string preview_pattern = std::string(page_origin) + std::string(runner_preview_path) + "*";
  const char* const with_bridge[] = {page_pattern.c_str(), nullptr};
  const char* const without_bridge[] = {preview_pattern.c_str(), nullptr};
  // The same bridge source is added twice, once into the isolated bridge_world and once into the
  // page's main world. Both copies go into the top frame only, at document start, with the same
  // match patterns.
  WebKitUserScript* scripts[] = {
      webkit_user_script_new_for_world(bridge_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, bridge_world, with_bridge,
                                       without_bridge),
      webkit_user_script_new(bridge_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, with_bridge, without_bridge),
  };
  // The content manager keeps its own reference, so this unref drops only the local one.
  for (auto* script : scripts) {
    webkit_user_content_manager_add_script(record->content, script);
    webkit_user_script_unref(script);
  }
  // The handler is registered in bridge_world only, so only that world can post on the channel.
  // The "::kavri" detail in the signal name must match bridge_channel.
  webkit_user_content_manager_register_script_message_handler_with_reply(record->content, bridge_channel,
                                                                         bridge_world);
  g_signal_connect(record->content, "script-message-with-reply-received::kavri",
                   G_CALLBACK(on_script_message), record.get());

  // The drawing policy goes in with the view's creation, so that neither the
  // view nor its web process sets up the compositor first and then drops it.
  auto* settings = webkit_settings_new();
  if (request.acceleration == GraphicsAcceleration::Never)
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  // "is-controlled-by-automation" is given at construction, so set_views_controlled_by_automation
  // affects only views created after it is called.
  record->view = WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", m_context, "settings", settings, "user-content-manager",
      record->content, "is-controlled-by-automation", m_views_controlled_by_automation, nullptr));
  g_object_unref(settings);
  GdkRGBA background{main_window_background.red, main_window_background.green, main_window_background.blue,
                     1.0};
  webkit_web_view_set_background_color(record->view, &background);
  g_signal_connect(record->view, "load-changed", G_CALLBACK(on_load_changed), record.get());
  // This handler gets no record because it needs only the decision.
  g_signal_connect(record->view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);

  record->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  auto* window = GTK_WINDOW(record->window);
  gtk_window_set_title(window, request.title.c_str());
  gtk_window_set_default_size(window, request.width, request.height);
  gtk_window_set_resizable(window, request.resizable == Resizable::Yes);
  gtk_window_set_focus_on_map(window, request.focus == TakeFocus::Yes);
  gtk_window_set_accept_focus(window, TRUE);
  gtk_container_add(GTK_CONTAINER(record->window), GTK_WIDGET(record->view));
  g_signal_connect(record->window, "delete-event", G_CALLBACK(on_delete_event), record.get());
  g_signal_connect(record->window, "destroy", G_CALLBACK(on_destroy), record.get());
  g_signal_connect(record->window, "map", G_CALLBACK(on_map), record.get());

  webkit_web_view_load_uri(record->view, request.url.c_str());
  // The reference is taken before the move. The record keeps its heap address after the unique_ptr
  // moves into the map.
  auto& stored = *record;
  m_windows.emplace(request.label, std::move(record));
  return stored;
}

// Only the view is shown and not the window, so the window is realised but stays hidden until the
// shell shows it.
Outcome GtkWindowPlatform::create_main_window() {
  auto& created = add_window(main_window_request());
  auto* window = GTK_WINDOW(created.window);
  GdkGeometry limits{};
  limits.min_width = main_window_minimum_size.width;
  limits.min_height = main_window_minimum_size.height;
  gtk_window_set_geometry_hints(window, nullptr, &limits, GDK_HINT_MIN_SIZE);
  gtk_window_maximize(window);
  // Realised now so that the first show is immediate; it stays hidden until then.
  gtk_widget_show(GTK_WIDGET(created.view));
  return Success{};
}

// Unlike the main window, this one is shown at once. It is raised only when the request asks for
// focus.
Outcome GtkWindowPlatform::create_window(const WindowRequest& request) {
  auto& created = add_window(request);
  gtk_widget_show_all(created.window);
  if (request.focus == TakeFocus::Yes)
    gtk_window_present(GTK_WINDOW(created.window));
  return Success{};
}

// gtk_window_close sends delete-event, so an intercepting page still gets the close request.
// Success is returned before the action runs, even if no such window exists by then.
Outcome GtkWindowPlatform::close_window(std::string_view label) {
  // Deferred: the page asking may be the one whose window goes away.
  post_window_action(this, label, [](GtkWindowPlatform& platform, std::string_view posted) {
    if (auto* window = platform.find(posted))
      gtk_window_close(GTK_WINDOW(window->window));
  });
  return Success{};
}

// gtk_widget_destroy skips delete-event, so interception does not apply. The destroy signal then
// runs forget.
Outcome GtkWindowPlatform::destroy_window(std::string_view label) {
  post_window_action(this, label, [](GtkWindowPlatform& platform, std::string_view posted) {
    if (auto* window = platform.find(posted))
      gtk_widget_destroy(window->window);
  });
  return Success{};
}

Outcome GtkWindowPlatform::set_window_title(std::string_view label, std::string_view title) {
  auto* window = find(label);
  if (!window)
    return Failure{"There is no window labelled \"" + std::string(label) + "\"."};
  // The title is copied because a string_view need not end in a null character.
  gtk_window_set_title(GTK_WINDOW(window->window), std::string(title).c_str());
  return Success{};
}

Outcome GtkWindowPlatform::intercept_close_requests(std::string_view label) {
  auto* window = find(label);
  if (!window)
    return Failure{"There is no window labelled \"" + std::string(label) + "\"."};
  window->intercepts_close = true;
  return Success{};
}

// Idle sources at the same priority run in the order they were posted, so the window is shown,
// then deiconified, then presented.
void GtkWindowPlatform::post_bring_forward(std::string_view label) {
  // Three requests in this order; each is skipped if the window is gone.
  post_window_action(this, label, [](GtkWindowPlatform& platform, std::string_view posted) {
    if (auto* window = platform.find(posted))
      gtk_widget_show_all(window->window);
  });
  post_window_action(this, label, [](GtkWindowPlatform& platform, std::string_view posted) {
    if (auto* window = platform.find(posted))
      gtk_window_deiconify(GTK_WINDOW(window->window));
  });
  post_window_action(this, label, [](GtkWindowPlatform& platform, std::string_view posted) {
    if (auto* window = platform.find(posted))
      gtk_window_present(GTK_WINDOW(window->window));
  });
}

void GtkWindowPlatform::evaluate_in_window(std::string_view label, const std::string& function_body,
                                           std::function<void(Result<std::string>)> done) {
  auto* window = find(label);
  if (!window) {
    done(Failure{"There is no window labelled \"" + std::string(label) + "\"."});
    return;
  }
  // done goes on the heap because the C callback carries only a gpointer. The callback takes
  // ownership and deletes it after one call.
  auto* pending = new std::function<void(Result<std::string>)>(std::move(done));
  // The null world argument runs the body in the page's main world. The -1 length means the body
  // is null-terminated.
  webkit_web_view_call_async_javascript_function(
      window->view, function_body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::function<void(Result<std::string>)>> callback(
            static_cast<std::function<void(Result<std::string>)>*>(data));
        GError* error = nullptr;
        JSCValue* value =
            webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (!value) {
          std::string message = error ? error->message : "evaluation failed";
          g_clear_error(&error);
          (*callback)(Failure{message});
          return;
        }
        // undefined has no JSON form, so it is mapped to "null". A failed conversion also gives
        // "null". For example, a body returning {a: 1} yields the text {"a":1}.
        char* json = jsc_value_is_undefined(value) ? g_strdup("null") : jsc_value_to_json(value, 0);
        std::string text = json ? json : "null";
        g_free(json);
        g_object_unref(value);
        (*callback)(text);
      },
      pending);
}

// Reached from on_destroy. Window signals are not disconnected here because the widget is already
// being destroyed. After the erase the record is freed, so window must not be used past that line.
void GtkWindowPlatform::forget(NativeWindow* window) {
  g_signal_handlers_disconnect_by_data(window->content, window);
  g_object_unref(window->content);
  m_windows.erase(window->label);
  // Fires only when this removal empties the map, so closing the last window of any kind, not only
  // the main one, triggers the hook.
  if (m_windows.empty() && m_hooks.last_window_closed)
    m_hooks.last_window_closed();
}

// Returning FALSE lets GTK go on and destroy the window; TRUE keeps it open. Once a close is
// intercepted, the page ends its window later through close_window or destroy_window.
gboolean GtkWindowPlatform::on_delete_event(GtkWidget*, GdkEvent*, gpointer data) {
  auto* window = static_cast<NativeWindow*>(data);
  // A page that asked to hear of close requests decides when to go; asking
  // twice closes anyway, so a page that never answers cannot trap the user.
  if (!window->intercepts_close || window->close_request_pending)
    return FALSE;
  window->close_request_pending = true;
  webkit_web_view_evaluate_javascript(window->view, close_request_script, -1, nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
  if (auto* observer = window->owner->observer())
    observer->close_requested(window->label);
  return TRUE;
}

void GtkWindowPlatform::on_destroy(GtkWidget*, gpointer data) {
  auto* window = static_cast<NativeWindow*>(data);
  window->owner->forget(window);
}

// Runs on every map, so a window hidden and shown again reports window_shown again.
void GtkWindowPlatform::on_map(GtkWidget*, gpointer data) {
  auto* window = static_cast<NativeWindow*>(data);
  if (auto* observer = window->owner->observer())
    observer->window_shown(window->label);
}

void GtkWindowPlatform::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* window = static_cast<NativeWindow*>(data);
  auto& owner = *window->owner;
  // Only the start and the finish of a load are reported; the other load events are dropped.
  if (event != WEBKIT_LOAD_STARTED && event != WEBKIT_LOAD_FINISHED)
    return;
  const auto load_event = event == WEBKIT_LOAD_FINISHED ? LoadEvent::Finished : LoadEvent::Started;
  // A copy stays valid whatever a hook does to the record.
  const std::string label = window->label;
  if (owner.m_hooks.page_load)
    owner.m_hooks.page_load(label, load_event);
  if (load_event == LoadEvent::Finished && owner.m_observer)
    owner.m_observer->page_loaded(label);
}

gboolean GtkWindowPlatform::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                             WebKitPolicyDecisionType type, gpointer) {
  // Response decisions and any other types get WebKit's default handling.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  auto* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const auto gesture = webkit_navigation_action_is_user_gesture(action) ? UserGesture::Yes : UserGesture::No;
  const auto target = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ? NavigationTarget::NewWindow
                                                                            : NavigationTarget::ThisWindow;
  const auto verdict = judge_navigation(uri ? uri : "", gesture, target);
  // Returning FALSE leaves WebKit to carry out the navigation. Every verdict other than Allow
  // ignores it, and OpenInBrowser first hands the URI to the desktop's default handler.
  if (verdict == NavigationVerdict::Allow)
    return FALSE;
  if (verdict == NavigationVerdict::OpenInBrowser) {
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(uri, nullptr, &error))
      g_clear_error(&error); // No browser to hand it to; the link simply does nothing.
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

gboolean GtkWindowPlatform::on_script_message(WebKitUserContentManager*, JSCValue* message,
                                              WebKitScriptMessageReply* reply, gpointer data) {
  auto* window = static_cast<NativeWindow*>(data);
  auto& owner = *window->owner;
  // Held until the answer is given, which may be after this handler returns.
  webkit_script_message_reply_ref(reply);
  auto* context = JSC_CONTEXT(g_object_ref(jsc_value_get_context(message)));
  CommandReply answer = [reply, context](std::string text) {
    auto* value = jsc_value_new_string(context, text.c_str());
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
    g_object_unref(context);
    webkit_script_message_reply_unref(reply);
  };
  // A window that navigated away from the interface must not reach the backend's token.
  if (!is_own_page(window->view)) {
    answer(encode_reply(Failure{"The bridge answers only the application's own pages."}));
  } else if (!jsc_value_is_string(message) || !owner.m_hooks.command) {
    answer(encode_reply(Failure{"The command message is malformed."}));
  } else {
    char* text = jsc_value_to_string(message);
    const std::string copied = text;
    g_free(text);
    owner.m_hooks.command(window->label, copied, std::move(answer));
  }
  // TRUE tells WebKit that the reply is handled, now or later through answer.
  return TRUE;
}

} // namespace kavri
