# The browser page, built with Emscripten from the same sources as the
# desktop: the game, the browser device and its page. Its files go to
# SNAKE_WEB_PAGE_DIR: index.html (with web/page.js inside), snake.js,
# snake.wasm, the icons, the manifest, the service worker and the README.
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
  # Asyncify instruments every function that might be on the stack when the
  # game waits, which it must assume of every function that makes an
  # indirect call. These library functions make one but never wait nor call
  # the game back: operator new (its new handler, never set), zlib (its
  # allocator), printf (its output), the run time's type checks. Left out,
  # they and what calls only them run uninstrumented, and the module is a
  # tenth smaller. (A name that no longer matches only leaves a function
  # instrumented.)
  set(SNAKE_WEB_NEVER_WAITS "operator new*" compress2 "deflate*" printf_core pop_arg "*printf"
    fflush __fwritex __overflow __dynamic_cast __cxa_can_catch "__cxxabiv1::*"
    "std::__2::error_category::*" "std::__2::system_error::*")
  list(JOIN SNAKE_WEB_NEVER_WAITS "\n" never_waits)
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/web_never_waits.txt CONTENT "${never_waits}\n")
  # The deepest stack a wait is suspended from: the game's screens nest a few
  # calls deep and the exception machinery adds its frames.
  set(SNAKE_WEB_ASYNCIFY_OPTIONS -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536
    -sASYNCIFY_REMOVE=@${CMAKE_BINARY_DIR}/web_never_waits.txt)
endif()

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

# The game's layers, the browser's host among them, and the page's program
# (snake-web, in src/app).
add_subdirectory(src)

# The page's side of the device, then what builds on it: the touch controls,
# the pads and the hall of fame.
set(SNAKE_WEB_HOST_JS
  ${CMAKE_SOURCE_DIR}/src/page/web_device.js
  ${CMAKE_SOURCE_DIR}/src/page/touch.js
  ${CMAKE_SOURCE_DIR}/src/page/pads.js
  ${CMAKE_SOURCE_DIR}/src/page/hall.js)
set(SNAKE_WEB_PRE_JS)
foreach(file IN LISTS SNAKE_WEB_HOST_JS)
  list(APPEND SNAKE_WEB_PRE_JS "SHELL:--pre-js ${file}")
endforeach()
target_link_options(snake-web PRIVATE
  ${SNAKE_WEB_ASYNCIFY_OPTIONS}
  -sEXPORTED_RUNTIME_METHODS=allocateUTF8OnStack,stackSave,stackRestore
  -sENVIRONMENT=web
  # The picture is drawn at the canvas's device pixels: a large screen's
  # takes more memory than the game's own 16 MiB.
  -sALLOW_MEMORY_GROWTH=1
  -lidbfs.js
  ${SNAKE_WEB_PRE_JS})
set(SNAKE_WEB_LINK_DEPENDS ${SNAKE_WEB_HOST_JS})
if(SNAKE_WEB_ASYNCIFY)
  list(APPEND SNAKE_WEB_LINK_DEPENDS ${CMAKE_BINARY_DIR}/web_never_waits.txt)
endif()
list(JOIN SNAKE_WEB_LINK_DEPENDS ";" SNAKE_WEB_LINK_DEPENDS)
set_target_properties(snake-web PROPERTIES
  OUTPUT_NAME snake
  SUFFIX .js
  RUNTIME_OUTPUT_DIRECTORY ${SNAKE_WEB_PAGE_DIR}
  LINK_DEPENDS "${SNAKE_WEB_LINK_DEPENDS}")

# snake-replay under node (src/app), to measure the cost of the page's build
# options on the game's own work (bench/web_cost.sh).
target_link_options(snake-replay-node PRIVATE ${SNAKE_WEB_ASYNCIFY_OPTIONS}
  -sENVIRONMENT=node -sNODERAWFS=1 -sSINGLE_FILE=1 -sEXIT_RUNTIME=1)
