/*
 * Compares the digest and its Base64 form with fixed expected strings, through the script hash
 * source and by calling the two steps separately.
 */
#include "sha256.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <vector>

namespace velvor {
namespace {

std::vector<std::uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

TEST(Sha256, KnownDigests) {
  // Empty input still hashes one block, which holds nothing but padding.
  EXPECT_EQ(scriptHashSource(bytesOf("")), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
  EXPECT_EQ(scriptHashSource(bytesOf("abc")), "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='");
  // Two-block padding boundary (56 bytes).
  EXPECT_EQ(base64Encode(sha256(bytesOf("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"))),
            "JI1qYdIGOLjlwCaTDD5gOaM85Flk/yFn9uzt1BnbBsE=");
}

}  // namespace
}  // namespace velvor
