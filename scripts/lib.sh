# Shared by scripts/run and scripts/test: packages, builds and the Wine session.
# shellcheck shell=bash

LMF_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
LMF_BUILD=${LMF_BUILD:-$LMF_ROOT/build}
WINE64=/usr/lib/wine/wine64

LMF_PACKAGES=(g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix libz-mingw-w64-dev wine64 xvfb xauth
  x11-utils cmake ninja-build googletest libgtest-dev libbenchmark-dev zlib1g-dev clang xdotool imagemagick
  python3 binutils-mingw-w64-x86-64 binutils-mingw-w64-i686)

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
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# lmf_build native|win64|win32
lmf_build() {
  local kind=$1 dir=$LMF_BUILD/$1
  local args=(-G Ninja -S "$LMF_ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo)
  case $kind in
    native) args+=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++) ;;
    win64) args+=(-DCMAKE_TOOLCHAIN_FILE="$LMF_ROOT/cmake/mingw-w64-x86_64.cmake" -DLMF_E2E=ON) ;;
    win32) args+=(-DCMAKE_TOOLCHAIN_FILE="$LMF_ROOT/cmake/mingw-w64-i686.cmake") ;;
  esac
  [ -f "$dir/build.ninja" ] || cmake "${args[@]}" >/dev/null
  ninja -C "$dir" -j "${LMF_JOBS:-2}"
}

# A free X display number from :90 on.
lmf_free_display() {
  local n=90
  while [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ]; do n=$((n + 1)); done
  echo $n
}

# lmf_wine_start PREFIX: starts Xvfb (unless LMF_USE_DISPLAY is set), makes the
# prefix and a persistent wineserver. Sets DISPLAY, WINEPREFIX and LMF_XVFB_PID.
lmf_wine_start() {
  export WINEPREFIX=$1 WINEARCH=win64 WINEDEBUG=-all
  # winemenubuilder would outlive the test programs that start it and hold
  # their output open.
  export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe,winemenubuilder.exe=d"
  if [ -z "${LMF_USE_DISPLAY:-}" ]; then
    local n
    n=$(lmf_free_display)
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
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
    timeout 300 "$WINE64" wineboot -i >/dev/null 2>&1 || true
    timeout 120 /usr/lib/wine/wineserver -w || true
    timeout 60 "$WINE64" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 || true
    timeout 60 /usr/lib/wine/wineserver -w || true
    touch "$WINEPREFIX/.lmf-ready"
  fi
  /usr/lib/wine/wineserver64 -p >/dev/null 2>&1 || true
  # The first Windows program of a server session starts the Wine services,
  # which live as long as the server. Start them here, away from the test
  # runner, or they would hold its output pipe open and it would wait forever.
  timeout 120 "$WINE64" wineboot >/dev/null 2>&1 </dev/null || true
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
