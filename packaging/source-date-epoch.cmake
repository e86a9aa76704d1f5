# The time the packages and the Windows .exe are stamped with, taken from
# the sources rather than the clock, so that two builds of the same sources
# give the same bytes.

# rfc2822_epoch(VARIABLE DATE): sets VARIABLE to DATE, written as a Debian
# changelog dates its entries ("Tue, 22 Dec 2026 08:00:00 +0000"), in
# seconds since 1970-01-01 00:00 UTC; to "" when DATE is not of that form.
function(rfc2822_epoch variable date)
    set(${variable} "" PARENT_SCOPE)
    set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
    string(REGEX REPLACE "^[A-Z][a-z][a-z], +" "" date "${date}")
    if(NOT date MATCHES "^([0-9]?[0-9]) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ([0-9][0-9]):([0-9][0-9]):([0-9][0-9]) ([+-])([0-9][0-9])([0-9][0-9])$")
        return()
    endif()
    list(FIND months ${CMAKE_MATCH_2} month)
    if(month EQUAL -1)
        return()
    endif()
    set(day ${CMAKE_MATCH_1})
    set(year ${CMAKE_MATCH_3})
    math(EXPR clock "${CMAKE_MATCH_4} * 3600 + ${CMAKE_MATCH_5} * 60 + ${CMAKE_MATCH_6}")
    math(EXPR offset "${CMAKE_MATCH_7}(${CMAKE_MATCH_8} * 3600 + ${CMAKE_MATCH_9} * 60)")
    # Days since 1970-01-01, with years counted from March so that a leap
    # day is the last day of its year: 719468 is the day number of
    # 1970-01-01 in that count, which starts on 0000-03-01.
    if(month LESS 2)
        math(EXPR year "${year} - 1")
        math(EXPR month "${month} + 10")
    else()
        math(EXPR month "${month} - 2")
    endif()
    math(EXPR days "365 * ${year} + ${year} / 4 - ${year} / 100 + ${year} / 400
                    + (153 * ${month} + 2) / 5 + ${day} - 1 - 719468")
    math(EXPR seconds "${days} * 86400 + ${clock} - ${offset}")
    set(${variable} ${seconds} PARENT_SCOPE)
endfunction()

# source_date_epoch(VARIABLE SOURCE_DIR): sets VARIABLE to the time, in
# seconds since 1970 UTC, that a build of SOURCE_DIR stamps its outputs with
# and VARIABLE_FROM to where that time comes from: SOURCE_DATE_EPOCH when
# the environment sets it; otherwise the time of the last commit when
# SOURCE_DIR is the top of a git work tree (it holds .git); otherwise the
# date of the latest entry of packaging/changelog.  A work tree whose last
# commit git cannot give stops the configure step: the stamp never falls
# back to the changelog's date silently.
function(source_date_epoch variable source_dir)
    if(DEFINED ENV{SOURCE_DATE_EPOCH})
        # A malformed value stops the build, as reproducible-builds practice
        # asks: taken as it stands, an empty one would stamp the man page
        # with the clock's date and fail only when the packages are made.
        # The largest is the last second of the year 9999.
        if(NOT "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$" OR "$ENV{SOURCE_DATE_EPOCH}" GREATER 253402300799)
            message(FATAL_ERROR "SOURCE_DATE_EPOCH is '$ENV{SOURCE_DATE_EPOCH}', not a number of seconds "
                                "since 1970-01-01 00:00 UTC: set it to one, or unset it")
        endif()
        set(${variable} "$ENV{SOURCE_DATE_EPOCH}" PARENT_SCOPE)
        set(${variable}_FROM "SOURCE_DATE_EPOCH" PARENT_SCOPE)
        return()
    endif()
    # Only SOURCE_DIR's own repository: sources unpacked inside another
    # work tree (a build folder, say) are not its last commit.
    if(EXISTS ${source_dir}/.git)
        find_program(LISTFILTER_GIT git)
        if(NOT LISTFILTER_GIT)
            message(FATAL_ERROR "${source_dir} is a git work tree, whose packages are stamped with "
                                "the time of its last commit, but git is not installed: install git, "
                                "or set SOURCE_DATE_EPOCH")
        endif()
        # git refuses a repository another user owns (root building a
        # user's clone, a container over a mounted checkout) unless told it
        # is safe.  This build already runs the tree's own CMake code, so
        # reading its last commit trusts it no further.
        set(git ${LISTFILTER_GIT} -c safe.directory=* -C ${source_dir})
        execute_process(COMMAND ${git} log -1 --format=%ct
                        OUTPUT_VARIABLE time ERROR_VARIABLE error RESULT_VARIABLE result
                        OUTPUT_STRIP_TRAILING_WHITESPACE)
        if(result EQUAL 0)
            execute_process(COMMAND ${git} rev-parse --absolute-git-dir
                            OUTPUT_VARIABLE git_dir ERROR_VARIABLE error RESULT_VARIABLE result
                            OUTPUT_STRIP_TRAILING_WHITESPACE)
        endif()
        if(NOT result EQUAL 0 OR NOT time MATCHES "^[0-9]+$")
            string(STRIP "${error}" error)
            message(FATAL_ERROR "${source_dir} is a git work tree, whose packages are stamped with "
                                "the time of its last commit, but git cannot give it:\n${error}\n"
                                "Set SOURCE_DATE_EPOCH to stamp them with another time.")
        endif()
        # A new commit moves the time: configure again then.
        if(EXISTS ${git_dir}/logs/HEAD)
            set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${git_dir}/logs/HEAD)
        endif()
        set(${variable} ${time} PARENT_SCOPE)
        set(${variable}_FROM "the last commit" PARENT_SCOPE)
        return()
    endif()
    set(changelog ${source_dir}/packaging/changelog)
    file(STRINGS ${changelog} trailer REGEX "^ -- " LIMIT_COUNT 1)
    if(trailer MATCHES ">  (.*)$")
        rfc2822_epoch(time "${CMAKE_MATCH_1}")
    endif()
    if(NOT time)
        message(FATAL_ERROR "${changelog}: the latest entry ends in '${trailer}', "
                            "not ' -- Name <address>  Day, DD Mon YYYY HH:MM:SS +ZZZZ'")
    endif()
    set(${variable} ${time} PARENT_SCOPE)
    set(${variable}_FROM "packaging/changelog" PARENT_SCOPE)
endfunction()
