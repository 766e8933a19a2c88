# test_t_discover_tests(<target>
#                       [TEST_PREFIX <prefix>]
#                       [TEST_SUFFIX <suffix>]
#                       [FILTER <patterns>]
#                       [EXTRA_ARGS <arg>...]
#                       [WORKING_DIRECTORY <dir>]
#                       [LABELS <label>...]
#                       [PROPERTIES <name> <value>...]
#                       [TEST_LIST <variable>]
#                       [DISCOVERY_TIMEOUT <seconds>]
#                       [JUNIT_OUTPUT_DIR <dir>])
#
# Registers every test of the test_t program <target> as a CTest test of its
# own, so that ctest -j, -R, -L and --output-junit see the tests one by one.
# Each time <target> is built, the program is run with --list; the lines of
# the listing's form ("<number>\t<name>[\tDISABLED]") are read and any other
# (a version banner that the program prints first) is left out, the first
# one named in a message. A listing that fails (a status other than 0, a
# timeout) or holds no such line among others keeps the build going and the
# program in place: a warning says why, and one test,
#   <prefix><program>.NOT_LISTED<suffix>
# fails with that reason in place of the program's tests. Each listed
# test becomes the CTest test
#   <prefix><program>.<name><suffix>
# (<program> being the executable's file name) when no other test of the
# program has its name, so that adding a test renames no other; a repeated
# or empty name takes the test's number after it:
#   <prefix><program>.<name>.<number><suffix>
# Each is run as
#   <program> --filter=<number> --exit-status <extra args>
# so that a failed check fails that test's entry; a test listed as DISABLED
# gets the DISABLED property, and every test SKIP_RETURN_CODE 77 (the
# program's status when every selected test skipped). The variables by
# which a CI hands a program one shard of its tests (TEST_TOTAL_SHARDS,
# TEST_SHARD_INDEX, TEST_SHARD_STATUS_FILE, GTEST_TOTAL_SHARDS,
# GTEST_SHARD_INDEX, TESTBRIDGE_TEST_ONLY, XML_OUTPUT_FILE,
# TEST_PREMATURE_EXIT_FILE) are cleared for the --list run and, through
# ENVIRONMENT_MODIFICATION, for the registered tests.
#
# FILTER keeps only the listed tests that match, with the patterns of the
# program's own --filter: globs with * and ?, separated by ":", those after
# the first "-" excluding; a plain number selects that test number. Two
# calls with complementary filters give one program's tests different
# properties, e.g. a label for the tests that are meant to fail; the names
# do not depend on the filter.
#
# LABELS adds labels to every test; PROPERTIES, last in the call, sets any
# test properties (a LABELS entry there adds to LABELS, an
# ENVIRONMENT_MODIFICATION entry comes after the clearing of the shard
# variables, so it may set one of them again). WORKING_DIRECTORY (default:
# the current binary directory) is where discovery and the tests run.
# JUNIT_OUTPUT_DIR makes every test write its JUnit file into <dir>, as
# --junit=<dir>/<CTest name>.xml: one file per test, named after its CTest
# name (prefix, program, test name, suffix; never its number unless the
# name takes it), so that ctest -j writes no file twice, calls with other
# prefixes write files of their own, and a removed test leaves no file
# that a later run would name for another. A character other than a
# letter, a digit, ".", "_" or "-" becomes "_", and the name then ends in
# "_" and 8 digits of its MD5, so that two names never share a file.
# TEST_LIST names a variable, set while ctest reads the tests, that lists
# the registered names (default: <target>_TESTS; a ";" in a name is written
# "\;" there, and a name with an unbalanced "[" or "]", which CMake lists
# take for grouping, joins the entries after it). DISCOVERY_TIMEOUT
# (default 10) bounds the --list run, in seconds. A TIMEOUT property of
# PROPERTIES is also passed to each test as --timeout (95 % of it).

