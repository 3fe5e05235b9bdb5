// The game's browser page, served by the hall at /play/ from a folder (the
// installed page, or `snake-hall serve --page DIR`): only regular files of
// the kinds the page is made of, never one outside the folder, each with
// its type, the cache headers the page's offline worker needs and an ETag
// that a conditional GET is answered 304 by.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "hall/hall_service.h"

namespace snake {

// The file at the path's segments below the folder (decoded, in order; the
// one empty segment of `/play/` itself is the index), or nothing when the
// page has no such file. `ifNoneMatch` is the request's If-None-Match, when
// it sent one.
std::optional<Answer> PageFileAnswer(const std::string& folder,
                                     const std::vector<std::string>& segments,
                                     const std::optional<std::string>& ifNoneMatch);

// What `/play/hall.json` says to the page served beside it: the hall's own
// address, relative to that answer, which the page sends its games to.
Answer PageHallAnswer();

}  // namespace snake
