// The request log: one line a request on standard output (journald keeps it
// under systemd), written whole by one call so that the lines of the
// connections never mix:
//
//   ADDRESS METHOD TARGET STATUS BYTES MS ms[ NOTE]
//
// BYTES are the answer's body, MS the time from the request's first byte to
// its answer's last, NOTE what the answer says of itself (a submission's
// credited entries or its reason). What the client sent is escaped: a
// control character, a backslash and a byte that is not UTF-8 are written
// \xHH, so that no request can make a line of its own.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace snake {

struct LoggedRequest {
  std::string address;
  std::string method;  // "-" for a request that could not be read
  std::string target;  // "-" likewise
  int status = 0;
  size_t bytes = 0;
  double milliseconds = 0;
  std::string note;
};

// The text with every character that could end or forge a line escaped.
std::string EscapedForLog(std::string_view text);

// The request's line, with its end of line.
std::string LogLine(const LoggedRequest& request);

// Writes the request's line to standard output.
void LogRequest(const LoggedRequest& request);

}  // namespace snake
