# Run by test_t_discover_tests after the target is built:
#   cmake -D TEST_T_PARAMS=<file> -D TEST_T_EXECUTABLE=<program>
#         -D TEST_T_TESTS_FILE=<file> -P test_tDiscoverTestsImpl.cmake
# Lists the program's tests and writes the add_test calls that ctest reads.

cmake_minimum_required(VERSION 3.22)
include("${TEST_T_PARAMS}")
# A failed listing must not leave the tests of an older program behind
# (the first call of a target names the <base> of every call, "|" apart;
# the files are <base>_params.cmake and <base><the same ending as ours>).
if(DEFINED TEST_T_STALE_FILES)
  string(REGEX REPLACE "_params\\.cmake$" "" base "${TEST_T_PARAMS}")
  string(LENGTH "${base}" length)
  string(SUBSTRING "${TEST_T_TESTS_FILE}" ${length} -1 ending)
  string(REPLACE "|" ";" stale "${TEST_T_STALE_FILES}")
  foreach(base IN LISTS stale)
    file(REMOVE "${base}${ending}")
  endforeach()
endif()
file(REMOVE "${TEST_T_TESTS_FILE}")

# Variables by which a CI or a build system hands a program one shard of
# its tests, or files of its own. Discovery lists every test, and each
# registered test runs alone, so neither the listing nor the tests see them.
set(test_t_cleared_variables
  TEST_TOTAL_SHARDS TEST_SHARD_INDEX TEST_SHARD_STATUS_FILE
  GTEST_TOTAL_SHARDS GTEST_SHARD_INDEX TESTBRIDGE_TEST_ONLY
  XML_OUTPUT_FILE TEST_PREMATURE_EXIT_FILE)
foreach(variable IN LISTS test_t_cleared_variables)
  unset(ENV{${variable}})
endforeach()

get_filename_component(program "${TEST_T_EXECUTABLE}" NAME)

# A bracket argument holding text as it is: its "=" run is one that the
# text does not close.
function(test_t_bracket out text)
  set(equals "==")
  while(1)
    string(FIND "${text}" "]${equals}]" at)
    if(at EQUAL -1)
      break()
    endif()
    string(APPEND equals "=")
  endwhile()
  set(${out} "[${equals}[${text}]${equals}]" PARENT_SCOPE)
endfunction()

# A listing that failed registers none of the program's tests but one test
# that fails and says why, and the build goes on: a failing step here
# would fail the target's own rule, and make deletes the executable of a
# rule that fails, which is the program one needs to see what went wrong.
function(test_t_listing_failed why)
  string(SUBSTRING "${listing}${errors}" 0 2000 shown)
  set(text "test_t_discover_tests: '${TEST_T_EXECUTABLE} --list' ${why}; "
           "no test of ${program} is registered. It printed:\n${shown}")
  string(JOIN "" text ${text})
  message(WARNING "${text}")
  test_t_bracket(quoted "${TEST_T_PREFIX}${program}.NOT_LISTED${TEST_T_SUFFIX}")
  test_t_bracket(command "${CMAKE_COMMAND}")
  test_t_bracket(said "${text}")
  test_t_bracket(list_name "${TEST_T_TEST_LIST}")
  file(WRITE "${TEST_T_TESTS_FILE}"
    "add_test(${quoted} ${command} -E echo ${said})\n"
    "set_tests_properties(${quoted} PROPERTIES WILL_FAIL TRUE)\n"
    "set(${list_name} \"\")\n")
endfunction()

execute_process(
  COMMAND "${TEST_T_EXECUTABLE}" --list
  WORKING_DIRECTORY "${TEST_T_WORKING_DIRECTORY}"
  TIMEOUT ${TEST_T_TIMEOUT}
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors
  RESULT_VARIABLE result)
if(NOT result STREQUAL "0")
  test_t_listing_failed("failed (${result})")
  return()
endif()

# The listing is cut into a CMake list of lines. The characters that a list
# treats specially (";" separates, "\" escapes, "[" and "]" group) stand for
# themselves in a name, so they are first replaced by control characters,
# which no name holds, and put back where a name is written out (a line
# that holds one of those control characters is no line of the listing).
string(ASCII 1 code_backslash)
string(ASCII 2 code_semicolon)
string(ASCII 3 code_open)
string(ASCII 4 code_close)
string(REGEX REPLACE
  "[^\n]*[${code_backslash}${code_semicolon}${code_open}${code_close}][^\n]*"
  "${code_backslash}" listing "${listing}")
