# Cross-compiles for 64-bit ARM Linux (Debian's arm64) with Debian's cross
# toolchain (g++-aarch64-linux-gnu).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(triple aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${triple}-gcc)
set(CMAKE_CXX_COMPILER ${triple}-g++)

# Libraries and headers come from the target's root only, so the build
# machine's libfl.a is not linked into an arm64 program; programs (flex)
# from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The build's programs run here under qemu-user (Debian's qemu-user):
# CTest starts each test's program through it, and the test drivers start
# the program under test through it (tests/CMakeLists.txt).  They load
# Debian's own arm64 libraries, libc6:arm64 and libstdc++6:arm64,
# installed beside this machine's (dpkg --add-architecture arm64), as an
# arm64 Debian machine has them.  Not the cross toolchain's copies, which
# link the programs: with both installed, the toolchain's loader
# (qemu-aarch64 -L /usr/${triple}) loads the other's C library, another
# build of glibc than its own, and a test driver's child was seen to hang
# between its fork and its exec.  A value given on the command line wins.
if(NOT DEFINED CACHE{CMAKE_CROSSCOMPILING_EMULATOR})
    set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)
endif()
