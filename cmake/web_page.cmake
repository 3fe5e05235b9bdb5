# The browser page, built with Emscripten from the same sources as the
# desktop: the game, the browser device and its page. Its files go to
# SNAKE_WEB_PAGE_DIR: index.html, snake.js, snake.wasm and the icon.
set(SNAKE_WEB_PAGE_DIR "${CMAKE_BINARY_DIR}/page" CACHE PATH "Where the page's files go")

# The hand-overs unwind with C++ exceptions, which must cross the waits that
# Asyncify suspends: both are on for every file.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)

add_library(snake_core STATIC ${SNAKE_CORE_SOURCES})
target_include_directories(snake_core PUBLIC src)

add_executable(snake-web ${SNAKE_WEB_SOURCES})
target_link_libraries(snake-web PRIVATE snake_core)
set(SNAKE_WEB_HOST_JS ${CMAKE_SOURCE_DIR}/src/platform/web_device.js)
target_link_options(snake-web PRIVATE
  -sASYNCIFY
  # The deepest stack a wait is suspended from: the game's screens nest a few
  # calls deep and the exception machinery adds its frames.
  -sASYNCIFY_STACK_SIZE=65536
  -sEXPORTED_RUNTIME_METHODS=allocateUTF8OnStack,stackSave,stackRestore
  -sENVIRONMENT=web
  -lidbfs.js
  --pre-js ${SNAKE_WEB_HOST_JS})
set_target_properties(snake-web PROPERTIES
  OUTPUT_NAME snake
  SUFFIX .js
  RUNTIME_OUTPUT_DIRECTORY ${SNAKE_WEB_PAGE_DIR}
  LINK_DEPENDS ${SNAKE_WEB_HOST_JS})

# The icon: the desktop's, drawn by the game's own board painting, here run
# under node at build time.
find_program(SNAKE_NODE NAMES node nodejs REQUIRED)
add_executable(make-icon tools/make_icon.cpp)
target_link_libraries(make-icon PRIVATE snake_core)
target_link_options(make-icon PRIVATE -sENVIRONMENT=node -sNODERAWFS=1 -sSINGLE_FILE=1)
add_custom_command(OUTPUT ${SNAKE_WEB_PAGE_DIR}/snake.png
  COMMAND ${SNAKE_NODE} $<TARGET_FILE:make-icon> ${SNAKE_WEB_PAGE_DIR}/snake.png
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
