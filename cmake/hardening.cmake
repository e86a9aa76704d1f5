# The hardening Debian's own packages get (dpkg-buildflags with
# DEB_BUILD_MAINT_OPTIONS=hardening=+all), for every native target: the
# stack protector, format checks, fortified C library calls, full RELRO with
# immediate binding, and a position-independent executable.  The Windows
# build keeps what its linker gives (ASLR, high-entropy ASLR, DEP).
#
# These are defaults: a packager's CXXFLAGS and LDFLAGS (or CMAKE_CXX_FLAGS
# and the CMAKE_*_LINKER_FLAGS they fill) come after them on every command
# line, so a flag given there wins.
if(WIN32 OR NOT CMAKE_CXX_COMPILER_ID MATCHES "^(GNU|Clang)$")
    return()
endif()

set(CMAKE_CXX_FLAGS "-fstack-protector-strong -Wformat -Werror=format-security ${CMAKE_CXX_FLAGS}")
foreach(kind EXE SHARED MODULE)
    set(CMAKE_${kind}_LINKER_FLAGS "-Wl,-z,relro -Wl,-z,now ${CMAKE_${kind}_LINKER_FLAGS}")
endforeach()

# Fortified calls need optimisation (glibc warns without it), so only the
# optimised configurations get them; the Debug build with the sanitizers
# has none.  A definition comes before all flags on the command line, so a
# packager's -U_FORTIFY_SOURCE or -D_FORTIFY_SOURCE=3 still wins.
add_compile_definitions($<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:_FORTIFY_SOURCE=2>)

set(CMAKE_POSITION_INDEPENDENT_CODE ON)
include(CheckPIESupported)
check_pie_supported()
