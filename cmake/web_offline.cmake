# Writes the page's service worker from web/sw.js: the files it keeps for
# offline play, and the name of its cache, made of the game's version and a
# digest of those files, so that every build that changes one of them gets a
# cache of its own. Run as a script after the page's files are built:
#
#   cmake -DPAGE_DIR=... -DTEMPLATE=web/sw.js -DVERSION=1.0 -DFILES=a,b -P web_offline.cmake
foreach(name PAGE_DIR TEMPLATE VERSION FILES)
  if(NOT DEFINED ${name})
    message(FATAL_ERROR "web_offline.cmake needs -D${name}=...")
  endif()
endforeach()

string(REPLACE "," ";" FILES "${FILES}")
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