set_target_properties(snake-replay-node PROPERTIES EXCLUDE_FROM_ALL ON)
# The longest seek of watching, under node with the page's options and its
# files in memory as the page's are (bench/seek_bench.sh).
add_executable(seek-replay-node ${CMAKE_SOURCE_DIR}/bench/seek_replay.cpp)
target_link_libraries(seek-replay-node PRIVATE snake_shell snake_script)
target_link_options(seek-replay-node PRIVATE ${SNAKE_WEB_ASYNCIFY_OPTIONS}
  -sENVIRONMENT=node -sSINGLE_FILE=1 -sEXIT_RUNTIME=1)
set_target_properties(seek-replay-node PROPERTIES EXCLUDE_FROM_ALL ON)

# The icons: the desktop's, drawn by the game's own canvas, here run under
# node at build time. The 64-pixel one is the page's icon; the others are for
# a phone's or a desktop's launcher when the page is installed.
find_program(SNAKE_NODE NAMES node nodejs REQUIRED)
add_executable(make-icon tools/make_icon.cpp)
target_link_libraries(make-icon PRIVATE snake_icon snake_files)
target_link_options(make-icon PRIVATE -sENVIRONMENT=node -sNODERAWFS=1 -sSINGLE_FILE=1)
set(SNAKE_WEB_ICONS)
foreach(side 64 128 192 256 512)
  if(side EQUAL 64)
    set(name snake.png)
  else()
    set(name snake-${side}.png)
  endif()
  add_custom_command(OUTPUT ${SNAKE_WEB_PAGE_DIR}/${name}
    COMMAND ${SNAKE_NODE} $<TARGET_FILE:make-icon> ${side} ${SNAKE_WEB_PAGE_DIR}/${name}
    DEPENDS make-icon
    COMMENT "Drawing the page's icon of ${side} pixels"
    VERBATIM)
  list(APPEND SNAKE_WEB_ICONS ${name})
endforeach()
# The icon for launchers that cut icons to their own shape.
add_custom_command(OUTPUT ${SNAKE_WEB_PAGE_DIR}/snake-maskable-512.png
  COMMAND ${SNAKE_NODE} $<TARGET_FILE:make-icon> --maskable 512
    ${SNAKE_WEB_PAGE_DIR}/snake-maskable-512.png
  DEPENDS make-icon
  COMMENT "Drawing the page's maskable icon"
  VERBATIM)
list(APPEND SNAKE_WEB_ICONS snake-maskable-512.png)

# The page itself. Its index.html names the hall of fame it sends games to,
# if any: the address is kept in a file rewritten only when it changes, so
# that a new address rebuilds the page and renames its offline cache.
set(SNAKE_WEB_HALL "" CACHE STRING
  "The hall of fame the page sends games to (scripts/web.sh --hall URL), or empty for none")
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/web_hall.txt CONTENT "${SNAKE_WEB_HALL}")
add_custom_command(OUTPUT ${SNAKE_WEB_PAGE_DIR}/index.html
  COMMAND ${CMAKE_COMMAND} -DSOURCE=${CMAKE_SOURCE_DIR}/web/index.html
    -DOUTPUT=${SNAKE_WEB_PAGE_DIR}/index.html -DHALL_FILE=${CMAKE_BINARY_DIR}/web_hall.txt
    -DSCRIPT=${CMAKE_SOURCE_DIR}/web/page.js -P ${CMAKE_SOURCE_DIR}/cmake/web_index.cmake
  DEPENDS ${CMAKE_SOURCE_DIR}/web/index.html ${CMAKE_SOURCE_DIR}/web/page.js
    ${CMAKE_SOURCE_DIR}/cmake/web_index.cmake ${CMAKE_BINARY_DIR}/web_hall.txt
  VERBATIM)
