cmake_minimum_required(VERSION 3.25)
# Fails unless PROGRAM imports only DLLs that come with Windows itself, and
# unless Windows may load it at a random address anywhere in the 64-bit
# space (ASLR, high-entropy ASLR: its relocations are kept) and run it with
# data pages not executable (DEP).
set(system_dlls kernel32.dll msvcrt.dll)
execute_process(COMMAND ${OBJDUMP} -p ${PROGRAM} OUTPUT_VARIABLE dump RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} could not read ${PROGRAM}")
endif()
string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
if(NOT imports)
    message(FATAL_ERROR "no import table found in ${PROGRAM}")
endif()
foreach(line IN LISTS imports)
    string(REPLACE "DLL Name: " "" dll "${line}")
    string(STRIP "${dll}" dll)
    string(TOLOWER "${dll}" dll)
    message(STATUS "imports ${dll}")
    if(NOT dll IN_LIST system_dlls)
        message(FATAL_ERROR "${PROGRAM} needs ${dll}, which Windows does not ship")
    endif()
endforeach()

# The header's flags, as the loader reads them: DllCharacteristics bits
# 0x20 HIGH_ENTROPY_VA, 0x40 DYNAMIC_BASE and 0x100 NX_COMPAT, and no
# "relocations stripped" (0x1) among the Characteristics, without which the
# image cannot be moved.
if(NOT dump MATCHES "\nDllCharacteristics[ \t]+([0-9a-fA-F]+)\n")
    message(FATAL_ERROR "no DllCharacteristics in the header of ${PROGRAM}")
endif()
set(flags 0x${CMAKE_MATCH_1})
foreach(bit "0x20=high-entropy ASLR (HIGH_ENTROPY_VA)" "0x40=ASLR (DYNAMIC_BASE)" "0x100=DEP (NX_COMPAT)")
    string(REGEX REPLACE "=.*" "" mask "${bit}")
    string(REGEX REPLACE "^[^=]*=" "" name "${bit}")
    math(EXPR set "${flags} & ${mask}")
    if(set EQUAL 0)
        message(FATAL_ERROR "${PROGRAM} lacks ${name}: its DllCharacteristics are ${flags}")
    endif()
    message(STATUS "has ${name}")
endforeach()
if(NOT dump MATCHES "\nCharacteristics (0x[0-9a-fA-F]+)\n")
    message(FATAL_ERROR "no Characteristics in the header of ${PROGRAM}")
endif()
math(EXPR stripped "${CMAKE_MATCH_1} & 0x1")
if(NOT stripped EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} has its relocations stripped, so ASLR cannot move it")
endif()
