# The listed programs of the benchmarks, made from the corpus, and what the
# scripts that compare two builds share; sourced by the bench scripts, which
# set $corpus (the corpus folder) and $work (a scratch folder of their own).

# Sets $old and $new to the two binaries the command line |$@| names, and
# $corpus and $megabytes from the environment; exits when one is missing.
take_two_builds() {  # "$@" of the script
  [ $# -eq 2 ] || { echo "usage: $0 OLD_BINARY NEW_BINARY" >&2; exit 2; }
  old=$(realpath "$1")
  new=$(realpath "$2")
  corpus=${PAGITOR_CORPUS:-../shared/corpus/basic-computer-games}
  megabytes=${BENCH_MB:-50}
  for bin in "$old" "$new"; do [ -x "$bin" ] || { echo "no binary at $bin" >&2; exit 1; }; done
  [ -d "$corpus" ] || { echo "no corpus at $corpus" >&2; exit 1; }
}

# Sets $bin to the binary PAGITOR_BIN names (build/bench/pagitor) and $runs
# to BENCH_RUNS (5); exits when the binary or /usr/bin/time is missing.
take_one_build() {
  bin=$(realpath "${PAGITOR_BIN:-build/bench/pagitor}")
  runs=${BENCH_RUNS:-5}
  [ -x "$bin" ] || { echo "no binary at $bin: cmake --preset bench && cmake --build --preset bench" >&2; exit 1; }
  [ -x /usr/bin/time ] || { echo "$0 needs /usr/bin/time (package time)" >&2; exit 1; }
}

# The whole corpus as DOS saves it (CR LF line ends), repeated until it
# holds at least |bytes|, then a Ctrl+Z.
make_program() {  # bytes, path
  local piece="$work/piece.txt"
  [ -f "$piece" ] || cat "$corpus"/*.bas | sed 's/$/\r/' > "$piece"
  : > "$2"
  while [ "$(stat -c %s "$2")" -lt "$1" ]; do cat "$piece" >> "$2"; done
  printf '\032' >> "$2"
}

# superstartrek.bas repeated until it holds at least |bytes|, its lines
# numbered anew in steps of 10, with CR LF line ends and a Ctrl+Z.
make_trek_program() {  # bytes, path
  awk -v target="$1" '
    { lines[NR] = $0 }
    END {
      number = 0
      for (size = 0; size < target;) {
        for (i = 1; i <= NR; i++) {
          line = lines[i]
          number += 10
          sub(/^[0-9]+/, number, line)
          printf "%s\r\n", line
          size += length(line) + 2
        }
      }
    }' "$corpus/superstartrek.bas" > "$2"
  printf '\032' >> "$2"
}

# The first |bytes| or so of the DOS-saved corpus, ended at a line, then a Ctrl+Z.
make_short_program() {  # bytes, path
  make_program "$1" "$work/whole.tmp"
  head -c "$1" "$work/whole.tmp" | sed '$d' > "$2"
  printf '\032' >> "$2"
  rm -f "$work/whole.tmp"
}

# The listing at |path| with the date and time of its headers masked: two
# runs started at different moments print the same bytes otherwise.
without_date_and_time() {  # path
  perl -pe 's/[A-Z][a-z]{2} \d\d, \d{4}     \d\d:\d\d:\d\d/[date and time]/g' "$1"
}

# Whether the listings at |a| and |b| are the same but for their headers' date and time.
same_listing() {  # a b
  cmp -s <(without_date_and_time "$1") <(without_date_and_time "$2")
}
