# The desktop metadata, written from install/snake.metainfo.xml.in with the
# version and, below the one home page setting (SNAKE_HOMEPAGE), the home
# page's address and the README's screenshots as the repository's raw files.
# The placeholder home page of the default names no address at all, so that a
# validation that follows the addresses finds none that cannot be reached.
#
# Included by install/CMakeLists.txt, or run on its own:
#   cmake -DHOMEPAGE=... -DVERSION=... -DDATE=... -DID=... -DOUT=... -P metainfo.cmake
set(SNAKE_HOMEPAGE_PLACEHOLDER "https://snake.example.org")

# The README's screens, each with its caption.
set(SNAKE_SCREENSHOTS
  "game.png|A game in play"
  "intro.png|The intro"
  "main-menu.png|The main menu with a new record"
  "options.png|The options box"
  "record.png|A new record: the name entry"
  "local-menu.png|The local menu"
  "clean-records.png|Clearing the records"
  "about.png|The about screen"
  "full-records.png|The records table full"
  "wall-game-over.png|Walls on: the snake ran into the wall"
  "game-options.png|The options box opened from a game"
  "see-animation.png|The intro animation at its last frame")

function(snake_write_metainfo out homepage id version date)
  set(links "")
  if(NOT homepage STREQUAL "" AND NOT homepage STREQUAL SNAKE_HOMEPAGE_PLACEHOLDER)
    string(APPEND links "  <url type=\"homepage\">${homepage}</url>\n  <screenshots>\n")
    set(kind " type=\"default\"")
    foreach(entry IN LISTS SNAKE_SCREENSHOTS)
      string(REPLACE "|" ";" parts "${entry}")
      list(GET parts 0 file)
      list(GET parts 1 caption)
      string(APPEND links "    <screenshot${kind}>\n      <caption>${caption}</caption>\n"
        "      <image>${homepage}/raw/main/docs/screens/${file}</image>\n    </screenshot>\n")
      set(kind "")
    endforeach()
    string(APPEND links "  </screenshots>\n")
  endif()
  set(SNAKE_METAINFO_LINKS "${links}")
  set(SNAKE_APPSTREAM_ID "${id}")
  set(PROJECT_VERSION "${version}")
  set(SNAKE_RELEASE_DATE "${date}")
  configure_file("${CMAKE_CURRENT_FUNCTION_LIST_DIR}/snake.metainfo.xml.in" "${out}" @ONLY)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  snake_write_metainfo("${OUT}" "${HOMEPAGE}" "${ID}" "${VERSION}" "${DATE}")
endif()
