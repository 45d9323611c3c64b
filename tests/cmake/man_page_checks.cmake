# Checks that a manual page renders cleanly: groff with every warning on, and
# man as a user would run it, both without a word on standard error, no
# rendered line wider than the terminal it was formatted for, and every
# section a reader looks for.

# Sets `${out_var}` to a reason for skipping, or to nothing when both formatters exist.
function(man_page_formatters_missing out_var)
  find_program(GROFF groff)
  find_program(MAN man)
  if(NOT GROFF OR NOT MAN)
    set(${out_var} "groff or man is not installed (Debian: groff-base, man-db)" PARENT_SCOPE)
  else()
    set(${out_var} "" PARENT_SCOPE)
  endif()
endfunction()

function(check_man_page page version)
  find_program(GROFF groff REQUIRED)
  find_program(MAN man REQUIRED)
  if(NOT EXISTS "${page}")
    message(FATAL_ERROR "no manual page at ${page}")
  endif()

  execute_process(COMMAND ${GROFF} -man -ww -z "${page}"
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0 OR NOT out STREQUAL "" OR NOT err STREQUAL "")
    message(FATAL_ERROR "groff -man -ww -z ${page}: status ${status}\n${out}${err}")
  endif()

  set(width 80)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env MANWIDTH=${width} LC_ALL=C MANPAGER=cat PAGER=cat
      ${MAN} --warnings=w -l "${page}"
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0 OR NOT err STREQUAL "")
    message(FATAL_ERROR "man -l ${page}: status ${status}\n${err}")
  endif()
  # The sections a reader looks for, each at the start of a rendered line.
  foreach(section IN ITEMS NAME SYNOPSIS DESCRIPTION OPTIONS FILES ENVIRONMENT "EXIT STATUS" EXAMPLES "SEE ALSO")
    string(FIND "\n${out}" "\n${section}\n" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "man -l ${page} rendered no ${section} section:\n${out}")
    endif()
  endforeach()
  # A semicolon or a bracket of the text would cut or join CMake list items;
  # stand-ins of the same width keep every line's length.
  string(REPLACE ";" "," rendered "${out}")
  string(REPLACE "[" "(" rendered "${rendered}")
  string(REPLACE "]" ")" rendered "${rendered}")
  string(REPLACE "\n" ";" rendered "${rendered}")
  foreach(line IN LISTS rendered)
    string(LENGTH "${line}" length)
    if(length GREATER width)
      message(FATAL_ERROR "man -l ${page}: a line of ${length} columns:\n${line}")
    endif()
  endforeach()

  file(STRINGS "${page}" title REGEX "^\\.TH ")
  if(NOT title MATCHES "\"ewdeck ${version}\"")
    message(FATAL_ERROR "the title line of ${page} does not name version ${version}: ${title}")
  endif()
endfunction()
