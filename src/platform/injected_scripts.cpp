/*
 * Builds the single JavaScript text for a page: constants, then one of two transports, then a part
 * both hosts share. Each transport supplies post and subscribe under the same names, and the
 * shared part builds invoke and listen on them without knowing which is in use. A call goes from
 * invoke through post to the host, whose reply settles the promise; an event comes back through
 * dispatch to the handlers in the listeners map. All of this shares one function scope.
 */
#include "platform/injected_scripts.hpp"

#include <nlohmann/json.hpp>

namespace tessaray::platform {

namespace {

// Transport of the window host: WebKit's message handler with reply.
constexpr std::string_view webkit_transport = R"js(
  const post = (cmd, args) =>
    window.webkit.messageHandlers.tessaray
      .postMessage(JSON.stringify({ id: ++lastId, cmd, args, label: LABEL, key: KEY }))
      .then((text) => JSON.parse(text));
  const subscribe = () => {};
)js";

// Transport of the browser host: POST for calls, Server-Sent Events for events. The key comes
// from the address's fragment once and is then kept in sessionStorage, off the address bar.
constexpr std::string_view http_transport = R"js(
  const KEY_ITEM = "__tessaray_key";
  const match = /(?:^#|&)key=([^&]*)/.exec(location.hash);
  if (match) {
    sessionStorage.setItem(KEY_ITEM, decodeURIComponent(match[1]));
    const rest = location.hash.slice(1).split("&").filter((p) => !p.startsWith("key=")).join("&");
    history.replaceState(history.state, "", location.pathname + location.search + (rest ? "#" + rest : ""));
  }
  const key = sessionStorage.getItem(KEY_ITEM) || "";
  // Calls wait until the event stream has opened (the host registers the stream before it
  // answers), so events a call emits at once, like a download's "Started", are not sent before
  // the page listens. Never longer than 5 s.
  let streamOpen = Promise.resolve();
  const post = (cmd, args) => streamOpen.then(() =>
    fetch("/__tessaray/invoke", {
      method: "POST",
      headers: { "Content-Type": "application/json", "X-Tessaray-Key": key },
      body: JSON.stringify({ id: ++lastId, cmd, args, label: LABEL }),
    }).then((r) => r.json()));
  let source = null;
  const subscribed = new Set();
  const subscribe = (event) => {
    if (!source) {
      source = new EventSource("/__tessaray/events?key=" + encodeURIComponent(key));
      streamOpen = new Promise((resolve) => {
        source.addEventListener("open", resolve, { once: true });
        setTimeout(resolve, 5000);
      });
    }
    if (subscribed.has(event)) return;
    subscribed.add(event);
    source.addEventListener(event, (e) => dispatch(event, JSON.parse(e.data)));
  };
)js";

// dispatch loops over a copy of the handler set, so a handler may remove itself or add another
// during delivery, and one that throws does not stop the rest. invoke rejects with text unless the
// reply has ok set. The first click listener runs in the capture phase and calls preventDefault;
// the second then sees defaultPrevented, so one click on a "_blank" link opens the address once.
constexpr std::string_view common = R"js(
  const listeners = new Map();
  const dispatch = (event, payload) => {
    for (const handler of [...(listeners.get(event) || [])]) {
      try { handler(payload); } catch (e) { console.error("[shell] listener of " + event + " failed:", e); }
    }
  };
  const invoke = (cmd, args) =>
    post(cmd, args === undefined ? {} : args).then(
      (reply) => (reply && reply.ok ? reply.value : Promise.reject(reply ? String(reply.error) : "no reply")),
      (error) => Promise.reject(String(error)));
  const listen = (event, handler) => {
    if (!listeners.has(event)) listeners.set(event, new Set());
    listeners.get(event).add(handler);
    subscribe(event);
    return () => { const set = listeners.get(event); if (set) set.delete(handler); };
  };
  Object.defineProperty(window, "__TESSARAY__", {
    value: Object.freeze({ label: LABEL, settings: SETTINGS, invoke, listen, __dispatch: dispatch }),
    configurable: false, enumerable: false, writable: false,
  });

  const EXTERNAL = /^(https?:|mailto:|tel:)/i;
  const openExternal = (url) =>
    invoke("opener.open_url", { url }).catch((e) => console.warn("[shell] open " + url + ":", e));

  // Link handler: "_blank" links to outside addresses go to the system's opener, never to a new view.
  document.addEventListener("click", (e) => {
    const a = e.target instanceof Element ? e.target.closest("a") : null;
    if (!a || !a.href || !EXTERNAL.test(a.href) || a.target !== "_blank") return;
    e.preventDefault();
    openExternal(a.href);
  }, true);

  // Dialog shim: alert shows the native message box; confirm is not granted and rejects.
  window.alert = (message) => { invoke("dialog.message", { message: String(message) }); };
  window.confirm = (message) => invoke("dialog.confirm", { message: String(message) });

  // Opener shim: a plain left click on a "_blank" link, or a click with Ctrl or Shift, opens the
  // address outside, unless an earlier handler took the click already.
  document.addEventListener("click", (e) => {
    if (e.defaultPrevented || e.button !== 0 || e.metaKey || e.altKey) return;
    const a = e.target instanceof Element ? e.target.closest("a") : null;
    if (!a || !a.href) return;
    if (a.target !== "_blank" && !e.ctrlKey && !e.shiftKey) return;
    let url;
    try { url = new URL(a.href); } catch { return; }
    if (!["http:", "https:", "mailto:", "tel:"].includes(url.protocol)) return;
    e.preventDefault();
    openExternal(a.href);
  });
)js";

}  // namespace

std::string injected_scripts(Transport transport, std::string_view label, std::string_view key,
                             const nlohmann::json& settings) {
  // The bridge property is neither writable nor configurable, so a second run in the same window
  // would throw when defining it again; the early return keeps the first bridge.
  std::string out = "(() => {\n  \"use strict\";\n  if (window.__TESSARAY__) return;\n";
  // dump() yields a quoted, escaped literal: a label a"b is written as "a\"b" and cannot end the
  // string early.
  out += "  const LABEL = " + nlohmann::json(label).dump() + ";\n";
  // The HTTP transport reads its key from sessionStorage, so a key passed for it is left out of
  // the text.
  out += "  const KEY = " + nlohmann::json(transport == Transport::webkit ? key : "").dump() + ";\n";
  // Anything but an object, null included, becomes {}, so the page can read a setting without
  // testing settings first.
  out += "  const SETTINGS = Object.freeze(" +
         (settings.is_object() ? settings : nlohmann::json::object()).dump() + ");\n";
  out += "  let lastId = 0;\n";
  // The HTTP transport names dispatch, which is declared in the part appended after it. That works
  // because subscribe first runs when listen is called, after the whole script has been evaluated.
  out += transport == Transport::webkit ? webkit_transport : http_transport;
  out += common;
  out += "})();\n";
  return out;
}

}  // namespace tessaray::platform
