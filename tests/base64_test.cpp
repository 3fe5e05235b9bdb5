/*
 * Checks the Base64 coder against known pairs, by round trips, and on text the decoder must
 * refuse.
 */
#include "files/base64.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace snake {
namespace {

TEST(Base64Test, EncodesAndDecodesTheStandardExamples) {
  const struct {
    const char* bytes;
    const char* text;
  } cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EncodeBase64(c.bytes), c.text);
    EXPECT_EQ(DecodeBase64(c.text), std::string(c.bytes)) << c.text;
  }
}

TEST(Base64Test, EveryByteComesBack) {
  std::mt19937 random(7);
  // Steps of 13 reach all three remainders by 3, and so each length of padding: 0, 13 and 26 leave
  // 0, 1 and 2.
  for (size_t size = 0; size < 700; size += 13) {
    std::string bytes(size, '\0');
    for (char& byte : bytes) byte = static_cast<char>(random());
    EXPECT_EQ(DecodeBase64(EncodeBase64(bytes)), bytes) << size;
  }
}

TEST(Base64Test, OnlyTheCanonicalFormIsRead) {
  // "Zh==" is refused though its padding is right: h stands for 33, whose low four bits are left
  // over after the single byte and are not zero.
  for (const char* text : {"Zg", "Zg=", "Zm9", "Z===", "Zg==Zg==", "Zm 9", "Zm9\n",
                           "Zh==", "Zm9=Zm9v", "Zm-v", "Zm_v", "=Zm9"})
    EXPECT_FALSE(DecodeBase64(text).has_value()) << text;
}

}  // namespace
}  // namespace snake
