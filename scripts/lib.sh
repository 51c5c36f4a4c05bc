# Shared by scripts/run and scripts/test: packages, builds and the Wine session.
# shellcheck shell=bash

LMF_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
LMF_BUILD=${LMF_BUILD:-$LMF_ROOT/build}
WINE64=/usr/lib/wine/wine64
WINE32=/usr/lib/wine/wine

LMF_PACKAGES=(g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix libz-mingw-w64-dev wine64 xvfb xauth
  x11-utils cmake ninja-build googletest libgtest-dev libbenchmark-dev zlib1g-dev clang xdotool imagemagick
  python3 binutils-mingw-w64-x86-64 binutils-mingw-w64-i686 libzip-dev pkgconf dpkg-dev zip unzip
  libarchive-tools p7zip-full nsis liblua5.4-dev g++-mingw-w64-x86-64-win32 g++-mingw-w64-i686-win32
  nlohmann-json3-dev libssl-dev ccache)

# Every compile goes through ccache once it is there: a build made again, or
# in another clone of the tree, reuses what was compiled before (paths below
# the tree count relative to it). CMake takes the launchers when it first
# configures a build folder.
lmf_use_ccache() {
  if [ -z "${CMAKE_CXX_COMPILER_LAUNCHER:-}" ] && command -v ccache >/dev/null 2>&1; then
    export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
    export CCACHE_BASEDIR=$LMF_ROOT CCACHE_NOHASHDIR=1
  fi
}
lmf_use_ccache

# Installs whatever of the packages is missing; nothing when all are there.
lmf_install_packages() {
  local missing=()
  for p in "${LMF_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null ||
    return 1
  lmf_use_ccache
}

# lmf_debian_source PACKAGE DIR: Debian's source package PACKAGE unpacked
# into DIR (once; an interrupted fetch is started again).
lmf_debian_source() {
  local package=$1 dir=$2
  [ -d "$dir" ] && return 0
  if ! apt-get source --print-uris "$package" >/dev/null 2>&1; then
    # The source entries mirror the machine's own Debian entries: same
    # archives, suites and keys, Types deb-src.
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo=sudo
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
      sed -E 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
        $sudo tee /etc/apt/sources.list.d/lmf-deb-src.sources >/dev/null
    fi
    if grep -qE '^deb[[:space:]]' /etc/apt/sources.list 2>/dev/null; then
      grep -E '^deb[[:space:]]' /etc/apt/sources.list | sed 's/^deb/deb-src/' |
        $sudo tee /etc/apt/sources.list.d/lmf-deb-src.list >/dev/null
    fi
    $sudo apt-get update -qq
  fi
  rm -rf "$dir.part"
  mkdir -p "$dir.part"
  (cd "$dir.part" && apt-get source -qq "$package" >/dev/null) || return 1
  mv "$dir.part" "$dir"
}

# lmf_build_libzip x86_64|i686: libzip for the Windows builds, from Debian's
# own source package, as a static library against the mingw zlib; built once
# into $LMF_BUILD/libzip-ARCH and reused.
lmf_build_libzip() {
  local arch=$1 prefix=$LMF_BUILD/libzip-$1 src
  [ -f "$prefix/.lmf-ready" ] && return 0
  lmf_debian_source libzip "$LMF_BUILD/libzip-src" || return 1
  src=$(find "$LMF_BUILD/libzip-src" -mindepth 1 -maxdepth 1 -type d -name 'libzip-*' | head -n 1)
  cmake -G Ninja -S "$src" -B "$LMF_BUILD/libzip-build-$arch" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$LMF_ROOT/cmake/mingw-w64-$arch.cmake" -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DBUILD_SHARED_LIBS=OFF -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF \
    -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF \
    -DENABLE_WINDOWS_CRYPTO=OFF -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF \
    -DBUILD_DOC=OFF >/dev/null &&
    ninja -C "$LMF_BUILD/libzip-build-$arch" -j "${LMF_JOBS:-2}" install >/dev/null &&
    touch "$prefix/.lmf-ready"
}

