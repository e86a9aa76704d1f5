# CPack reads this once per package it makes: each takes its own components.
if(CPACK_GENERATOR STREQUAL "DEB")
    set(CPACK_COMPONENTS_ALL program debian)
elseif(CPACK_GENERATOR STREQUAL "TGZ")
    set(CPACK_COMPONENTS_ALL program docs)
endif()

# Each file is stamped with the time the build took from the sources
# (packaging/CMakeLists.txt), unless SOURCE_DATE_EPOCH is set for cpack.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
    set(ENV{SOURCE_DATE_EPOCH} ${CPACK_LISTFILTER_SOURCE_DATE_EPOCH})
endif()
