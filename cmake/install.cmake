# Installs test_t as a package that other projects consume through
# find_package(test_t CONFIG) or pkg-config:
#   include/test_t/           the framework's and the value library's headers
#   lib/libtest_t.{a,so}      the framework with the value library
#   lib/libtest_t_main.a      a ready main for test files that have none
#   include/test_t_gtest/     gtest/gtest.h for suites written for GoogleTest
#   lib/libtest_t_gtest{,_main}.a  GoogleTest's API over test_t, and its main
#   lib/cmake/test_t/         the CMake package and test_t_discover_tests
#   lib/pkgconfig/            test_t.pc, test_t_main.pc, test_t_gtest.pc and
#                             test_t_gtest_main.pc

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)
include(${CMAKE_CURRENT_LIST_DIR}/test_tDiscoverTests.cmake)

set(TEST_T_INSTALL_CMAKEDIR "${CMAKE_INSTALL_LIBDIR}/cmake/test_t"
    CACHE STRING "Where the CMake package of test_t is installed, relative to the prefix")

# A main that hands the command line to the framework; static whatever
# BUILD_SHARED_LIBS says, since a main has no business in a shared object.
add_library(test_t_main STATIC ${PROJECT_SOURCE_DIR}/test_t/main/test_t_main.cpp)
add_library(test_t::main ALIAS test_t_main)
target_link_libraries(test_t_main PUBLIC test_t)
set_target_properties(test_t_main PROPERTIES EXPORT_NAME main)

set_target_properties(test_t PROPERTIES
  VERSION ${PROJECT_VERSION}
  SOVERSION ${PROJECT_VERSION_MAJOR})

get_target_property(_test_t_type test_t TYPE)
if(_test_t_type STREQUAL "SHARED_LIBRARY")
  target_link_options(test_t PRIVATE
    "LINKER:--version-script=${CMAKE_CURRENT_LIST_DIR}/test_t.map")
  set_property(TARGET test_t APPEND PROPERTY LINK_DEPENDS
    ${CMAKE_CURRENT_LIST_DIR}/test_t.map)
endif()

# The C++ side of the headers (the generic forms) needs C++17, in a parent
# project that adds this tree as in one that finds the installed package.
target_compile_features(test_t INTERFACE cxx_std_17)

# The static library's C++ code needs the C++ runtime, which a program
# linked by the C compiler (a project without C++) does not bring.
if(_test_t_type STREQUAL "STATIC_LIBRARY")
  target_link_libraries(test_t INTERFACE
    "$<INSTALL_INTERFACE:$<$<NOT:$<LINK_LANGUAGE:CXX>>:stdc++>>"
    "$<INSTALL_INTERFACE:$<$<NOT:$<LINK_LANGUAGE:CXX>>:m>>")
endif()

# A parent project that adds this tree decides whether test_t is installed
# with it (TEST_T_INSTALL, off by default there).
if(NOT TEST_T_INSTALL)
  unset(_test_t_type)
  return()
endif()

# The headers include each other by plain quoted names, which resolve from
# the one folder they share; users write #include <test_t/test_t.h>.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/test_t
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  FILES_MATCHING PATTERN "*.h" PATTERN "*.hpp")

# The quick start builds run_check_program alone: it builds the ready
# mains too, so that an install right after it finds every file it copies.
if(TARGET run_check_program)
  add_dependencies(run_check_program test_t_main test_t_gtest_main)
endif()

# The GoogleTest layer's folder of its own, added only by its targets.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/gtest_compat/include/
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/test_t_gtest
  FILES_MATCHING PATTERN "*.h")

install(TARGETS test_t test_t_main test_t_gtest test_t_gtest_main
  EXPORT test_tTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

install(EXPORT test_tTargets
  NAMESPACE test_t::
  DESTINATION ${TEST_T_INSTALL_CMAKEDIR})

configure_package_config_file(
  ${CMAKE_CURRENT_LIST_DIR}/test_tConfig.cmake.in
  ${PROJECT_BINARY_DIR}/test_tConfig.cmake
  INSTALL_DESTINATION ${TEST_T_INSTALL_CMAKEDIR}
  NO_SET_AND_CHECK_MACRO)
write_basic_package_version_file(
  ${PROJECT_BINARY_DIR}/test_tConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)
install(FILES
    ${PROJECT_BINARY_DIR}/test_tConfig.cmake
    ${PROJECT_BINARY_DIR}/test_tConfigVersion.cmake
    ${CMAKE_CURRENT_LIST_DIR}/test_tDiscoverTests.cmake
    ${CMAKE_CURRENT_LIST_DIR}/test_tDiscoverTestsImpl.cmake
  DESTINATION ${TEST_T_INSTALL_CMAKEDIR})

# pkg-config: the prefix is found from the .pc file's own place, so that
# cmake --install --prefix and a moved tree keep working. A C program
# linking the static library must name what the library's C++ code needs.
file(RELATIVE_PATH TEST_T_PC_TO_PREFIX
  "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
if(_test_t_type STREQUAL "STATIC_LIBRARY")
  set(TEST_T_PC_LIBS "-pthread -lstdc++ -lm")
  set(TEST_T_PC_LIBS_PRIVATE "")
else()
  set(TEST_T_PC_LIBS "-pthread")
  set(TEST_T_PC_LIBS_PRIVATE "-lstdc++ -lm")
endif()
unset(_test_t_type)
foreach(pc test_t test_t_main test_t_gtest test_t_gtest_main)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/${pc}.pc.in
                 ${PROJECT_BINARY_DIR}/${pc}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/${pc}.pc
          DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()
