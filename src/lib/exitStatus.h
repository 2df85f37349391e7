#pragma once

#include <cstdint>

namespace velvor {

// The process exit status for an exit code. The platform keeps only the low
// byte of a status, so code 256 would end as 0, which reads as success. Here
// the status is the low byte (so -1 ends as 255, as usual), except that a
// non-zero code whose low byte is 0 ends with 1: only code 0 ends as success.
int exitStatusFor(std::int32_t code);

// The status the host ends with when it gives up on its own (the web process
// crashing again soon after a reload).
inline constexpr int kFailureExitStatus = 1;

}  // namespace velvor
