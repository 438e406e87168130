// The window host: one GTK window with the native menu bar and a WebKitGTK view that shows the
// embedded front end from the private "tessaray:" origin.
#include "platform/gtk/window_host.hpp"

#include <spdlog/spdlog.h>

#include <chrono>
#include <cstdio>
#include <memory>

#include "platform/app.hpp"
#include "platform/gtk/gobject_ptr.hpp"
#include "platform/gtk/gtk_dialogs.hpp"
#include "platform/injected_scripts.hpp"

namespace tessaray::platform {

namespace {

using gtk::adopt;
using gtk::GObjectPtr;

constexpr const char* scheme = "tessaray";
constexpr const char* start_page = "tessaray://app/index.html";
// Set during static initialisation, before main(), so the load time logged later includes the
// start-up work.
const auto process_start = std::chrono::steady_clock::now();

// ---- the private origin ------------------------------------------------------------------------

void serve_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* host = static_cast<WindowHost*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto served = serve_asset(*host->app().context().assets, path ? path : "/");
  if (!served) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not in the embedded front end");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  auto size = static_cast<gint64>(served->body.size());
  // g_bytes_new() copies the body, so the stream can still be read after served is gone. The
  // stream holds its own reference to the bytes, which is why ours can be dropped right away.
  GBytes* bytes = g_bytes_new(served->body.data(), served->body.size());
  auto stream = adopt(g_memory_input_stream_new_from_bytes(bytes));
  g_bytes_unref(bytes);
  webkit_uri_scheme_request_finish(request, stream.get(), size, served->content_type.c_str());
}

bool is_own_page(WebKitWebView* view) {
  // The address is null until something has been loaded, and that counts as not our page.
  const char* uri = webkit_web_view_get_uri(view);
  return uri && g_str_has_prefix(uri, "tessaray://");
}

// ---- the command channel -----------------------------------------------------------------------

struct ReplyUnref {
  void operator()(WebKitScriptMessageReply* r) const { webkit_script_message_reply_unref(r); }
};

// Handles one call from the page. The page's address, the message type, the call's form and the
// key are checked in that order, and the first failure is answered at once. A call that passes
// goes to the bridge and is answered later. Each outcome is returned as an encoded Result string,
// so the page reads success or failure from the text. TRUE tells WebKit that the reply is taken
// care of, now or later.
gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                    gpointer data) {
  auto* host = static_cast<WindowHost*>(data);
  auto context = gtk::retain(jsc_value_get_context(value));
  // The answer may come after this handler has returned, so it holds its own references to the
  // script context and the reply. They are shared pointers because the callback is copied, and the
  // last copy releases them.
  auto answer = [context = std::shared_ptr<JSCContext>(context.release(), gtk::GObjectUnref{}),
                 reply = std::shared_ptr<WebKitScriptMessageReply>(webkit_script_message_reply_ref(reply),
                                                                   ReplyUnref{})](const Result& result) {
    JSCValue* text = jsc_value_new_string(context.get(), Bridge::encode(result).c_str());
    webkit_script_message_reply_return_value(reply.get(), text);
    g_object_unref(text);
  };
  if (!is_own_page(host->view) || !jsc_value_is_string(value)) {
    answer(fail("invoke: refused"));
    return TRUE;
  }
  gtk::GCharPtr text(jsc_value_to_string(value));
  auto call = Bridge::parse(text.get());
  if (!call) {
    answer(fail(call.error()));
    return TRUE;
  }
  // The key proves the message comes from the script we injected.
  auto raw = Json::parse(text.get(), nullptr, false);
  // contains() is false for anything but an object, so the lookup after it runs on an object only.
  // A key that is not a string compares unequal to the channel key and is refused as well.
  if (!raw.contains("key") || raw["key"] != host->app().context().channel_key) {
    answer(fail("invoke: refused"));
    return TRUE;
  }
  host->app().bridge().invoke(std::move(*call), [host, answer](Result result) {
    // WebKit objects belong to the UI thread.
    host->app().ui().post([answer, result = std::move(result)] { answer(result); });
  });
  return TRUE;
}

// ---- navigation: the view never leaves the private origin ------------------------------------

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer) {
  // Response decisions are left to WebKit's default. They must be sorted out first, because the
  // cast below is valid only for navigation and new-window decisions.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  bool own = uri && (g_str_has_prefix(uri, "tessaray://") || g_str_equal(uri, "about:blank"));
  // A new window is refused even for an address of our own, since the host has a single view.
  // Returning TRUE after ignoring the decision stops WebKit from applying its default, which would
  // go ahead.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION || !own) {
    spdlog::warn("window: navigation refused: {}", uri ? uri : "");
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  // The signal fires at several stages of a load; only the last one is timed.
  if (event != WEBKIT_LOAD_FINISHED) return;
  auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - process_start);
  spdlog::info("window: page loaded: {} ({} ms after start)", webkit_web_view_get_uri(view), ms.count());
}

