#include "hall/request_log.h"

#include <unistd.h>

#include <cstdio>

namespace snake {

namespace {

// The length of the UTF-8 sequence of a printable character at `at`, or 0
// when the bytes there are not one: C0 and C1 controls, DEL and the line
// and paragraph separators count as not printable.
size_t PrintableAt(std::string_view text, size_t at) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char first = byte(at);
  if (first < 0x80) return first >= 0x20 && first != 0x7f && first != '\\' ? 1 : 0;
  const size_t length = first >= 0xf0 ? 4 : first >= 0xe0 ? 3 : first >= 0xc2 ? 2 : 0;
  if (length == 0 || first > 0xf4 || at + length > text.size()) return 0;
  char32_t point = first & (0x7f >> length);
  for (size_t k = 1; k < length; ++k) {
    if ((byte(at + k) & 0xc0) != 0x80) return 0;
    point = point << 6 | (byte(at + k) & 0x3f);
  }
  const char32_t shortest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (point < shortest[length] || point > 0x10ffff || (point >= 0xd800 && point <= 0xdfff))
    return 0;
  if (point < 0xa0 || point == 0x2028 || point == 0x2029) return 0;
  return length;
}

}  // namespace

std::string EscapedForLog(std::string_view text) {
  std::string escaped;
  for (size_t at = 0; at < text.size();) {
    if (const size_t length = PrintableAt(text, at)) {
      escaped.append(text.substr(at, length));
      at += length;
      continue;
    }
    char code[8];
    std::snprintf(code, sizeof code, "\\x%02x", static_cast<unsigned char>(text[at]));
    escaped += code;
    ++at;
  }
  return escaped;
}

std::string LogLine(const LoggedRequest& request) {
  char figures[64];
  std::snprintf(figures, sizeof figures, " %d %zu %.1f ms", request.status, request.bytes,
                request.milliseconds);
  // Appended piece by piece, not added to literals: GCC 12 at -O3 takes the
  // library's copy in " " + std::string(...) for an overlap (-Wrestrict),
  // which it is not.
  std::string line = EscapedForLog(request.address);
  for (const std::string& part : {EscapedForLog(request.method), EscapedForLog(request.target)}) {
    line += ' ';
    line += part;
  }
  line += figures;
  if (!request.note.empty()) {
    line += ' ';
    line += EscapedForLog(request.note);
  }
  line += '\n';
  return line;
}

void LogRequest(const LoggedRequest& request) {
  const std::string line = LogLine(request);
  // One write a line: lines of two threads never interleave. A log that
  // cannot be written loses its line, never the answer.
  [[maybe_unused]] const ssize_t written = ::write(STDOUT_FILENO, line.data(), line.size());
}

}  // namespace snake
