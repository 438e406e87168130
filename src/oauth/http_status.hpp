#pragma once

#include <string>

namespace tessaray::oauth {

// "401 Unauthorized": the status code and its standard reason phrase (the code alone when the
// code has no registered phrase).
std::string status_with_reason(int status);

}  // namespace tessaray::oauth
