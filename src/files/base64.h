// Base64 (RFC 4648, with padding), for the bytes a recording carries in a
// line of text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace snake {

std::string EncodeBase64(std::string_view bytes);
// The bytes, or nothing when the text is not base64 in its one canonical
// form: the alphabet only, padded to whole groups of four, the unused bits
// of the last group zero.
std::optional<std::string> DecodeBase64(std::string_view text);

}  // namespace snake
