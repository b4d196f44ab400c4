# The driver's report byte for byte, for a target that cannot spawn processes
# (WebAssembly): ctest runs the driver under the emulator instead.
#   cmake -DEMULATOR=node -DDRIVER=quad_compare.js -DEXPECTED=expected_report.txt
#         -P driver_report.cmake
cmake_minimum_required(VERSION 3.20)
file(READ ${EXPECTED} expected)
foreach(args "" "--help;-n;7")
  execute_process(COMMAND ${EMULATOR} ${DRIVER} ${args}
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR NOT out STREQUAL expected OR NOT err STREQUAL "")
    message(FATAL_ERROR "quad_compare ${args}: exit ${rc}\nstdout:\n${out}\nstderr:\n${err}")
  endif()
endforeach()
