# 32-bit x86; the project compiles its own targets with SSE2 math there
set(integrate_triple i686-linux-gnu)
set(integrate_processor i686)
set(integrate_qemu qemu-i386)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
