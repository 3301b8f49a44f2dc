# shellcheck shell=bash
# A minimal Debian tree to install a package into and run it in with chroot,
# as on a fresh machine of that release (sourced; needs root).
#
# The tree is made once by debootstrap --variant=minbase from the Debian
# mirror that this machine's apt sources name (tools/debian_apt.sh's
# debian_mirror; where they name none, it says so and stops) and kept in
# ${XDG_CACHE_HOME:-$HOME/.cache}/varnelo-debian/SUITE-KEY, KEY being of
# debootstrap's version and command line; trees of another key unused for a
# day are removed. Every run works on an overlay of the kept tree whose
# writes go to the caller's scratch folder, so each run starts from the same
# tree and a failed one leaves nothing in it. Kept from run to run are only
# apt's index, brought up to date at the start of each run (one look at the
# mirror's Release file while it has not changed), and the packages apt
# fetched, so a second run downloads no package.
#
# enter_tree SUITE (needs $work, a scratch folder; DISPLAY, where it is set,
# is passed on) mounts the overlay at $root with /proc, the host's /dev, the
# host's /tmp/.X11-unix where there is one (read-only: the X server of
# virtual_display.sh; not where tree_x11=own, for X servers of the tree's
# own) and the kept packages, and sets in_tree, the command
# that runs a program in the tree with a plain environment ("${in_tree[@]}"
# PROGRAM ARGS...; it execs, so a program started in the background keeps
# the PID that $! names). leave_tree unmounts everything enter_tree mounted;
# it fails, saying what, when anything is still mounted under $work (the
# caller must then not remove $work: a bind of /dev or /tmp/.X11-unix lies
# under it). A run that changes the kept tree (makes it, brings its index up
# to date, removes old ones) holds the cache's lock alone; a run in the
# overlay shares it with the others in theirs, which never change the tree
# beneath them: a run that finds others inside leaves the index as they
# found it, fresh from the first of them, instead of waiting for them all to
# leave (the Debian 13 stage stays some ten minutes). A caller in a mount
# namespace of its own (unshare --mount) leaves no mount behind even when it
# is killed before it can call leave_tree.

# shellcheck source=../debian_apt.sh
source "$(dirname "${BASH_SOURCE[0]}")/../debian_apt.sh"

tree_mounts=()

# Mounts one file system for the tree and remembers it for leave_tree.
tree_mount() {
    local target=${*: -1}
    mount "$@" || return 1
    tree_mounts+=("$target")
}

