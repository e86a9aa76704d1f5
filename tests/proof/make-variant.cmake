# cmake -DRULES=listfilter.l -DEDITS=prefix -DCOUNT=n -DOUT=variant.l -P make-variant.cmake
#
# Writes a variant of the rules file: RULES with, for each edit I from 1 to
# COUNT, every PREFIX.I.from replaced by PREFIX.I.to, in order (the texts
# in files, byte for byte).  A FROM that RULES no longer holds fails the
# build, so that a variant never silently stops being one.
cmake_minimum_required(VERSION 3.25)
file(READ "${RULES}" rules)
foreach(i RANGE 1 ${COUNT})
    file(READ "${EDITS}.${i}.from" from)
    file(READ "${EDITS}.${i}.to" to)
    string(FIND "${rules}" "${from}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "make-variant: ${RULES} no longer holds the text this variant replaces:\n"
                            "${from}\nUpdate the variant in tests/proof/CMakeLists.txt.")
    endif()
    string(REPLACE "${from}" "${to}" rules "${rules}")
endforeach()
file(WRITE "${OUT}" "${rules}")