gboolean on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer) {
  spdlog::error("window: the web process ended ({}); reloading", static_cast<int>(reason));
  // Starts again at the first page, not at the address the view had before; state held in the
  // page's memory is lost.
  webkit_web_view_load_uri(view, start_page);
  return FALSE;
}

// ---- the menu ----------------------------------------------------------------------------------

std::string mnemonic_label(const std::string& label) {
  // Menu labels mark the access key with "&", GTK with "_". So "&File" becomes "_File", and a
  // literal underscore is doubled to stay visible: "a_b" becomes "a__b".
  std::string out;
  for (char c : label) {
    if (c == '&')
      out += '_';
    else if (c == '_')
      out += "__";
    else
      out += c;
  }
  return out;
}

// "CmdOrCtrl+Shift+O" -> "<Control><Shift>o".
std::string gtk_accelerator(const std::string& text) {
  std::string out, part;
  std::vector<std::string> parts;
  // The added "+" closes the last part, so the loop needs no extra step after it.
  for (char c : text + "+") {
    if (c == '+') {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  // Every part but the last is a modifier, and names not listed here add nothing. The last part is
  // the key: a single character is lowered, while a longer name stays as written because GDK key
  // names depend on case. "Ctrl+F11" gives "<Control>F11".
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string& p = parts[i];
    if (i + 1 < parts.size()) {
      if (p == "CmdOrCtrl" || p == "Ctrl" || p == "Control" || p == "CommandOrControl")
        out += "<Control>";
      else if (p == "Alt")
        out += "<Alt>";
      else if (p == "Shift")
        out += "<Shift>";
      else if (p == "Super" || p == "Meta")
        out += "<Super>";
    } else {
      out += p.size() == 1 ? std::string(1, char(std::tolower(p[0]))) : p;
    }
  }
  return out;
}

void editing(WindowHost* host, const char* command) {
  webkit_web_view_execute_editing_command(host->view, command);
}

// Carries out the menu items that the host handles itself; items of kind own go to the app
// instead. Editing items act on whatever has the focus inside the page.
void run_standard(WindowHost* host, MenuItem::Kind kind) {
  using K = MenuItem::Kind;
  GtkWindow* window = GTK_WINDOW(host->window);
  switch (kind) {
    case K::about: {
      const auto& config = host->app().context().config;
      // The list of property names and values must end with nullptr.
      gtk_show_about_dialog(window, "program-name", config.product_name.c_str(), "version",
                            config.version.c_str(), nullptr);
      break;
    }
    case K::hide:
      gtk_window_iconify(window);
      break;
    case K::quit:
      // Ends the loop directly, whereas closing the window asks the window first and ends the loop
      // through its "destroy" signal.
      gtk_main_quit();
      break;
    case K::close_window:
      gtk_window_close(window);
      break;
    case K::undo:
      editing(host, WEBKIT_EDITING_COMMAND_UNDO);
      break;
    case K::redo:
      editing(host, WEBKIT_EDITING_COMMAND_REDO);
      break;
    case K::cut:
      editing(host, WEBKIT_EDITING_COMMAND_CUT);
      break;
    case K::copy:
      editing(host, WEBKIT_EDITING_COMMAND_COPY);
      break;
    case K::paste:
      editing(host, WEBKIT_EDITING_COMMAND_PASTE);
      break;
    case K::select_all:
      editing(host, WEBKIT_EDITING_COMMAND_SELECT_ALL);
      break;
    case K::fullscreen:
      // The flag, not the window, decides the direction, so it has to be flipped with every call.
      host->fullscreen ? gtk_window_unfullscreen(window) : gtk_window_fullscreen(window);
      host->fullscreen = !host->fullscreen;
      break;
    default:
      break;  // services, hide others, show all: nothing to do on this desktop
  }
}

}  // namespace

// What a menu item's "activate" handler needs. The handler gets a bare pointer to it, so the host
// keeps it in menu_actions for as long as the menu can be used.
struct ItemAction {
  WindowHost* host;
  MenuItem item;
};

