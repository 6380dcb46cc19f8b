# The game's libFuzzer programs (clang, -DPEBBLOR_FUZZ=ON): a map played for a few hundred frames
# and the save file. Their bodies are in fuzz/game_fuzz_targets.h; the test suite replays them over
# fuzz/corpus/<target>/ (tests/fuzz_corpus_replay_test.cpp). The file layer's own three programs
# are made in tools/pack. `fuzzers` builds them all; scripts/fuzz.sh runs them.
if(NOT PEBBLOR_FUZZ)
  return()
endif()
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "PEBBLOR_FUZZ needs clang (configure with -DCMAKE_CXX_COMPILER=clang++)")
endif()

# The game's code gets the fuzzer's coverage and both sanitizers, so that a fault anywhere in the
# stage model, the rules or the drawing is seen where it happens. Everything that links it is
# linked with the sanitizers' runtime.
target_compile_options(pebblor_core PRIVATE
  -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
target_link_options(pebblor_core INTERFACE -fsanitize=address,undefined)

add_custom_target(fuzzers)
foreach(fuzz_target stage_frames save_file)
  add_executable(fuzz_${fuzz_target} ${CMAKE_SOURCE_DIR}/fuzz/${fuzz_target}_fuzz.cpp)
  target_include_directories(fuzz_${fuzz_target} PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_options(fuzz_${fuzz_target} PRIVATE
    -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(fuzz_${fuzz_target} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(fuzz_${fuzz_target} PRIVATE pebblor_core)
  add_dependencies(fuzzers fuzz_${fuzz_target})
endforeach()
foreach(fuzz_target format_reader archive_unpack archive_open)
  if(TARGET fuzz_${fuzz_target})
    add_dependencies(fuzzers fuzz_${fuzz_target})
  endif()
endforeach()
