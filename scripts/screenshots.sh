#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Takes the README's pictures from the real programs in a real terminal emulator: xterm at
# 80 x 25 with the PC's colours on a virtual X display (Xvfb), keys typed into it through the
# X test extension (xdotool), its window captured with xwd and made a PNG with netpbm.
#
#   scripts/screenshots.sh [--no-install] [OUTDIR]
#
# The pictures (OUTDIR, docs/ unless given): talvquiz.png, a question of the quiz with its
# four answers, on the sample verses; talvedit-help.png, the record program's editor with a
# verse begun and the F1 help window over it. The programs are those of the user preset,
# built first, unless TALVQUIZ, TALVEDIT and TALVCONV name others. The Debian packages it
# needs (xvfb xterm x11-apps xdotool netpbm fonts-dejavu-core) are installed when missing;
# with --no-install it ends with status 77 instead, naming them.
set -euo pipefail
cd "$(dirname "$0")/.."

install=yes
if [ "${1:-}" = "--no-install" ]; then
  install=no
  shift
fi
out=${1:-docs}

tools=(Xvfb xterm xdotool xwd xwdtopnm pnmtopng)
missing_tool() {
  for tool in "${tools[@]}"; do command -v "$tool" >/dev/null || return 0; done
  [ -n "$(fc-list 'DejaVu Sans Mono' 2>/dev/null)" ] || return 0
  return 1
}
if missing_tool; then
  if [ "$install" = no ]; then
    echo "screenshots.sh: needs the packages xvfb xterm x11-apps xdotool netpbm fonts-dejavu-core" >&2
    exit 77
  fi
  scripts/install-deps.sh --screenshots
fi

if [ -z "${TALVQUIZ:-}${TALVEDIT:-}${TALVCONV:-}" ]; then
  scripts/install-deps.sh --user
  cmake --preset user >/dev/null
  cmake --build --preset user --target talvquiz talvedit talvconv >/dev/null
fi
quiz=$(realpath "${TALVQUIZ:-build/user/quiz/talvquiz}")
edit=$(realpath "${TALVEDIT:-build/user/records/talvedit}")
conv=$(realpath "${TALVCONV:-build/user/tools/talvconv}")
mkdir -p "$out"
out=$(realpath "$out")

work=$(mktemp -d "${TMPDIR:-/tmp}/talv-screenshots.XXXXXX")
xvfb=
cleanup() {
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
  [ -z "$xvfb" ] || wait "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The programs' directory: the sample verse file and the help file.
"$conv" --to-verses data/verses.txt "$work/TALVO.TXT"
cp data/talvhelp.hlp "$work/talvhelp.hlp"

# A display of its own: Xvfb picks a free number and writes it to the pipe.
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
read -r -t 20 number <"$work/display" || { cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=":$number"

# A picture of the xterm window `window`, as PPM.
capture() { xwd -silent -id "$1" | xwdtopnm 2>/dev/null; }

# Waits until two pictures of the window half a second apart agree (the program has drawn
# and nothing is still coming), for at most 20 s.
settle() {
  local last="" now
  for _ in $(seq 40); do
    sleep 0.5
    now=$(capture "$1" | md5sum)
    [ "$now" != "$last" ] || return 0
    last=$now
  done
  echo "screenshots.sh: the screen did not settle" >&2
  return 1
}

# The PC's sixteen colours for xterm's sixteen.
palette=()
colour=0
for rgb in 000000 aa0000 00aa00 aa5500 0000aa aa00aa 00aaaa aaaaaa \
           555555 ff5555 55ff55 ffff55 5555ff ff55ff 55ffff ffffff; do
  palette+=(-xrm "XTerm*color$colour: #$rgb")
  colour=$((colour + 1))
done

# shot NAME PROGRAM KEYS...: starts PROGRAM in its directory in an 80 x 25 xterm, lets it
# draw, types each of KEYS (an xdotool key name, or text:... for text) with the screen
# settled after each, and saves the window as NAME.png.
shot() {
  local name=$1 program=$2
  shift 2
  LC_ALL=C.UTF-8 xterm -geometry 80x25+0+0 -fa 'DejaVu Sans Mono' -fs 14 -bg black -fg '#aaaaaa' \
    "${palette[@]}" -e sh -c 'cd "$1" && exec "$2"' sh "$work" "$program" &
  local term=$!
  local window
  window=$(timeout 20 xdotool search --sync --onlyvisible --class XTerm | head -1)
  [ -n "$window" ] || { echo "screenshots.sh: no xterm window for $program" >&2; return 1; }
  xdotool windowfocus --sync "$window"
  settle "$window"
  for key in "$@"; do
    case "$key" in
      text:*) xdotool type --delay 20 "${key#text:}" ;;
      *) xdotool key "$key" ;;
    esac
    settle "$window"
  done
  capture "$window" | pnmtopng -compression 9 >"$out/$name.png"
  kill "$term"
  wait "$term" 2>/dev/null || true
}

shot talvquiz "$quiz" space
shot talvedit-help "$edit" a "text:Tyger Tyger, burning bright," F1
echo "screenshots.sh: $out/talvquiz.png $out/talvedit-help.png" >&2
