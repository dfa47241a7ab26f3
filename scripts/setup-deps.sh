#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing need, when missing.
set -euo pipefail

BUILD_PKGS=(cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-image-formats-plugins libqt6opengl6-dev
  libpng-dev zlib1g-dev libpython3.11-dev libpython3-dev libopencc-dev libcurl4-openssl-dev
  libxcb1-dev libfontconfig-dev ca-certificates
  libgtest-dev libgmock-dev libbenchmark-dev libvterm-dev
  fonts-wqy-zenhei fonts-noto-cjk putty-tools xdg-utils qt6-translations-l10n python3-jieba
  dpkg-dev file)
TEST_PKGS=(busybox inetutils-telnetd dante-server tinyproxy openssh-server openssh-client xvfb xauth xdotool x11-utils xclip openbox python3-html5lib
  python3 iproute2 procps openssl desktop-file-utils lintian)
# A real input method for the pinyin test: fcitx5, its pinyin engine, its Qt 6 module, a bus.
TEST_PKGS+=(fcitx5 fcitx5-chinese-addons fcitx5-frontend-qt6 dbus-daemon)
# The fuzz harnesses (tests/fuzz): clang with libFuzzer and the sanitizer run-times.
FUZZ_PKGS=(clang libclang-rt-14-dev)
# The format check (scripts/check-format.sh): the clang-format the code is laid out with.
CHECK_PKGS=(clang-format git)

want=("${BUILD_PKGS[@]}")
[ "${1:-}" = "--with-test-peers" ] && want+=("${TEST_PKGS[@]}" "${FUZZ_PKGS[@]}" "${CHECK_PKGS[@]}")

missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
# Packages that start services on install must not leave them running.
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
# The peers are started by the tests themselves on loopback ports.
for svc in danted tinyproxy ssh; do
  $SUDO systemctl disable --now "$svc" >/dev/null 2>&1 || true
  $SUDO service "$svc" stop >/dev/null 2>&1 || true
done
exit 0
