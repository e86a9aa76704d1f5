# Stops wine once the Windows tests have run: the cleanup of what
# start-wine.cmake set up, so that nothing of the prefix (WINEPREFIX) is
# left running or in the temporary folder when the run returns.  Left
# alone, the server and wine's services (services.exe, winedevice.exe,
# svchost.exe, plugplay.exe...) run on for most of a minute after the
# last case, some of them started only after it, and the server's folder
# stays behind: wine makes it in a fresh folder of TMPDIR (or /tmp), whose
# name the prefix records in its file "wineserver".
#
# The processes of the prefix are wine's programs (the files in the folder
# of the wineserver binary) that carry the prefix in their environment.
# "wineserver -k" kills the server and every process connected to it; one
# that had not yet connected would start a server of its own, so the kill
# is repeated until none is found twice in a row, 0.1 s apart (where some
# are still found after 10 s, they are killed and the test fails).  The
# killed have no parent but init, which reaps them a second or so later:
# until then ps shows each as <defunct>, so the script waits for that too.
# Then the server's folder goes: the one the server ran in, and the one
# the prefix records, with the record itself, so that the next start makes
# a fresh one.
find_program(wineserver NAMES wineserver PATHS /usr/lib/wine REQUIRED)
file(REAL_PATH "${wineserver}" wine_programs)
get_filename_component(wine_programs "${wine_programs}" DIRECTORY)
if("$ENV{WINEPREFIX}" STREQUAL "")
    message(FATAL_ERROR "WINEPREFIX is not set: the prefix to stop is not known")
endif()
set(steps [=[
    prefix=$1 wineserver=$2 programs=$3
    # started PID: sets start to when the process PID started, or to
    # nothing once it has gone.
    started() {
        local stat fields
        start=
        read -r stat 2>/dev/null <"/proc/$1/stat" || return 0
        read -ra fields <<<"${stat##*) }"
        start=${fields[19]}
    }
    # Sets found to the processes of the prefix; each is kept in seen too,
    # with its start.
    declare -A seen
    of_prefix() {
        local environment pid
        found=()
        for environment in $(grep -lsxzF "WINEPREFIX=$prefix" /proc/[0-9]*/environ); do
            pid=${environment#/proc/}
            pid=${pid%/environ}
            case $(readlink "/proc/$pid/exe") in
            "$programs"/*)
                found+=("$pid")
                started "$pid"
                seen[$pid]=$start
                ;;
            esac
        done
    }
    # The folder a server of the prefix runs in.
    folders=()
    of_prefix
    for pid in "${found[@]}"; do
        case $(readlink "/proc/$pid/exe") in
        */wineserver*) folders+=("$(readlink "/proc/$pid/cwd")") ;;
        esac
    done
    for ((try = 0; try < 100; try++)); do
        "$wineserver" -k 2>/dev/null
        "$wineserver" -w
        of_prefix
        sleep 0.1
        [ ${#found[@]} -eq 0 ] && of_prefix && [ ${#found[@]} -eq 0 ] && break
    done
    status=0
    if [ ${#found[@]} -ne 0 ]; then
        echo "processes of $prefix run on after 10 s of wineserver -k, and are killed:"
        ps -o pid,args -p "$(IFS=,; echo "${found[*]}")"
        kill -KILL "${found[@]}" 2>/dev/null
        status=1
    fi
    for ((try = 0; try < 50; try++)); do
        left=0
        for pid in "${!seen[@]}"; do
            started "$pid"
            [ "$start" = "${seen[$pid]}" ] && left=1 && break
        done
        [ $left -eq 0 ] && break
        sleep 0.1
    done
    # And the folder the prefix records.
    if [ -f "$prefix/wineserver" ]; then
        recorded=${TMPDIR:-/tmp}/$(cat "$prefix/wineserver")
        [ -d "$recorded" ] && [ -O "$recorded" ] && folders+=("$recorded")
        rm -f "$prefix/wineserver"
    fi
    for folder in "${folders[@]}"; do
        [ -n "$folder" ] || continue
        rm -rf "$folder"
        # The fresh folder that held it, now empty.
        case $(basename "$(dirname "$folder")") in
        wine-??????) rmdir "$(dirname "$folder")" 2>/dev/null ;;
        esac
        if [ -e "$folder" ]; then
            echo "$folder cannot be removed"
            status=1
        fi
    done
    exit $status
]=])
execute_process(COMMAND bash -c "${steps}" bash "$ENV{WINEPREFIX}" "${wineserver}" "${wine_programs}"
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "wine did not stop cleanly (${result})")
endif()
message(STATUS "wine stopped: no process of $ENV{WINEPREFIX} runs, and its server's folder is gone")
