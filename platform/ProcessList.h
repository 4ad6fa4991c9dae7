#pragma once
// The executables of the running processes, read from /proc. Processes of other users
// and kernel threads, whose executable cannot be read, are left out.

#include <string>
#include <vector>

namespace platform {

// One canonical path per readable process, in /proc order. A process whose executable
// file has been deleted or replaced since it started is listed under that file's path.
std::vector<std::string> runningExecutables();

} // namespace platform
