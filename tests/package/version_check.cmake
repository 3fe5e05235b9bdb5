# debian/changelog must name the project's one version and its release date:
#   cmake -DVERSION=1.0 -DDATE=2026-12-20 -DCHANGELOG=debian/changelog -P version_check.cmake
cmake_minimum_required(VERSION 3.25)
file(READ "${CHANGELOG}" changelog)

if(NOT changelog MATCHES "^snake \\(([^)\n]+)\\) ")
  message(FATAL_ERROR "the first line of ${CHANGELOG} names no version")
endif()
set(changelog_version "${CMAKE_MATCH_1}")
if(NOT changelog_version STREQUAL VERSION)
  message(FATAL_ERROR "${CHANGELOG} is at ${changelog_version}, the project at ${VERSION}")
endif()

# The newest entry's trailer, the first one in the file:
# " -- Name <mail>  Sun, 20 Dec 2026 14:00:00 +0000".
if(NOT changelog MATCHES
   "\n -- [^\n]*  [A-Z][a-z][a-z], ([0-9]+) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
  message(FATAL_ERROR "the newest entry of ${CHANGELOG} has no date")
endif()
set(year "${CMAKE_MATCH_3}")
set(day "${CMAKE_MATCH_1}")
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND months "${CMAKE_MATCH_2}" month)
if(month LESS 0)
  message(FATAL_ERROR "${CHANGELOG}: no month ${CMAKE_MATCH_2}")
endif()
math(EXPR month "${month} + 1")
string(LENGTH "${day}" digits)
if(digits EQUAL 1)
  set(day "0${day}")
endif()
if(month LESS 10)
  set(month "0${month}")
endif()
set(changelog_date "${year}-${month}-${day}")
if(NOT changelog_date STREQUAL DATE)
  message(FATAL_ERROR "${CHANGELOG} dates ${VERSION} ${changelog_date}, the project ${DATE}")
endif()
