# Cross-builds devuziz~ and vorrelin for 64-bit ARM (Raspberry Pi OS, other
# arm64 boards) with Debian's g++-aarch64-linux-gnu; the tests run them and
# the arm64 Pd under qemu-user with the arm64 libraries installed in /.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static -L /)
# Pd's header is the same for every architecture: take the host's.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
