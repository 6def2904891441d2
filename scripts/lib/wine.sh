# Sets Wine up for one Windows target, with a prefix of the project's own under build/.
source "$ROOT/scripts/lib/packages.sh"

WINE_DIR=/usr/lib/wine
EMULATOR_DIR=$CACHE/emulator

# Some kernels refuse 32-bit programs. There Wine's 32-bit loader runs under qemu-user, which must be newer than
# Debian 12's own: Wine's threads crash under that one.
fetch_emulator() {
    say "Fetching the emulator for 32-bit programs"
    need_packages gcc libc6-dev
    cd "$EMULATOR_DIR"
    private_apt deb bookworm-backports download qemu-user/bookworm-backports
    dpkg --extract qemu-user_*.deb package
    cp package/usr/bin/qemu-i386 .
    rm -rf package qemu-user_*.deb

    gcc -m32 -O1 -shared -fPIC -nostdlib -o exec_shim.so "$ROOT/scripts/lib/exec_shim.c" \
        -DLOADER="\"$WINE_DIR/wine\"" -DWRAPPER="\"$EMULATOR_DIR/wine\""
    cat >wine <<EOF
#!/bin/sh
export WINELOADERNOEXEC=1
exec "$EMULATOR_DIR/qemu-i386" -E "LD_PRELOAD=$EMULATOR_DIR/exec_shim.so" "$WINE_DIR/wine" "\$@"
EOF
    chmod +x wine
}

need_emulator() { once "$EMULATOR_DIR" fetch_emulator; }

create_prefix() {
    say "Creating the Wine prefix $WINEPREFIX"
    quietly env -u DISPLAY "$WINE" wineboot --init
    # A crash must end the program, not wait in the debugger's dialog.
    quietly env -u DISPLAY "$WINE" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' \
        /v Debugger /d '' /f
    stop_wine
}

# use_wine x86|x64: sets WINE to the loader and exports its environment. Setting QEMU_CPU asks for the emulator,
# playing that processor, also where it is not needed.
use_wine() {
    export WINEPREFIX=$ROOT/build/$1/wine
    export WINEDEBUG=${WINEDEBUG:--all}
    export WINEDLLOVERRIDES='mscoree,mshtml,winemenubuilder.exe='
    export WINESERVER=$WINE_DIR/wineserver64
    case $1 in
    x64)
        export WINEARCH=win64
        WINE=$WINE_DIR/wine64
        [[ -e $WINEPREFIX/.complete ]] || need_packages wine64 fonts-wine
        ;;
    x86)
        export WINEARCH=win32
        WINE=$WINE_DIR/wine
        [[ -e $WINEPREFIX/.complete ]] || need_packages wine64 wine32:i386 fonts-wine
        if [[ -n ${QEMU_CPU:-} ]] || ! "$WINE" --version &>/dev/null; then
            need_emulator
            WINE=$EMULATOR_DIR/wine
        fi
        ;;
    *) die "unknown target '$1': choose x86 or x64" ;;
    esac
    once "$WINEPREFIX" create_prefix
}

# start_wine [SECONDS]: starts the prefix's server and services unless they run. They end that long after the last
# program. Started by a program instead, they would inherit its output and keep its reader waiting.
start_wine() {
    "$WINESERVER" -k0 2>/dev/null && return
    (
        flock 9
        "$WINESERVER" -k0 && exit
        "$WINESERVER" "-p${1:-3}" 9>&-
        "$WINE" wineboot 9>&-
    ) 9>"$WINEPREFIX.lock" &>/dev/null </dev/null || true
}

stop_wine() {
    "$WINESERVER" -k 2>/dev/null || true
    "$WINESERVER" -w
}
