// Children a restart leaves behind. A restart replaces the program in the same process (execv), so
// the helper processes the previous program started (WebKit's web and network processes, say)
// are still this process's children. They end once their connections close, but nothing in the
// new program waits for them, so each would stay a zombie for the rest of the run.
#pragma once

#include <sys/types.h>

#include <vector>

namespace tessaray::platform {

/** The process ids of this process's children now (from /proc/self/task/N/children). */
std::vector<pid_t> current_children();

/**
 * Has GLib's main context wait for every child the process already has (none on a fresh start),
 * so each is reaped when it ends. Call once at start, before the program starts children itself.
 * Returns how many it watches.
 */
std::size_t reap_inherited_children();

}  // namespace tessaray::platform
