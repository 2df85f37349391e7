#include <gtest/gtest.h>

#include "embeddedPageStore.h"
#include "hostContext.h"

namespace velvor {
namespace {

TEST(HostContext, DescribesTheOneFullScreenWindow) {
  auto context = buildHostContext(embeddedPageStore());
  EXPECT_EQ(context.productName, "velvor");
  EXPECT_EQ(context.version.major, 0);
  EXPECT_EQ(context.version.minor, 1);
  EXPECT_EQ(context.version.patch, 0);
  ASSERT_EQ(context.windows.size(), 1u);
  const auto& window = context.windows[0];
  EXPECT_EQ(window.label, "main");
  EXPECT_EQ(window.title, "velvor");
  EXPECT_EQ(window.entryDocument, "index.html");
  EXPECT_TRUE(window.fullscreen);
  EXPECT_FALSE(window.resizable);
  EXPECT_EQ(context.windowIcon.size(), 32u * 32u * 4u);
  EXPECT_EQ(context.permissions.commandCount(), 88u);
}

TEST(HostContext, RefusesAStoreWithoutEntryDocument) {
  EXPECT_THROW(buildHostContext(std::make_shared<PageStore>(std::vector<PageStoreEntry>{}, "")), std::runtime_error);
  EXPECT_THROW(buildHostContext(nullptr), std::runtime_error);
}

TEST(SemanticVersion, ParsesOnlyThreeNumbers) {
  EXPECT_NO_THROW(parseSemanticVersion("0.1.0"));
  for (const char* bad : {"", "0.1", "0.1.0.0", "a.b.c", "1..0", "0.1.0-", "-1.0.0"}) {
    EXPECT_THROW(parseSemanticVersion(bad), std::invalid_argument) << bad;
  }
}

}  // namespace
}  // namespace velvor
