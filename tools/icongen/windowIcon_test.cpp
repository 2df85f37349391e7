// Links the generated window icon source, as the host does.
#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <vector>

#include "iconArt.h"

namespace velvor {
std::span<const std::uint8_t> windowIconRgba();
}

TEST(WindowIcon, IsTheDesignAtThirtyTwoPixelsInRgba) {
  const auto bytes = velvor::windowIconRgba();
  ASSERT_EQ(bytes.size(), 4096u);
  const auto expected = velvor::icon::renderIcon(32);
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), expected.begin(), expected.end()));
}
