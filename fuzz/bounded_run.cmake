# One bounded fuzz run for ctest: a fresh scratch corpus for the new inputs,
# the repository's seeds beside it, a fixed number of executions from a fixed
# seed. Any finding fails the test; the input that caused it is kept in the
# build folder.
#   cmake -DTARGET=... -DSCRATCH=... -DSEEDS=... -DRUNS=... -DMAX_LEN=... -P bounded_run.cmake
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})
get_filename_component(findings ${SCRATCH} DIRECTORY)
execute_process(
  COMMAND ${TARGET} -runs=${RUNS} -seed=1 -max_len=${MAX_LEN} -print_final_stats=1
          -artifact_prefix=${findings}/ ${SCRATCH} ${SEEDS}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${TARGET} found a fault (status ${status}); the input is in ${findings}")
endif()
