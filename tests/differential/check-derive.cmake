# cmake -DDERIVE=derive-rules.cmake -DREAD_RULES=read_rules "-DFIXTURES=a.l;b.l..."
#       -DWORK=folder -P check-derive.cmake
#
# Holds derive-rules.cmake to the reformatted copies of a small rules file
# (tests/common/fixtures): from each, both variants must be derived, and
# give the same derived bounds and sizes as read back by read_rules: the
# raised runs (a longest match of 800, the 400 CR LF), and the small blocks
# (input 64, buffer 128, and an output block of 64).  And with FALLBACK, a
# file whose text is not there is copied unchanged, with a warning, rather
# than failing the build.
cmake_minimum_required(VERSION 3.25)
file(MAKE_DIRECTORY "${WORK}")

function(derive in out variant)
    execute_process(COMMAND ${CMAKE_COMMAND} -DIN=${in} -DOUT=${out} -DVARIANT=${variant} ${ARGN}
                            -P ${DERIVE}
                    RESULT_VARIABLE result ERROR_VARIABLE errors)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "derive-rules fails on ${in}:\n${errors}")
    endif()
    set(errors "${errors}" PARENT_SCOPE)
endfunction()

function(read_back)
    execute_process(COMMAND ${READ_RULES} ${ARGN} RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "the derived copies above do not give the derived bounds")
    endif()
endfunction()

set(raised "")
set(small "")
foreach(fixture IN LISTS FIXTURES)
    get_filename_component(name ${fixture} NAME_WE)
    derive(${fixture} ${WORK}/${name}-raised-bounds.l raised-bounds)
    derive(${fixture} ${WORK}/${name}-small-blocks.l small-blocks)
    list(APPEND raised ${WORK}/${name}-raised-bounds.l)
    list(APPEND small ${WORK}/${name}-small-blocks.l)
    file(READ ${WORK}/${name}-small-blocks.l copy)
    if(NOT copy MATCHES "\n[ \t]*static[ \t]+char[ \t]+[A-Za-z_][A-Za-z0-9_]*[ \t]*\\[64\\]")
        message(FATAL_ERROR "${WORK}/${name}-small-blocks.l has no output block of 64 bytes")
    endif()
endforeach()
read_back(--longest 800 --block 65536 --buffer 131072 ${raised})
read_back(--longest 257 --block 64 --buffer 128 ${small})

# The fallback: the reference's rules file holds none of the text.
list(GET FIXTURES 0 fixture)
get_filename_component(folder ${DERIVE} DIRECTORY)
set(unknown ${folder}/reference.l)
derive(${unknown} ${WORK}/fallback.l small-blocks -DFALLBACK=ON)
file(READ ${unknown} original)
file(READ ${WORK}/fallback.l copy)
if(NOT copy STREQUAL original OR NOT errors MATCHES "no longer knows the rules file")
    message(FATAL_ERROR "with FALLBACK, derive-rules does not copy a file it cannot derive "
                        "unchanged with a warning:\n${errors}")
endif()
message(STATUS "derive-rules: each reformatted copy gives the same derived bounds and sizes")
