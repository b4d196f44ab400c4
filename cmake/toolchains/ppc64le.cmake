# 64-bit POWER, little-endian
set(integrate_triple powerpc64le-linux-gnu)
set(integrate_processor ppc64le)
set(integrate_qemu qemu-ppc64le)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
