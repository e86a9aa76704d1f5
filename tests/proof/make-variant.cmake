# cmake -DRULES=listfilter.l -DFROM=from.txt -DTO=to.txt -DOUT=variant.l -P make-variant.cmake
#
# Writes a variant of the rules file: RULES with every FROM replaced by TO
# (the two texts in files, byte for byte).  A FROM that RULES no longer
# holds fails the build, so that a variant never silently stops being one.
cmake_minimum_required(VERSION 3.25)
file(READ "${RULES}" rules)
file(READ "${FROM}" from)
file(READ "${TO}" to)
string(FIND "${rules}" "${from}" at)
if(at EQUAL -1)
    message(FATAL_ERROR "make-variant: ${RULES} no longer holds the text this variant replaces:\n"
                        "${from}\nUpdate the variant in tests/proof/CMakeLists.txt.")
endif()
string(REPLACE "${from}" "${to}" rules "${rules}")
file(WRITE "${OUT}" "${rules}")
