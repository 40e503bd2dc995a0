# Unity builds: a target's C++ sources are compiled in batches, each batch one
# generated source that includes its members. Most of a test's compile time goes to the
# headers it shares with its neighbours (GoogleTest, the device, the maths), so a batch
# parses them once.
#
# CMake's own unity build includes its members by absolute path, which makes every
# batch differ between two clones of the tree and defeats the compiler cache that CI's
# fresh clone shares with the session's builds. These batches include their members by
# a path relative to the batch file, so the same tree gives the same batch text
# wherever it lies.
#
# A source that cannot share a batch (it defines a macro or a file-local name that its
# neighbours also use) is listed in cmake/unity_alone.txt and compiles alone.

# The sanitizer presets (asan, tsan) batch 16: their cold builds are CI's, where a library
# batch's shared headers cost most; dev and game keep 8 for a developer's incremental builds.
set(TV_UNITY_BATCH 8 CACHE STRING "Sources per unity batch; 0 or 1 compiles every source alone")
# Test code (the test programs, their helpers and the benchmarks) batches more sources:
# a test batch costs four times a library batch under the sanitizers, and much of it is
# GoogleTest's headers and the assertion templates every test source instantiates anew.
set(TV_TEST_UNITY_BATCH 16 CACHE STRING "Sources per unity batch of test code; 0 or 1 compiles every source alone")
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${CMAKE_CURRENT_LIST_DIR}/unity_alone.txt)
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/unity_alone.txt tv_unity_alone REGEX "^[^#]")
list(TRANSFORM tv_unity_alone PREPEND "${PROJECT_SOURCE_DIR}/")

# tv_unity(target [TEST]): batches the target's .cpp sources that lie in the source tree;
# TEST batches them as test code.
function(tv_unity target)
  set(batch_size ${TV_UNITY_BATCH})
  if(ARGV1 STREQUAL "TEST")
    set(batch_size ${TV_TEST_UNITY_BATCH})
  endif()
  if(NOT batch_size GREATER 1)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(target_dir ${target} SOURCE_DIR)
  set(members)
  foreach(source IN LISTS sources)
    if(NOT source MATCHES "\\.cpp$" OR source MATCHES "^\\$<")
      continue()
    endif()
    if(IS_ABSOLUTE "${source}")
      set(path "${source}")
    else()
      set(path "${target_dir}/${source}")
    endif()
    get_source_file_property(generated "${path}" GENERATED)
    if(NOT generated)
      list(APPEND members "${path}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES members)
  list(SORT members)

  # Batches are cut from the sorted sources before the lone ones are taken out, so
  # listing a source as alone changes only its own batch.
  set(batch_dir "${CMAKE_CURRENT_BINARY_DIR}/unity")
  set(index 0)
  set(position 0)
  set(text "")
  set(batched)
  set(batches)
  foreach(path IN LISTS members)
    if(NOT path IN_LIST tv_unity_alone)
      file(RELATIVE_PATH relative "${batch_dir}" "${path}")
      string(APPEND text "#include \"${relative}\"\n")
      list(APPEND batched "${path}")
    endif()
    math(EXPR position "${position} + 1")
    if(position EQUAL batch_size)
      if(text)
        set(file "${batch_dir}/${target}_${index}.cpp")
        file(CONFIGURE OUTPUT "${file}" CONTENT "${text}" @ONLY)
        list(APPEND batches "${file}")
      endif()
      math(EXPR index "${index} + 1")
      set(position 0)
      set(text "")
    endif()
  endforeach()
  if(text)
    set(file "${batch_dir}/${target}_${index}.cpp")
    file(CONFIGURE OUTPUT "${file}" CONTENT "${text}" @ONLY)
    list(APPEND batches "${file}")
  endif()
  if(NOT batches)
    return()
  endif()

  # The members stay in the target (editors and the layer check see them) but compile
  # only through their batch.
  set_source_files_properties(${batched} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
  target_sources(${target} PRIVATE ${batches})
endfunction()
