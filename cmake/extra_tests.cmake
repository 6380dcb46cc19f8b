# Tests beyond the GoogleTest executable's own sources: the stage tools' code for the tests, and
# the replay of every stage's solution through the headless runner.
target_link_libraries(pebblor_tests PRIVATE pebblor_stagesource pebblor_solvercore)

# The game data the runner plays in: this build's, or the one a sanitizer build borrows.
set(solution_data_dir ${CMAKE_BINARY_DIR})
if(PEBBLOR_PREBUILT_DATA)
  set(solution_data_dir ${PEBBLOR_PREBUILT_DATA})
endif()
if(TARGET pebblor-sim)
  file(GLOB solution_stages CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/assets/stages/*.stage)
  foreach(stage_source ${solution_stages})
    get_filename_component(stage_name ${stage_source} NAME_WE)
    string(REGEX REPLACE "^0+([0-9])" "\\1" map_number "${stage_name}")
    add_test(NAME solution_replay_${stage_name}
      COMMAND ${CMAKE_COMMAND} -DSIM=$<TARGET_FILE:pebblor-sim> -DDATA=${solution_data_dir}
        -DSTAGE=${map_number} -DINPUTS=${CMAKE_SOURCE_DIR}/assets/stages/${stage_name}.solution
        -P ${CMAKE_SOURCE_DIR}/cmake/check_solution.cmake)
  endforeach()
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
