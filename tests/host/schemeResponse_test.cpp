/*
 * Tests how a request path becomes a response with a status, a type and a body. Three in-memory
 * stores, one with a readable entry document, one without any and one with a damaged one, are
 * asked the same way with and without a DecodedAhead, and the answers must agree. The choice of
 * type from a key and the first bytes of a body is tested separately.
 */
#include <gtest/gtest.h>

#include <deque>

#include "decodedAhead.h"
#include "schemeResponse.h"
#include "storeFixture.h"

namespace velvor {
namespace {

std::string textOf(const SchemeResponse& response) { return {response.bytes.begin(), response.bytes.end()}; }

TEST(SchemeResponse, AnswersWithTheResolvedEntryOrAnHonestFailure) {
  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "pixels";
  // The stores made below refer to the keys and streams of these fixtures, so the fixtures are
  // declared first and outlive them.
  StoreFixture withEntry, withoutEntry, damagedEntry;
  // The length of the binary text is given explicitly, because a literal that starts with a zero
  // byte would otherwise be read as empty.
  withEntry.add("/index.html", "entry")
      .add("/data.bin", std::string("\0\1\2", 3))
      .add("/icon.ico", png)
      .addDamaged("/broken.html", "a page long enough to be cut in half when stored")
      .addDamaged("/broken.js", "console.log('a script long enough to be cut in half')");
  withoutEntry.add("/data.bin", "raw");
  damagedEntry.addDamaged("/index.html", "an entry document long enough to be cut in half").add("/a.css", "a{}");
  const PageStore stores[] = {withEntry.store(), withoutEntry.store(), damagedEntry.store()};

  struct Case {
    int store;
    const char* path;
    int status;
    const char* mime;
    std::string body;  // empty: not compared
  };
  // The first number picks the store. 404 appears only where nothing resolves, which takes a store
  // without an entry document; an entry that is found but cannot be decompressed gives 500. That
  // is why `/missing` is 200 or 404 or 500, depending on the entry document it falls back to.
  const Case cases[] = {
      {0, "/", 200, "text/html", "entry"},
      {0, "/never-stored.png", 200, "text/html", "entry"},
      {0, "/data.bin", 200, "application/octet-stream", std::string("\0\1\2", 3)},
      {0, "/icon.ico", 200, "image/png", png},
      {0, "/broken.js", 500, "text/plain", ""},
      {0, "/broken", 500, "text/plain", ""},  // found by the ".html" rule, not replaced by the entry
      {1, "/data.bin", 200, "application/octet-stream", "raw"},
      {1, "/", 404, "text/plain", ""},
      {1, "/missing", 404, "text/plain", ""},
      {2, "/a.css", 200, "text/css", "a{}"},
      {2, "/", 500, "text/plain", ""},
      {2, "/missing", 500, "text/plain", ""},
  };
  // Decoded on request, and decoded ahead: twice over, since a reloaded page asks again.
  for (bool decodingAhead : {false, true}) {
    // A deque builds each DecodedAhead in place and does not move it when the next is added. Being
    // local to this pass, they are gone before the stores are.
    std::deque<DecodedAhead> ahead;
    if (decodingAhead) for (const auto& store : stores) ahead.emplace_back(store);
    for (int round = 0; round < (decodingAhead ? 2 : 1); ++round) {
      for (const auto& c : cases) {
        // With a null pointer the entry is decompressed during the call.
        auto response = answerPageRequest(stores[c.store], c.path, decodingAhead ? &ahead[c.store] : nullptr);
        const auto where = testing::Message() << c.store << " " << c.path << (decodingAhead ? " ahead" : "");
        EXPECT_EQ(response.status, c.status) << where;
        EXPECT_EQ(response.mime, c.mime) << where;
        if (!c.body.empty()) EXPECT_EQ(textOf(response), c.body) << where;
        if (c.status != 200) EXPECT_FALSE(response.bytes.empty()) << "a failure says what it is";
      }
    }
  }
}

TEST(SchemeResponse, TypesByKindWithPngBySignature) {
  const std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0};
  const std::vector<std::uint8_t> other = {'x'};
  struct Case {
    const char* key;
    const std::vector<std::uint8_t>& body;
    const char* mime;
  };
  // Only the `.ico` rows depend on the body: the same key is a PNG or an icon according to its
  // signature. Extensions are matched with their case, so `.HTML` gets the general type, as does a
  // key with no extension.
  const Case cases[] = {
      {"/index.html", other, "text/html"},
      {"/assets/index-1.js", other, "text/javascript"},
      {"/assets/index-1.css", other, "text/css"},
      {"/astrolyt.ttf", other, "font/ttf"},
      {"/deduv.mp3", other, "audio/mpeg"},
      {"/sky.hdr", other, "image/vnd.radiance"},
      {"/favicon.ico", png, "image/png"},
      {"/favicon.ico", other, "image/x-icon"},
      {"/irradiance.bin", other, "application/octet-stream"},
      {"/no-extension", other, "application/octet-stream"},
      {"/page.HTML", other, "application/octet-stream"},
  };
  for (const auto& c : cases) EXPECT_EQ(mimeTypeFor(c.key, c.body), c.mime) << c.key;
}

}  // namespace
}  // namespace velvor
