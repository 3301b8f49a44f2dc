# shellcheck shell=bash
# What the scripts that use Debian's archive share (sourced): the Debian
# mirror this machine's apt is set up with, and apt commands that wait their
# turn where another program holds apt's or dpkg's lock.
#
# debian_mirror prints the mirror: the first URI of a "deb" entry, in
# /etc/apt/sources.list, /etc/apt/sources.list.d/*.list (one line an entry)
# or /etc/apt/sources.list.d/*.sources (deb822 stanzas), whose suites include
# this machine's own Debian release (VERSION_CODENAME of /etc/os-release):
# so neither Debian's security archive (bookworm-security) nor another
# vendor's archive (cloud-sdk-bookworm, nodistro) is taken for it. Where the
# sources name none, it says so on stderr and fails: nothing is fetched from
# a mirror the machine was not set up with. VARNELO_DEBIAN_MIRROR names
# another mirror instead, for a machine whose apt reads a proxy of its own.
#
# apt_quietly DESCRIPTION COMMAND [ARGS...] runs an apt or dpkg command as
# the install scripts do: one line says what it does, its output goes to a
# log that is shown only where it fails; where it fetched or set up packages,
# one more line counts them. While another program holds a lock
# of apt's or dpkg's, it says so on one line, naming that program, and waits
# (VARNELO_APT_WAIT seconds at most, 600 unless set); then it fails naming
# the program that still holds it. A command that failed for a lock taken
# after it was looked at waits and runs again.

# The locks apt and dpkg take (fcntl locks, which /proc/locks lists): the
# dpkg frontend's and dpkg's own, the package index's and the download
# folder's.
apt_lock_files=(/var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock /var/cache/apt/archives/lock)

# Prints "FILE PID COMMAND LINE" for the first lock of apt_lock_files that a
# process holds; nothing where none is held. /proc/locks names a file by its
# device (major:minor, in hex) and inode.
apt_lock_holder() {
    local file id pid
    for file in "${apt_lock_files[@]}"; do
        [ -e "$file" ] || continue
        # shellcheck disable=SC2016 # awk's own fields
        id=$(stat -c '%Hd %Ld %i' "$file" | awk '{ printf "%02x:%02x:%s", $1, $2, $3 }')
        pid=$(awk -v id="$id" '$(NF - 2) == id && $(NF - 3) > 0 { print $(NF - 3); exit }' /proc/locks)
        [ -n "$pid" ] || continue
        echo "$file $pid $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null || echo '(gone)')"
        return 0
    done
}

# Waits until no process holds a lock of apt's or dpkg's: says so on one line
# where it must wait, and fails, naming the holder, after VARNELO_APT_WAIT s.
apt_wait_turn() {
    local limit=${VARNELO_APT_WAIT:-600} holder said='' end file pid command
    end=$((SECONDS + limit))
    while holder=$(apt_lock_holder) && [ -n "$holder" ]; do
        read -r file pid command <<<"$holder"
        if [ $SECONDS -ge "$end" ]; then
            echo "apt: gave up after $limit s: $file is still held by process $pid ($command); end it, or wait for it and run this again" >&2
            return 1
        fi
        if [ -z "$said" ]; then
            echo "apt: waiting for process $pid ($command), which holds $file (up to $limit s)" >&2
            said=yes
        fi
        sleep 1
    done
    return 0
}

apt_quietly() {
    local what=$1 log status
    shift
    log=$(mktemp)
    echo "apt: $what"
    while :; do
        apt_wait_turn || {
            rm -f "$log"
            return 1
        }
        status=0
        "$@" >"$log" 2>&1 </dev/null || status=$?
        [ $status = 0 ] && break
        # Another program took a lock between the look and the command.
        grep -qE 'Could not get lock|Unable to acquire the dpkg frontend lock|Unable to lock' "$log" || break
    done
    if [ $status != 0 ]; then
        tail -n 40 "$log" >&2
        echo "apt: failed ($*; its last lines are above)" >&2
    else
        local fetched set_up
        fetched=$(grep -c '^Get:' "$log" || true)
        set_up=$(grep -c '^Setting up ' "$log" || true)
        [ "$fetched$set_up" = 00 ] || echo "apt: fetched $fetched files and set up $set_up packages"
    fi
    rm -f "$log"
    return $status
}

# The mirror's URI (see above) on stdout.
debian_mirror() {
    if [ -n "${VARNELO_DEBIAN_MIRROR:-}" ]; then
        echo "$VARNELO_DEBIAN_MIRROR"
        return 0
    fi
    # debian_apt_root stands for / where the sources are read (a check points it at a tree of its own).
    local root=${debian_apt_root:-} release mirror file sources=()
    # shellcheck disable=SC1091 # the machine's own
    release=$(. "$root/etc/os-release" 2>/dev/null && echo "${VERSION_CODENAME:-}")
    [ -e "$root/etc/apt/sources.list" ] && sources+=("$root/etc/apt/sources.list")
    for file in "$root"/etc/apt/sources.list.d/*.list "$root"/etc/apt/sources.list.d/*.sources; do
        [ -e "$file" ] && sources+=("$file")
    done
    if [ -n "$release" ] && [ ${#sources[@]} -gt 0 ]; then
        # One-line entries: "deb [options] URI SUITE COMPONENTS..."; deb822
        # stanzas: Types, URIs and Suites fields (Enabled: no skips one).
        mirror=$(awk -v release="$release" '
            function has(list, word,   n, i, a) { n = split(list, a, /[ \t]+/); for (i = 1; i <= n; ++i) if (a[i] == word) return 1; return 0 }
            function found(uri) { print uri; done = 1; exit }
            function stanza() { if (has(types, "deb") && enabled != "no" && has(suites, release)) { split(uris, u, /[ \t]+/); found(u[1]) } types = uris = suites = enabled = "" }
            FNR == 1 && FNR != NR { stanza() }
            FILENAME ~ /\.sources$/ {
                if ($0 ~ /^[ \t]*$/) { stanza(); next }
                if ($0 ~ /^[ \t]*#/) next
                field = tolower($1); value = $0; sub(/^[^:]*:[ \t]*/, "", value)
                if (field == "types:") types = value
                else if (field == "uris:") uris = value
                else if (field == "suites:") suites = value
                else if (field == "enabled:") enabled = tolower(value)
                next
            }
            /^[ \t]*deb[ \t]/ {
                line = $0; sub(/#.*/, "", line); sub(/^[ \t]*deb[ \t]+/, "", line)
                if (line ~ /^\[/) sub(/^\[[^]]*\][ \t]*/, "", line)
                split(line, f, /[ \t]+/)
                if (f[2] == release) found(f[1])
            }
            END { if (! done) stanza() }' "${sources[@]}")
    fi
    if [ -z "${mirror:-}" ]; then
        echo "The machine's apt sources (/etc/apt/sources.list, /etc/apt/sources.list.d/) name no Debian mirror of ${release:-this release}: add one (or name one in VARNELO_DEBIAN_MIRROR)" >&2
        return 1
    fi
    echo "${mirror%/}"
}
