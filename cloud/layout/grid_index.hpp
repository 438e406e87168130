// A uniform grid over rectangles, for "which tables are near here" queries.
#pragma once

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "cloud/layout/model.hpp"

namespace tessaray::cloud::layout {

class GridIndex {
 public:
  explicit GridIndex(double cell) : cell_(cell) {}

  void insert(int id, const Rect& r) {
    for_cells(r, [&](long long key) { cells_[key].push_back(id); });
  }

  // Whether `pred(id)` holds for some id whose cells meet `r` (ids may be seen more than once);
  // stops at the first.
  template <class P>
  bool any(const Rect& r, P&& pred) const {
    const long long i0 = static_cast<long long>(std::floor(r.u0 / cell_));
    const long long i1 = static_cast<long long>(std::floor(r.u1 / cell_));
    const long long j0 = static_cast<long long>(std::floor(r.v0 / cell_));
    const long long j1 = static_cast<long long>(std::floor(r.v1 / cell_));
    for (long long i = i0; i <= i1; ++i)
      for (long long j = j0; j <= j1; ++j)
        if (auto it = cells_.find(i * 2000003LL + j); it != cells_.end())
          for (int id : it->second)
            if (pred(id)) return true;
    return false;
  }

  // Ids whose cells meet `r` (each once; the caller tests the exact geometry).
  std::vector<int> query(const Rect& r) const {
    std::vector<int> out;
    for_cells(r, [&](long long key) {
      if (auto it = cells_.find(key); it != cells_.end())
        out.insert(out.end(), it->second.begin(), it->second.end());
    });
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
  }

 private:
  template <class F>
  void for_cells(const Rect& r, F&& f) const {
    const long long i0 = static_cast<long long>(std::floor(r.u0 / cell_));
    const long long i1 = static_cast<long long>(std::floor(r.u1 / cell_));
    const long long j0 = static_cast<long long>(std::floor(r.v0 / cell_));
    const long long j1 = static_cast<long long>(std::floor(r.v1 / cell_));
    for (long long i = i0; i <= i1; ++i)
      for (long long j = j0; j <= j1; ++j) f(i * 2000003LL + j);
  }
  double cell_;
  std::unordered_map<long long, std::vector<int>> cells_;
};

}  // namespace tessaray::cloud::layout