macro(test_t_encode var)
  string(REPLACE "\\" "${code_backslash}" ${var} "${${var}}")
  string(REPLACE ";" "${code_semicolon}" ${var} "${${var}}")
  string(REPLACE "[" "${code_open}" ${var} "${${var}}")
  string(REPLACE "]" "${code_close}" ${var} "${${var}}")
endmacro()
macro(test_t_decode var)
  string(REPLACE "${code_backslash}" "\\" ${var} "${${var}}")
  string(REPLACE "${code_semicolon}" ";" ${var} "${${var}}")
  string(REPLACE "${code_open}" "[" ${var} "${${var}}")
  string(REPLACE "${code_close}" "]" ${var} "${${var}}")
endmacro()

# The listing's lines are one per test: its number, a tab, its name (maybe
# empty; any text but a tab), and for a disabled test a tab and DISABLED.
# Other lines (a version banner that a suite's main prints first, a line
# of a library that the program loads) are left out, the first one named
# in a message. A program that printed lines but none of the listing's
# form does not know --list (it may have run its tests instead).
test_t_encode(listing)
string(REPLACE "\n" ";" lines "${listing}")
set(listed_lines "")
set(ignored 0)
set(first_ignored "")
foreach(line IN LISTS lines)
  if(line MATCHES "^[0-9]+\t[^\t]*(\tDISABLED)?$")
    list(APPEND listed_lines "${line}")
  elseif(NOT line STREQUAL "")
    if(ignored EQUAL 0)
      set(first_ignored "${line}")
    endif()
    math(EXPR ignored "${ignored} + 1")
  endif()
endforeach()
if(ignored GREATER 0)
  if(first_ignored STREQUAL "${code_backslash}")
    set(first_ignored "(a line with control characters)")
  endif()
  test_t_decode(first_ignored)
  if(listed_lines STREQUAL "")
    test_t_listing_failed(
      "did not print one \"<number>\\t<name>\" line per test (the line \"${first_ignored}\")")
    return()
  endif()
  message(STATUS
    "test_t_discover_tests: ${ignored} line(s) of '${TEST_T_EXECUTABLE} --list' are not "
    "of the listing's form and were left out, the first: \"${first_ignored}\"")
endif()
set(lines "${listed_lines}")

# First pass: each test's number, name and mark (in variables of their
# own, as a list would drop an empty name); how often each name is listed;
# whether a number repeats.
set(count 0)
set(repeated_numbers "")
foreach(line IN LISTS lines)
  string(REGEX MATCH "^([0-9]+)\t([^\t]*)(\tDISABLED)?$" line "${line}")
  set(number_${count} "${CMAKE_MATCH_1}")
  set(name_${count} "${CMAKE_MATCH_2}")
  if("${CMAKE_MATCH_3}" STREQUAL "")
    set(disabled_${count} FALSE)
  else()
    set(disabled_${count} TRUE)
  endif()
  string(MD5 key "${CMAKE_MATCH_2}")
  if(DEFINED times_${key})
    set(times_${key} 2)
  else()
    set(times_${key} 1)
  endif()
  if(DEFINED seen_${CMAKE_MATCH_1})
    list(APPEND repeated_numbers "${CMAKE_MATCH_1}")
  endif()
  set(seen_${CMAKE_MATCH_1} 1)
  math(EXPR count "${count} + 1")
endforeach()
if(repeated_numbers)
  list(REMOVE_DUPLICATES repeated_numbers)
  string(REPLACE ";" ", " shown "${repeated_numbers}")
  message(WARNING
    "test_t_discover_tests: '${TEST_T_EXECUTABLE} --list' gives the numbers "
    "${shown} to more than one test; the CTest test of such a number runs "
    "each test of that number.")
endif()

# A name that the program gives to one test only is the test's CTest name
# as it is, so that adding or removing a test renames no other test. A
# repeated or empty name takes the test's number after it: <name>.<number>.
# Numbers are unique, so these numbered forms are too; a unique name that
# happens to equal one of them (a name "b.3" beside two tests "b") is
# numbered as well.
set(indexes "")
if(count GREATER 0)
  math(EXPR last "${count} - 1")
  foreach(i RANGE 0 ${last})
    list(APPEND indexes ${i})
  endforeach()
endif()
foreach(i IN LISTS indexes)
  string(MD5 key "${name_${i}}")
  if("${name_${i}}" STREQUAL "" OR times_${key} GREATER 1)
    set(numbered_${i} TRUE)
    string(MD5 key "${name_${i}}.${number_${i}}")
    set(taken_${key} 1)
  else()
    set(numbered_${i} FALSE)
  endif()
endforeach()

