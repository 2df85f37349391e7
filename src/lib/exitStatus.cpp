/*
 * Masks the code as unsigned, so -256 has low byte 0 and gives 1.
 */
#include "exitStatus.h"

namespace velvor {

int exitStatusFor(std::int32_t code) {
  int lowByte = static_cast<int>(static_cast<std::uint32_t>(code) & 0xffu);
  if (code != 0 && lowByte == 0) return kFailureExitStatus;
  return lowByte;
}

}  // namespace velvor