# lmf_build_lua x86_64|i686: Lua 5.4 for the script widget, from Debian's
# lua5.4 source package, as a static library (the interpreter and compiler
# programs left out); built once into $LMF_BUILD/lua-ARCH (include/, lib/liblua.a)
# and reused. The native build takes Debian's liblua5.4-dev of the same version.
lmf_build_lua() {
  local arch=$1 prefix=$LMF_BUILD/lua-$1 src obj cc f
  [ -f "$prefix/.lmf-ready" ] && return 0
  lmf_debian_source lua5.4 "$LMF_BUILD/lua-src" || return 1
  src=$(find "$LMF_BUILD/lua-src" -mindepth 1 -maxdepth 1 -type d -name 'lua5.4-*' | head -n 1)/src
  [ -f "$src/lapi.c" ] || return 1
  cc=$arch-w64-mingw32-gcc-posix
  obj=$LMF_BUILD/lua-build-$arch
  rm -rf "$obj" "$prefix"
  mkdir -p "$obj" "$prefix/include" "$prefix/lib"
  for f in "$src"/*.c; do
    case $(basename "$f") in lua.c | luac.c) continue ;; esac
    ${CMAKE_C_COMPILER_LAUNCHER:-} $cc -O2 -std=gnu99 -DLUA_COMPAT_5_3 -c "$f" -o "$obj/$(basename "$f" .c).o" || return 1
  done
  "$arch-w64-mingw32-ar" rcs "$prefix/lib/liblua.a" "$obj"/*.o &&
    cp "$src/lua.h" "$src/luaconf.h" "$src/lualib.h" "$src/lauxlib.h" "$src/lua.hpp" "$prefix/include/" &&
    touch "$prefix/.lmf-ready"
}

# lmf_build native|win64|win32 [TARGET...]. The win32 build has the end-to-end tests
# when LMF_WIN32_E2E is ON.
lmf_build() {
  local kind=$1 dir=$LMF_BUILD/$1 e2e=""
  local args=(-G Ninja -S "$LMF_ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo)
  case $kind in
    native) args+=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++) ;;
    win64) lmf_build_libzip x86_64 && lmf_build_lua x86_64 || return 1
      args+=(-DCMAKE_TOOLCHAIN_FILE="$LMF_ROOT/cmake/mingw-w64-x86_64.cmake" -DLMF_E2E=ON
        "-DCMAKE_PREFIX_PATH=$LMF_BUILD/libzip-x86_64;$LMF_BUILD/lua-x86_64") ;;
    win32) lmf_build_libzip i686 && lmf_build_lua i686 || return 1
      e2e=${LMF_WIN32_E2E:-OFF}
      args+=(-DCMAKE_TOOLCHAIN_FILE="$LMF_ROOT/cmake/mingw-w64-i686.cmake" -DLMF_E2E="$e2e"
        "-DCMAKE_PREFIX_PATH=$LMF_BUILD/libzip-i686;$LMF_BUILD/lua-i686") ;;
  esac
  if [ ! -f "$dir/build.ninja" ] || { [ -n "$e2e" ] && ! grep -qx "LMF_E2E:BOOL=$e2e" "$dir/CMakeCache.txt"; }; then
    cmake "${args[@]}" >/dev/null
  fi
  # The samples' own build below it (a build of the win32 thread model's
  # compilers) takes the same number of jobs.
  CMAKE_BUILD_PARALLEL_LEVEL=${LMF_JOBS:-2} ninja -C "$dir" -j "${LMF_JOBS:-2}" "${@:2}"
}

# Whether this machine runs i386 code: runs a tiny static i386 program that
# exits with 7. Otherwise prints why (e.g. "Exec format error") and fails.
lmf_runs_i386() {
  local probe=$LMF_BUILD/probe-i386 out
  # ELF header, one loadable segment at 0x08048000, then: mov eax,1; mov ebx,7; int 0x80.
  printf '\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00\x01\x00\x00\x00'\
'\x54\x80\x04\x08\x34\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x34\x00\x20\x00\x01\x00\x00\x00'\
'\x00\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x80\x04\x08\x00\x80\x04\x08\x60\x00\x00\x00'\
'\x60\x00\x00\x00\x05\x00\x00\x00\x00\x10\x00\x00\xb8\x01\x00\x00\x00\xbb\x07\x00\x00\x00\xcd\x80' >"$probe"
  chmod +x "$probe"
  out=$("$probe" 2>&1)
  local rc=$?
  [ $rc -eq 7 ] && return 0
  out=${out##*: }
  echo "${out:-exit code $rc}"
  return 1
}

# The 32-bit Wine loader (multiarch wine32:i386); nothing when it is there.
lmf_install_wine32() {
  [ -x "$WINE32" ] && dpkg-query -W -f='${Status}' wine32:i386 2>/dev/null | grep -q 'install ok installed' && return 0
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  dpkg --print-foreign-architectures | grep -qx i386 || $sudo dpkg --add-architecture i386
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends wine32:i386 >/dev/null
}

# A free X display number from :90 on.
lmf_free_display() {
  local n=90
  while [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ]; do n=$((n + 1)); done
  echo $n
}

# lmf_wine_start PREFIX [win64|win32]: starts Xvfb (unless LMF_USE_DISPLAY is
# set; its screen LMF_SCREEN, 1280x1024 unless set), makes the prefix and a
# persistent wineserver. Sets DISPLAY, WINEPREFIX,
# LMF_WINE (the loader for that prefix) and LMF_XVFB_PID.
lmf_wine_start() {
  export WINEPREFIX=$1 WINEARCH=${2:-win64} WINEDEBUG=-all
  LMF_WINE=$WINE64
  [ "$WINEARCH" = win32 ] && LMF_WINE=$WINE32
  # winemenubuilder would outlive the test programs that start it and hold
  # their output open.
  export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe,winemenubuilder.exe=d"
  if [ -z "${LMF_USE_DISPLAY:-}" ]; then
    local n
    n=$(lmf_free_display)
    Xvfb ":$n" -screen 0 "${LMF_SCREEN:-1280x1024}x24" -nolisten tcp >/dev/null 2>&1 &
    LMF_XVFB_PID=$!
    export DISPLAY=":$n"
    for _ in $(seq 50); do
      if [ -e "/tmp/.X11-unix/X$n" ]; then break; fi
      sleep 0.1
    done
  else
    export DISPLAY=$LMF_USE_DISPLAY
  fi
  if [ ! -f "$WINEPREFIX/.lmf-ready" ]; then
    mkdir -p "$WINEPREFIX"
    timeout 300 "$LMF_WINE" wineboot -i >/dev/null 2>&1 || true
    timeout 120 /usr/lib/wine/wineserver -w || true
    timeout 60 "$LMF_WINE" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 || true
    timeout 60 /usr/lib/wine/wineserver -w || true
    touch "$WINEPREFIX/.lmf-ready"
  fi
  /usr/lib/wine/wineserver64 -p >/dev/null 2>&1 || true
  # The first Windows program of a server session starts the Wine services,
  # which live as long as the server. Start them here, away from the test
  # runner, or they would hold its output pipe open and it would wait forever.
  timeout 120 "$LMF_WINE" wineboot >/dev/null 2>&1 </dev/null || true
}

lmf_wine_stop() {
  if [ -n "${WINEPREFIX:-}" ]; then timeout 30 /usr/lib/wine/wineserver -k >/dev/null 2>&1 || true; fi
  if [ -n "${LMF_XVFB_PID:-}" ]; then kill "$LMF_XVFB_PID" >/dev/null 2>&1 || true; fi
  LMF_XVFB_PID=""
}

# lmf_demo_app DIR: an application folder with the program and the test widget
# installed as "Clock" and "Frame", running one Clock photo from the theme
# Garden.lmfTheme (Default.lmfTheme lies beside it, empty). No log-on start.
lmf_demo_app() {
  local app=$1 widget
  rm -rf "$app"
  mkdir -p "$app/plugins" "$app/Res/Dll" "$app/Themes"
  cp "$LMF_BUILD/win64/Lumifold.exe" "$app/"
  for widget in Clock Frame; do
    cp "$LMF_BUILD/win64/test-widgets/test_widget.dll" "$app/Res/Dll/$widget.dll"
    mkdir -p "$app/plugins/$widget"
    printf '[Info]\r\nName=%s\r\nAuthor=Lumifold\r\ndllName=%s.dll\r\n' "$widget" "$widget" \
      >"$app/plugins/$widget/FRIMLET.ini"
  done
  printf '[CONFIG]\r\nautostart=0\r\ncurThemeName=Garden.lmfTheme\r\n' >"$app/config.ini"
  printf '[Info]\r\nAuthor=Lumifold\r\nNumberOfFrimlet=1\r\n\r\n[frimlet-0]\r\nWidgetIniPath=plugins\\Clock\\FRIMLET.ini\r\nName=Clock\r\ndllName=Clock.dll\r\n' \
    >"$app/Themes/Garden.lmfTheme"
  printf '[Info]\r\nNumberOfFrimlet=0\r\n' >"$app/Themes/Default.lmfTheme"
}

# lmf_wait_for COMMAND: polls COMMAND every 0.1 s for up to 20 s.
lmf_wait_for() {
  for _ in $(seq 200); do
    if eval "$1"; then return 0; fi
    sleep 0.1
  done
  echo "timed out waiting for: $1" >&2
  return 1
}
