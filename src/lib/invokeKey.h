#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velvor {

// The per-launch secret that every bridge call must carry. Drawn once from
// the kernel's generator, never logged or stored.
class InvokeKey {
 public:
  // 16 random bytes in Z85.
  static constexpr std::size_t kLength = 20;

  // Throws std::system_error when the kernel cannot supply random bytes.
  static InvokeKey generate();
  static InvokeKey fromText(std::string text) { return InvokeKey(std::move(text)); }

  // Constant-time comparison so a caller cannot probe the key byte by byte.
  bool matches(std::string_view candidate) const;
  const std::string& text() const { return text_; }

 private:
  explicit InvokeKey(std::string text) : text_(std::move(text)) {}
  std::string text_;
};

}  // namespace velvor
