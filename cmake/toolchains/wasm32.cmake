# WebAssembly (wasm32) through emscripten, every program run under node.
#   cmake -S . -B build-wasm32 --toolchain cmake/toolchains/wasm32.cmake
# Debian's emscripten needs NODE_PATH at Debian's node modules (for the
# JavaScript optimiser of -O2 links).  emcmake would do the same, but names an
# option in the emulator that current node refuses.
if(NOT EMSCRIPTEN_ROOT_PATH)
  find_program(integrate_emcc emcc REQUIRED)
  get_filename_component(integrate_emcc "${integrate_emcc}" REALPATH)
  get_filename_component(EMSCRIPTEN_ROOT_PATH "${integrate_emcc}" DIRECTORY)
endif()
include(${EMSCRIPTEN_ROOT_PATH}/cmake/Modules/Platform/Emscripten.cmake)

find_program(integrate_node node REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${integrate_node})
