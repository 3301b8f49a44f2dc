#!/usr/bin/env bash
# Runs a command where a real ALSA sequencer (/dev/snd/seq) exists, so the
# end-to-end MIDI tests also run on machines that have none (containers, CI).
#
# Usage: tools/vm/run-in-vm.sh COMMAND [ARGS...]
#
# If /dev/snd/seq exists here, the command simply runs here (one line on
# stderr says so); VARNELO_VM_FORCE=1 boots the VM all the same.
#
# Otherwise it boots Debian's own kernel (package linux-image-amd64) under
# qemu with software emulation (TCG, no KVM needed) and a small initramfs
# (busybox and the kernel's modules; tools/vm/init is its PID 1). The VM sees
# the host's whole tree through 9p, read-only, under an overlay whose writes
# go to a tmpfs: the command can write anywhere (a build tree's Testing
# folder, say) and the host stays untouched. Fresh /proc, /sys, /dev (with
# /dev/snd/seq and the "Midi Through" client), /dev/pts, /dev/shm and /run are
# mounted; /tmp is the host's, writable through the overlay. The command runs
# in the caller's working folder, with the caller's environment and user, and
# stdin from /dev/null; its stdout and stderr (not terminals, as in CI) come
# back on ours while it runs, and its exit status is ours.
#
# A run of `tools/vm/run-in-vm.sh true` takes about 4 s on an idle 2-core
# machine (the command starts some 3 s into the guest's boot; 5-8 s while the
# machine builds something else); the first run adds 2-3 s to unpack the
# kernel and build the initramfs, which are kept in
# ${XDG_CACHE_HOME:-$HOME/.cache}/varnelo-vm and made anew when the kernel,
# busybox or these scripts change. Reading the host's files is quick; looking
# up many of them is slow (about 1 ms a file over 9p). stdout and stderr come
# back each in order, but lines of the two may swap places.
#
# Settings:
#   VARNELO_VM_TIMEOUT  seconds before the whole VM is stopped (default 1800)
#   VARNELO_VM_MEMORY   guest memory; half of it can hold the overlay's writes
#                       (default 2G)
#   VARNELO_VM_FORCE=1  boot the VM even where /dev/snd/seq exists
#   VARNELO_VM_KERNEL   the version of the kernel to boot, from /boot and
#                       /lib/modules (default: linux-image-amd64's; the
#                       Debian 13 stage boots its host's Debian 12 kernel)
#   VARNELO_VM_SOUND    "late": boot with no sound module loaded, and so with
#                       no sequencer, until the command loads one (as root)
#   VARNELO_VM_CPU      qemu's CPU model (default max, the fastest for the
#                       host's programs; Wine needs qemu64: under max the
#                       guest's kernel kills a Wine process as it starts)
#   VARNELO_VM_SHARE    a host folder the command may write into, seen at the
#                       same path (not under the overlay), so that what it
#                       writes there reaches the host at once
#                       (tools/vm/shared-boot.sh hands jobs over through it)
#
# Exit status: the command's; 124 when the timeout stopped the VM; 125 when
# the VM failed to boot or to start the command.
set -euo pipefail

