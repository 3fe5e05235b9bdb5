# The page's index.html as cmake/web_index.cmake writes it: without a hall
# of fame its meta stays empty, with one it names the address, and an
# address that could break out of the attribute is refused.
#
#   cmake -DSOURCE_DIR=... -DWORK=... -P web_index_test.cmake
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

function(write_page hall result_var)
  file(WRITE "${WORK}/hall.txt" "${hall}")
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE=${SOURCE_DIR}/web/index.html
    -DOUTPUT=${WORK}/index.html -DHALL_FILE=${WORK}/hall.txt
    -P ${SOURCE_DIR}/cmake/web_index.cmake
    RESULT_VARIABLE code OUTPUT_QUIET ERROR_QUIET)
  set(${result_var} ${code} PARENT_SCOPE)
endfunction()

function(expect_meta content)
  file(READ "${WORK}/index.html" page)
  string(FIND "${page}" "<meta name=\"snake-hall\" content=\"${content}\">" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "index.html does not name the hall '${content}'")
  endif()
endfunction()

write_page("" code)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "the page without a hall was not written")
endif()
expect_meta("")

write_page("https://hall.example.org/\n" code)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "the page with a hall was not written")
endif()
expect_meta("https://hall.example.org/")

foreach(bad "javascript:alert(1)" "https://a\"><script>" "http://a b" "ftp://hall")
  file(REMOVE "${WORK}/index.html")
  write_page("${bad}" code)
  if(code EQUAL 0 OR EXISTS "${WORK}/index.html")
    message(FATAL_ERROR "the hall address '${bad}' was taken")
  endif()
endforeach()
