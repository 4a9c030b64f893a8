#!/usr/bin/env bash
# Installs, through apt-get, what the tests need that a fresh machine lacks:
# libvterm (the real-terminal tests read the screen back with it), the
# terminfo entries of more terminals (st, mlterm), the print spooler for the
# spooler test, and clang's libFuzzer for the fuzz targets.
set -euo pipefail

packages=(libvterm-dev ncurses-term cups cups-client cups-bsd clang-16 libclang-rt-16-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "The tests need these Debian packages: ${missing[*]}" >&2
  echo "Install them as root: apt-get install -y ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
# The spooler's packages must not start a system-wide scheduler here: the
# test runs its own, privately.
printf '#!/bin/sh\nexit 101\n' > /usr/sbin/policy-rc.d
chmod +x /usr/sbin/policy-rc.d
trap 'rm -f /usr/sbin/policy-rc.d' EXIT
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
