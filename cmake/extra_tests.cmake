# Tests beyond the GoogleTest executable's own sources: the stage tools' code for the tests, and
# the replay of every stage's solution through the headless runner.
target_link_libraries(pebblor_tests PRIVATE pebblor_stagesource pebblor_solvercore pebblor_simtrace)

# The game data the runner plays in: this build's, or the one a sanitizer build borrows.
set(solution_data_dir ${CMAKE_BINARY_DIR})
if(PEBBLOR_PREBUILT_DATA)
  set(solution_data_dir ${PEBBLOR_PREBUILT_DATA})
endif()
if(TARGET pebblor-sim)
  # Every stage's solution, run on past the clear for the clear sequence; then the menu run from
  # the title through the stage select, the last stage and the ending back to the stage select.
  # Each is compared with its golden trace in tests/golden (scripts/update-golden.sh writes them).
  set(golden_dir ${CMAKE_SOURCE_DIR}/tests/golden)
  file(GLOB solution_stages CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/assets/stages/*.stage)
  foreach(stage_source ${solution_stages})
    get_filename_component(stage_name ${stage_source} NAME_WE)
    string(REGEX REPLACE "^0+([0-9])" "\\1" map_number "${stage_name}")
    add_test(NAME solution_replay_${stage_name}
      COMMAND ${CMAKE_COMMAND} -DSIM=$<TARGET_FILE:pebblor-sim> -DDATA=${solution_data_dir}
        -DSTAGE=${map_number} -DCLEARED=${map_number}
        "-DINPUTS=${CMAKE_SOURCE_DIR}/assets/stages/${stage_name}.solution|${golden_dir}/after_clear.script"
        -DGOLDEN=${golden_dir}/${stage_name}.trace -DWORK=${CMAKE_BINARY_DIR}/golden_runs
        -P ${CMAKE_SOURCE_DIR}/cmake/check_solution.cmake)
  endforeach()
  add_test(NAME menu_run_replay
    COMMAND ${CMAKE_COMMAND} -DSIM=$<TARGET_FILE:pebblor-sim> -DDATA=${solution_data_dir} -DCLEARED=50
      "-DINPUTS=${golden_dir}/menu_run_start.script|${CMAKE_SOURCE_DIR}/assets/stages/50.solution|${golden_dir}/menu_run_end.script"
      -DSAVE=${golden_dir}/menu_run.save -DGOLDEN=${golden_dir}/menu_run.trace
      -DWORK=${CMAKE_BINARY_DIR}/golden_runs -P ${CMAKE_SOURCE_DIR}/cmake/check_solution.cmake)
endif()

set(stage_tools_sim "")
if(TARGET pebblor-sim)
  set(stage_tools_sim $<TARGET_FILE:pebblor-sim>)
endif()
add_test(NAME stage_tools_command_line
  COMMAND ${CMAKE_COMMAND} -DSTAGEC=$<TARGET_FILE:pebblor-stagec> -DSOLVE=$<TARGET_FILE:pebblor-solve>
    -DSIM=${stage_tools_sim} -DFIXTURES=${CMAKE_SOURCE_DIR}/tests/fixtures/stages
    -DWORK=${CMAKE_BINARY_DIR}/stagetools_cli -DDATA=${solution_data_dir}
    -P ${CMAKE_SOURCE_DIR}/cmake/check_stage_tools.cmake)

# The include graph of the game's folders runs one way (docs/layers.md).
add_test(NAME layer_order
  COMMAND ${CMAKE_COMMAND} -DROOT=${CMAKE_SOURCE_DIR} -DSELF_TEST=${CMAKE_BINARY_DIR}/layer_check_self_test
    -P ${CMAKE_SOURCE_DIR}/cmake/check_layers.cmake)
