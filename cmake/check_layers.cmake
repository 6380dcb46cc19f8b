# The include graph of the game's folders runs one way: a folder includes only itself and the
# folders below it. Run with -DROOT=<source folder>; fails naming every include against the order.
# With -DSELF_TEST=<work folder> it first proves itself on a small tree with one wrong include.
#
#   rank 0 archive   the file layer (standard library and POSIX only)
#   rank 1 kit       the platform layer over SDL2
#   rank 2 common    the run-long shared records: game state, input, sound cues, presentation counters
#   rank 3 stage     the stage model
#   rank 4 rules     the gameplay rules
#   rank 5 render, menus   (peers: neither includes the other)
#   rank 6 shell     start-up, the frame loop, the play scene
# Tools, tests, benchmarks and fuzzers stand on top and may include any of them.
set(layer_names archive kit common stage rules render menus shell)
set(layer_ranks 0 1 2 3 4 5 5 6)

function(layer_rank folder out)
  list(FIND layer_names "${folder}" index)
  if(index LESS 0)
    set(${out} -1 PARENT_SCOPE)
  else()
    list(GET layer_ranks ${index} rank)
    set(${out} ${rank} PARENT_SCOPE)
  endif()
endfunction()

function(check_tree root out_faults)
  set(faults "")
  foreach(folder ${layer_names})
    layer_rank(${folder} own_rank)
    file(GLOB_RECURSE sources ${root}/${folder}/*.h ${root}/${folder}/*.cpp)
    list(SORT sources)
    foreach(source ${sources})
      file(STRINGS ${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
      file(RELATIVE_PATH shown ${root} ${source})
      foreach(line ${lines})
        string(REGEX MATCH "\"([^\"]+)\"" quoted "${line}")
        set(target "${CMAKE_MATCH_1}")
        string(FIND "${target}" "/" slash)
        if(slash LESS 0)
          string(APPEND faults "\n  ${shown}: #include \"${target}\" (name the folder)")
          continue()
        endif()
        string(SUBSTRING "${target}" 0 ${slash} target_folder)
        if(target_folder STREQUAL folder)
          continue()
        endif()
        layer_rank(${target_folder} target_rank)
        if(target_rank LESS 0 OR NOT target_rank LESS own_rank)
          string(APPEND faults "\n  ${shown}: #include \"${target}\" (${folder} may not include ${target_folder})")
        endif()
      endforeach()
    endforeach()
  endforeach()
  set(${out_faults} "${faults}" PARENT_SCOPE)
endfunction()

if(SELF_TEST)
  # A tree that keeps the order but for one include of the drawing from the stage model, and one
  # of a peer: both must be named.
  file(REMOVE_RECURSE ${SELF_TEST})
  file(WRITE ${SELF_TEST}/stage/stage.h "#pragma once\n#include \"common/game_state.h\"\n#include \"kit/kit.h\"\n")
  file(WRITE ${SELF_TEST}/stage/map_loading.cpp "#include \"stage/stage.h\"\n  #include \"render/render.h\"\n")
  file(WRITE ${SELF_TEST}/menus/ending.cpp "#include \"render/render.h\"\n#include \"stage/stage.h\"\n")
  file(WRITE ${SELF_TEST}/shell/main.cpp "#include \"menus/menus.h\"\n#include \"render/render.h\"\n")
  check_tree(${SELF_TEST} self_faults)
  foreach(expected "stage/map_loading.cpp: #include \"render/render.h\"" "menus/ending.cpp: #include \"render/render.h\"")
    string(FIND "${self_faults}" "${expected}" at)
    if(at LESS 0)
      message(FATAL_ERROR "the layer check missed ${expected}; it found:${self_faults}")
    endif()
  endforeach()
  string(REGEX MATCHALL "\n" self_lines "${self_faults}")
  list(LENGTH self_lines self_count)
  if(NOT self_count EQUAL 2)
    message(FATAL_ERROR "the layer check should name exactly two includes in its own test:${self_faults}")
  endif()
endif()

check_tree(${ROOT} faults)
if(faults)
  message(FATAL_ERROR "includes against the layer order (docs/layers.md):${faults}")
endif()
message(STATUS "every include of the game's folders runs one way")
