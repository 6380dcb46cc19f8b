# Replays a run through the headless runner: checks that the stage CLEARED is marked cleared in
# the last line of the dump, and compares the run, every 30th frame, with its golden trace.
# -DSIM -DDATA the runner and the game folder; -DINPUTS scripts joined by "|", run one after
# another; -DSTAGE (optional) start on that stage instead of the title; -DSAVE (optional) a save
# file to start from (copied into -DWORK first, since the run writes it); -DGOLDEN the trace;
# -DCLEARED the stage that must be cleared at the end.
# With the environment variable PEBBLOR_UPDATE_GOLDEN=1 the trace is written instead of compared
# (scripts/update-golden.sh), so that the command that writes a trace is the one that checks it.
file(MAKE_DIRECTORY ${WORK})
get_filename_component(run_name ${GOLDEN} NAME_WE)
set(arguments --data ${DATA})
if(STAGE)
  list(APPEND arguments --stage ${STAGE})
endif()
string(REPLACE "|" ";" input_list "${INPUTS}")
foreach(script ${input_list})
  list(APPEND arguments --inputs ${script})
endforeach()
if(SAVE)
  file(COPY_FILE ${SAVE} ${WORK}/${run_name}.save)
  list(APPEND arguments --save ${WORK}/${run_name}.save)
endif()
if("$ENV{PEBBLOR_UPDATE_GOLDEN}" STREQUAL "1")
  list(APPEND arguments --trace ${GOLDEN})
else()
  list(APPEND arguments --expect-trace ${GOLDEN})
endif()
set(dump_file ${WORK}/${run_name}.jsonl)
execute_process(
  COMMAND ${SIM} ${arguments} --dump ${dump_file}
  ERROR_VARIABLE errors
  RESULT_VARIABLE status)
if(status EQUAL 3)
  message(FATAL_ERROR "${run_name}: the run differs from its golden trace.\n${errors}"
    "If the change is meant, regenerate the traces with scripts/update-golden.sh in a commit of its own.")
endif()
if(NOT status EQUAL 0)
  message(FATAL_ERROR "pebblor-sim failed (${status}): ${errors}")
endif()

# The last line of the dump: the stage's entry of `cleared` is set.
file(SIZE ${dump_file} dump_size)
set(tail_size 65536)
if(dump_size LESS tail_size)
  set(tail_size ${dump_size})
endif()
math(EXPR tail_start "${dump_size} - ${tail_size}")
file(READ ${dump_file} dump OFFSET ${tail_start})
string(STRIP "${dump}" dump)
string(FIND "${dump}" "\n" last_break REVERSE)
math(EXPR last_start "${last_break} + 1")
string(SUBSTRING "${dump}" ${last_start} -1 last_line)
string(REGEX MATCH "\"cleared\":\"([01]+)\"" found "${last_line}")
if(NOT found)
  message(FATAL_ERROR "no cleared entry in the last dump line: ${last_line}")
endif()
set(cleared "${CMAKE_MATCH_1}")
math(EXPR index "${CLEARED} - 1")
string(SUBSTRING "${cleared}" ${index} 1 flag)
if(NOT flag STREQUAL "1")
  message(FATAL_ERROR "stage ${CLEARED} is not cleared at the end of ${INPUTS}")
endif()
file(REMOVE ${dump_file})
message(STATUS "${run_name}: stage ${CLEARED} cleared, the trace agrees")
