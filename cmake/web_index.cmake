# Writes the page's index.html from web/index.html, with the address of the
# hall of fame it sends games to (scripts/web.sh --hall URL) in its
# <meta name="snake-hall">, or none. The address is refused unless it is an
# http:// or https:// URL that cannot leave the attribute. With SCRIPT
# (web/page.js), its <script src="page.js"></script> becomes that script
# itself: the page places the picture before it is first shown, where a
# script of its own might still be on its way. Without SOURCE it only checks
# the address.
#
#   cmake (-DHALL=URL | -DHALL_FILE=FILE) [-DSOURCE=web/index.html -DOUTPUT=.../index.html
#         [-DSCRIPT=web/page.js]] -P web_index.cmake
if(DEFINED HALL_FILE)
  file(READ "${HALL_FILE}" HALL)
endif()
string(STRIP "${HALL}" hall)
if(NOT hall STREQUAL "" AND NOT hall MATCHES "^https?://[^ \t\"'<>&]+$")
  message(FATAL_ERROR "the hall of fame's address must be an http:// or https:// URL: ${hall}")
endif()
if(NOT DEFINED SOURCE)
  return()
endif()
file(READ "${SOURCE}" page)
set(empty "<meta name=\"snake-hall\" content=\"\">")
string(FIND "${page}" "${empty}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${SOURCE} has no ${empty}")
endif()
string(REPLACE "${empty}" "<meta name=\"snake-hall\" content=\"${hall}\">" page "${page}")
if(DEFINED SCRIPT)
  set(tag "<script src=\"page.js\"></script>")
  file(READ "${SCRIPT}" script)
  string(FIND "${page}" "${tag}" at)
  string(FIND "${script}" "</script" closing)
  if(at EQUAL -1 OR NOT closing EQUAL -1)
    message(FATAL_ERROR "${SOURCE} has no ${tag}, or ${SCRIPT} cannot go inside one")
  endif()
  string(REPLACE "${tag}" "<script>\n${script}</script>" page "${page}")
endif()
file(WRITE "${OUTPUT}.part" "${page}")
file(RENAME "${OUTPUT}.part" "${OUTPUT}")
