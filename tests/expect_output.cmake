# Runs RUN (a command list) and compares its standard output with the file
# EXPECTED, byte for byte; the command must exit 0.
#   cmake "-DRUN=prog;arg" -DEXPECTED=file -P expect_output.cmake
cmake_minimum_required(VERSION 3.20)
execute_process(COMMAND ${RUN} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${RUN}: exit ${rc}\n${out}${err}")
endif()
file(READ ${EXPECTED} expected)
if(NOT out STREQUAL expected)
  message(FATAL_ERROR "${RUN} printed\n${out}\nexpected\n${expected}")
endif()
