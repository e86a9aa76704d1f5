# What in the packages' names and fields depends on the processor they
# are for: the target's, CMAKE_SYSTEM_PROCESSOR (which a toolchain file
# sets for a cross-build), never the build machine's.  One row for each
# processor the project packages for:
#   LISTFILTER_DEB_ARCHITECTURE  the Debian architecture: the .deb's
#                                Architecture field and the end of its name
#   LISTFILTER_PROCESSOR         the processor the .tar.gz is named for, as
#                                uname -m names it on that machine
#   LISTFILTER_WINDOWS_SYSTEM    the end of the ZIP's name, where there is
#                                a Windows build for that processor
# A packager for another processor sets the first two on the command line
# (-DLISTFILTER_DEB_ARCHITECTURE=ppc64el -DLISTFILTER_PROCESSOR=ppc64le).
# From these the file names of the packages, which the package target
# writes and the package checks read:
#   LISTFILTER_DEB_FILE, LISTFILTER_TGZ_FILE, LISTFILTER_ZIP_FILE
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|x64)$")
    set(deb_architecture amd64)
    set(processor x86_64)
    set(windows_system win64)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64|ARM64)$")
    set(deb_architecture arm64)
    set(processor aarch64)
    set(windows_system "")
else()
    set(deb_architecture "")
    set(processor "")
    set(windows_system "")
endif()
set(LISTFILTER_DEB_ARCHITECTURE "${deb_architecture}" CACHE STRING
    "The Debian architecture of the .deb (empty: none known for ${CMAKE_SYSTEM_PROCESSOR})")
set(LISTFILTER_PROCESSOR "${processor}" CACHE STRING
    "The processor the .tar.gz is named for (empty: none known for ${CMAKE_SYSTEM_PROCESSOR})")
set(LISTFILTER_WINDOWS_SYSTEM "${windows_system}")

set(LISTFILTER_DEB_FILE listfilter_${PROJECT_VERSION}_${LISTFILTER_DEB_ARCHITECTURE}.deb)
set(LISTFILTER_TGZ_FILE listfilter-${PROJECT_VERSION}-Linux-${LISTFILTER_PROCESSOR}.tar.gz)
set(LISTFILTER_ZIP_FILE listfilter-${PROJECT_VERSION}-${LISTFILTER_WINDOWS_SYSTEM}.zip)
