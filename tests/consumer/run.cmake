# Builds and runs the consumer from outside this tree, as a user would:
#   cmake -DMODE=cmake|pkgconfig|subdir -DLANG=C|CXX -DPREFIX=... -DLIBDIR=...
#         -DSOURCE=... -DWORK=... -DCC=... -DCXX=... -DCFLAGS=... -DCXXFLAGS=...
#         -DPKG_CONFIG=... -DSHARED=ON|OFF -DREADELF=... -DVERSION=... -P run.cmake
# cmake finds the package installed in PREFIX; pkgconfig compiles with the flags
# pkg-config prints for it; subdir builds the library inside the consumer from
# SOURCE, whose own tests and tools must then stay out of the build.  SHARED
# says which library the consumer must end up linked to: libintegrate.so.1 (a
# shared build) or none (a static one).
cmake_minimum_required(VERSION 3.20)
set(src ${CMAKE_CURRENT_LIST_DIR})

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    list(JOIN ARGN " " cmd)
    message(FATAL_ERROR "failed (${rc}): ${cmd}")
  endif()
endfunction()

# The consumer must depend on the shared library exactly when it was built.
function(check_linkage exe)
  if(NOT READELF)
    return()
  endif()
  execute_process(COMMAND ${READELF} -d ${exe} OUTPUT_VARIABLE dynamic RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "readelf failed on ${exe}")
  endif()
  string(FIND "${dynamic}" "[libintegrate.so.1]" at)
  if(SHARED AND at EQUAL -1)
    message(FATAL_ERROR "${exe} does not depend on libintegrate.so.1")
  elseif(NOT SHARED AND NOT at EQUAL -1)
    message(FATAL_ERROR "${exe} depends on libintegrate.so.1 in a static build")
  endif()
endfunction()

set(compilers -DCMAKE_C_COMPILER=${CC} -DCMAKE_CXX_COMPILER=${CXX}
    "-DCMAKE_C_FLAGS=${CFLAGS}" "-DCMAKE_CXX_FLAGS=${CXXFLAGS}")
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
if(MODE STREQUAL "cmake" OR MODE STREQUAL "subdir")
  if(MODE STREQUAL "cmake")
    set(use -DCMAKE_PREFIX_PATH=${PREFIX})
  else()
    set(use -DINTEGRATE_SOURCE_DIR=${SOURCE})
  endif()
  run(${CMAKE_COMMAND} -S ${src} -B ${WORK} -DCONSUMER_LANG=${LANG} ${use} ${compilers}
      -DBUILD_SHARED_LIBS=${SHARED})
  run(${CMAKE_COMMAND} --build ${WORK})
  check_linkage(${WORK}/consumer)
  run(${WORK}/consumer)
  foreach(unwanted quad_compare tests/integrate_tests fuzz/fuzz_replay)
    if(MODE STREQUAL "subdir" AND EXISTS ${WORK}/integrate/${unwanted})
      message(FATAL_ERROR "a subdirectory build built ${unwanted}")
    endif()
  endforeach()
elseif(MODE STREQUAL "pkgconfig")
  # Nothing but the flags that pkg-config prints.
  set(ENV{PKG_CONFIG_PATH} ${PREFIX}/${LIBDIR}/pkgconfig)
  execute_process(COMMAND ${PKG_CONFIG} --cflags --libs integrate
                  OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "pkg-config does not know integrate")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  separate_arguments(cflags UNIX_COMMAND "${CFLAGS}")
  run(${CC} ${cflags} -std=c11 ${src}/consumer.c ${flags} -o ${WORK}/consumer)
  check_linkage(${WORK}/consumer)
  # A shared library outside the loader's paths is found as a user would find
  # it: through LD_LIBRARY_PATH.
  set(ENV{LD_LIBRARY_PATH} ${PREFIX}/${LIBDIR})
  run(${WORK}/consumer)
  # The .pc file's version is the project's (which the header's macros set).
  execute_process(COMMAND ${PKG_CONFIG} --modversion integrate
                  OUTPUT_VARIABLE pc_version OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT pc_version STREQUAL VERSION)
    message(FATAL_ERROR "integrate.pc says ${pc_version}, the project ${VERSION}")
  endif()
else()
  message(FATAL_ERROR "MODE must be cmake, pkgconfig or subdir")
endif()