function(test_t_discover_tests target)
  # The arguments are read by hand rather than by cmake_parse_arguments:
  # PROPERTIES takes the rest of the call, LABELS among its names included,
  # and each value is written out at once as a bracket argument, so that
  # it reaches ctest unchanged, semicolons and all.
  set(one_value TEST_PREFIX TEST_SUFFIX FILTER WORKING_DIRECTORY TEST_LIST
                DISCOVERY_TIMEOUT JUNIT_OUTPUT_DIR)
  set(keywords ${one_value} EXTRA_ARGS LABELS PROPERTIES)
  set(keyword "")
  set(key "")
  set(extra_args "")
  set(labels "")
  set(properties "")
  set(environment_modification "")
  set(ctest_timeout "")
  foreach(one IN LISTS one_value)
    set(arg_${one} "")
  endforeach()
  set(indexes "")
  if(ARGC GREATER 1)
    math(EXPR last "${ARGC} - 1")
    foreach(i RANGE 1 ${last})
      list(APPEND indexes ${i})
    endforeach()
  endif()
  foreach(i IN LISTS indexes)
    set(word "${ARGV${i}}")
    if(keyword STREQUAL "PROPERTIES")
      if(key STREQUAL "")
        set(key "${word}")
      elseif(key STREQUAL "LABELS")
        list(APPEND labels "${word}")
        set(key "")
      elseif(key STREQUAL "ENVIRONMENT_MODIFICATION")
        string(APPEND environment_modification ";${word}")
        set(key "")
      else()
        if(key STREQUAL "TIMEOUT")
          set(ctest_timeout "${word}")
        endif()
        string(APPEND properties " ${key} [==[${word}]==]")
        set(key "")
      endif()
    elseif(word IN_LIST keywords)
      set(keyword "${word}")
    elseif(keyword IN_LIST one_value)
      set(arg_${keyword} "${word}")
      set(keyword "")
    elseif(keyword STREQUAL "EXTRA_ARGS")
      string(APPEND extra_args " [==[${word}]==]")
    elseif(keyword STREQUAL "LABELS")
      list(APPEND labels "${word}")
    else()
      message(FATAL_ERROR
        "test_t_discover_tests: unexpected argument \"${word}\"")
    endif()
  endforeach()
  if(NOT key STREQUAL "")
    message(FATAL_ERROR
      "test_t_discover_tests: PROPERTIES takes name and value pairs")
  endif()
  if(NOT TARGET ${target})
    message(FATAL_ERROR "test_t_discover_tests: ${target} is not a target")
  endif()
  # A TIMEOUT property becomes a slightly smaller --timeout (95 %), so that
  # a hang leaves the program's own report instead of a process killed by
  # ctest; an explicit --timeout among EXTRA_ARGS wins.
  if(ctest_timeout MATCHES "^[0-9]+$" AND ctest_timeout GREATER 0
     AND NOT extra_args MATCHES "--timeout")
    math(EXPR limit_ms "${ctest_timeout} * 950")
    math(EXPR limit_s "${limit_ms} / 1000")
    math(EXPR limit_frac "${limit_ms} % 1000")
    string(LENGTH "${limit_frac}" frac_length)
    if(frac_length EQUAL 1)
      set(limit_frac "00${limit_frac}")
    elseif(frac_length EQUAL 2)
      set(limit_frac "0${limit_frac}")
    endif()
    string(APPEND extra_args " [==[--timeout=${limit_s}.${limit_frac}]==]")
  endif()
  if(arg_WORKING_DIRECTORY STREQUAL "")
    set(arg_WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
  endif()
  if(arg_TEST_LIST STREQUAL "")
    set(arg_TEST_LIST "${target}_TESTS")
  endif()
  if(arg_DISCOVERY_TIMEOUT STREQUAL "")
    set(arg_DISCOVERY_TIMEOUT 10)
  endif()
  # A relative folder is taken from the tests' working directory.
  set(junit_dir "")
  if(NOT arg_JUNIT_OUTPUT_DIR STREQUAL "")
    get_filename_component(junit_dir "${arg_JUNIT_OUTPUT_DIR}" ABSOLUTE
                           BASE_DIR "${arg_WORKING_DIRECTORY}")
  endif()
  string(PREPEND properties "WORKING_DIRECTORY [==[${arg_WORKING_DIRECTORY}]==]")
  if(labels)
    string(APPEND properties " LABELS [==[${labels}]==]")
  endif()

  # One target may be discovered more than once (e.g. with two filters):
  # each call has files of its own.
  get_property(calls TARGET ${target} PROPERTY TEST_T_DISCOVER_CALLS)
  if(NOT calls)
    set(calls 0)
  endif()
  math(EXPR calls "${calls} + 1")
  set_property(TARGET ${target} PROPERTY TEST_T_DISCOVER_CALLS ${calls})
  set(base "${CMAKE_CURRENT_BINARY_DIR}/${target}_${calls}")

  set(params
"set(TEST_T_PREFIX [===[${arg_TEST_PREFIX}]===])
set(TEST_T_SUFFIX [===[${arg_TEST_SUFFIX}]===])
set(TEST_T_FILTER [===[${arg_FILTER}]===])
set(TEST_T_WORKING_DIRECTORY [===[${arg_WORKING_DIRECTORY}]===])
set(TEST_T_TIMEOUT [===[${arg_DISCOVERY_TIMEOUT}]===])
set(TEST_T_TEST_LIST [===[${arg_TEST_LIST}]===])
set(TEST_T_EXTRA_ARGS [===[${extra_args}]===])
set(TEST_T_PROPERTIES [===[${properties}]===])
set(TEST_T_ENVIRONMENT_MODIFICATION [===[${environment_modification}]===])
set(TEST_T_JUNIT_DIR [===[${junit_dir}]===])
")
  file(WRITE "${base}_params.cmake" "${params}")
  # The digests in the command make a change of the options or of the
  # listing script re-run the discovery, as a changed command relinks the
  # target.
  string(MD5 params_digest "${params}")
  file(MD5 "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/test_tDiscoverTestsImpl.cmake"
       script_digest)
  string(APPEND params_digest "-${script_digest}")

  get_property(multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
  if(multi_config)
    set(tests_file "${base}_tests-$<CONFIG>.cmake")
    set(read_file "${base}_tests-\${CTEST_CONFIGURATION_TYPE}.cmake")
    set(byproducts "")
  else()
    set(tests_file "${base}_tests.cmake")
    set(read_file "${tests_file}")
    set(byproducts BYPRODUCTS "${tests_file}")
  endif()
  # The POST_BUILD commands of a target run in order: the first call
  # removes the lists of every call, so that no call's older tests are left
  # behind when a listing goes wrong. (The listing script does not fail the
  # build: make deletes the target of a rule whose commands fail.) (The property holds
  # each call's <base>, which the script completes: a generator expression
  # in it would not be evaluated.)
  set_property(TARGET ${target} APPEND PROPERTY TEST_T_DISCOVER_FILES "${base}")
  set(stale "")
  if(calls EQUAL 1)
    set(stale -D
      "TEST_T_STALE_FILES=$<JOIN:$<TARGET_PROPERTY:${target},TEST_T_DISCOVER_FILES>,|>")
  endif()

  add_custom_command(TARGET ${target} POST_BUILD
    ${byproducts}
    COMMAND "${CMAKE_COMMAND}"
            -D "TEST_T_PARAMS=${base}_params.cmake"
            -D "TEST_T_PARAMS_DIGEST=${params_digest}"
            -D "TEST_T_EXECUTABLE=$<TARGET_FILE:${target}>"
            -D "TEST_T_TESTS_FILE=${tests_file}"
            ${stale}
            -P "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/test_tDiscoverTestsImpl.cmake"
    COMMENT "Listing the tests of ${target}"
    VERBATIM)

  # ctest reads this file; the list exists once the target was built.
  file(WRITE "${base}_include.cmake"
"if(EXISTS \"${read_file}\")
  include(\"${read_file}\")
else()
  add_test([==[${target}_NOT_BUILT]==] [==[${target}_NOT_BUILT]==])
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES
    "${base}_include.cmake")
endfunction()
