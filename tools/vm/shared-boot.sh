#!/usr/bin/env bash
# One VM boot (tools/vm/run-in-vm.sh) shared by several test commands, each
# still run in a process of its own, one after another, so that ctest reports
# each as a test of its own and none sees another's processes. The tests
# register it as a CTest fixture (tests/CMakeLists.txt): "start" as its set-up,
# "run" for each test, "stop" as its clean-up.
#
# Usage:
#   tools/vm/shared-boot.sh start FOLDER
#       boots the VM in the background and returns once it takes jobs; FOLDER
#       (made anew) is shared with it: the jobs, their output and status go
#       through it. Where this machine has /dev/snd/seq (and VARNELO_VM_FORCE
#       is not 1) nothing is booted and the commands run here.
#   tools/vm/shared-boot.sh run FOLDER LIMIT COMMAND [ARGS...]
#       runs the command in that VM, in the caller's working folder and with
#       its environment (as run-in-vm.sh does), for at most LIMIT seconds; its
#       output comes back on ours while it runs, its exit status is ours (124
#       at the limit). Without a started boot it boots a VM of its own.
#   tools/vm/shared-boot.sh stop FOLDER
#       ends the VM and waits for it.
#
# In the VM, "serve FOLDER" takes the jobs in the order they came. A boot
# that gets no job for 30 minutes ends itself (a ctest run that was stopped
# before its clean-up).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
command=${1:-}
folder=${2:-}
[ -n "$folder" ] || {
    echo "Usage: $0 start|run|stop FOLDER ..." >&2
    exit 2
}

# The VM's runner is alive.
vm_runs() { [ -s "$folder/vm.pid" ] && kill -0 "$(cat "$folder/vm.pid")" 2>/dev/null; }

vm_log() {
    echo "shared-boot: the VM's own output:"
    sed 's/^/  | /' "$folder/vm.log" 2>/dev/null || true
}

case "$command" in
start)
    rm -rf "$folder"
    mkdir -p "$folder/jobs"
    if [ -e /dev/snd/seq ] && [ "${VARNELO_VM_FORCE:-0}" != 1 ]; then
        echo "shared-boot: this machine has /dev/snd/seq; the tests run here"
        touch "$folder/here"
        exit 0
    fi
    # A session of its own, so that it outlives this set-up's process.
    VARNELO_VM_SHARE=$folder VARNELO_VM_TIMEOUT=${VARNELO_VM_TIMEOUT:-14400} \
        setsid "$here/run-in-vm.sh" bash "$here/shared-boot.sh" serve "$folder" </dev/null >"$folder/vm.log" 2>&1 &
    echo $! >"$folder/vm.pid"
    end=$((SECONDS + 300))
    until [ -e "$folder/serving" ]; do
        if ! vm_runs || [ $SECONDS -ge $end ]; then
            echo "shared-boot: the VM did not come up"
            vm_log
            exit 1
        fi
        sleep 0.2
    done
    echo "shared-boot: the VM takes jobs (in $folder)"
    ;;

serve)
    touch "$folder/serving"
    idle_since=$SECONDS
    while [ ! -e "$folder/stop" ]; do
        # The jobs are named by the time they came, so that they sort in order.
        job=$(find "$folder/jobs" -maxdepth 1 -name '*.job' | LC_ALL=C sort | head -n 1)
        if [ -z "$job" ]; then
            [ $((SECONDS - idle_since)) -ge 1800 ] && {
                echo "shared-boot: no job for 30 minutes; ending"
                exit 1
            }
            sleep 0.2
            continue
        fi
        name=${job%.job}
        mv "$job" "$name.running"
        status=0
        bash "$name.running" >"$name.out" 2>&1 </dev/null || status=$?
        echo "$status" >"$name.status.new"
        mv "$name.status.new" "$name.status"
        idle_since=$SECONDS
    done
    ;;

run)
    limit=${3:?a time limit in seconds}
    shift 3
    if [ -e "$folder/here" ]; then
        exec timeout -k 10 "$limit" "$@"
    fi
    if ! vm_runs; then
        echo "shared-boot: no shared VM in $folder; booting one for this command alone"
        exec env VARNELO_VM_TIMEOUT="$limit" "$here/run-in-vm.sh" "$@"
    fi

    name=$folder/jobs/$(date +%s%N)-$$
    # The script the job runs: the caller's environment, working folder and
    # command, as tools/vm/run-in-vm.sh writes its own.
    {
        while read -r variable; do
            case "$variable" in
            BASHOPTS | SHELLOPTS | BASH_EXECUTION_STRING | PWD | OLDPWD | SHLVL | _) ;;
            *) printf 'export %s=%q\n' "$variable" "${!variable}" ;;
            esac
        done < <(compgen -e)
        printf 'cd -- %q || exit 125\n' "$PWD"
        printf 'exec timeout -k 10 %q' "$limit"
        printf ' %q' "$@"
        printf '\n'
    } >"$name.new"
    mv "$name.new" "$name.job"

    # Its output as it comes, until its status is there (or the VM has gone);
    # tail reads what is left once its watched process has gone.
    until [ -e "$name.out" ] || [ -e "$name.status" ] || ! vm_runs; do sleep 0.2; done
    touch "$name.out"
    sleep 1000000 &
    watched=$!
    tail -n +1 -s 0.2 -f --pid="$watched" "$name.out" &
    tail_pid=$!
    trap 'kill "$watched" "$tail_pid" 2>/dev/null || true' EXIT
    until [ -e "$name.status" ] || ! vm_runs; do sleep 0.2; done
    kill "$watched"
    wait "$tail_pid" || true
    if [ ! -e "$name.status" ]; then
        echo "shared-boot: the VM ended before the command did"
        vm_log
        exit 125
    fi
    exit "$(cat "$name.status")"
    ;;

stop)
    [ -e "$folder/here" ] && exit 0
    touch "$folder/stop"
    end=$((SECONDS + 60))
    while vm_runs && [ $SECONDS -lt $end ]; do sleep 0.2; done
    if vm_runs; then
        echo "shared-boot: the VM did not end; stopping it"
        kill "$(cat "$folder/vm.pid")" 2>/dev/null || true
    fi
    # Not the commands' status: each test has reported its own.
    exit 0
    ;;

*)
    echo "Usage: $0 start|run|stop FOLDER ..." >&2
    exit 2
    ;;
esac
