# Replays one stage's solution through the headless runner and checks, in the last line of the
# dump, that the stage's entry of `cleared` is set. Run with -DSIM -DDATA -DSTAGE -DINPUTS.
execute_process(
  COMMAND ${SIM} --data ${DATA} --stage ${STAGE} --inputs ${INPUTS} --dump -
  OUTPUT_VARIABLE dump
  ERROR_VARIABLE errors
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "pebblor-sim failed (${status}): ${errors}")
endif()
string(STRIP "${dump}" dump)
string(FIND "${dump}" "\n" last_break REVERSE)
math(EXPR last_start "${last_break} + 1")
string(SUBSTRING "${dump}" ${last_start} -1 last_line)
string(REGEX MATCH "\"cleared\":\"([01]+)\"" found "${last_line}")
if(NOT found)
  message(FATAL_ERROR "no cleared entry in the last dump line: ${last_line}")
endif()
set(cleared "${CMAKE_MATCH_1}")
math(EXPR index "${STAGE} - 1")
string(SUBSTRING "${cleared}" ${index} 1 flag)
if(NOT flag STREQUAL "1")
  message(FATAL_ERROR "stage ${STAGE} is not cleared at the end of ${INPUTS}")
endif()
message(STATUS "stage ${STAGE} cleared")