namespace {

// Turns the app's menu into widgets, one top item with a drop-down per submenu. The new widgets
// are floating, and the container each is put into takes ownership, so nothing is released here.
// The returned bar is floating too, and the caller has to pack it.
GtkWidget* build_menu_bar(WindowHost* host, GtkAccelGroup* accels) {
  GtkWidget* bar = gtk_menu_bar_new();
  for (const Submenu& sub : host->app().menu()) {
    GtkWidget* top = gtk_menu_item_new_with_mnemonic(mnemonic_label(sub.label).c_str());
    GtkWidget* menu = gtk_menu_new();
    gtk_menu_set_accel_group(GTK_MENU(menu), accels);
    for (const MenuItem& item : sub.items) {
      if (item.kind == MenuItem::Kind::separator) {
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
        continue;
      }
      GtkWidget* widget = gtk_menu_item_new_with_mnemonic(mnemonic_label(item.label).c_str());
      if (!item.accelerator.empty()) {
        guint key = 0;
        GdkModifierType mods{};
        // Text that GTK cannot parse leaves key at 0, and the item then has no shortcut but still
        // works by mouse.
        gtk_accelerator_parse(gtk_accelerator(item.accelerator).c_str(), &key, &mods);
        if (key != 0 && item.accelerator_to_page) {
          // Shown only: GTK runs menu accelerators before the web view sees a key.
          gtk_accel_label_set_accel(GTK_ACCEL_LABEL(gtk_bin_get_child(GTK_BIN(widget))), key, mods);
        } else if (key != 0) {
          gtk_widget_add_accelerator(widget, "activate", accels, key, mods, GTK_ACCEL_VISIBLE);
        }
      }
      // Each action is allocated on its own, so its address stays valid for the signal handler
      // while the container grows.
      host->menu_actions.push_back(std::make_unique<ItemAction>(ItemAction{host, item}));
      g_signal_connect(widget, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer data) {
                         auto* a = static_cast<ItemAction*>(data);
                         if (a->item.kind == MenuItem::Kind::own)
                           a->host->app().menu_chosen(a->item.id);
                         else
                           run_standard(a->host, a->item.kind);
                       }),
                       host->menu_actions.back().get());
      gtk_menu_shell_append(GTK_MENU_SHELL(menu), widget);
    }
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), menu);
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), top);
  }
  return bar;
}

// ---- automation: a WebDriver's session drives the one view ------------------------------------

// The session's request for a page is answered with the window's own view; no other is made.
WebKitWebView* on_automation_create_web_view(WebKitAutomationSession*, gpointer data) {
  // The session is given a view that already exists, so open() must have created it before a
  // session asks.
  return static_cast<WindowHost*>(data)->view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* host = static_cast<WindowHost*>(data);
  const auto& config = host->app().context().config;
  unsigned major = 0, minor = 0, micro = 0;
  // Numbers that cannot be read stay 0: "1.4" gives 1, 4, 0, and "2.1.3-beta" gives 2, 1, 3.
  std::sscanf(config.version.c_str(), "%u.%u.%u", &major, &minor, &micro);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, config.product_name.c_str());
  webkit_application_info_set_version(info, major, minor, micro);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_web_view), host);
  spdlog::info("window: a WebDriver session started ({})", webkit_automation_session_get_id(session));
}

// ---- the web context ---------------------------------------------------------------------------

GObjectPtr<WebKitWebContext> make_web_context(WindowHost* host) {
  // Local storage and caches persist per user, in folders named after the application.
  const std::string& id = host->app().context().config.identifier;
  gtk::GCharPtr data_dir(g_build_filename(g_get_user_data_dir(), id.c_str(), nullptr));
  gtk::GCharPtr cache_dir(g_build_filename(g_get_user_cache_dir(), id.c_str(), nullptr));
  auto manager = adopt(webkit_website_data_manager_new("base-data-directory", data_dir.get(),
                                                       "base-cache-directory", cache_dir.get(), nullptr));
  auto context = adopt(webkit_web_context_new_with_website_data_manager(manager.get()));
  // Ties the scheme to serve_request, with the host as its data, before a view using this context
  // loads anything. The host must therefore outlive the requests.
  webkit_web_context_register_uri_scheme(context.get(), scheme, serve_request, host, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context.get());
  // As a secure scheme, its pages count as a secure context, as pages over https do, and it can be
  // loaded from secure pages without being treated as mixed content.
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
  // Without this switch no WebDriver session can start. The view needs its matching property set
  // as well, which open() does from the same setting.
  if (host->app().context().config.automation) {
    webkit_web_context_set_automation_allowed(context.get(), TRUE);
    g_signal_connect(context.get(), "automation-started", G_CALLBACK(on_automation_started), host);
  }
  return context;
}

}  // namespace

WindowHost::WindowHost(App& app) : PageHost(app) {}

WindowHost::~WindowHost() = default;

