// Cooperative cancellation: long loops poll `Cancel::check`, which throws `Cancelled`.
#pragma once

#include <functional>

namespace tessaray::cloud::layout {

struct Cancelled {};

class Cancel {
 public:
  explicit Cancel(std::function<bool()> stop) : stop_(std::move(stop)) {}
  void check() const {
    if (stop_ && stop_()) throw Cancelled{};
  }

 private:
  std::function<bool()> stop_;
};

}  // namespace tessaray::cloud::layout
