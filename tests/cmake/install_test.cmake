# cmake -DBUILD_DIR=<build tree> -DPREFIX=<scratch prefix> -DSOURCE_DIR=<source tree>
#       -DVERSION=<project version> -P install_test.cmake
#
# Installs the build into a scratch prefix and checks what a user gets there,
# and nothing else: the program, which answers --version, the manual page,
# which renders, the README (the user's guide), and the sample data, whose
# script runs the installed program and checks its deck. The maintainer's
# notes (doc/ARCHITECTURE.md, doc/performance.md) describe the source tree
# and stay with it.
include(${CMAKE_CURRENT_LIST_DIR}/man_page_checks.cmake)

file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${PREFIX}"
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed with status ${status}:\n${out}${err}")
endif()

set(examples share/doc/ewdeck/examples)
set(expected bin/ewdeck share/man/man1/ewdeck.1 share/doc/ewdeck/README.md ${examples}/lines.dat
             ${examples}/damaged-lines.dat ${examples}/model.dat ${examples}/session.txt ${examples}/expected-deck.txt
             ${examples}/run-sample.sh ${examples}/night.txt ${examples}/night-angstrom.txt
             ${examples}/extract-short.txt
             ${examples}/night-fixed10.txt ${examples}/stars-wide.csv)
foreach(file IN LISTS expected)
  if(NOT EXISTS "${PREFIX}/${file}")
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
file(GLOB_RECURSE installed RELATIVE "${PREFIX}" "${PREFIX}/*")
list(SORT installed)
list(SORT expected)
if(NOT installed STREQUAL expected)
  message(FATAL_ERROR "installed: ${installed}\nexpected: ${expected}")
endif()
foreach(file IN ITEMS lines.dat damaged-lines.dat model.dat session.txt expected-deck.txt run-sample.sh night.txt
                      night-angstrom.txt extract-short.txt
                      night-fixed10.txt stars-wide.csv)
  file(SHA256 "${SOURCE_DIR}/examples/${file}" source_hash)
  file(SHA256 "${PREFIX}/${examples}/${file}" installed_hash)
  if(NOT source_hash STREQUAL installed_hash)
    message(FATAL_ERROR "the installed ${file} differs from examples/${file}")
  endif()
endforeach()
file(SHA256 "${SOURCE_DIR}/README.md" source_hash)
file(SHA256 "${PREFIX}/share/doc/ewdeck/README.md" installed_hash)
if(NOT source_hash STREQUAL installed_hash)
  message(FATAL_ERROR "the installed README.md differs from the source tree's")
endif()

execute_process(COMMAND "${PREFIX}/bin/ewdeck" --version
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT out STREQUAL "ewdeck ${VERSION}\n" OR NOT err STREQUAL "")
  message(FATAL_ERROR "installed ewdeck --version: status ${status}, output '${out}', errors '${err}'")
endif()

# The installed sample script finds the installed program by itself.
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=EWDECK "${PREFIX}/${examples}/run-sample.sh"
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(READ "${SOURCE_DIR}/examples/expected-deck.txt" expected)
if(NOT status EQUAL 0 OR NOT out STREQUAL expected)
  message(FATAL_ERROR "installed run-sample.sh: status ${status}\n${err}")
endif()

man_page_formatters_missing(missing)
if(missing)
  message("SKIP: installed, but the manual page cannot be rendered: ${missing}")
  return()
endif()
check_man_page("${PREFIX}/share/man/man1/ewdeck.1" "${VERSION}")
file(REMOVE_RECURSE "${PREFIX}")
