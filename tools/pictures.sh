#!/usr/bin/env bash
# Makes the README's pictures from examples/: doc/sheet.png, the first sheet
# of the listing of liftoff.bas as the PDF printer prints it; doc/greenbar.png,
# the first sheet of guess.bas on greenbar paper (ledger, wide enough for
# the tractor-feed holes); doc/xref.png, the page of its cross-reference; and
# doc/notice.png, the program's notice screen in an 80 x 25 terminal (tmux),
# its text drawn by the same printer. Needs tmux, iconv and pdftoppm.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
for tool in tmux iconv pdftoppm; do
  command -v "$tool" >/dev/null || { echo "pictures.sh needs $tool" >&2; exit 1; }
done
build="$root/build"
bash "$root/tools/setup.sh" pictures
cmake -S "$root" -B "$build" >/dev/null
cmake --build "$build" -j "$(nproc)" --target pagitor spool_to_pdf >/dev/null
work=$(mktemp -d)
server="pagitor-pictures-$$"
trap 'tmux -L "$server" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
export PAPERSIZE=a4

# The sheet: the listing printed to a PDF, its first page as a grey picture.
(cd "$root/examples" && printf ' liftoff.bas\r' |
  PAGITOR_LPT1="$work/listing.pdf" "$build/pagitor" >/dev/null)
pdftoppm -png -gray -r 60 -singlefile -f 1 "$work/listing.pdf" "$root/doc/sheet"

# Greenbar paper, and the cross-reference's page after the listing.
(cd "$root/examples" && printf ' guess.bas\r' |
  PAGITOR_LPT1="$work/greenbar.pdf?paper=greenbar" PAPERSIZE=ledger "$build/pagitor" >/dev/null)
pdftoppm -png -r 40 -singlefile -f 1 "$work/greenbar.pdf" "$root/doc/greenbar"
(cd "$root/examples" && printf ' guess.bas\r' |
  PAGITOR_XREF=1 PAGITOR_LPT1="$work/xref.pdf" "$build/pagitor" >/dev/null)
pdftoppm -png -gray -r 60 -singlefile -f 2 -H 440 "$work/xref.pdf" "$root/doc/xref"

# The screen: the program started in a terminal of its size, its text
# taken once the notice waits for a key.
tmux -L "$server" -f /dev/null new-session -d -x 80 -y 25 \
  "cd '$root/examples' && PAGITOR_LPT1= '$build/pagitor'; sleep 30"
for _ in $(seq 100); do
  tmux -L "$server" capture-pane -p >"$work/screen.txt"
  grep -q "Press any key" "$work/screen.txt" && break
  sleep 0.1
done
grep -q "Press any key" "$work/screen.txt" || { echo "no notice screen" >&2; exit 1; }
# Its 25 rows as printed lines in the PC's character set, made a PDF and
# cut to the 80 columns and 25 lines (and one more all round) at 96 dpi.
head -n 25 "$work/screen.txt" | iconv -f UTF-8 -t CP437 | sed 's/$/\r/' >"$work/screen.prn"
"$build/spool_to_pdf" <"$work/screen.prn" >"$work/screen.pdf"
read -r x y w h < <(awk 'BEGIN {
  s = 96 / 72; left = (595.276 - 576) / 2; top = (841.89 - 792) / 2
  printf "%d %d %d %d\n", (left - 7.2) * s, (top - 12) * s, (576 + 14.4) * s, (300 + 24) * s }')
pdftoppm -png -gray -r 96 -x "$x" -y "$y" -W "$w" -H "$h" -singlefile "$work/screen.pdf" \
  "$root/doc/notice"
ls -l "$root/doc/sheet.png" "$root/doc/greenbar.png" "$root/doc/xref.png" "$root/doc/notice.png"
