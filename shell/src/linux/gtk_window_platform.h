#pragma once

#include "app/shell_application.h"
#include "assets/asset_table.h"
#include "linux/window_observer.h"
#include "platform/window_platform.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace kavri {

// Windows with one web view each, on GTK 3 and WebKitGTK. Every view gets
// the bridge script and a reply-capable message channel of its own, so each
// call arrives with the label of the window it came from.
class GtkWindowPlatform : public WindowPlatform {
public:
  struct Hooks {
    std::function<void(std::string_view label, LoadEvent event)> page_load;
    // Answers through the reply, now or later on the event-loop thread.
    std::function<void(std::string_view label, std::string_view message, CommandReply reply)> command;
    std::function<void()> last_window_closed;
  };

  GtkWindowPlatform(WebKitWebContext* context, const AssetTable& assets);
  ~GtkWindowPlatform() override;

  void set_hooks(Hooks hooks) { m_hooks = std::move(hooks); }
  void set_observer(WindowObserver* observer) { m_observer = observer; }
  WindowObserver* observer() const { return m_observer; }
  // Views created from now on may be driven by a WebDriver session.
  void set_views_controlled_by_automation(bool controlled) { m_views_controlled_by_automation = controlled; }
  WebKitWebView* web_view(std::string_view label) const;

  // The main window of the application: hidden and maximized until the shell shows it.
  Outcome create_main_window();

  bool has_window(std::string_view label) const override;
  Outcome create_window(const WindowRequest& request) override;
  Outcome close_window(std::string_view label) override;
  Outcome destroy_window(std::string_view label) override;
  Outcome set_window_title(std::string_view label, std::string_view title) override;
  Outcome intercept_close_requests(std::string_view label) override;
  void post_bring_forward(std::string_view label) override;

  // Runs an async function body in the window's page and hands its JSON result (or error) back.
  void evaluate_in_window(std::string_view label, const std::string& function_body,
                          std::function<void(Result<std::string>)> done);

  struct NativeWindow;

private:
  NativeWindow* find(std::string_view label) const;
  NativeWindow& add_window(const WindowRequest& request);
  void forget(NativeWindow* window);

  static gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer data);
  static void on_destroy(GtkWidget*, gpointer data);
  static void on_map(GtkWidget*, gpointer data);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer);
  static gboolean on_script_message(WebKitUserContentManager*, JSCValue* message,
                                    WebKitScriptMessageReply* reply, gpointer data);

  WebKitWebContext* m_context{nullptr};
  const AssetTable& m_assets;
  Hooks m_hooks;
  WindowObserver* m_observer{nullptr};
  bool m_views_controlled_by_automation{false};
  std::map<std::string, std::unique_ptr<NativeWindow>, std::less<>> m_windows;
};

} // namespace kavri
