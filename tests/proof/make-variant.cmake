# cmake -DRULES=fixture.l -DOUT=variant.l -DSTATUS=status.txt
#       (-DEDITS=prefix -DCOUNT=n | -DREFORMAT=how) -P make-variant.cmake
#
# Writes a variant of the rules file: RULES with, for each edit I from 1 to
# COUNT, every match of the text in PREFIX.I.from replaced by the text in
# PREFIX.I.to, in order; or RULES reformatted (REFORMAT: respace, split or
# comments, see variant-text.cmake).  A run of spaces, tabs or line ends
# within a FROM text matches any such run (variant-text.cmake says where it
# stays exact), so that a respacing of the rules file leaves the variant
# applying.
#
# A FROM that RULES no longer holds does not fail the build: the variant's
# own test must fail, alone.  So OUT is then the rules file unchanged, and
# STATUS says which text was not found, its spaces and line ends shown; the
# test reads STATUS first (run-variant.cmake).  STATUS is empty when every
# edit applied.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/variant-text.cmake)

file(READ "${RULES}" rules)
set(status "")
set(variant "${rules}")
if(DEFINED REFORMAT)
    reformat("${rules}" "${REFORMAT}" variant)
else()
    foreach(i RANGE 1 ${COUNT})
        file(READ "${EDITS}.${i}.from" from)
        file(READ "${EDITS}.${i}.to" to)
        variant_replace("${variant}" "${from}" "${to}" variant found)
        if(found EQUAL 0)
            visible_lines("${from}" shown)
            string(REGEX REPLACE "\n$" "" shown "${shown}")
            string(REPLACE "\n" "\n    " shown "    ${shown}")
            file(RELATIVE_PATH name "${CMAKE_CURRENT_LIST_DIR}/../.." "${RULES}")
            string(CONCAT status "${name} no longer holds the text of this variant's edit ${i} of ${COUNT}, "
                                 "shown with · for a space and {TAB} {CR} {LF} for those bytes (a run of them "
                                 "within the text may be any such run):\n${shown}\n"
                                 "Update the variant in tests/proof/CMakeLists.txt.\n")
            set(variant "${rules}")
            break()
        endif()
    endforeach()
endif()
file(WRITE "${OUT}" "${variant}")
file(WRITE "${STATUS}" "${status}")