// Builds everything up to a loading page but shows nothing; show() adds the menu bar and puts the
// view into the window. The web context and the content manager come first because the view takes
// them when it is created. An error return leaves the host without a window or view.
std::expected<void, std::string> WindowHost::open() {
  if (!gtk_init_check(nullptr, nullptr))
    return std::unexpected(std::string("window: cannot open the display"));
  const WindowConfig& config = app().context().config.window;

  context_ = make_web_context(this);
  content_ = adopt(webkit_user_content_manager_new());
  // The script carries the channel key that on_message() compares, so only a page that received it
  // can call the bridge. It goes to the top frame alone, not to embedded frames, and runs before
  // the page's own scripts.
  std::string script = injected_scripts(Transport::webkit, config.label, app().context().channel_key,
                                        app().context().config.page_settings);
  WebKitUserScript* user_script =
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content_.get(), user_script);
  // The content manager holds its own reference to the script.
  webkit_user_script_unref(user_script);
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(content_.get(), "tessaray",
                                                                              nullptr))
    return std::unexpected(std::string("window: cannot register the message handler"));
  // The part after "::" is the signal's detail and must equal the handler name registered above,
  // or on_message() is never called.
  g_signal_connect(content_.get(), "script-message-with-reply-received::tessaray", G_CALLBACK(on_message),
                   this);

  window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* gtk_window = GTK_WINDOW(window);
  gtk_window_set_title(gtk_window, config.title.c_str());
  gtk_window_set_default_size(gtk_window, config.width, config.height);
  // Only the minimum size is announced as valid, so the other fields of the structure are ignored.
  GdkGeometry hints{};
  hints.min_width = config.min_width;
  hints.min_height = config.min_height;
  gtk_window_set_geometry_hints(gtk_window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_window_set_resizable(gtk_window, config.resizable);
  gtk_window_set_decorated(gtk_window, config.decorations);
  if (config.centred) gtk_window_set_position(gtk_window, GTK_WIN_POS_CENTER);
  // Closing the window ends gtk_main(), and so loop() returns.
  g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) { gtk_main_quit(); }), nullptr);

  const bool automation = app().context().config.automation;
  // These properties can be set only while the view is being created, so it is made with
  // g_object_new() and not altered afterwards. The view stays floating until show() packs it into
  // the box.
  view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(),
                                      "user-content-manager", content_.get(), "is-controlled-by-automation",
                                      automation ? TRUE : FALSE, nullptr));
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);

  box_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_container_add(GTK_CONTAINER(gtk_window), box_);
  // Loading starts before the window is visible, so the page may be ready, or nearly so, when
  // show() runs.
  webkit_web_view_load_uri(view, start_page);
  return {};
}

std::unique_ptr<DialogBackend> WindowHost::native_dialogs() {
  // The dialogs keep the window as their parent, so open() has to come first.
  return std::make_unique<gtk::GtkDialogs>(GTK_WINDOW(window));
}

void WindowHost::deliver(const std::string& name, const Json& payload) {
  // Builds a script call on the calling thread; only its text moves to the UI thread. Dumping the
  // name as JSON quotes it as a string literal. The leading test makes the call do nothing on a
  // page without the injected object, and invalid UTF-8 in the payload is replaced where dump()
  // would otherwise throw.
  std::string js = "window.__TESSARAY__ && window.__TESSARAY__.__dispatch(" + Json(name).dump() + ", " +
                   payload.dump(-1, ' ', false, Json::error_handler_t::replace) + ");";
  // WebKit objects belong to the UI thread.
  app().ui().post([this, js] {
    webkit_web_view_evaluate_javascript(view, js.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  });
}

// The start hook has set up the menu; the menu bar goes above the view.
void WindowHost::show() {
  GtkWindow* gtk_window = GTK_WINDOW(window);
  // The group must be attached to the window for the menu's shortcuts to work there; the menu bar
  // gets the same group.
  accels_ = adopt(gtk_accel_group_new());
  gtk_window_add_accel_group(gtk_window, accels_.get());
  if (!app().menu().empty())
    gtk_box_pack_start(GTK_BOX(box_), build_menu_bar(this, accels_.get()), FALSE, FALSE, 0);
  GtkWidget* view_widget = GTK_WIDGET(view);
  // Packed second, the view sits below the menu bar and takes all remaining space, while the bar
  // keeps its natural height.
  gtk_box_pack_start(GTK_BOX(box_), view_widget, TRUE, TRUE, 0);
  gtk_widget_show_all(window);
  // Gives the page the keyboard from the start, without a click into it.
  gtk_widget_grab_focus(view_widget);
  spdlog::info("window: \"{}\" shown", app().context().config.window.title);
}

void WindowHost::loop() { gtk_main(); }

void WindowHost::quit() { gtk_main_quit(); }

std::unique_ptr<PageHost> make_window_host(App& app) { return std::make_unique<WindowHost>(app); }

}  // namespace tessaray::platform
