#!/usr/bin/env bash
# Installs, through apt-get, everything the test command needs that a fresh
# Debian machine lacks; as another user it names what to install and fails.
set -euo pipefail

# One package a line, each with the reason it is here.
packages=(
  cmake            # the build
  make             # CMake's default generator
  g++              # the normal and the sanitizer builds
  pkgconf          # finds libvterm
  libncurses-dev   # tinfo: the terminal's capabilities
  ncurses-term     # terminfo entries of the terminals the tests play (rxvt, vt220, st, mlterm)
  libgtest-dev     # GoogleTest
  libgmock-dev     # GoogleMock
  libcups2-dev     # the print spooler's client headers (the program loads the library at the first print)
  libqrencode-dev  # the QR code library's header (the program loads the library when F7 prints)
  libqrencode4     # the QR code library itself, loaded at run time by the card tests
  libcairo2-dev    # cairo's headers (the program loads the library when it first draws a PDF page)
  libvterm-dev     # the real-terminal tests read the screen back with it
  libbenchmark-dev # the benchmarks, built by the test command
  cups             # the spooler tests' private schedulers
  cups-client      # lp, lpadmin, lpstat
  cups-bsd         # lpr
  cups-filters     # the spooler's text filter (texttopdf) behind the tests' PDF queues
  poppler-utils    # pdfinfo: the pages of a printed PDF; pdftoppm: the QR card's PDF as an image
  zbar-tools       # zbarimg: a real decoder reads the printed QR card back
  zxing-cpp-tools  # ZXingReader: a second decoder reads the card, and tells its error-correction level
  default-jre-headless # runs ZXing's own reader, below
  libzxing-core-java   # ZXing: the decoder and the contact parser of phones' scanner apps
  libzxing-javase-java # its command-line reader, which prints what it parsed
  qpdf             # qpdf --check: a PDF printer file is whole and valid after every page
  fontconfig       # fc-match: the monospace font the text filter chose
  fonts-dejavu-core # a monospace font for the text filter
  zlib1g-dev       # inflates the page streams of a printed PDF in the spooler tests
  clang-16         # the fuzz targets
  libclang-rt-16-dev # libFuzzer and clang's sanitizers
  dpkg-dev         # dpkg-shlibdeps: the Debian package's Depends
  file             # CPack finds the package's programs with it
  desktop-file-utils # checks the package's desktop entry
  lintian          # checks the package as a distribution would take it
  devscripts       # hardening-check: the packaged program's hardening
  appstream        # appstreamcli: checks the package's software-centre metadata
  mandoc           # mandoc -T lint: checks the man page
  librsvg2-bin     # rsvg-convert: the package's icon is an SVG that draws
  kitty-terminfo   # the terminfo entry of kitty, for the emulators' key table
  xvfb             # the real-emulator test's virtual X display
  xterm            # the emulator it runs the program in
  stterm           # st, the other emulator of the editing-keys test
  rxvt-unicode     # urxvt: its cursor after the program, in its own and in a dark theme
  x11-apps         # xwd: the emulator window's pixels, to see the cursor rxvt-unicode leaves
  xdotool          # real key and mouse events
  fonts-dejavu-core # a monospaced font for xterm
)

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
# Several builds of one machine may install at once: wait for the lock.
echo "install-test-deps: installing ${missing[*]}"
apt-get -o DPkg::Lock::Timeout=600 update -qq
# The spooler's packages must not start a system-wide scheduler here: the
# test runs its own, privately. A policy the machine already has stays.
policy=/usr/sbin/policy-rc.d
if [ ! -e "$policy" ]; then
  printf '#!/bin/sh\nexit 101\n' >"$policy"
  chmod +x "$policy"
  trap 'rm -f "$policy"' EXIT
fi
apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