# FILTER: the patterns before the first "-" select (all tests when there
# are none), those after it exclude; ":" separates patterns. They are
# matched against the encoded names, encoded alike.
set(filter "${TEST_T_FILTER}")
test_t_encode(filter)
set(include_patterns "")
set(exclude_patterns "")
if(NOT filter STREQUAL "")
  string(FIND "${filter}" "-" dash)
  if(dash EQUAL -1)
    set(positive "${filter}")
    set(negative "")
  else()
    string(SUBSTRING "${filter}" 0 ${dash} positive)
    math(EXPR after "${dash} + 1")
    string(SUBSTRING "${filter}" ${after} -1 negative)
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

# Every registered test: 77 is the program's status when every selected
# test skipped; the cleared variables stay cleared.
set(cleared "")
foreach(variable IN LISTS test_t_cleared_variables)
  list(APPEND cleared "${variable}=unset:")
endforeach()
set(common_properties
  "SKIP_RETURN_CODE 77 ENVIRONMENT_MODIFICATION [==[${cleared}${TEST_T_ENVIRONMENT_MODIFICATION}]==]")

# The file name of a test's JUnit file under JUNIT_OUTPUT_DIR: its CTest
# name, each character other than a letter, a digit, ".", "_" or "-" made
# "_", a long name cut; a name so changed ends in "_" and 8 digits of the
# MD5 of the name, so that two tests never share a file.
function(test_t_file_name out text)
  string(REGEX REPLACE "[^A-Za-z0-9._-]" "_" safe "${text}")
  string(LENGTH "${safe}" length)
  if(length GREATER 200)
    string(SUBSTRING "${safe}" 0 200 safe)
  endif()
  if(NOT safe STREQUAL text)
    string(MD5 digest "${text}")
    string(SUBSTRING "${digest}" 0 8 digest)
    string(APPEND safe "_${digest}")
  endif()
  set(${out} "${safe}" PARENT_SCOPE)
endfunction()

test_t_bracket(executable "${TEST_T_EXECUTABLE}")
# The script is written in pieces (a variable that grows by every test
# would be copied whole at each step), to a file of its own that takes the
# final name once complete.
set(part "${TEST_T_TESTS_FILE}.part")
file(WRITE "${part}" "")
set(script "")
# The JUnit folder is made each time ctest reads the tests, so that a
# folder removed since the build is there again when they run.
if(NOT TEST_T_JUNIT_DIR STREQUAL "")
  test_t_bracket(junit_dir "${TEST_T_JUNIT_DIR}")
  string(APPEND script "file(MAKE_DIRECTORY ${junit_dir})\n")
endif()
set(registered "")
set(names_piece "")
set(pieces 0)
foreach(i IN LISTS indexes)
  set(number "${number_${i}}")
  set(name "${name_${i}}")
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
  string(MD5 key "${name}")
  if(numbered_${i} OR DEFINED taken_${key})
    set(qualified "${name}.${number}")
  else()
    set(qualified "${name}")
  endif()
  test_t_decode(qualified)
  set(test "${TEST_T_PREFIX}${program}.${qualified}${TEST_T_SUFFIX}")
  # In the list of names, a ";" of a name is written "\;".
  string(REPLACE ";" "\\;" listed "${test}")
  list(APPEND names_piece "${listed}")
  test_t_bracket(quoted "${test}")
  # DISABLED comes before the user's properties, which may set it back.
  if(disabled_${i})
    set(mark " DISABLED TRUE")
  else()
    set(mark "")
  endif()
  set(junit "")
  if(NOT TEST_T_JUNIT_DIR STREQUAL "")
    test_t_file_name(file "${test}")
    test_t_bracket(junit "--junit=${TEST_T_JUNIT_DIR}/${file}.xml")
    set(junit " ${junit}")
  endif()
  string(APPEND script
    "add_test(${quoted} ${executable} "
    "--filter=${number} --exit-status${junit}${TEST_T_EXTRA_ARGS})\n"
    "set_tests_properties(${quoted} PROPERTIES ${common_properties}${mark} "
    "${TEST_T_PROPERTIES})\n")
  math(EXPR pieces "${pieces} + 1")
  if(pieces EQUAL 200)
    file(APPEND "${part}" "${script}")
    list(APPEND registered "${names_piece}")
    set(script "")
    set(names_piece "")
    set(pieces 0)
  endif()
endforeach()
if(NOT names_piece STREQUAL "")
  list(APPEND registered "${names_piece}")
endif()
test_t_bracket(list_name "${TEST_T_TEST_LIST}")
test_t_bracket(list_value "${registered}")
string(APPEND script "set(${list_name} ${list_value})\n")
file(APPEND "${part}" "${script}")
file(RENAME "${part}" "${TEST_T_TESTS_FILE}")
