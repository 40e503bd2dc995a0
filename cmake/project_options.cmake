# Compiler options shared by every target of the project.

find_program(TV_CCACHE ccache)
if(TV_CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER ${TV_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${TV_CCACHE})
endif()

add_library(tv_options INTERFACE)
target_compile_options(tv_options INTERFACE -Wall -Wextra)
if(TV_WERROR)
  target_compile_options(tv_options INTERFACE -Werror)
endif()
# Every folder includes headers by their path from the repository root.
target_include_directories(tv_options INTERFACE ${PROJECT_SOURCE_DIR})

if(TV_SANITIZE STREQUAL "address")
  set(TV_SAN_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
elseif(TV_SANITIZE STREQUAL "thread")
  set(TV_SAN_FLAGS -fsanitize=thread -fno-omit-frame-pointer)
elseif(TV_SANITIZE STREQUAL "fuzzer")
  # Libraries get libFuzzer's coverage hooks without its main; the fuzz targets link
  # the fuzzer itself (TV_FUZZ_LINK_FLAGS). Needs clang.
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "TV_SANITIZE=fuzzer needs clang")
  endif()
  set(TV_SAN_FLAGS -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  set(TV_FUZZ_LINK_FLAGS -fsanitize=fuzzer,address,undefined)
elseif(NOT TV_SANITIZE STREQUAL "")
  message(FATAL_ERROR "Unknown TV_SANITIZE value '${TV_SANITIZE}'")
endif()
if(TV_SAN_FLAGS)
  add_compile_options(${TV_SAN_FLAGS})
  add_link_options(${TV_SAN_FLAGS})
endif()

find_package(Threads REQUIRED)

# tv_add_library(name SOURCES ... DEPS ...): one static library per folder.
function(tv_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC tv_options ${ARG_DEPS})
endfunction()
