# The stage tools from the command line: exit statuses, messages, and a fixture solved by
# pebblor-solve that then clears its stage in pebblor-sim. Run with -DSTAGEC -DSOLVE -DSIM (may be
# empty) -DFIXTURES -DWORK -DDATA.
file(MAKE_DIRECTORY ${WORK})

function(expect_status expected)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL ${expected})
    message(FATAL_ERROR "${ARGN}: exit status ${status}, expected ${expected}\n${out}\n${err}")
  endif()
  set(last_error "${err}" PARENT_SCOPE)
endfunction()

# The compiler: a map from a good source; file:line:column for a broken one; 2 for no file.
expect_status(0 ${STAGEC} ${FIXTURES}/step.stage ${WORK}/step.map)
expect_status(0 ${STAGEC} ${FIXTURES}/sealed.stage ${WORK}/sealed.map)
file(READ ${FIXTURES}/step.stage source)
string(REPLACE "  p  piece" "  p  piece\n  q  rocket" source "${source}")
file(WRITE ${WORK}/broken.stage "${source}")
expect_status(1 ${STAGEC} ${WORK}/broken.stage ${WORK}/broken.map)
if(NOT last_error MATCHES "broken.stage:[0-9]+:[0-9]+: error: ")
  message(FATAL_ERROR "no file:line:column in: ${last_error}")
endif()
expect_status(2 ${STAGEC} ${WORK}/missing.stage ${WORK}/missing.map)
expect_status(2 ${STAGEC})

# The solver: 0 solved, 1 no solution, 2 usage or unreadable map.
expect_status(0 ${SOLVE} ${WORK}/step.map --stage 3 --out ${WORK}/step.solution)
if(NOT last_error MATCHES "solved: [0-9]+ moves, [0-9]+ wakes, [0-9]+ frames")
  message(FATAL_ERROR "no figures in: ${last_error}")
endif()
expect_status(1 ${SOLVE} ${WORK}/sealed.map)
expect_status(2 ${SOLVE} ${WORK}/missing.map)
expect_status(2 ${SOLVE})
expect_status(2 ${SOLVE} ${WORK}/step.map --stage 51)
# --check replays a script: the solution clears the stage, its first half does not.
expect_status(0 ${SOLVE} ${WORK}/step.map --stage 3 --check ${WORK}/step.solution)
file(STRINGS ${WORK}/step.solution solution_lines)
list(LENGTH solution_lines solution_length)
math(EXPR half "${solution_length} / 2")
list(SUBLIST solution_lines 0 ${half} first_half)
string(REPLACE ";" "\n" first_half "${first_half}")
file(WRITE ${WORK}/half.solution "${first_half}\n")
expect_status(1 ${SOLVE} ${WORK}/step.map --stage 3 --check ${WORK}/half.solution)
expect_status(2 ${SOLVE} ${WORK}/step.map --check ${WORK}/missing.solution)

# The solution clears the stage in the headless runner too.
if(SIM)
  execute_process(COMMAND ${SIM} --data ${DATA} --stage 3 --map ${WORK}/step.map --inputs ${WORK}/step.solution --dump -
    OUTPUT_VARIABLE dump RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "pebblor-sim failed on the fixture")
  endif()
  string(STRIP "${dump}" dump)
  string(FIND "${dump}" "\n" last_break REVERSE)
  math(EXPR last_start "${last_break} + 1")
  string(SUBSTRING "${dump}" ${last_start} -1 last_line)
  if(NOT last_line MATCHES "\"cleared\":\"001")
    message(FATAL_ERROR "the fixture's solution does not clear stage 3 in the runner")
  endif()
endif()
