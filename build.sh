#!/usr/bin/env bash
# ./build.sh demo | test | setup [MAKE WORDS...]: the README's commands on a
# Debian or Ubuntu machine, fresh or not. First the set-up: the Debian
# packages that the target needs and the machine lacks are installed with
# apt-get, through sudo when not run as root, and named before; for the
# tests the ja_JP.UTF-8 locale is made. Then make TARGET with the words
# given (JOBS=4, say); setup stops after the set-up for the tests. When the
# set-up cannot be done here, it stops with the one command to run as root.
set -euo pipefail
cd "$(dirname "$0")"
here=$(pwd)

# The tests need, beside the compiler, CMake and make: GoogleTest, groff
# for the manual pages, clang and its runtime for the sanitizer build and
# the fuzz targets, valgrind for the memcheck runs of the tools, MinGW-w64
# and Wine for the Windows builds and their tests, locales for the Japanese
# locale they run in, lintian for the check of the .deb, and dpkg-dev and
# file, with which cpack finds the libraries the programs need. The README
# names the same packages.
packages=(g++ cmake make libgtest-dev groff-base clang clang-14 libclang-rt-14-dev valgrind
  g++-mingw-w64-x86-64 wine wine64 locales lintian dpkg-dev file)
# The demo builds the tools alone.
demo_packages=(g++ cmake make)

if [ $# -eq 0 ]; then
  echo "usage: ./build.sh demo | test | setup [MAKE WORDS...]" >&2
  exit 2
fi
target=$1
if [ "$target" = demo ]; then
  needed=("${demo_packages[@]}")
  needs_locale=false
else
  needed=("${packages[@]}")
  needs_locale=true
fi

# Under a Japanese locale Wine hands the programs their words in code page
# 932, as a Japanese Windows does. Enabled in /etc/locale.gen too, so that a
# later locale-gen keeps it; the file is rewritten in place.
has_locale() { locale -a 2>/dev/null | grep -qix 'ja_JP.utf8'; }
make_locale='
  set -e
  file=/etc/locale.gen
  if [ -f "$file" ] && grep -q "^# *ja_JP.UTF-8 UTF-8" "$file"; then
    edited=$(sed "s/^# *ja_JP.UTF-8 UTF-8/ja_JP.UTF-8 UTF-8/" "$file")
    printf "%s\n" "$edited" > "$file"
  elif ! grep -q "^ja_JP.UTF-8 UTF-8" "$file" 2>/dev/null; then
    echo "ja_JP.UTF-8 UTF-8" >> "$file"
  fi
  locale-gen ja_JP.UTF-8'

if ! command -v dpkg-query >/dev/null 2>&1; then
  echo "build.sh: this is no Debian or Ubuntu machine (no dpkg-query); install the" >&2
  echo "build.sh: equivalents of these packages, then run make $target: ${needed[*]}" >&2
  exit 1
fi
missing=()
for package in "${needed[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
  [ "$status" = installed ] || missing+=("$package")
done
locale_missing=false
if $needs_locale && ! has_locale; then locale_missing=true; fi

# What root must run when this script cannot: the packages alone, or the
# whole set-up when the locale is missing too.
stop() {
  echo "build.sh: $1; run this as root, then ./build.sh $target again:" >&2
  if $locale_missing; then
    echo "  $here/build.sh setup" >&2
  else
    echo "  apt-get update && apt-get install -y ${missing[*]}" >&2
  fi
  exit 1
}
# A command as root: directly when root, else through sudo.
as_root() {
  if [ "$(id -u)" -eq 0 ]; then
    "$@"
  else
    sudo "$@"
  fi
}
if [ ${#missing[@]} -gt 0 ] || $locale_missing; then
  if [ "$(id -u)" -ne 0 ] && ! command -v sudo >/dev/null 2>&1; then
    [ ${#missing[@]} -eq 0 ] || echo "build.sh: this machine lacks: ${missing[*]}" >&2
    ! $locale_missing || echo "build.sh: this machine lacks the ja_JP.UTF-8 locale" >&2
    stop "the set-up needs root, and there is no sudo here"
  fi
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "build.sh: installing what this machine lacks: ${missing[*]}"
  as_root env DEBIAN_FRONTEND=noninteractive apt-get update || stop "apt-get update failed"
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}" ||
    stop "apt-get install failed"
fi
if $locale_missing; then
  echo "build.sh: making the ja_JP.UTF-8 locale, in which the Windows tests run"
  as_root sh -c "$make_locale" || stop "making the locale failed"
  has_locale || stop "locale-gen did not make the ja_JP.UTF-8 locale"
fi

if [ "$target" = setup ]; then
  exit 0
fi
exec make "$@"
