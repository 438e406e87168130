# Libraries every folder of the cloud uses; imported targets are visible per folder, so they
# are looked up in each folder that includes this file (before the guard below).
find_package(nlohmann_json REQUIRED)
find_package(spdlog REQUIRED)
if(NOT TARGET PkgConfig::TXCLOUD_HTTPLIB)
  pkg_check_modules(TXCLOUD_HTTPLIB REQUIRED IMPORTED_TARGET GLOBAL cpp-httplib)
endif()

include_guard(GLOBAL)
# Modules of the local cloud. A module is an OBJECT library whose sources define a
# server::Module and register it (server/module.hpp). Declaring it with tessaray_cloud_module()
# lets every build of the server - the executable and the tests that run a whole server - link
# all modules present, once every folder has been read, with no list to keep by hand.
function(tessaray_cloud_module target)
  set_property(GLOBAL APPEND PROPERTY TESSARAY_CLOUD_MODULES ${target})
endfunction()

function(tessaray_cloud_link_modules target)
  # Arguments of a deferred call are expanded when it runs, so the target name is baked in now.
  cmake_language(EVAL CODE
    "cmake_language(DEFER DIRECTORY \"${CMAKE_SOURCE_DIR}\" CALL _tessaray_cloud_link_modules_now ${target})")
endfunction()

function(_tessaray_cloud_link_modules_now target)
  get_property(_modules GLOBAL PROPERTY TESSARAY_CLOUD_MODULES)
  if(_modules)
    target_link_libraries(${target} PRIVATE ${_modules})
  endif()
endfunction()
