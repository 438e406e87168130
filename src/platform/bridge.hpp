// The command channel: the page calls commands and service operations by name with a JSON object
// of arguments; each call is checked (window label, known name) and then run on the UI thread or
// the worker pool. Transport-neutral: both page hosts feed it the same calls.
#pragma once

#include <expected>
#include <map>
#include <string>
#include <string_view>

#include "platform/executor.hpp"
#include "platform/result.hpp"

namespace tessaray::platform {

inline constexpr std::string_view main_window_label = "main";

struct Call {
  std::string cmd;
  Json args = Json::object();
  std::string label;
};

enum class RunOn { ui, worker };

class Bridge {
 public:
  using Sync = std::function<Result(const Json& args)>;
  // Starts on the UI thread and answers whenever it is done, from any thread.
  using Async = std::function<void(const Json& args, Reply reply)>;

  Bridge(Executor& ui, Executor& workers) : ui_(ui), workers_(workers) {}

  void add(std::string name, RunOn where, Sync fn);
  void add_async(std::string name, Async fn);
  bool has(std::string_view name) const { return handlers_.contains(std::string(name)); }

  // Parses a call sent by a page: {"cmd": ..., "args": {...}, "label": ...} (other members ignored).
  static std::expected<Call, std::string> parse(std::string_view text);
  // Reply JSON as the page expects it: {"ok":true,"value":...} or {"ok":false,"error":"..."}.
  static std::string encode(const Result& result);

  // Checks and runs a call; `reply` is called exactly once, from any thread.
  void invoke(Call call, Reply reply);

 private:
  struct Handler {
    RunOn where = RunOn::ui;
    Sync sync;
    Async async;
  };
  Executor& ui_;
  Executor& workers_;
  std::map<std::string, Handler, std::less<>> handlers_;
};

}  // namespace tessaray::platform
