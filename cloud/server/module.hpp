#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cloud/server/context.hpp"
#include "cloud/server/router.hpp"
#include "cloud/store/migrations.hpp"

namespace tessaray::cloud::server {

// A part of the cloud that brings its own tables and routes (the sign-in, the object store,
// projects, runs, ...). A folder adds one by defining a Module and a RegisterModule object in a
// source file of its module library (see modules.cmake); the server picks up every module that
// is linked in, without a list to edit.
class Module {
 public:
  virtual ~Module() = default;
  // Schema steps of this module's tables (component names are the module's own).
  virtual std::vector<store::Migration> migrations() const { return {}; }
  // Adds routes and provides services.
  virtual void start(Context& context, Router& router) = 0;
};

struct ModuleEntry {
  std::string name;
  int order;  // lower starts (and migrates) first: tables others refer to come early
  std::function<std::unique_ptr<Module>()> make;
};

// Every linked module, sorted by order and name.
std::vector<ModuleEntry> registered_modules();

struct RegisterModule {
  RegisterModule(std::string name, int order, std::function<std::unique_ptr<Module>()> make);
};

// Start orders of the modules of this repository.
namespace order {
inline constexpr int identity = 10;
inline constexpr int objects = 20;
inline constexpr int projects = 30;
inline constexpr int runs = 40;
inline constexpr int later = 50;
}  // namespace order

}  // namespace tessaray::cloud::server
