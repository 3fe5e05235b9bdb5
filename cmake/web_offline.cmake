# Writes the page's service worker from web/sw.js: the files it keeps for
# offline play (FILES, and those that LIST names one a line: the README and
# its pictures), and the name of its cache, made of the game's version and a
# digest of those files, so that every build that changes one of them gets a
# cache of its own. Every file the manifest names must be among them. Run as
# a script after the page's files are built:
#
#   cmake -DPAGE_DIR=... -DTEMPLATE=web/sw.js -DVERSION=1.0 -DFILES=a,b [-DLIST=file]
#         -P web_offline.cmake
cmake_policy(SET CMP0057 NEW)
foreach(name PAGE_DIR TEMPLATE VERSION FILES)
  if(NOT DEFINED ${name})
    message(FATAL_ERROR "web_offline.cmake needs -D${name}=...")
  endif()
endforeach()

string(REPLACE "," ";" FILES "${FILES}")
if(DEFINED LIST)
  file(STRINGS "${LIST}" listed)
  list(APPEND FILES ${listed})
endif()
list(REMOVE_DUPLICATES FILES)

# The manifest's icons and screenshots, each in the page and kept offline.
file(READ "${PAGE_DIR}/manifest.webmanifest" manifest)
string(REGEX MATCHALL "\"src\": *\"[^\"]+\"" sources "${manifest}")
foreach(source IN LISTS sources)
  string(REGEX REPLACE "^\"src\": *\"([^\"]+)\"$" "\\1" name "${source}")
  if(NOT name IN_LIST FILES OR NOT EXISTS "${PAGE_DIR}/${name}")
    message(FATAL_ERROR "the manifest names ${name}, which the page does not keep")
  endif()
endforeach()
set(digests "")
set(quoted "'./'")
foreach(file IN LISTS FILES)
  file(SHA256 "${PAGE_DIR}/${file}" digest)
  string(APPEND digests "${file} ${digest}\n")
  string(APPEND quoted ", '${file}'")
endforeach()
string(SHA256 digest "${digests}")
string(SUBSTRING "${digest}" 0 12 digest)
set(SNAKE_CACHE_NAME "snake-${VERSION}-${digest}")
set(SNAKE_CACHED_FILES "${quoted}")
configure_file("${TEMPLATE}" "${PAGE_DIR}/sw.js" @ONLY)
