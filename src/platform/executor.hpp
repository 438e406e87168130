// Where work runs: the UI thread (the event loop) or the worker pool.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tessaray::platform {

class Executor {
 public:
  virtual ~Executor() = default;
  virtual void post(std::function<void()> task) = 0;
};

// A fixed set of threads serving a queue; the destructor finishes queued work and joins.
class WorkerPool final : public Executor {
 public:
  explicit WorkerPool(unsigned threads);
  ~WorkerPool() override;
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  void post(std::function<void()> task) override;

 private:
  void loop();
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::vector<std::jthread> threads_;
};

// Runs tasks on the default GLib main context (the UI thread of both hosts).
class MainContextExecutor final : public Executor {
 public:
  void post(std::function<void()> task) override;
};

}  // namespace tessaray::platform
