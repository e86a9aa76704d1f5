# debian_package_of(VARIABLE FILE) sets VARIABLE to the Debian package that
# holds FILE, as dpkg-query names it, or to nothing when none does.  It asks
# for the real path first, then for the path as given: dpkg knows a file
# by the one name its package installed it under, where /lib and /usr/lib,
# or a link and its target, are one file.
function(debian_package_of variable file)
    file(REAL_PATH "${file}" real)
    foreach(path IN ITEMS "${real}" "${file}")
        execute_process(COMMAND dpkg-query --search "${path}" OUTPUT_VARIABLE owner
                        RESULT_VARIABLE result ERROR_QUIET)
        if(result EQUAL 0)
            string(REGEX REPLACE "[:,].*" "" owner "${owner}")
            set(${variable} "${owner}" PARENT_SCOPE)
            return()
        endif()
    endforeach()
    set(${variable} "" PARENT_SCOPE)
endfunction()
