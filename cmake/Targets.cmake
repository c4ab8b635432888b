# The kinds of target that the folders declare.

include(GNUInstallDirs)

set(ZEM3D_PYTHON_DIR "${PROJECT_BINARY_DIR}/python") # holds the package radare
set(ZEM3D_PYTHON "${PROJECT_BINARY_DIR}/run-python") # the interpreter that sees it
set(ZEM3D_INSTALL_PYTHONDIR "${CMAKE_INSTALL_LIBDIR}/python2.7/site-packages")
set(ZEM3D_INSTALL_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}/zem3d") # the headers, laid out as in SRC/
set(ZEM3D_INSTALL_CMAKEDIR "${CMAKE_INSTALL_LIBDIR}/cmake/Zem3D")

# zem_library(NAME): a shared library, whose folders add their sources with target_sources.
function(zem_library name)
  add_library(${name} SHARED)
  target_include_directories(${name} PUBLIC
    "$<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/SRC>" "$<INSTALL_INTERFACE:${ZEM3D_INSTALL_INCLUDEDIR}>")
  set_target_properties(${name} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/lib" INSTALL_RPATH "$ORIGIN")
  install(TARGETS ${name} EXPORT Zem3DTargets)
endfunction()

add_custom_target(modules)

# zem_modules(LIBRARY NAME...): for each NAME.cpp of this folder, the extension module NAME_mod over
# LIBRARY and its shadow module NAME, in the subpackage of radare.SWIG that mirrors the folder.
function(zem_modules library)
  file(RELATIVE_PATH package "${PROJECT_SOURCE_DIR}/SRC/SWIG3D" "${CMAKE_CURRENT_SOURCE_DIR}")
  set(package "radare/SWIG/${package}")
  set(installed "${ZEM3D_INSTALL_PYTHONDIR}/${package}")
  file(RELATIVE_PATH libraries "/${installed}" "/${CMAKE_INSTALL_LIBDIR}")
  zem_default_python_file("${package}/__init__.py" "")
  foreach(name IN LISTS ARGN)
    add_library(${name}_mod MODULE ${name}.cpp)
    target_link_libraries(${name}_mod PRIVATE ${library})
    target_compile_options(${name}_mod PRIVATE $<$<CONFIG:Release>:-O1>) # glue: compile time counts
    set_target_properties(${name}_mod PROPERTIES
      PREFIX "" LIBRARY_OUTPUT_DIRECTORY "${ZEM3D_PYTHON_DIR}/${package}"
      INSTALL_RPATH "$ORIGIN/${libraries}")
    add_dependencies(modules ${name}_mod)
    install(TARGETS ${name}_mod DESTINATION "${installed}")
    zem_default_python_file("${package}/${name}.py"
      "from radare import shadow\n\nshadow.populate(globals())\n")
  endforeach()
endfunction()

# Generates a file of the Python package, unless python/ has a hand-written one.
function(zem_default_python_file path content)
  if(NOT EXISTS "${PROJECT_SOURCE_DIR}/python/${path}")
    file(REMOVE "${ZEM3D_PYTHON_DIR}/${path}")
    file(WRITE "${ZEM3D_PYTHON_DIR}/${path}" "${content}")
    cmake_path(GET path PARENT_PATH folder)
    install(FILES "${ZEM3D_PYTHON_DIR}/${path}" DESTINATION "${ZEM3D_INSTALL_PYTHONDIR}/${folder}")
  endif()
endfunction()

# Tests that are declared with DISPLAY run on an X server of their own, and so can draw.
macro(zem_parse_test_arguments)
  cmake_parse_arguments(tests DISPLAY "" "" ${ARGN})
  set(launcher "")
  if(tests_DISPLAY)
    set(launcher "${PROJECT_SOURCE_DIR}/scripts/with-display")
  endif()
endmacro()

# zem_tests(LIBRARY [DISPLAY] SOURCE...): this folder's GoogleTest program; CTest knows it by the
# folder's path.
function(zem_tests library)
  zem_parse_test_arguments(${ARGN})
  file(RELATIVE_PATH folder "${PROJECT_SOURCE_DIR}/tests" "${CMAKE_CURRENT_SOURCE_DIR}")
  string(REPLACE "/" "_" target "test_${folder}")
  add_executable(${target} ${tests_UNPARSED_ARGUMENTS})
  target_link_libraries(${target} PRIVATE ${library} testsupport)
  target_compile_options(${target} PRIVATE $<$<CONFIG:Release>:-O1>)
  add_test(NAME ${folder} COMMAND ${launcher} $<TARGET_FILE:${target}>)
endfunction()

# zem_python_tests([DISPLAY] FILE...): unittest files, each run in an interpreter of its own.
function(zem_python_tests)
  zem_parse_test_arguments(${ARGN})
  file(RELATIVE_PATH folder "${PROJECT_SOURCE_DIR}/tests" "${CMAKE_CURRENT_SOURCE_DIR}")
  foreach(file IN LISTS tests_UNPARSED_ARGUMENTS)
    add_test(NAME ${folder}/${file}
      COMMAND ${launcher} "${ZEM3D_PYTHON}" -B "${CMAKE_CURRENT_SOURCE_DIR}/${file}")
    set_tests_properties(${folder}/${file} PROPERTIES
      ENVIRONMENT "PYTHONPATH=${PROJECT_SOURCE_DIR}/tests/support:${PROJECT_BINARY_DIR}/tests/support:${CMAKE_CURRENT_BINARY_DIR}")
  endforeach()
endfunction()

# zem_thread_sanitizer_options(TEST OPTION...): ThreadSanitizer options of that test alone, added to
# those of the preset, when the build is instrumented with it.
function(zem_thread_sanitizer_options test)
  if(ZEM3D_SANITIZE_THREAD)
    list(TRANSFORM ARGN PREPEND "TSAN_OPTIONS=string_append::")
    set_tests_properties(${test} PROPERTIES ENVIRONMENT_MODIFICATION "${ARGN}")
  endif()
endfunction()

# zem_benchmark_starts(PROGRAM ARGUMENT...): a test that the benchmark program, once built, starts and
# lists what it measures when given these arguments, so that one that the loader refuses fails the
# suite. Skipped where the benchmarks are not built, as they are not by default.
function(zem_benchmark_starts program)
  add_test(NAME benchmarks/${program}
    COMMAND sh -c "[ -x \"$0\" ] || exit 77; listed=$(\"$0\" \"$@\") || exit 1; [ -n \"$listed\" ]"
      $<TARGET_FILE:${program}> ${ARGN})
  set_tests_properties(benchmarks/${program} PROPERTIES SKIP_RETURN_CODE 77)
endfunction()

# zem_benchmark(NAME LIBRARY): the Google Benchmark program NAME.cpp, built by the target benchmarks.
function(zem_benchmark name library)
  add_executable(bench_${name} EXCLUDE_FROM_ALL ${name}.cpp)
  target_link_libraries(bench_${name} PRIVATE ${library} benchmarksupport)
  add_dependencies(benchmarks bench_${name})
  zem_benchmark_starts(bench_${name} --benchmark_list_tests)
endfunction()
