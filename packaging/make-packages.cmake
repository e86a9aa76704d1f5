# cmake -DSETTINGS=package-settings.cmake -DCONFIG=Release -P make-packages.cmake
#
# The package target's step: for each package the SETTINGS name (written
# by packaging/CMakeLists.txt), installs its components with cmake
# --install --strip into a folder of the build's own, STAGING/KIND/, and
# packs that folder as packaging/pack.cmake does, into the build folder.
# Neither step reads a path as a pattern, so a build folder whose path
# holds brackets or spaces gives the same bytes as any other.  (CPack,
# which made the packages before, listed what it packs with a glob of its
# staging folder's path: under a folder named br[1] it found nothing.)
#   .deb     the components program, manual and debian, for /usr; its
#            Depends is what dpkg-shlibdeps finds the program needs, run
#            as a Debian package's build runs it, for the .deb's
#            architecture (DEB_HOST_ARCH), which a cross-build's is;
#   .tar.gz  the components archive and manual, with no top folder;
#   ZIP      the .exe and its README.txt and LICENSE.txt, in a folder of
#            the ZIP's name.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/pack.cmake)
include(${SETTINGS})
if(NOT EPOCH MATCHES "^[0-9]+$")
    message(FATAL_ERROR "the packages' stamp is '${EPOCH}', not a number of seconds")
endif()
# The stamp the configure step took from the sources, whatever
# SOURCE_DATE_EPOCH says now (the man page's date was filled in with it,
# and a package must not carry two), for the tools that read it: the
# strip of the install, which otherwise writes the clock's time into the
# .exe's header, and dpkg-deb.
set(ENV{SOURCE_DATE_EPOCH} ${EPOCH})

# stage(TREE TOP COMPONENT...): TREE made afresh, holding what cmake
# --install puts in TREE/TOP for each COMPONENT.
function(stage tree top)
    file(REMOVE_RECURSE "${tree}")
    file(MAKE_DIRECTORY "${tree}")
    foreach(component IN LISTS ARGN)
        execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD}" --config "${CONFIG}"
                                --component ${component} --prefix "${tree}${top}" --strip
                        OUTPUT_VARIABLE log ERROR_VARIABLE log RESULT_VARIABLE result)
        if(NOT result EQUAL 0)
            message(FATAL_ERROR "cmake --install of the component ${component} into ${tree}${top} fails:\n${log}")
        endif()
    endforeach()
endfunction()

# shlib_depends(VARIABLE ROOT PROGRAM): VARIABLE set to the Depends that
# dpkg-shlibdeps gives for PROGRAM (a path below ROOT, the package's
# tree, which lies at debian/listfilter, with the debian/control that
# dpkg-shlibdeps reads beside it).
function(shlib_depends variable root program)
    get_filename_component(debian "${root}" DIRECTORY)
    file(WRITE "${debian}/control" "Source: listfilter\n\nPackage: listfilter\nArchitecture: any\n")
    get_filename_component(work "${debian}" DIRECTORY)
    file(MAKE_DIRECTORY "${root}/DEBIAN")
    execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C DEB_HOST_ARCH=${DEB_ARCHITECTURE}
                            dpkg-shlibdeps -O "-e${root}/${program}"
                    WORKING_DIRECTORY "${work}" OUTPUT_VARIABLE substitutions RESULT_VARIABLE result)
    if(NOT result EQUAL 0 OR NOT substitutions MATCHES "(^|\n)shlibs:Depends=([^\n]+)")
        message(FATAL_ERROR "dpkg-shlibdeps finds no Depends for ${program} (status ${result}):\n${substitutions}")
    endif()
    set(${variable} "${CMAKE_MATCH_2}" PARENT_SCOPE)
    file(REMOVE "${debian}/control")
endfunction()

foreach(kind IN LISTS PACKAGES)
    string(TOUPPER ${kind} KIND)
    set(package "${BUILD}/${${KIND}_FILE}")
    set(tree "${STAGING}/${kind}")
    if(kind STREQUAL "deb")
        if(NOT DEB_ARCHITECTURE)
            message(FATAL_ERROR "no Debian architecture is known for this processor: set "
                                "LISTFILTER_DEB_ARCHITECTURE (packaging/architecture.cmake)")
        endif()
        set(tree "${tree}/debian/listfilter")
    endif()
    if(kind STREQUAL "tgz" AND TGZ_FILE MATCHES "-Linux-\\.tar\\.gz$")
        message(FATAL_ERROR "no processor name is known for this processor: set "
                            "LISTFILTER_PROCESSOR (packaging/architecture.cmake)")
    endif()
    stage("${tree}" "${${KIND}_TOP}" ${${KIND}_COMPONENTS})
    if(kind STREQUAL "deb")
        shlib_depends(depends "${tree}" usr/bin/listfilter)
        set(fields ${DEB_FIELDS})
        list(INSERT fields 4 "Depends: ${depends}")
        pack_deb("${tree}" "${package}" ${EPOCH} ${fields})
    elseif(kind STREQUAL "tgz")
        pack_tgz("${tree}" "${package}" ${EPOCH})
    else()
        pack_zip("${tree}" "${package}" ${EPOCH})
    endif()
    message(STATUS "${package}")
endforeach()
