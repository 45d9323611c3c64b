# cmake -DPAGE=<manual page> -DVERSION=<project version> -P man_page_test.cmake
include(${CMAKE_CURRENT_LIST_DIR}/man_page_checks.cmake)
man_page_formatters_missing(missing)
if(missing)
  message("SKIP: ${missing}")
  return()
endif()
check_man_page("${PAGE}" "${VERSION}")
