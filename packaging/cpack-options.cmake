# CPack reads this once per package it makes: each takes its own components.
if(CPACK_GENERATOR STREQUAL "DEB")
    set(CPACK_COMPONENTS_ALL program debian)
elseif(CPACK_GENERATOR STREQUAL "TGZ")
    set(CPACK_COMPONENTS_ALL program docs)
endif()

# Each file is stamped with the time the configure step took from the
# sources (packaging/CMakeLists.txt), whatever SOURCE_DATE_EPOCH says when
# the packages are made: the man page's date was filled in with that time,
# and one package must not carry two.
set(ENV{SOURCE_DATE_EPOCH} ${CPACK_LISTFILTER_SOURCE_DATE_EPOCH})
