# The jobs of the builds a package check makes, as a packager would: the
# count of CMAKE_BUILD_PARALLEL_LEVEL (./dev sets it), else the number of
# cores this process may run on (nproc counts those).  An empty value
# would let make start any number.
if("$ENV{CMAKE_BUILD_PARALLEL_LEVEL}" STREQUAL "")
    execute_process(COMMAND nproc OUTPUT_VARIABLE cores OUTPUT_STRIP_TRAILING_WHITESPACE
                    COMMAND_ERROR_IS_FATAL ANY)
    set(ENV{CMAKE_BUILD_PARALLEL_LEVEL} ${cores})
endif()