if [ $# -eq 0 ]; then
    echo "Usage: $0 COMMAND [ARGS...]" >&2
    exit 2
fi

if [ -e /dev/snd/seq ] && [ "${VARNELO_VM_FORCE:-0}" != 1 ] && [ -z "${VARNELO_VM_SOUND:-}" ]; then
    echo "run-in-vm: this machine has /dev/snd/seq; running the command directly" >&2
    exec "$@"
fi

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# On stderr: what it installs is no output of the command.
"$here/../install-deps.sh" vm >&2

die() {
    echo "run-in-vm: $*" >&2
    exit 125
}

# The kernel that linux-image-amd64 currently points at (or the one
# VARNELO_VM_KERNEL names), and its modules.
kernel_version=${VARNELO_VM_KERNEL:-}
if [ -z "$kernel_version" ]; then
    kernel_version=$(dpkg-query -W -f='${Depends}' linux-image-amd64 | grep -o 'linux-image-[^ ,]*' | head -n 1)
    kernel_version=${kernel_version#linux-image-}
fi
kernel=/boot/vmlinuz-$kernel_version
[ -r "$kernel" ] || die "cannot read $kernel"
[ -d "/lib/modules/$kernel_version" ] || die "no modules for $kernel_version in /lib/modules"

# The sequencer with its "Midi Through" client (snd-seq-dummy), a sound card
# (snd-dummy: its PCM devices show whether a test opens one), and what the
# 9p share, the output ports and the overlay need. modprobe resolves their
# dependencies, in the order they must be loaded.
modules=(snd-seq snd-seq-dummy snd-dummy virtio_pci virtio_console 9pnet_virtio 9p overlay)
module_files=$(for module in "${modules[@]}"; do
    modprobe --set-version "$kernel_version" --show-depends "$module"
done | awk '$1 == "insmod" && !seen[$2]++ { print $2 }')

# --- The kernel and initramfs to boot, cached under a key of all that goes
# into them.
cache=${XDG_CACHE_HOME:-${HOME:-/tmp}/.cache}/varnelo-vm
key=$({
    cat "$here/run-in-vm.sh" "$here/init"
    # shellcheck disable=SC2086  # one path a line, none with spaces
    stat -L -c '%n %s %Y' "$kernel" /bin/busybox $module_files
} | sha256sum | cut -c 1-16)
boot=$cache/$key

if [ ! -d "$boot" ]; then
    echo "run-in-vm: preparing the VM for $kernel_version in $cache" >&2
    mkdir -p "$cache"
    staging=$(mktemp -d "$cache/staging.XXXXXX")

    # The kernel, unpacked: qemu starts an uncompressed vmlinux directly (PVH),
    # which spares the emulated CPU 2-3 s of xz at every boot. The bzImage
    # header says where its payload lies; if that is not xz, boot the bzImage.
    setup_sectors=$(od -An -tu1 -j 497 -N 1 "$kernel")
    read -r payload_offset payload_length < <(od -An -tu4 -j 584 -N 8 "$kernel")
    if ! dd if="$kernel" iflag=skip_bytes,count_bytes status=none bs=1M \
        skip=$(((setup_sectors + 1) * 512 + payload_offset)) count="$payload_length" |
        xz -dc --single-stream >"$staging/kernel" 2>/dev/null; then
        cp "$kernel" "$staging/kernel"
    fi

    root=$staging/root
    mkdir -p "$root"/{bin,dev,proc,sys,modules}
    cp /bin/busybox "$root/bin/busybox"
    for applet in $(/bin/busybox --list); do
        [ "$applet" = busybox ] || ln -s busybox "$root/bin/$applet"
    done
    install -m 0755 "$here/init" "$root/init"
    for file in $module_files; do
        name=$(basename "$file")
        # Unpacked here: busybox's insmod takes plain .ko files only.
        case "$name" in
        *.ko.xz) xz -dc "$file" >"$root/modules/${name%.xz}" ;;
        *) cp "$file" "$root/modules/$name" ;;
        esac
        echo "${name%.ko*}.ko" >>"$root/modules/order"
    done
    (cd "$root" && find . | LC_ALL=C sort | cpio --quiet -o -H newc -R 0:0) >"$staging/initramfs.cpio"
    rm -rf "$root"

    # Another run may have built the same meanwhile; then keep that one.
    mv -T "$staging" "$boot" 2>/dev/null || rm -rf "$staging"
    # Those for other kernels or versions of these scripts, unused for a day.
    find "$cache" -mindepth 1 -maxdepth 1 -mtime +0 -exec rm -rf {} +
fi
touch "$boot"

# --- The job: a folder the VM reads through the 9p share.
job=$(mktemp -d /tmp/varnelo-vm.XXXXXX)
qemu_pid='' out_pid='' err_pid=''
cleanup() {
    # shellcheck disable=SC2086  # the unset ones drop out
    [ -n "$qemu_pid$out_pid$err_pid" ] && kill $qemu_pid $out_pid $err_pid 2>/dev/null
    rm -rf "$job"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# The script the VM runs with bash from the host's own tree: the caller's
# environment, working folder, user and command, quoted for that same bash.
{
    while read -r name; do
        case "$name" in
        BASHOPTS | SHELLOPTS | BASH_EXECUTION_STRING | PWD | OLDPWD | SHLVL | _) ;;
        *) printf 'export %s=%q\n' "$name" "${!name}" ;;
        esac
    done < <(compgen -e)
    printf 'cd -- %q || exit 125\n' "$PWD"
    printf 'exec'
    if [ "$(id -u)" -ne 0 ]; then
        groups=$(id -G)
        printf ' setpriv --reuid=%s --regid=%s --groups=%s --' "$(id -u)" "$(id -g)" "${groups// /,}"
    fi
    printf ' %q' "$@"
    printf '\n'
} >"$job/run"

