# Run by test_t_discover_tests after the target is built:
#   cmake -D TEST_T_PARAMS=<file> -D TEST_T_EXECUTABLE=<program>
#         -D TEST_T_TESTS_FILE=<file> -P test_tDiscoverTestsImpl.cmake
# Lists the program's tests and writes the add_test calls that ctest reads.

include("${TEST_T_PARAMS}")
# A failed listing must not leave the tests of an older program behind.
file(REMOVE "${TEST_T_TESTS_FILE}")

execute_process(
  COMMAND "${TEST_T_EXECUTABLE}" --list
  WORKING_DIRECTORY "${TEST_T_WORKING_DIRECTORY}"
  TIMEOUT ${TEST_T_TIMEOUT}
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors
  RESULT_VARIABLE result)
if(NOT result STREQUAL "0")
  message(FATAL_ERROR
    "test_t_discover_tests: '${TEST_T_EXECUTABLE} --list' failed (${result})\n"
    "${listing}${errors}")
endif()
# One line per test: its number, a tab, its name (a C identifier, maybe
# empty). Anything else is not a listing, e.g. a program that ran its tests
# because it does not know --list.
if(NOT listing MATCHES "^([0-9]+\t[A-Za-z0-9_$]*\n)*$")
  string(SUBSTRING "${listing}" 0 2000 shown)
  message(FATAL_ERROR
    "test_t_discover_tests: '${TEST_T_EXECUTABLE} --list' did not print "
    "one \"<number>\\t<name>\" line per test; it printed:\n${shown}")
endif()

# FILTER: the patterns before the first "-" select (all tests when there
# are none), those after it exclude; ":" separates patterns.
set(include_patterns "")
set(exclude_patterns "")
if(NOT TEST_T_FILTER STREQUAL "")
  string(FIND "${TEST_T_FILTER}" "-" dash)
  if(dash EQUAL -1)
    set(positive "${TEST_T_FILTER}")
    set(negative "")
  else()
    string(SUBSTRING "${TEST_T_FILTER}" 0 ${dash} positive)
    math(EXPR after "${dash} + 1")
    string(SUBSTRING "${TEST_T_FILTER}" ${after} -1 negative)
  endif()
  string(REPLACE ":" ";" include_patterns "${positive}")
  string(REPLACE ":" ";" exclude_patterns "${negative}")
  list(FILTER include_patterns EXCLUDE REGEX "^$")
  list(FILTER exclude_patterns EXCLUDE REGEX "^$")
endif()

# Whether the test (number, name) matches one of the patterns in the list
# named by patterns_var.
function(test_t_matches out number name patterns_var)
  foreach(pattern IN LISTS ${patterns_var})
    if(pattern MATCHES "^[0-9]+$")
      if(pattern STREQUAL number)
        set(${out} TRUE PARENT_SCOPE)
        return()
      endif()
    else()
      # The glob as an anchored regular expression.
      string(REGEX REPLACE "([][.+^$()|\\{}])" "\\\\\\1" regex "${pattern}")
      string(REPLACE "*" ".*" regex "${regex}")
      string(REPLACE "?" "." regex "${regex}")
      if(name MATCHES "^${regex}$")
        set(${out} TRUE PARENT_SCOPE)
        return()
      endif()
    endif()
  endforeach()
  set(${out} FALSE PARENT_SCOPE)
endfunction()

get_filename_component(program "${TEST_T_EXECUTABLE}" NAME)
set(script "")
set(names "")
string(REGEX MATCHALL "[0-9]+\t[A-Za-z0-9_$]*" entries "${listing}")
foreach(entry IN LISTS entries)
  string(REGEX REPLACE "\t.*" "" number "${entry}")
  string(REGEX REPLACE "^[0-9]+\t" "" name "${entry}")
  if(include_patterns)
    test_t_matches(selected "${number}" "${name}" include_patterns)
  else()
    set(selected TRUE)
  endif()
  if(selected AND exclude_patterns)
    test_t_matches(excluded "${number}" "${name}" exclude_patterns)
    if(excluded)
      set(selected FALSE)
    endif()
  endif()
  if(NOT selected)
    continue()
  endif()
  set(test "${TEST_T_PREFIX}${program}.${name}.${number}${TEST_T_SUFFIX}")
  list(APPEND names "${test}")
  string(APPEND script
    "add_test([==[${test}]==] [==[${TEST_T_EXECUTABLE}]==] "
    "--filter=${number} --exit-status${TEST_T_EXTRA_ARGS})\n"
    "set_tests_properties([==[${test}]==] PROPERTIES ${TEST_T_PROPERTIES})\n")
endforeach()
string(APPEND script "set([==[${TEST_T_TEST_LIST}]==] [==[${names}]==])\n")
file(WRITE "${TEST_T_TESTS_FILE}" "${script}")