# Unmounts what tree_mount mounted, last first.
tree_unmount_all() {
    local i
    for ((i = ${#tree_mounts[@]} - 1; i >= 0; i--)); do
        umount "${tree_mounts[i]}" || umount -l "${tree_mounts[i]}"
    done
    tree_mounts=()
}

# What is mounted under a folder, one mount point a line.
mounted_under() {
    findmnt -rn -o TARGET | awk -v prefix="$1/" 'index($0 "/", prefix) == 1'
}

# Mounts what programs in a tree need: /proc, and the host's /dev.
tree_mount_system() {
    tree_mount -t proc proc "$1/proc" && tree_mount --bind /dev "$1/dev"
}

# The script debootstrap is to make SUITE with, or nothing for its own: a
# suite this debootstrap has no script for (Debian testing's, named after the
# release it is not yet) is made by unstable's.
tree_script() {
    [ -e "/usr/share/debootstrap/scripts/$1" ] || echo /usr/share/debootstrap/scripts/sid
}

# The key of SUITE's kept tree: of debootstrap's version and command line,
# where the mirror counts only if VARNELO_DEBIAN_MIRROR names one (a tree made
# from the machine's own mirror is kept when the machine's sources change, and
# its index follows the mirror it was made from). A suite made by unstable's
# script (tree_script) says so too; the line of any other is as it was before
# unstable's script was ever named, so that trees already kept stay in use.
tree_key() {
    local line
    # shellcheck disable=SC2016 # dpkg-query's own format
    line="debootstrap $(dpkg-query -W -f='${Version}' debootstrap) --variant=minbase $1 ${VARNELO_DEBIAN_MIRROR:-}"
    [ -z "$(tree_script "$1")" ] || line+=" $(tree_script "$1")"
    echo "$line" | sha256sum | cut -c 1-16
}

# Makes the kept tree of SUITE if it is missing; sets $tree.
tree_make() {
    local suite=$1 cache staging mirror
    cache=${XDG_CACHE_HOME:-${HOME:-/tmp}/.cache}/varnelo-debian
    tree=$cache/$suite-$(tree_key "$suite")
    [ -d "$tree" ] && return 0
    mirror=$(debian_mirror) || {
        echo "debian-tree: no Debian mirror to make the $suite tree from"
        return 1
    }

    echo "debian-tree: making a minimal Debian $suite tree from $mirror in $tree (kept for later runs)"
    local started=$SECONDS script
    script=$(tree_script "$suite")
    staging=$(mktemp -d "$cache/staging.XXXXXX")
    # shellcheck disable=SC2086 # the script, where there is one, is one word
    if ! debootstrap --variant=minbase "$suite" "$staging/tree" "$mirror" $script >"$staging/debootstrap.log" 2>&1; then
        echo "debian-tree: debootstrap failed:"
        tail -n 30 "$staging/debootstrap.log"
        tree_discard "$staging"
        return 1
    fi
    mv -T "$staging/tree" "$tree" && rm -rf "$staging"
    echo "debian-tree: debootstrap took $((SECONDS - started)) s"
}

# Removes a folder of the cache (a debootstrap that was stopped may have left
# its mounts in it: those are unmounted first), unless something is still
# mounted in it.
tree_discard() {
    local left
    mounted_under "$1" | tac | xargs -r -d '\n' umount
    left=$(mounted_under "$1")
    if [ -n "$left" ]; then
        echo "debian-tree: not removing $1, which still has mounted: $left"
        return 1
    fi
    rm -rf --one-file-system "$1"
}

# Takes the cache's lock (held on $tree_lock until it is closed), clears
# what a run stopped while it made a tree left behind, and makes the kept
# tree of SUITE if it is missing; sets $tree.
tree_lock_and_make() {
    local cache old
    cache=${XDG_CACHE_HOME:-${HOME:-/tmp}/.cache}/varnelo-debian
    mkdir -p "$cache/archives/partial"
    exec {tree_lock}>"$cache/lock"
    flock "$tree_lock"
    for old in "$cache"/staging.*; do
        [ -d "$old" ] && tree_discard "$old"
    done
    tree_make "$1"
}

# make_tree SUITE makes the kept tree of SUITE if it is missing, under the
# cache's lock, and nothing more: so that it can be made ahead of the run
# that enters it, beside other work (debootstrap mostly waits for the mirror).
# A tree already kept is left as it is at once, without the lock, which runs
# inside the trees hold for as long as they stay (a kept tree appears whole,
# moved into place by the run that made it).
make_tree() {
    local status cache
    cache=${XDG_CACHE_HOME:-${HOME:-/tmp}/.cache}/varnelo-debian
    [ -d "$cache/$1-$(tree_key "$1")" ] && return 0
    tree_lock_and_make "$1"
    status=$?
    exec {tree_lock}>&-
    return $status
}

# shellcheck disable=SC2154 # $work is the caller's.
enter_tree() {
    local suite=$1 cache old
    cache=${XDG_CACHE_HOME:-${HOME:-/tmp}/.cache}/varnelo-debian

    in_tree=(env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8
        DEBIAN_FRONTEND=noninteractive ${DISPLAY:+DISPLAY="$DISPLAY"} chroot)

    # Others inside the kept tree already (they hold the lock shared): in
    # with them, the tree as it is. Otherwise (or where the tree is missing)
    # alone, to make it or bring it up to date first.
    mkdir -p "$cache/archives/partial"
    exec {tree_lock}>"$cache/lock"
    local alone=1
    if ! flock -n -x "$tree_lock"; then
        flock -s "$tree_lock"
        tree=$cache/$suite-$(tree_key "$suite")
        if [ -d "$tree" ]; then
            alone=0
        else
            exec {tree_lock}>&-
        fi
    fi
    if [ $alone = 1 ]; then
        [ -n "${tree_lock:-}" ] && exec {tree_lock}>&-
        tree_lock_and_make "$suite" || return 1
        touch "$tree"
        for old in "$cache/$suite"-*; do
            [ "$old" != "$tree" ] && [ -n "$(find "$old" -maxdepth 0 -mtime +0)" ] && tree_discard "$old"
        done

        # apt's index, in the kept tree itself: only it changes there. A
        # mirror that keeps a suite as it was on a day (a snapshot) serves
        # a Release file whose Valid-Until has passed (testing's and
        # unstable's have one; a stable release's has none), which apt
        # would refuse.
        echo 'Acquire::Check-Valid-Until "false";' >"$tree/etc/apt/apt.conf.d/90varnelo-snapshot"
        tree_mount_system "$tree" || return 1
        tree_mount --bind "$cache/archives" "$tree/var/cache/apt/archives" || return 1
        "${in_tree[@]}" "$tree" apt-get update -q >"$work/apt-update.log" 2>&1
        local status=$?
        tree_unmount_all
        if [ $status != 0 ]; then
            echo "debian-tree: apt-get update failed in $tree:"
            cat "$work/apt-update.log"
            return 1
        fi
        # Others may come in now.
        flock -s "$tree_lock"
    fi

    root=$work/root
    mkdir -p "$root" "$work/upper" "$work/overlay-work"
    tree_mount -t overlay overlay -o "lowerdir=$tree,upperdir=$work/upper,workdir=$work/overlay-work" "$root" || return 1
    tree_mount_system "$root" || return 1
    # The kept packages: written to by a run alone; beside others, read
    # through an overlay of their own (apt locks the folder it downloads
    # into, and another run's apt holds that lock), what it fetches lost.
    if [ $alone = 1 ]; then
        tree_mount --bind "$cache/archives" "$root/var/cache/apt/archives" || return 1
    else
        mkdir -p "$work/archives-upper" "$work/archives-work"
        tree_mount -t overlay overlay -o "lowerdir=$cache/archives,upperdir=$work/archives-upper,workdir=$work/archives-work" \
            "$root/var/cache/apt/archives" || return 1
    fi
    if [ -d /tmp/.X11-unix ] && [ "${tree_x11:-}" != own ]; then
        mkdir -p "$root/tmp/.X11-unix"
        tree_mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix" || return 1
        mount -o remount,bind,ro "$root/tmp/.X11-unix" || return 1
    fi
    in_tree+=("$root")
}

leave_tree() {
    local left
    tree_unmount_all
    [ -n "${tree_lock:-}" ] && exec {tree_lock}>&-
    tree_lock=
    left=$(mounted_under "$work")${tree:+$(mounted_under "$tree")}
    [ -z "$left" ] && return 0
    echo "debian-tree: still mounted: $left"
    return 1
}
