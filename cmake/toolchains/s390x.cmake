# IBM Z, 64-bit, big-endian
set(integrate_triple s390x-linux-gnu)
set(integrate_processor s390x)
set(integrate_qemu qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
