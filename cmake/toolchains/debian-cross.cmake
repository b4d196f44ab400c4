# Shared by the toolchain files beside it: a Debian cross toolchain
# (g++-<triple>, whose libraries live in /usr/<triple>) and its qemu-user
# emulator, through which ctest runs every test program.
#   cmake -S . -B build-aarch64 --toolchain cmake/toolchains/aarch64.cmake
# The including file sets integrate_triple, integrate_processor and
# integrate_qemu.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${integrate_processor})
set(CMAKE_C_COMPILER ${integrate_triple}-gcc)
set(CMAKE_CXX_COMPILER ${integrate_triple}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${integrate_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(integrate_qemu_path ${integrate_qemu} REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${integrate_qemu_path} -L /usr/${integrate_triple})
