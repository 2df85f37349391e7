/*
 * Tests the page store at two levels. A small store compressed in memory pins down how request
 * paths are resolved, how exact lookup differs from that, and how damaged Brotli streams are
 * refused. The embedded store is then compared with the build directory it should mirror, and the
 * script its entry document loads is followed through to the response and its hash. Resolving
 * falls back to the entry document, so these tests compare the resolved key and not just whether
 * something was found.
 */
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "embeddedPageStore.h"
#include "pageStore.h"
#include "schemeResponse.h"
#include "sha256.h"

namespace velvor {
namespace {

std::vector<std::uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

// Compresses in one call. `size` goes in as the room in `out` and comes back as the length
// written, so the buffer must be cut to it afterwards. The check is an EXPECT because an ASSERT
// returns without a value, which does not compile in a function that returns one.
std::vector<std::uint8_t> brotli(const std::vector<std::uint8_t>& input) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(input.size()) + 16);
  std::size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(5, 22, BROTLI_MODE_GENERIC, input.size(), input.data(), &size, out.data()));
  out.resize(size);
  return out;
}

// A small store: the entry document, a nested index, a page and a script.
class FixtureStore : public testing::Test {
 protected:
  // The entries are built only after the last add, from the keys and streams this fixture keeps.
  // Each one carries the length of the plain text, not of the stream, since that is the size
  // decompression is checked against.
  FixtureStore() {
    add("/index.html", "<!doctype html>entry");
    add("/docs/index.html", "docs index");
    add("/about.html", "about");
    add("/assets/app.js", "console.log(1)");
    add("/icon.ico", std::string("\x89PNG\r\n\x1a\n", 8) + "rest");
    std::vector<PageStoreEntry> entries;
    for (std::size_t i = 0; i < keys_.size(); ++i) {
      entries.push_back({keys_[i], streams_[i], plain_[i].size()});
    }
    store_.emplace(std::move(entries), "'sha256-x'");
  }
  // The three containers grow together, so one index means the same entry in all of them.
  void add(std::string key, std::string text) {
    keys_.push_back(std::move(key));
    plain_.push_back(bytesOf(text));
    streams_.push_back(brotli(plain_.back()));
  }
  std::string body(std::string_view path) {
    auto bytes = answerPageRequest(*store_, path).bytes;
    return {bytes.begin(), bytes.end()};
  }

  // A deque leaves its elements in place when it grows at the end, so references to earlier keys
  // and streams stay valid.
  std::deque<std::string> keys_;
  std::deque<std::vector<std::uint8_t>> plain_, streams_;
  // Declared last, so it is destroyed before the keys and streams above. It is optional because it
  // can only be made once they are filled.
  std::optional<PageStore> store_;
};

