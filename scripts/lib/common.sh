# Shared by the scripts: where things live, and how they speak.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
CACHE=${XDG_CACHE_HOME:-$HOME/.cache}/kenc-h265

say() { printf '== %s\n' "$*" >&2; }

die() {
    printf '%s: %s\n' "${0##*/}" "$*" >&2
    exit 1
}

# Prints the comment at the top of the calling script.
usage() { sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"; }

# quietly COMMAND...: shows the command's output only if it fails.
quietly() {
    local log status=0
    log=$(mktemp)
    "$@" >"$log" 2>&1 </dev/null || status=$?
    ((status == 0)) || cat "$log" >&2
    rm -f "$log"
    return "$status"
}

# once DIRECTORY COMMAND...: has the command fill the directory, unless an earlier run did so to the end.
# Concurrent callers wait for each other.
once() {
    local directory=$1
    shift
    [[ -e $directory/.complete ]] && return
    mkdir -p "${directory%/*}"
    (
        flock 9
        [[ -e $directory/.complete ]] && exit
        rm -rf "$directory"
        mkdir "$directory"
        "$@" 9>&-
        touch "$directory/.complete"
    ) 9>"$directory.lock"
}
