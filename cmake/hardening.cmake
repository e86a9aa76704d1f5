# The hardening Debian's own packages get (dpkg-buildflags with
# DEB_BUILD_MAINT_OPTIONS=hardening=+all), for every native target: the
# stack protector, format checks, fortified C library calls (at level 3,
# see below), full RELRO with immediate binding, and a position-independent
# executable.  The Windows
# build keeps what its linker gives (ASLR, high-entropy ASLR, DEP).
#
# And a link that records only the shared libraries the program uses
# (--as-needed), as Debian's gcc links by default and clang does not: a
# clang build would otherwise record libstdc++ and libgcc_s, of which the
# program uses no symbol, and its .deb would depend on their packages
# (packages/deb checks that the .deb depends on libc6 alone).
#
# These are defaults: a packager's CXXFLAGS and LDFLAGS (or CMAKE_CXX_FLAGS
# and the CMAKE_*_LINKER_FLAGS they fill) come after them on every command
# line, so a flag given there wins.
if(WIN32 OR NOT CMAKE_CXX_COMPILER_ID MATCHES "^(GNU|Clang)$")
    return()
endif()

set(CMAKE_CXX_FLAGS "-fstack-protector-strong -Wformat -Werror=format-security ${CMAKE_CXX_FLAGS}")
foreach(kind EXE SHARED MODULE)
    set(CMAKE_${kind}_LINKER_FLAGS "-Wl,--as-needed -Wl,-z,relro -Wl,-z,now ${CMAKE_${kind}_LINKER_FLAGS}")
endforeach()

# Fortified calls need optimisation (glibc warns without it), so only the
# optimised configurations get them; the Debug build with the sanitizers
# has none.  Level 3, where Debian 12's dpkg-buildflags gives 2: at level 2
# the compiler checks a copy only into an object whose room it knows when it
# compiles, and the program's one copy, into its output block at a moving
# offset (emit, in src/listfilter.l), stays unchecked; at level 3 the room
# is computed where the copy is made, and the copy goes through
# __memcpy_chk, which packages/deb checks.  A packager whose flags name
# _FORTIFY_SOURCE (-U_FORTIFY_SOURCE, -D_FORTIFY_SOURCE=2) decides it alone,
# without a warning that it is defined twice.
set(fortify_flags "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_RELEASE} ${CMAKE_CXX_FLAGS_RELWITHDEBINFO} ${CMAKE_CXX_FLAGS_MINSIZEREL}")
if(NOT fortify_flags MATCHES "_FORTIFY_SOURCE")
    add_compile_definitions($<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:_FORTIFY_SOURCE=3>)
endif()

set(CMAKE_POSITION_INDEPENDENT_CODE ON)
include(CheckPIESupported)
check_pie_supported()
