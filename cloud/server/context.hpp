#pragma once
#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>

#include "cloud/blob/object_store.hpp"
#include "cloud/idp/access_tokens.hpp"
#include "cloud/server/config.hpp"
#include "cloud/store/database.hpp"

namespace tessaray::cloud::server {

// Interfaces that modules offer one another (for example the runs of a project to the project
// records), looked up by type. A module provides its services when it starts; users look them
// up when a request comes, so the order in which modules start does not matter.
class Services {
 public:
  template <typename T>
  void provide(std::shared_ptr<T> service) {
    std::lock_guard lock(mutex_);
    services_[typeid(T)] = std::move(service);
  }
  template <typename T>
  std::shared_ptr<T> find() const {
    std::lock_guard lock(mutex_);
    auto it = services_.find(typeid(T));
    return it == services_.end() ? nullptr : std::static_pointer_cast<T>(it->second);
  }

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> services_;
};

// What every module gets when it starts.
struct Context {
  const Config& config;
  store::Database& db;
  blob::ObjectStore& objects;
  const idp::AccessTokens& tokens;
  Services& services;
};

}  // namespace tessaray::cloud::server
