# The shared library exports exactly the public API and needs no C++ runtime
# and no math library (the C library alone):
#   cmake -DLIBRARY=libintegrate.so -DNM=nm -DREADELF=readelf -P exports.cmake
cmake_minimum_required(VERSION 3.20)
set(api integ_chunk_abscissae integ_chunk_abscissae64 integ_chunk_count integ_chunk_count64
    integ_chunk_points integ_chunk_points64 integ_partial64_merge integ_partial64_result
    integ_partial_merge integ_partial_result integ_status_str integ_version
    integrate integrate64 integrate64_batch integrate64_partial integrate64_partial_batch
    integrate64_partial_values integrate64_tol integrate64_tol_batch integrate64_tol_points
    integrate64_tol_points_batch integrate_batch integrate_partial integrate_partial_batch
    integrate_partial_values integrate_tol integrate_tol_batch integrate_tol_points
    integrate_tol_points_batch
    midpoint simpson trapezoid)

execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
                OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REGEX REPLACE "\n$" "" listing "${listing}")
string(REPLACE "\n" ";" listing "${listing}")
set(exported)
foreach(line IN LISTS listing)
  string(REGEX REPLACE "^.* " "" name "${line}")
  list(APPEND exported ${name})
endforeach()
list(SORT exported)
if(NOT exported STREQUAL api)
  message(FATAL_ERROR "exported: ${exported}\nexpected: ${api}")
endif()

# A C program loads it without a C++ runtime: it neither needs one nor
# refers to one of its symbols (the C++ ABI's are _Z..., __gxx_... and
# __cxa_... but libc's __cxa_finalize).
execute_process(COMMAND ${NM} -D --undefined-only ${LIBRARY} OUTPUT_VARIABLE undefined)
string(REPLACE "__cxa_finalize" "" undefined "${undefined}")
if(undefined MATCHES "(^|[ 
])(_Z|__gxx_|__cxa_)[^
]*")
  message(FATAL_ERROR "${LIBRARY} refers to the C++ runtime: ${CMAKE_MATCH_0}")
endif()
execute_process(COMMAND ${READELF} -d ${LIBRARY} OUTPUT_VARIABLE dynamic)
if(dynamic MATCHES "NEEDED[^\n]*lib(stdc\\+\\+|c\\+\\+|gcc_s)")
  message(FATAL_ERROR "${LIBRARY} depends on a C++ runtime:\n${dynamic}")
endif()
if(dynamic MATCHES "NEEDED[^\n]*\\[libm\\.")
  message(FATAL_ERROR "${LIBRARY} depends on the math library:\n${dynamic}")
endif()
if(NOT dynamic MATCHES "SONAME[^\n]*\\[libintegrate\\.so\\.1\\]")
  message(FATAL_ERROR "${LIBRARY} lacks the SONAME libintegrate.so.1:\n${dynamic}")
endif()
