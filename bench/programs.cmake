# Whole-program benchmarks of the framework: suites generated at build
# time by gen_suite.py, run and timed by run_benchmarks.sh. They are not
# tests: nothing here is registered with ctest.
if(NOT TEST_T_PYTHON)
  if(EXISTS /usr/bin/python3)
    set(TEST_T_PYTHON /usr/bin/python3)
  else()
    find_program(TEST_T_PYTHON python3 REQUIRED)
  endif()
endif()

# test_t_bench_suite(<target> <in_all> <kind> <count> [<arg>]): see
# gen_suite.py. The large suites take the compiler a minute and most of a
# gigabyte each, so they are left out of the default build (in_all OFF) and
# built by the target bench_programs.
add_custom_target(bench_programs)
function(test_t_bench_suite target in_all kind count)
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${target}.cpp)
  add_custom_command(
    OUTPUT ${source}
    COMMAND ${TEST_T_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/gen_suite.py ${source} ${kind} ${count} ${ARGN}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/gen_suite.py
    COMMENT "Generating ${target}.cpp (${count} ${kind} tests)"
    VERBATIM)
  if(in_all)
    add_executable(${target} ${source})
  else()
    add_executable(${target} EXCLUDE_FROM_ALL ${source})
  endif()
  add_dependencies(bench_programs ${target})
  target_link_libraries(${target} PRIVATE test_t)
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  # The bodies only call into the framework, which keeps its own flags;
  # optimising thousands of them or describing them for a debugger only
  # slows the build.
  target_compile_options(${target} PRIVATE -O0 -g0)
endfunction()

test_t_bench_suite(bench_checks OFF checks 1000 100)
test_t_bench_suite(bench_spin ON spin 40 50)
# Memory that does not grow with the passing checks: 500 tests of 100000
# passing checks each (bench/memory.py).
test_t_bench_suite(bench_memory OFF loop 500 100000)
# Memory that does not grow with what a passing test prints under -q: one
# test of 10 million report lines (bench/memory.py).
test_t_bench_suite(bench_report_lines OFF report_lines 1 10000000)
# Memory under an abnormal end of -p 4 -o (bench/abend_memory.py): 50 tests of
# 1000000 passing checks and, halfway, one that ends the program.
test_t_bench_suite(bench_abend OFF abend 50 1000000)
test_t_bench_suite(bench_empty OFF empty 20000)
# As many empty tests as Criterion's suite beside it.
test_t_bench_suite(bench_empty_1000 OFF empty 1000)
# The failed list: as many failing tests as passing ones.
test_t_bench_suite(bench_passing OFF passing 40000)
test_t_bench_suite(bench_failing OFF failing 40000)
# One test whose loop makes 20 million passing checks: the cost of a pass
# line printed (run_all_tests_args, -v) against none (test_t_main).
test_t_bench_suite(bench_loop OFF loop 1 20000000)
# Eight threads that one body starts, checking at the same moment.
add_executable(bench_threads EXCLUDE_FROM_ALL ${CMAKE_CURRENT_SOURCE_DIR}/threads.cpp)
target_link_libraries(bench_threads PRIVATE test_t)
add_dependencies(bench_programs bench_threads)

# A silent passing check: 1000 tests of a loop of 100000 passing checks,
# built at -O2 as a user's suite is, timed with -q beside GoogleTest's
# program of the same loop (bench_gtest_silent).
test_t_bench_suite(bench_silent OFF loop 1000 100000)
target_compile_options(bench_silent PRIVATE -O2)
# A child's output: one test writing 1 GiB to standard output, timed under
# --isolate beside the same test in-process.
test_t_bench_suite(bench_print OFF print 1 1024)

# The suites written for GoogleTest, timed beside test_t's: the checks
# suite at -O0 as bench_checks, the loop at -O2 as bench_silent; built by
# the target bench_gtest only (their compilation takes minutes).
find_package(GTest QUIET)
if(GTest_FOUND)
  add_custom_target(bench_gtest)
  # test_t_gtest_bench_suite(<target> <optimisation> <gen_suite arguments>...)
  function(test_t_gtest_bench_suite target optimisation)
    set(source ${CMAKE_CURRENT_BINARY_DIR}/${target}.cpp)
    add_custom_command(
      OUTPUT ${source}
      COMMAND ${TEST_T_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/gen_suite.py ${source} ${ARGN}
      DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/gen_suite.py
      COMMENT "Generating ${target}.cpp"
      VERBATIM)
    add_executable(${target} EXCLUDE_FROM_ALL ${source})
    target_link_libraries(${target} PRIVATE GTest::gtest_main)
    target_compile_options(${target} PRIVATE ${optimisation} -g0)
    add_dependencies(bench_gtest ${target})
  endfunction()
  test_t_gtest_bench_suite(bench_gtest_checks -O0 gtest 1000 100)
  test_t_gtest_bench_suite(bench_gtest_silent -O2 gtest_loop 1000 100000)
endif()

# Isolated workers against N single-threaded processes forking as many
# children (--fork-procs), empty and of 1 ms of CPU (bench/isolate_scaling.py).
test_t_bench_suite(bench_isolate_empty OFF empty 2000)
test_t_bench_suite(bench_isolate_spin OFF spin 2000 1)

# The floor of an isolated test: a suite of no tests, linked as the others,
# whose --fork-loop N forks and waits in a loop.
test_t_bench_suite(bench_fork_wait OFF empty 0)

# Criterion runs each test in a process of its own: 1000 empty tests timed
# beside --isolate (bench/isolate_cost.sh); built by the target
# bench_criterion, when the library and its header are found.
find_library(CRITERION_LIBRARY criterion)
find_path(CRITERION_INCLUDE_DIR criterion/criterion.h)
if(CRITERION_LIBRARY AND CRITERION_INCLUDE_DIR)
  set(source ${CMAKE_CURRENT_BINARY_DIR}/bench_criterion_empty.c)
  add_custom_command(
    OUTPUT ${source}
    COMMAND ${TEST_T_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/gen_suite.py ${source} criterion 1000
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/gen_suite.py
    COMMENT "Generating bench_criterion_empty.c"
    VERBATIM)
  add_executable(bench_criterion_empty EXCLUDE_FROM_ALL ${source})
  target_include_directories(bench_criterion_empty PRIVATE ${CRITERION_INCLUDE_DIR})
  target_link_libraries(bench_criterion_empty PRIVATE ${CRITERION_LIBRARY})
  add_custom_target(bench_criterion DEPENDS bench_criterion_empty)
endif()

# 10^5 and 10^6 empty tests, for the registry, the run and the exit at
# scale (bench/scale.py).
foreach(count 100000 1000000)
  add_executable(bench_scale_${count} EXCLUDE_FROM_ALL scale.cpp)
  target_compile_definitions(bench_scale_${count} PRIVATE SCALE_TESTS=${count})
  target_link_libraries(bench_scale_${count} PRIVATE test_t)
  target_include_directories(bench_scale_${count} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  add_dependencies(bench_programs bench_scale_${count})
endforeach()
