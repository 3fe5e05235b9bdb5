// `snake-hall submit URL FILE`: sends a recording to a hall and prints its
// answer.
#pragma once

#include <string>

namespace snake {

// The process's exit code: 0 when the hall took the game (201, or 200 for a
// recording it had), 1 when it answered otherwise, 66 when the file cannot be
// read, 69 when the hall cannot be reached, 64 for a URL it cannot use.
int SubmitRecording(const std::string& url, const std::string& file);

}  // namespace snake
