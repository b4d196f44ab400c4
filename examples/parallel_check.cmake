# Runs two commands, each a list: REFERENCE and RUN.  Both must succeed and
# print the same standard output, byte for byte, and the reference must print
# something.
#   cmake "-DREFERENCE=parallel_threads;--reference" "-DRUN=parallel_threads;3"
#         -P parallel_check.cmake
cmake_minimum_required(VERSION 3.20)
foreach(which REFERENCE RUN)
  execute_process(COMMAND ${${which}} OUTPUT_VARIABLE out_${which} ERROR_VARIABLE err
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${${which}}: exit ${rc}\nstdout:\n${out_${which}}\nstderr:\n${err}")
  endif()
endforeach()
if(out_REFERENCE STREQUAL "")
  message(FATAL_ERROR "${REFERENCE} printed nothing")
endif()
if(NOT out_RUN STREQUAL out_REFERENCE)
  message(FATAL_ERROR "${RUN} printed\n${out_RUN}\n${REFERENCE} printed\n${out_REFERENCE}")
endif()
