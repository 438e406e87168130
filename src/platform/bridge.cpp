/*
 * Keeps the table of named commands and carries a page's call to its handler and back. A transport
 * turns text into a Call with parse, hands it to invoke, and writes the Result out with encode.
 * add, add_async and invoke share handlers_ without a lock, so registration must not overlap with
 * calls on another thread.
 */
#include "platform/bridge.hpp"

#include <spdlog/spdlog.h>

#include <atomic>
#include <memory>

namespace tessaray::platform {

// Adding a name again replaces its earlier handler.
void Bridge::add(std::string name, RunOn where, Sync fn) {
  handlers_[std::move(name)] = Handler{where, std::move(fn), {}};
}

void Bridge::add_async(std::string name, Async fn) {
  handlers_[std::move(name)] = Handler{RunOn::ui, {}, std::move(fn)};
}

std::expected<Call, std::string> Bridge::parse(std::string_view text) {
  Json j = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded() || !j.is_object()) return fail("decode call: not a JSON object");
  Call call;
  auto cmd = j.find("cmd");
  if (cmd == j.end() || !cmd->is_string()) return fail("decode call: cmd must be a text");
  call.cmd = cmd->get<std::string>();
  auto label = j.find("label");
  if (label == j.end() || !label->is_string()) return fail("decode call: label must be a text");
  call.label = label->get<std::string>();
  auto args = j.find("args");
  // Absent or null args leave the empty object that Call starts with, so handlers receive an
  // object either way.
  if (args != j.end() && !args->is_null()) {
    if (!args->is_object()) return fail("decode call: args must be an object");
    call.args = std::move(*args);
  }
  return call;
}

std::string Bridge::encode(const Result& result) {
  Json j = result ? Json{{"ok", true}, {"value", *result}} : Json{{"ok", false}, {"error", result.error()}};
  // The replace handler writes U+FFFD for invalid UTF-8, where the default would throw.
  return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

namespace {
// Runs a handler, turning any escaping exception into an error text so the shell keeps running.
template <class Fn>
Result guarded(const std::string& cmd, Fn&& fn) {
  try {
    return fn();
  } catch (const std::exception& e) {
    return fail(cmd + ": " + e.what());
  }
}
}  // namespace

void Bridge::invoke(Call call, Reply given) {
  // A handler answers once; a stray second answer (an async handler that fails after replying)
  // is dropped instead of reaching the transport twice.
  auto answered = std::make_shared<std::atomic<bool>>(false);
  // Copies of reply share one flag through the pointer. exchange returns the old value, so only
  // the first answer sees false, even when two threads answer together.
  Reply reply = [answered, given = std::move(given)](Result r) {
    if (!answered->exchange(true)) given(std::move(r));
  };
  if (call.label != main_window_label) {
    reply(fail("invoke " + call.cmd + ": window label not allowed: " + call.label));
    return;
  }
  auto it = handlers_.find(call.cmd);
  if (it == handlers_.end()) {
    reply(fail("invoke: unknown command: " + call.cmd));
    return;
  }
  spdlog::debug("command {}", call.cmd);
  const Handler& h = it->second;
  // The posted task shares ownership of the call, which outlives invoke. An async handler gets
  // args by reference, so it must copy what it needs after it returns.
  auto shared = std::make_shared<Call>(std::move(call));
  if (h.async) {
    ui_.post([fn = h.async, shared, reply] {
      // Covers only the handler's own run; work it starts elsewhere has to report its failures
      // through reply.
      try {
        fn(shared->args, reply);
      } catch (const std::exception& e) {
        reply(fail(shared->cmd + ": " + e.what()));
      }
    });
    return;
  }
  Executor& where = h.where == RunOn::ui ? ui_ : workers_;
  where.post([fn = h.sync, shared, reply] { reply(guarded(shared->cmd, [&] { return fn(shared->args); })); });
}

}  // namespace tessaray::platform
