# 64-bit ARM, little-endian
set(integrate_triple aarch64-linux-gnu)
set(integrate_processor aarch64)
set(integrate_qemu qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
