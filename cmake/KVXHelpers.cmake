# kvx_test(NAME <exe> SOURCES_GLOB <dir> LIBS <libs...> [LABELS <labels...>])
# One GoogleTest executable per area, registered with CTest as one test.
function(kvx_test)
  cmake_parse_arguments(T "" "NAME;DIR" "LIBS;LABELS" ${ARGN})
  file(GLOB _sources CONFIGURE_DEPENDS ${T_DIR}/*.cpp)
  add_executable(${T_NAME} ${_sources} ${KVX_SANITIZER_DEFAULTS})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  target_compile_definitions(${T_NAME} PRIVATE KVX_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data"
                                                KVX_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  add_test(NAME ${T_NAME} COMMAND ${T_NAME} --gtest_color=no)
  set_tests_properties(${T_NAME} PROPERTIES WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  if(T_LABELS)
    set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()

# kvx_fuzz_target(NAME <name> SOURCE <file> LIBS <libs...>)
# With KVX_FUZZ a libFuzzer binary; otherwise a replay driver that runs the
# seed corpus fuzz/corpus/<name>/ once, registered as a test. The replay runs
# in a temporary folder of its own and fails when it leaves anything there.
function(kvx_fuzz_target)
  cmake_parse_arguments(F "" "NAME;SOURCE" "LIBS" ${ARGN})
  set(_corpus ${CMAKE_SOURCE_DIR}/fuzz/corpus/${F_NAME})
  if(KVX_FUZZ)
    add_executable(fuzz_${F_NAME} ${F_SOURCE} ${KVX_SANITIZER_DEFAULTS})
    target_compile_options(fuzz_${F_NAME} PRIVATE -fsanitize=fuzzer)
    target_link_options(fuzz_${F_NAME} PRIVATE -fsanitize=fuzzer)
  else()
    add_executable(fuzz_${F_NAME} ${F_SOURCE} ${CMAKE_SOURCE_DIR}/fuzz/ReplayMain.cpp ${KVX_SANITIZER_DEFAULTS})
  endif()
  target_link_libraries(fuzz_${F_NAME} PRIVATE ${F_LIBS})
  if(NOT KVX_FUZZ)
    add_test(NAME fuzz_replay_${F_NAME}
             COMMAND sh -c "d=$(mktemp -d); TMPDIR=$d \"$0\" \"$1\"; s=$?; left=$(ls -A $d); rm -rf $d; \
test -z \"$left\" || echo \"left in the temporary folder: $left\"; test $s -eq 0 && test -z \"$left\""
                     $<TARGET_FILE:fuzz_${F_NAME}> ${_corpus})
    set_tests_properties(fuzz_replay_${F_NAME} PROPERTIES LABELS "fuzz")
  endif()
endfunction()

# kvx_bench(NAME <name> SOURCES <files...> LIBS <libs...>)
function(kvx_bench)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(bench_${B_NAME} ${B_SOURCES} ${KVX_SANITIZER_DEFAULTS})
  target_link_libraries(bench_${B_NAME} PRIVATE ${B_LIBS} benchmark::benchmark Threads::Threads)
endfunction()

# kvx_library_sonames(<out> <library files...>)
# The names the given shared libraries go by and those of the libraries they
# need themselves, read from their dynamic sections (empty without objdump).
function(kvx_library_sonames out)
  set(_names)
  if(CMAKE_OBJDUMP)
    foreach(_library ${ARGN})
      if(NOT EXISTS "${_library}")
        continue()
      endif()
      execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${_library} OUTPUT_VARIABLE _dynamic ERROR_QUIET RESULT_VARIABLE _status)
      if(_status EQUAL 0)
        string(REGEX MATCHALL "(NEEDED|SONAME) +[^ \n]+" _entries "${_dynamic}")
        foreach(_entry ${_entries})
          string(REGEX REPLACE "^(NEEDED|SONAME) +" "" _name "${_entry}")
          list(APPEND _names ${_name})
        endforeach()
      endif()
    endforeach()
    list(REMOVE_DUPLICATES _names)
  endif()
  set(${out} ${_names} PARENT_SCOPE)
endfunction()

# kvx_tree_shared_library(<target>)
# What the tree's two shared libraries have in common: calls inside stay
# direct (nothing outside replaces their functions), their type names stay
# their own (cmake/LocalTypeNames.map), and both stand in one folder, so the
# loader searches one build folder, not two, for every library a program
# needs. How each binds the rest is its own.
function(kvx_tree_shared_library target)
  target_compile_options(${target} PRIVATE -fno-semantic-interposition)
  target_link_options(${target} PRIVATE -Wl,--version-script=${CMAKE_SOURCE_DIR}/cmake/LocalTypeNames.map)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/cmake/LocalTypeNames.map)
  set_target_properties(${target} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
endfunction()
