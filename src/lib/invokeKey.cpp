/*
 * Draws a random key as text and compares candidates with it.
 */
#include "invokeKey.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <system_error>

#include "z85.h"

namespace velvor {

InvokeKey InvokeKey::generate() {
  std::array<std::uint8_t, 16> bytes{};
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    // The call may be interrupted or give fewer bytes than asked, so the loop runs until the array
    // is full.
    ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "getrandom");
    }
    filled += static_cast<std::size_t>(got);
  }
  // Z85 turns 4 bytes into 5 characters, so 16 bytes fit evenly and give kLength.
  return InvokeKey(*z85Encode(bytes));
}

bool InvokeKey::matches(std::string_view candidate) const {
  if (candidate.size() != text_.size()) return false;
  unsigned char difference = 0;
  // Differences are gathered with OR rather than returned at once, so the loop's length does not
  // depend on where they are.
  for (std::size_t i = 0; i < text_.size(); ++i) {
    difference |= static_cast<unsigned char>(text_[i] ^ candidate[i]);
  }
  return difference == 0;
}

}  // namespace velvor
