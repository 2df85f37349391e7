/*
 * Passes addresses to decideNavigation and checks both parts of its answer, the permission and the
 * line to log. An allowed navigation must leave that line empty, while a refused one must name the
 * address in it, shortened and escaped.
 */
#include <gtest/gtest.h>

#include "navigationPolicy.h"

namespace velvor {
namespace {

TEST(NavigationPolicy, FramesShowOnlyTheLocalPageAndNoWindowOpens) {
  struct Case {
    std::string address;
    NavigationKind kind;
    bool allowed;
  };
  const Case cases[] = {
      {"velvor://localhost/index.html", NavigationKind::Frame, true},
      {"velvor://localhost/", NavigationKind::Frame, true},
      {"velvor://localhost/frame.html?x=1#y", NavigationKind::Frame, true},
      {"velvor://localhost/index.html", NavigationKind::NewWindow, false},
      {"velvor://localhost", NavigationKind::Frame, false},
      {"velvor://localhost.example/", NavigationKind::Frame, false},
      {"velvor://localhost:8080/", NavigationKind::Frame, false},
      {"velvor://other/index.html", NavigationKind::Frame, false},
      {"http://127.0.0.1:8000/steal", NavigationKind::Frame, false},
      {"https://example.com/velvor://localhost/", NavigationKind::Frame, false},
      {"data:text/html,<script>x</script>", NavigationKind::Frame, false},
      {"blob:velvor://localhost/6f1c-44", NavigationKind::Frame, false},
      {"about:srcdoc", NavigationKind::Frame, false},
      {"about:blank", NavigationKind::Frame, false},
      {"javascript:alert(1)", NavigationKind::Frame, false},
      {"file:///etc/passwd", NavigationKind::Frame, false},
      {"", NavigationKind::Frame, false},
  };
  for (const auto& c : cases) {
    auto decision = decideNavigation(c.address, c.kind);
    EXPECT_EQ(decision.allowed, c.allowed) << c.address;
    if (c.allowed) EXPECT_EQ(decision.logLine, "") << c.address;
    else EXPECT_EQ(decision.logLine, "navigation refused: " + c.address) << c.address;
  }
}

TEST(NavigationPolicy, LogsTheAddressCutToTwoHundredCharactersOnOneLine) {
  // The address has 17 + 500 characters, and only its first 200 may reach the log.
  const std::string longAddress = "http://127.0.0.1/" + std::string(500, 'k');
  EXPECT_EQ(decideNavigation(longAddress, NavigationKind::Frame).logLine,
            "navigation refused: " + longAddress.substr(0, 200));
  // The cut is made before escaping: `data:,` takes 6 of the 200 characters, so 194 zeros remain,
  // each written as six characters.
  const std::string wide = "data:," + std::string(300, '\0');
  std::string escapedZeros;
  for (int i = 0; i < 194; ++i) escapedZeros += "\\u0000";
  EXPECT_EQ(decideNavigation(wide, NavigationKind::Frame).logLine, "navigation refused: data:," + escapedZeros);
  // The two bytes of the accented letter stay as they are; only the line break is escaped, which
  // keeps the entry on one line.
  EXPECT_EQ(decideNavigation("data:,\xc3\xa9\n", NavigationKind::NewWindow).logLine,
            "navigation refused: data:,\xc3\xa9\\n");
}

}  // namespace
}  // namespace velvor
