# Installs Debian packages, and fetches the two that are unpacked into the cache instead.

as_root() {
    if ((EUID == 0)); then "$@"; else sudo "$@"; fi
}

# need_packages PACKAGE...: installs those that are missing.
need_packages() {
    local package missing=()
    for package; do
        [[ $(dpkg-query -W -f '${db:Status-Status}\n' "$package" 2>/dev/null) =~ (^|$'\n')installed ]] ||
            missing+=("$package")
    done
    ((${#missing[@]})) || return 0

    say "Installing ${missing[*]}"
    if [[ ${missing[*]} == *:i386* ]]; then
        as_root dpkg --add-architecture i386
    fi
    quietly as_root apt-get update
    quietly as_root env DEBIAN_FRONTEND=noninteractive \
        apt-get -o DPkg::Lock::Timeout=600 install --yes --no-install-recommends "${missing[@]}"
}

# debian_mirror: prints the mirror of Debian 12 that this machine's apt already uses. apt learns what its sources
# are from their release files, so it updates its lists first where it has none.
debian_mirror() {
    local mirror
    find_mirror() {
        apt-get indextargets --format '$(REPO_URI)' 'Origin: Debian' 'Codename: bookworm' 'Label: Debian' | sed -n 1p
    }
    [[ -n $(find_mirror) ]] || quietly as_root apt-get update
    mirror=$(find_mirror)
    [[ -n $mirror ]] || die "apt knows no mirror of Debian 12 (bookworm)"
    echo "$mirror"
}

# private_apt deb|deb-src SUITE ARGUMENT...: runs apt-get in the current directory on one suite of this machine's
# Debian mirror. The package lists are private, so the system's own set-up stays as it is; apt checks the
# signatures as usual.
private_apt() {
    local kind=$1 suite=$2 mirror
    shift 2
    mirror=$(debian_mirror)

    mkdir -p apt/lists/partial apt/cache apt/sources
    echo "$kind [arch=amd64 signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror $suite main" \
        >apt/sources/private.list
    local options=(-o Dir::Etc::sourcelist=/dev/null -o "Dir::Etc::sourceparts=$PWD/apt/sources"
        -o "Dir::State::lists=$PWD/apt/lists" -o "Dir::Cache=$PWD/apt/cache" -o "APT::Sandbox::User=$(id -un)")
    quietly apt-get "${options[@]}" --error-on=any update
    quietly apt-get "${options[@]}" "$@"
    rm -rf apt
}