TEST_F(FixtureStore, ResolvesRequestPathsInOrder) {
  struct Case {
    const char* path;
    const char* resolved;
    const char* type;
  };
  // A path may match a key exactly, with `.html` added, or as a folder holding `index.html`;
  // anything else gets the entry document. Case counts, `%00` is not decoded, and a path without
  // its leading slash does not match. The icon is typed by its PNG content despite its name.
  const Case cases[] = {
      {"/", "/index.html", "text/html"},
      {"", "/index.html", "text/html"},
      {"/index.html", "/index.html", "text/html"},
      {"/about", "/about.html", "text/html"},
      {"/docs", "/docs/index.html", "text/html"},
      {"/docs/", "/docs/index.html", "text/html"},
      {"/assets/app.js", "/assets/app.js", "text/javascript"},
      {"/icon.ico", "/icon.ico", "image/png"},
      {"/Icon.ico", "/index.html", "text/html"},
      {"/missing.png", "/index.html", "text/html"},
      {"/../etc/passwd", "/index.html", "text/html"},
      {"/assets/app.js%00", "/index.html", "text/html"},
      {"assets/app.js", "/index.html", "text/html"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(store_->resolve(c.path)->key, c.resolved) << c.path;
    EXPECT_EQ(answerPageRequest(*store_, c.path).mime, c.type) << c.path;
  }
  EXPECT_EQ(body("/about"), "about");
  EXPECT_EQ(body("/nothing"), "<!doctype html>entry");
}

// Unlike resolve, lookup adds no `.html`, ignores no case and has no fallback: `/about` finds
// nothing here although a request for it is answered.
TEST_F(FixtureStore, LookupIsExactAndDecompresses) {
  EXPECT_EQ(store_->lookup("/about.html"), bytesOf("about"));
  EXPECT_FALSE(store_->lookup("/about").has_value());
  EXPECT_FALSE(store_->lookup("/ABOUT.html").has_value());
}

TEST(BrotliDecompress, RefusesDamagedStreams) {
  auto plain = bytesOf("some text that compresses somewhat somewhat somewhat");
  auto stream = brotli(plain);
  EXPECT_EQ(brotliDecompress(stream, plain.size()), plain);
  EXPECT_FALSE(brotliDecompress(stream, plain.size() - 1).has_value()) << "longer than declared";
  EXPECT_FALSE(brotliDecompress(stream, plain.size() + 1).has_value()) << "shorter than declared";
  auto truncated = stream;
  // Half a stream still begins correctly, so the refusal has to come from noticing that its end
  // never arrives.
  truncated.resize(truncated.size() / 2);
  EXPECT_FALSE(brotliDecompress(truncated, plain.size()).has_value());
  EXPECT_FALSE(brotliDecompress(bytesOf("garbage"), 10).has_value());
}

std::vector<std::uint8_t> readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(EmbeddedStore, HoldsThePageBuildOutput) {
  auto store = embeddedPageStore();
  std::size_t files = 0;
  for (const auto& item : std::filesystem::recursive_directory_iterator(VELVOR_DIST_DIR)) {
    if (!item.is_regular_file()) continue;
    ++files;
    // The path relative to the build directory, with forward slashes on every platform, gives the
    // form of the store's keys.
    std::string key = "/" + std::filesystem::relative(item.path(), VELVOR_DIST_DIR).generic_string();
    auto stored = store->lookup(key);
    ASSERT_TRUE(stored.has_value()) << key;
    EXPECT_EQ(*stored, readFile(item.path())) << key;
  }
  // Every file was found above, so equal counts also rule out entries that have no file.
  EXPECT_EQ(store->entries().size(), files);
}

TEST(EmbeddedStore, HoldsTheTenFilesOfTheShowWithTheirTypes) {
  auto store = embeddedPageStore();
  ASSERT_EQ(store->entries().size(), 10u);
  struct Case {
    const char* key;
    const char* type;
  };
  // Eight of the ten entries have fixed names. The other two, a script and a style sheet, have a
  // varying part in theirs and are counted by prefix and suffix below.
  const Case media[] = {{"/index.html", "text/html"},
                        {"/favicon.ico", "image/png"},
                        {"/astrolyt.ttf", "font/ttf"},
                        {"/deduv.mp3", "audio/mpeg"},
                        {"/belfast_sunset_puresky_2k.hdr", "image/vnd.radiance"},
                        {"/irradiance.bin", "application/octet-stream"},
                        {"/brdf.bin", "application/octet-stream"},
                        {"/prefilter.bin", "application/octet-stream"}};
  for (const auto& c : media) {
    EXPECT_EQ(store->resolve(c.key)->key, c.key);
    EXPECT_EQ(answerPageRequest(*store, c.key).mime, c.type) << c.key;
  }
  int scripts = 0, styles = 0;
  for (const auto& entry : store->entries()) {
    if (entry.key.starts_with("/assets/index-") && entry.key.ends_with(".js")) ++scripts;
    if (entry.key.starts_with("/assets/index-") && entry.key.ends_with(".css")) ++styles;
  }
  EXPECT_EQ(scripts, 1);
  EXPECT_EQ(styles, 1);
}

TEST(EmbeddedStore, AnswersLikeTheEntryDocumentPromises) {
  auto store = embeddedPageStore();
  auto root = answerPageRequest(*store, "/");
  EXPECT_EQ(store->resolve("/")->key, "/index.html");
  EXPECT_EQ(root.mime, "text/html");
  EXPECT_EQ(store->resolve("/never-used-image.png")->key, "/index.html");
  EXPECT_EQ(store->resolve("/Favicon.ico")->key, "/index.html");

  std::string document(root.bytes.begin(), root.bytes.end());
  // Finds the script's address in the document and turns it into a key:
  // `src="./assets/index-1.js"` becomes `/assets/index-1.js`. The marker's length is skipped
  // without `assets/`, which belongs to the key.
  const std::string marker = "src=\"./";
  auto start = document.find(marker + "assets/");
  ASSERT_NE(start, std::string::npos);
  start += marker.size();
  std::string scriptKey = "/" + document.substr(start, document.find('"', start) - start);
  auto script = answerPageRequest(*store, scriptKey);
  EXPECT_EQ(store->resolve(scriptKey)->key, scriptKey);
  EXPECT_EQ(script.mime, "text/javascript");
  // The hash is computed from the bytes actually served, so a store whose hash was taken from
  // another build of the script fails here.
  EXPECT_EQ(scriptHashSource(script.bytes), store->scriptHashSource());
}

}  // namespace
}  // namespace velvor
