# Compiler options shared by every target of the project.

# ccache, when installed (scripts/deps.sh installs it), caches every compile. The cache
# lives under the user's cache folder and keys on paths relative to the source tree, so
# a fresh clone in another folder (CI's) hits what a build of this tree stored. A cold
# or missing cache only makes the build slower.
option(TV_CCACHE "Compile through ccache when it is installed" ON)
find_program(TV_CCACHE_PROGRAM ccache)
if(TV_CCACHE AND TV_CCACHE_PROGRAM)
  if(DEFINED ENV{CCACHE_DIR})
    set(tv_ccache_dir "$ENV{CCACHE_DIR}")
  elseif(DEFINED ENV{XDG_CACHE_HOME})
    set(tv_ccache_dir "$ENV{XDG_CACHE_HOME}/ccache")
  else()
    set(tv_ccache_dir "$ENV{HOME}/.cache/ccache")
  endif()
  set(tv_launcher ${CMAKE_COMMAND} -E env
      CCACHE_DIR=${tv_ccache_dir}
      CCACHE_BASEDIR=${PROJECT_SOURCE_DIR}
      CCACHE_NOHASHDIR=true
      CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
      CCACHE_MAXSIZE=20G
      ${TV_CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${tv_launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${tv_launcher})
endif()

# lld links the sanitizer builds' large test programs several times faster than the
# default linker; scripts/deps.sh installs it, and without it the default one links.
include(CheckLinkerFlag)
check_linker_flag(CXX "-fuse-ld=lld" TV_HAVE_LLD)
if(TV_HAVE_LLD)
  add_link_options(-fuse-ld=lld)
endif()

add_library(tv_options INTERFACE)
target_compile_options(tv_options INTERFACE -Wall -Wextra)
if(TV_WERROR)
  target_compile_options(tv_options INTERFACE -Werror)
endif()
# Every folder includes headers by their path from the repository root.
target_include_directories(tv_options INTERFACE ${PROJECT_SOURCE_DIR})

if(TV_SANITIZE STREQUAL "address")
  # The float checks are named apart, as "undefined" leaves them out (g++ both, clang the
  # division): a NaN, infinite or too large value cast to an integer, a float divided by 0.
  set(TV_SAN_FLAGS -fsanitize=address,undefined,float-cast-overflow,float-divide-by-zero -fno-sanitize-recover=all -fno-omit-frame-pointer)
elseif(TV_SANITIZE STREQUAL "thread")
  set(TV_SAN_FLAGS -fsanitize=thread -fno-omit-frame-pointer)
elseif(TV_SANITIZE STREQUAL "fuzzer")
  # Libraries get libFuzzer's coverage hooks without its main; the fuzz targets link
  # the fuzzer itself (TV_FUZZ_LINK_FLAGS). Needs clang.
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "TV_SANITIZE=fuzzer needs clang")
  endif()
  set(TV_SAN_FLAGS -fsanitize=fuzzer-no-link,address,undefined,float-cast-overflow,float-divide-by-zero -fno-sanitize-recover=all -fno-omit-frame-pointer)
  set(TV_FUZZ_LINK_FLAGS -fsanitize=fuzzer,address,undefined,float-cast-overflow,float-divide-by-zero)
elseif(NOT TV_SANITIZE STREQUAL "")
  message(FATAL_ERROR "Unknown TV_SANITIZE value '${TV_SANITIZE}'")
endif()
if(TV_SAN_FLAGS)
  add_compile_options(${TV_SAN_FLAGS})
  add_link_options(${TV_SAN_FLAGS})
endif()

# Extra compile flags of the test code: the test programs, their helpers and the
# benchmarks. The asan preset compiles it at -O0 with AddressSanitizer alone while the
# libraries under test keep -O1 and both sanitizers: test code is most of a cold build
# (the sanitizers' instrumentation of GoogleTest's assertion bodies makes a test batch
# cost several times a library batch), and a test batch so compiled costs 42 % less
# than at -Og with both (UndefinedBehaviorSanitizer alone is a quarter of it at -O0).
# The warnings that need data flow still meet the test code in the dev build, which
# compiles it optimised; the run time of the tests is the libraries'. The sanitizer
# presets also leave out the test code's debug information (-g0: a test batch costs
# 13 % less); a report still names the test's functions, and the libraries keep their
# line tables. The ThreadSanitizer preset compiles its test code at -O0 too.
set(TV_TEST_CXX_FLAGS "" CACHE STRING "Extra compile flags of the tests and benchmarks (after the build type's)")
separate_arguments(tv_test_cxx_flags UNIX_COMMAND "${TV_TEST_CXX_FLAGS}")
# tv_test_code(target): compiles the target as test code.
function(tv_test_code target)
  if(tv_test_cxx_flags)
    target_compile_options(${target} PRIVATE ${tv_test_cxx_flags})
  endif()
endfunction()

# Extra compile flags of the format writers (tools/): they build only the project's own
# bytes, so the asan preset keeps AddressSanitizer for their buffers and leaves out the
# debug information, the undefined-behaviour checks and the stack instrumentation: the
# writers then compile in 40 % of the processor time, still at the libraries' -O1 (at
# -O0 they cost more to compile and write the sample data nearly twice as slowly).
set(TV_TOOLS_CXX_FLAGS "" CACHE STRING "Extra compile flags of the format writers (after the build type's)")
separate_arguments(tv_tools_cxx_flags UNIX_COMMAND "${TV_TOOLS_CXX_FLAGS}")

find_package(Threads REQUIRED)
include(${CMAKE_CURRENT_LIST_DIR}/unity.cmake)

# tv_add_library(name SOURCES ... DEPS ...): one static library per folder.
function(tv_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC tv_options ${ARG_DEPS})
  tv_unity(${name})
endfunction()
