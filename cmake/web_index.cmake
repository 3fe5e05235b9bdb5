# Writes the page's index.html from web/index.html, with the address of the
# hall of fame it sends games to (scripts/web.sh --hall URL) in its
# <meta name="snake-hall">, or none.
#
#   cmake -DSOURCE=web/index.html -DOUTPUT=.../index.html -DHALL_FILE=... -P web_index.cmake
file(READ "${HALL_FILE}" hall)
string(STRIP "${hall}" hall)
if(NOT hall STREQUAL "" AND NOT hall MATCHES "^https?://[^ \t\"'<>&]+$")
  message(FATAL_ERROR "the hall of fame's address must be an http:// or https:// URL: ${hall}")
endif()
file(READ "${SOURCE}" page)
set(empty "<meta name=\"snake-hall\" content=\"\">")
string(FIND "${page}" "${empty}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${SOURCE} has no ${empty}")
endif()
string(REPLACE "${empty}" "<meta name=\"snake-hall\" content=\"${hall}\">" page "${page}")
file(WRITE "${OUTPUT}.part" "${page}")
file(RENAME "${OUTPUT}.part" "${OUTPUT}")