# The command's stdout and stderr arrive in two files that qemu writes as
# the guest writes (a file never makes qemu hold data back, so none is lost at
# power-off); tail copies them to ours until qemu has gone.
: >"$job/stdout"
: >"$job/stderr"
: >"$job/console.log"

share_options=() share_argument=
if [ -n "${VARNELO_VM_SHARE:-}" ]; then
    share=$(cd "$VARNELO_VM_SHARE" && pwd) || die "no folder $VARNELO_VM_SHARE to share"
    share_options=(-virtfs "local,path=$share,mount_tag=varneloshare,security_model=none")
    share_argument=" varnelo_share=$share"
fi

timeout=${VARNELO_VM_TIMEOUT:-1800}
# Chosen for a quick emulated boot: qboot goes straight to the kernel and
# prints nothing; on q35 the virtio devices use MSI-X, sparing the slow ACPI
# interrupt routing of the older pc machine; cryptomgr.notests skips the
# kernel's crypto self-tests. -cpu max runs the host's programs much faster
# than the default CPU (SSE4, AVX, SHA), but Wine does not start on it.
timeout -k 10 "$timeout" qemu-system-x86_64 \
    -nodefaults -no-user-config -nographic -monitor none \
    -machine q35 -accel tcg,thread=multi -cpu "${VARNELO_VM_CPU:-max}" -smp 2 -m "${VARNELO_VM_MEMORY:-2G}" \
    -bios /usr/share/qemu/qboot.rom -no-reboot \
    -kernel "$boot/kernel" -initrd "$boot/initramfs.cpio" \
    -append "console=ttyS0 quiet mitigations=off cryptomgr.notests panic=-1 varnelo_job=$job varnelo_hostname=$(uname -n) varnelo_sound=${VARNELO_VM_SOUND:-}$share_argument" \
    -virtfs local,path=/,mount_tag=hostroot,security_model=none,readonly=on,multidevs=remap \
    "${share_options[@]}" \
    -serial "file:$job/console.log" \
    -device virtio-serial-pci \
    -chardev "file,id=stdout,path=$job/stdout,append=on" \
    -device virtserialport,chardev=stdout,name=varnelo.stdout \
    -chardev "file,id=stderr,path=$job/stderr,append=on" \
    -device virtserialport,chardev=stderr,name=varnelo.stderr \
    </dev/null 2>"$job/qemu.log" &
qemu_pid=$!
tail -n +1 -s 0.1 -f --pid="$qemu_pid" "$job/stdout" &
out_pid=$!
tail -n +1 -s 0.1 -f --pid="$qemu_pid" "$job/stderr" >&2 &
err_pid=$!
qemu_status=0
wait "$qemu_pid" || qemu_status=$?
qemu_pid=
wait "$out_pid" "$err_pid" || true
out_pid='' err_pid=''

console=$job/console.log
status=$(sed -n "s|.*varnelo-vm-exit:$job: \([0-9]*\).*|\1|p" "$console" | tail -n 1)
[ -n "$status" ] && exit "$status"

failure=$(sed -n "s|.*varnelo-vm-fail:$job: \([^\r]*\).*|\1|p" "$console" | tail -n 1)
if [ -n "$failure" ]; then
    echo "run-in-vm: the VM could not start the command: $failure" >&2
elif [ "$qemu_status" -eq 124 ]; then
    echo "run-in-vm: stopped the VM after VARNELO_VM_TIMEOUT=$timeout s" >&2
else
    echo "run-in-vm: the VM ended (qemu status $qemu_status) without reporting the command's status" >&2
fi
if [ -s "$job/qemu.log" ]; then
    echo "run-in-vm: qemu said:" >&2
    sed 's/^/  | /' "$job/qemu.log" >&2
fi
if [ -s "$console" ]; then
    echo "run-in-vm: last lines of the VM's console:" >&2
    tail -n 30 "$console" | tr -d '\r' | sed 's/^/  | /' >&2
fi
[ "$qemu_status" -eq 124 ] && exit 124
exit 125
