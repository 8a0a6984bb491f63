# Debian 12 packages the build, the tests and the screenshots need; installed only when missing.
# qt6-charts-dev does not pull in libqt6opengl6-dev, which its CMake files need.
# libreoffice-calc-nogui is the same Calc as libreoffice-calc without the X11 and toolkit libraries,
# which the headless tests never load. pkg-config finds libzip and expat for CMake.
run_packages=(cmake ninja-build g++ qt6-base-dev qt6-charts-dev libqt6opengl6-dev libsqlite3-dev fonts-dejavu-core
              fonts-wine qt6-translations-l10n
              libgtest-dev libgmock-dev libbenchmark-dev libxlsxwriter-dev libzip-dev libexpat1-dev pkg-config)
test_packages=("${run_packages[@]}" sqlite3 xvfb xauth xdotool imagemagick python3-openpyxl poppler-utils
               libreoffice-calc-nogui
               desktop-file-utils appstream man-db bsdextrautils dpkg-dev file lintian)

install_deps() {
  local -a wanted missing=()
  if [[ "$1" == test ]]; then wanted=("${test_packages[@]}"); else wanted=("${run_packages[@]}"); fi
  for p in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if ((${#missing[@]})); then
    local sudo=""
    [[ $(id -u) -ne 0 ]] && sudo=sudo
    $sudo apt-get update
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
  fi
}
