#include <gtest/gtest.h>

#include "embeddedPageStore.h"
#include "hostContext.h"
#include "storeFixture.h"

namespace velvor {
namespace {

// What start-up relies on: the one window opens a document of the store it
// was given, and its page may call the one command the page sends.
TEST(HostContext, OpensItsOneWindowOnTheGivenStore) {
  StoreFixture fixture;
  fixture.add("/index.html", "<p>entry</p>");
  const std::shared_ptr<const PageStore> stores[] = {embeddedPageStore(),
                                                     std::make_shared<const PageStore>(fixture.store())};
  for (const auto& store : stores) {
    auto context = buildHostContext(store);
    EXPECT_EQ(context.pageStore, store);
    ASSERT_EQ(context.windows.size(), 1u);
    const auto& window = context.windows[0];
    EXPECT_NE(store->find("/" + window.entryDocument), nullptr) << window.entryDocument;
    EXPECT_TRUE(context.permissions.allows("plugin:process|exit", window.label, CallContext::Local));
    // The window's icon is read as 32 x 32 RGBA pixels.
    EXPECT_EQ(context.windowIcon.size(), 32u * 32u * 4u);
  }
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
