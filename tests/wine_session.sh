#!/usr/bin/env bash
# Runs a command in a Wine session of its own: a fresh prefix in a temporary
# folder, a Japanese locale (Wine's ANSI code page is then 932, as on a
# Japanese Windows) and one wine server kept alive for the whole command, so
# that a program starts in about 0.1 s. The server goes and the prefix is
# removed at the end.
set -euo pipefail
if ! locale -a 2>/dev/null | grep -qix 'ja_JP.utf8'; then
  echo "$0: the ja_JP.UTF-8 locale is missing (./build.sh setup makes it)" >&2
  exit 1
fi
prefix=$(mktemp -d "${TMPDIR:-/tmp}/tabrix-wine-XXXXXX")
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8
keeper=
finish() {
  # The keeper goes first, so that it starts no server after the last one.
  : > "$prefix/.session-over"
  if [ -n "$keeper" ]; then
    kill "$keeper" 2>/dev/null || true
    wait "$keeper" 2>/dev/null || true
  fi
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  rm -rf "$prefix"
}
trap finish EXIT
# A server left by the prefix's first start would make -p fail, and without a
# persistent server every start is cold and parallel first starts can hang.
wineserver -k 2>/dev/null || true
wineserver -p
(cd "$prefix" && wine cmd /c exit) >/dev/null 2>&1
# A server that dies during the command (killed, or short of memory) would
# leave every later start cold: it is started again. A program started
# meanwhile starts a passing server of its own, which -w waits out first.
(
  while :; do
    wineserver -w 2>/dev/null || true
    [ -e "$prefix/.session-over" ] && break
    if wineserver -p 2>/dev/null; then
      [ -e "$prefix/.session-over" ] && break
      echo "$0: the wine server had ended; a persistent one is started again" >&2
    else
      sleep 0.1
    fi
  done
) &
keeper=$!
"$@"
