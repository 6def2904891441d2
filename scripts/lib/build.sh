# Prepares a target's toolchain and libraries, and builds it.
source "$ROOT/scripts/lib/packages.sh"

fetch_x265() {
    say "Fetching x265 from Debian's source package"
    cd "$CACHE/x265/source"
    private_apt deb-src bookworm source --download-only x265
    tar --extract --strip-components=1 --file x265_*.orig.tar.*z
}

# The build's settings change its folder's name, so that a folder always holds what its name promises.
X265_BUILD=silent-rc

# mend_x265 SOURCE: two faults of x265 3.5 that the plug-in meets.
mend_x265() {
    local source=$1/source
    # A running encoder's new rate reaches its rate control only if the rate control's own copy of the
    # parameters takes it: x265 3.5 copies the new parameters onto themselves instead.
    perl -0pi -e 's/x265_copy_params\(m_param, m_latestParam\);(\s*m_rateControl->reconfigureRC\(\);)/x265_copy_params(m_rateControl->m_param, m_latestParam);$1/' \
        "$source/encoder/encoder.cpp"
    grep -q 'x265_copy_params(m_rateControl->m_param, m_latestParam)' "$source/encoder/encoder.cpp" ||
        die "x265's rate change could not be mended"
    # Messages without an encoder's parameters (a thread whose affinity cannot be set, always under Wine; every
    # failed allocation) reach the console whatever the log level; a library inside someone's process
    # prints nothing.
    perl -pi -e 's/if \(param && level > param->logLevel\)/if (!param || level > param->logLevel)/' \
        "$source/common/common.cpp"
    grep -q 'if (!param || level > param->logLevel)' "$source/common/common.cpp" ||
        die "x265's messages could not be silenced"
}

build_x265() {
    local target=$1 prefix=$CACHE/x265/$1-$X265_BUILD
    say "Building x265 for $target (once; it is kept in $CACHE)"
    cp -r "$CACHE/x265/source" "$prefix/source"
    mend_x265 "$prefix/source"
    # The ceiling keeps x265 from taking its version from a git repository around the cache.
    GIT_CEILING_DIRECTORIES=$CACHE quietly cmake -S "$prefix/source/source" -B "$prefix/build" -G Ninja \
        --toolchain "$ROOT/cmake/toolchains/$target.cmake" --install-prefix "$prefix" \
        -DCMAKE_BUILD_TYPE=Release -DENABLE_SHARED=OFF -DENABLE_CLI=OFF
    quietly cmake --build "$prefix/build" --target install
    rm -rf "$prefix/build" "$prefix/source"
}

# configure_target PRESET
configure_target() {
    local target=$1 options=()
    local packages=(cmake ninja-build libmfx-dev libwine-dev googletest)
    local windows=(mingw-w64-tools nasm xz-utils)
    # Wine's libraries of the target's architecture hold the stdole2.tlb that its type libraries import.
    case $target in
    x86) packages+=(g++-mingw-w64-i686-posix libwine:i386 "${windows[@]}") ;;
    x64) packages+=(g++-mingw-w64-x86-64-posix libwine "${windows[@]}") ;;
    native | native-release) packages+=(clang libclang-rt-14-dev libyuv-dev) ;;
    *) die "unknown target '$target': choose x86, x64 or native" ;;
    esac
    need_packages "${packages[@]}"

    if [[ $target == x* ]]; then
        once "$CACHE/x265/source" fetch_x265
        once "$CACHE/x265/$target-$X265_BUILD" build_x265 "$target"
        options=(-DX265_ROOT="$CACHE/x265/$target-$X265_BUILD" -UX265_INCLUDE_DIR -UX265_LIBRARY)
    fi
    if [[ ! -e $ROOT/build/$target/build.ninja ]] ||
        { ((${#options[@]})) && ! grep -qxF "X265_ROOT:PATH=${options[0]#-DX265_ROOT=}" "$ROOT/build/$target/CMakeCache.txt"; }; then
        say "Configuring $target"
        quietly cmake -S "$ROOT" --preset "$target" "${options[@]}"
    fi
}

# build_target PRESET [CMAKE_TARGET...]: builds the named CMake targets, or everything.
build_target() {
    local target=$1
    shift
    configure_target "$target"
    say "Building $target"
    # Ninja's progress is one line on a terminal, but hundreds in a log.
    if [[ -t 2 ]]; then
        cmake --build "$ROOT/build/$target" --target "${@:-all}" >&2
    else
        cmake --build "$ROOT/build/$target" --target "${@:-all}" -- --quiet >&2
    fi
}