set(SNAKE_WEB_FILES index.html)
foreach(file web/manifest.webmanifest)
  get_filename_component(name ${file} NAME)
  add_custom_command(OUTPUT ${SNAKE_WEB_PAGE_DIR}/${name}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/${file} ${SNAKE_WEB_PAGE_DIR}/${name}
    DEPENDS ${CMAKE_SOURCE_DIR}/${file}
    VERBATIM)
  list(APPEND SNAKE_WEB_FILES ${name})
endforeach()

# The README it links to, as a page, with its pictures beside it (among them
# the page's own pictures, which its manifest shows as screenshots). The
# files it writes are listed for the offline copy.
find_program(SNAKE_CMARK_GFM cmark-gfm REQUIRED)
find_program(SNAKE_PYTHON python3 REQUIRED)
set(SNAKE_WEB_README_LIST ${CMAKE_BINARY_DIR}/web_readme_files.txt)
add_custom_command(OUTPUT ${SNAKE_WEB_PAGE_DIR}/README.html
  BYPRODUCTS ${SNAKE_WEB_README_LIST}
  COMMAND ${SNAKE_PYTHON} ${CMAKE_SOURCE_DIR}/tools/web_readme.py ${SNAKE_CMARK_GFM}
    ${CMAKE_SOURCE_DIR} ${SNAKE_WEB_PAGE_DIR} --depfile ${CMAKE_BINARY_DIR}/web_readme.d
    --list ${SNAKE_WEB_README_LIST}
  DEPENDS ${CMAKE_SOURCE_DIR}/tools/web_readme.py ${CMAKE_SOURCE_DIR}/README.md
  DEPFILE ${CMAKE_BINARY_DIR}/web_readme.d
  COMMENT "The README as a page"
  VERBATIM)

# The service worker, named by what it keeps: written after every file it
# keeps is built, the README's among them.
set(SNAKE_WEB_CACHED ${SNAKE_WEB_FILES} snake.js snake.wasm ${SNAKE_WEB_ICONS})
list(TRANSFORM SNAKE_WEB_ICONS PREPEND ${SNAKE_WEB_PAGE_DIR}/ OUTPUT_VARIABLE SNAKE_WEB_ICON_PATHS)
list(TRANSFORM SNAKE_WEB_FILES PREPEND ${SNAKE_WEB_PAGE_DIR}/ OUTPUT_VARIABLE SNAKE_WEB_FILE_PATHS)
list(JOIN SNAKE_WEB_CACHED "," SNAKE_WEB_CACHED_ARGUMENT)
add_custom_command(OUTPUT ${SNAKE_WEB_PAGE_DIR}/sw.js
  COMMAND ${CMAKE_COMMAND} -DPAGE_DIR=${SNAKE_WEB_PAGE_DIR} -DTEMPLATE=${CMAKE_SOURCE_DIR}/web/sw.js
    -DVERSION=${PROJECT_VERSION} -DFILES=${SNAKE_WEB_CACHED_ARGUMENT}
    -DLIST=${SNAKE_WEB_README_LIST} -P ${CMAKE_SOURCE_DIR}/cmake/web_offline.cmake
  DEPENDS ${CMAKE_SOURCE_DIR}/web/sw.js ${CMAKE_SOURCE_DIR}/cmake/web_offline.cmake
    ${SNAKE_WEB_FILE_PATHS} ${SNAKE_WEB_ICON_PATHS} ${SNAKE_WEB_PAGE_DIR}/README.html
    snake-web $<TARGET_FILE:snake-web>
  COMMENT "The page's service worker"
  VERBATIM)
add_custom_target(web-page ALL DEPENDS ${SNAKE_WEB_PAGE_DIR}/sw.js ${SNAKE_WEB_PAGE_DIR}/README.html)

# Installed whole (the snake-web package), where snake-hall serves it from
# at /play/ by default.
install(DIRECTORY ${SNAKE_WEB_PAGE_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/${SNAKE_WEB_INSTALL_DIR})
