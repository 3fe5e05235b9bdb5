# The folders of src/ are the layers, and each is a library of its own.
# A folder's CMakeLists.txt names the layers it stands on, once:
#
#   snake_layer(FOLDER STANDS_ON FOLDER... [SOURCES FILE...])
#
# That row is the whole table of which folder may include which:
# tools/check_layers.py reads it from the folders' CMakeLists.txt to check
# the includes, and the build links by it. With SOURCES, the folder's library
# snake_FOLDER is made from them and linked to the libraries of its row. A
# folder of several pieces (src/app) declares its row alone and links each
# piece to a part of it:
#
#   snake_uses_layers(TARGET FOLDER LAYER...)
#
# which refuses a layer that the folder's row does not name.
#
# Every layer library is also linked whole, on its own, into a small program
# that has nothing but the libraries it stands on (TARGET_links, in the
# build's layer-checks folder): a call into a layer that its row does not
# reach is an undefined symbol there, and the build fails, whatever the
# programs above happen to link as well. (What a row reaches includes what its
# layers stand on in turn; the include check is the exact one.)

set(SNAKE_LAYER_CHECKS_DIR ${PROJECT_BINARY_DIR}/layer-checks)

function(snake_layer folder)
  cmake_parse_arguments(PARSE_ARGV 1 LAYER "" "" "STANDS_ON;SOURCES")
  if(LAYER_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "snake_layer(${folder}): unknown words ${LAYER_UNPARSED_ARGUMENTS}")
  endif()
  set_property(GLOBAL PROPERTY SNAKE_LAYER_${folder} "${LAYER_STANDS_ON}")
  set_property(GLOBAL PROPERTY SNAKE_LAYER_${folder}_DECLARED TRUE)
  if(LAYER_SOURCES)
    add_library(snake_${folder} STATIC ${LAYER_SOURCES})
    snake_uses_layers(snake_${folder} ${folder} ${LAYER_STANDS_ON})
  endif()
endfunction()

function(snake_uses_layers target folder)
  get_property(declared GLOBAL PROPERTY SNAKE_LAYER_${folder}_DECLARED)
  if(NOT declared)
    message(FATAL_ERROR "${target}: src/${folder} declares no layer (snake_layer)")
  endif()
  get_property(row GLOBAL PROPERTY SNAKE_LAYER_${folder})
  get_target_property(type ${target} TYPE)
  set(scope PUBLIC)
  if(type STREQUAL "EXECUTABLE")
    set(scope PRIVATE)
  endif()
  target_include_directories(${target} ${scope} ${PROJECT_SOURCE_DIR}/src)
  foreach(layer IN LISTS ARGN)
    if(NOT layer IN_LIST row)
      message(FATAL_ERROR "${target}: src/${folder} does not stand on ${layer} "
                          "(its row: ${row})")
    endif()
    if(NOT TARGET snake_${layer})
      message(FATAL_ERROR "${target}: no library snake_${layer} yet "
                          "(src/CMakeLists.txt adds the folders from the bottom up)")
    endif()
    target_link_libraries(${target} ${scope} snake_${layer})
  endforeach()
  if(type STREQUAL "STATIC_LIBRARY" AND NOT EMSCRIPTEN)
    snake_check_links(${target})
  endif()
endfunction()

# The program that links LIBRARY whole with only what LIBRARY links.
function(snake_check_links library)
  set(main ${SNAKE_LAYER_CHECKS_DIR}/main.cpp)
  if(NOT EXISTS ${main})
    file(WRITE ${main} "// Links a layer whole: its every symbol must be found below it.\n"
                       "int main() { return 0; }\n")
  endif()
  add_executable(${library}_links ${main})
  target_link_libraries(${library}_links PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${library}>")
  set_target_properties(${library}_links PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${SNAKE_LAYER_CHECKS_DIR})
endfunction()
