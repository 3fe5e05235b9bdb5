# The browser page, built with Emscripten from the same sources as the
# desktop: the game, the browser device and its page. Its files go to
# SNAKE_WEB_PAGE_DIR: index.html, snake.js, snake.wasm and the icon.
set(SNAKE_WEB_PAGE_DIR "${CMAKE_BINARY_DIR}/page" CACHE PATH "Where the page's files go")

# The hand-overs unwind with C++ exceptions, which must cross the waits that
# Asyncify suspends: the page needs both. They can be turned off only to
# measure what they cost (bench/web_cost.sh); such a page does not run.
option(SNAKE_WEB_EXCEPTIONS "C++ exceptions in the page (needed)" ON)
option(SNAKE_WEB_ASYNCIFY "Asyncify in the page (needed)" ON)
if(SNAKE_WEB_EXCEPTIONS)
  add_compile_options(-fexceptions)
  add_link_options(-fexceptions)
endif()
if(SNAKE_WEB_ASYNCIFY)
  # The deepest stack a wait is suspended from: the game's screens nest a few
  # calls deep and the exception machinery adds its frames.
  set(SNAKE_WEB_ASYNCIFY_OPTIONS -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536)
endif()

add_library(snake_core STATIC ${SNAKE_CORE_SOURCES})
target_include_directories(snake_core PUBLIC src)

# zlib for the PNG writer. Emscripten's own would be downloaded at build time;
# this one is compiled from the zlib sources that Debian ships inside
# binutils-source, which scripts/web.sh unpacks; only what compressing and
# the checksums need is compiled.
set(SNAKE_ZLIB_SOURCE_DIR "${CMAKE_SOURCE_DIR}/build/zlib-src" CACHE PATH
  "zlib's C sources (scripts/web.sh unpacks them)")
if(NOT EXISTS ${SNAKE_ZLIB_SOURCE_DIR}/zlib.h)
  message(FATAL_ERROR "No zlib sources in ${SNAKE_ZLIB_SOURCE_DIR}: scripts/web.sh unpacks them")
endif()
enable_language(C)
add_library(snake_zlib STATIC)
foreach(name adler32 compress crc32 deflate trees zutil)
  target_sources(snake_zlib PRIVATE ${SNAKE_ZLIB_SOURCE_DIR}/${name}.c)
endforeach()
target_include_directories(snake_zlib SYSTEM PUBLIC ${SNAKE_ZLIB_SOURCE_DIR})
# Not the game's code: its warnings are not ours to fix.
target_compile_options(snake_zlib PRIVATE -w)
add_library(ZLIB::ZLIB ALIAS snake_zlib)
target_link_libraries(snake_core PRIVATE ZLIB::ZLIB)

add_executable(snake-web ${SNAKE_WEB_SOURCES})
target_link_libraries(snake-web PRIVATE snake_core)
target_compile_definitions(snake-web PRIVATE SNAKE_VERSION="${PROJECT_VERSION}")
set(SNAKE_WEB_HOST_JS ${CMAKE_SOURCE_DIR}/src/page/web_device.js)
target_link_options(snake-web PRIVATE
  ${SNAKE_WEB_ASYNCIFY_OPTIONS}
  -sEXPORTED_RUNTIME_METHODS=allocateUTF8OnStack,stackSave,stackRestore
  -sENVIRONMENT=web
  -lidbfs.js
  --pre-js ${SNAKE_WEB_HOST_JS})
set_target_properties(snake-web PROPERTIES
  OUTPUT_NAME snake
  SUFFIX .js
  RUNTIME_OUTPUT_DIRECTORY ${SNAKE_WEB_PAGE_DIR}
  LINK_DEPENDS ${SNAKE_WEB_HOST_JS})

# snake-replay under node, to measure the cost of the page's build options on
# the game's own work (bench/web_cost.sh).
add_executable(snake-replay-node src/app/replay_main.cpp src/app/replay_command.cpp)
target_link_libraries(snake-replay-node PRIVATE snake_core)
target_link_options(snake-replay-node PRIVATE ${SNAKE_WEB_ASYNCIFY_OPTIONS}
  -sENVIRONMENT=node -sNODERAWFS=1 -sSINGLE_FILE=1 -sEXIT_RUNTIME=1)
set_target_properties(snake-replay-node PROPERTIES EXCLUDE_FROM_ALL ON)

# The icon: the desktop's 64-pixel one, drawn by the game's own canvas, here
# run under node at build time.
find_program(SNAKE_NODE NAMES node nodejs REQUIRED)
add_executable(make-icon tools/make_icon.cpp src/app/game_icon.cpp)
target_link_libraries(make-icon PRIVATE snake_core)
target_link_options(make-icon PRIVATE -sENVIRONMENT=node -sNODERAWFS=1 -sSINGLE_FILE=1)
add_custom_command(OUTPUT ${SNAKE_WEB_PAGE_DIR}/snake.png
  COMMAND ${SNAKE_NODE} $<TARGET_FILE:make-icon> 64 ${SNAKE_WEB_PAGE_DIR}/snake.png
  DEPENDS make-icon
  COMMENT "Drawing the page's icon"
  VERBATIM)

# The page itself and the README it links to.
foreach(file web/index.html README.md)
  get_filename_component(name ${file} NAME)
  add_custom_command(OUTPUT ${SNAKE_WEB_PAGE_DIR}/${name}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/${file} ${SNAKE_WEB_PAGE_DIR}/${name}
    DEPENDS ${CMAKE_SOURCE_DIR}/${file}
    VERBATIM)
  list(APPEND SNAKE_WEB_PAGE_FILES ${SNAKE_WEB_PAGE_DIR}/${name})
endforeach()
add_custom_target(web-page ALL DEPENDS ${SNAKE_WEB_PAGE_FILES} ${SNAKE_WEB_PAGE_DIR}/snake.png snake-web)
