# Shared by the installation tests: run an installed pagitor on an example
# with keys from a pipe, and check what it printed. Sourced, not run.

# fail MESSAGE...: says what went wrong and ends the test.
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# list_example BINARY FOLDER SPOOL: runs BINARY in FOLDER, typing a key for
# the notice screen, HELLO.BAS and Enter, with LPT1 bound to SPOOL. The
# screen goes to SPOOL.screen; a relative SPOOL is in FOLDER.
list_example() {
  local binary=$1 folder=$2 spool=$3
  (cd "$folder" && rm -f "$spool" && printf ' HELLO.BAS\r' |
    PAGITOR_LPT1="$spool" PAGITOR_LPT2= PAGITOR_LPT3= "$binary" >"$spool.screen") ||
    fail "$binary ended with status $?"
}

# check_listing SPOOL REFERENCE: SPOOL holds one listing of HELLO.BAS: a
# header with the run's date and time, then the same bytes as REFERENCE,
# the listing of the program as built, from the header's file name on.
check_listing() {
  local spool=$1 reference=$2
  [ -s "$spool" ] || fail "nothing printed to $spool"
  head -n 1 "$spool" |
    grep -Eq $'^[A-Z][a-z]{2} [0-3][0-9], [0-9]{4}     [0-2][0-9]:[0-5][0-9]:[0-5][0-9]     HELLO.BAS {30}PAGE  1 \r$' ||
    fail "no page header in $spool: $(head -c 80 "$spool" | od -c | head -3)"
  cmp -s <(tail -c +31 "$spool") <(tail -c +31 "$reference") ||
    fail "$spool differs from the listing of the build, $reference"
  [ "$(tail -c 3 "$spool" | od -An -c | tr -d ' ')" = '\f\r\n' ] ||
    fail "$spool does not end with a form feed"
  grep -q '^HELLO.BAS$' "$spool.screen" || fail "the screen does not show the name: $(cat "$spool.screen")"
}

# installed_files SOURCE_DIR PREFIX: the files an installation holds, under
# PREFIX (usr, or ./usr as dpkg-deb lists them), one a line, sorted.
installed_files() {
  local source=$1 prefix=$2
  {
    echo "$prefix/bin/pagitor"
    echo "$prefix/share/man/man1/pagitor.1.gz"
    for doc in README.md copyright changelog.Debian.gz; do echo "$prefix/share/doc/pagitor/$doc"; done
    (cd "$source/examples" && find . -type f | sed "s|^\./|$prefix/share/doc/pagitor/examples/|")
  } | sort
}

# check_documents SOURCE_DIR DOC_DIR MAN_PAGE: the installed documents are
# those of the source: the manual page gzipped, the README of the installed
# program (which names no build folder, tool or source file), the licence in
# the copyright file.
check_documents() {
  local source=$1 docs=$2 man=$3
  cmp -s <(gzip -dc "$man") "$source/doc/pagitor.1" || fail "$man is not doc/pagitor.1 gzipped"
  cmp -s "$docs/README.md" "$source/doc/README.installed.md" || fail "another README in $docs"
  ! grep -n 'build/\|tools/\|doc/pagitor\.1' "$docs/README.md" ||
    fail "the installed README names the build folder or the source tree"
  grep -q 'Copyright: .* the PAGITOR authors' "$docs/copyright" || fail "no copyright line in $docs/copyright"
  grep -qF 'Permission is hereby granted, free of charge' "$docs/copyright" || fail "no licence in $docs/copyright"
  gzip -dc "$docs/changelog.Debian.gz" | head -n 1 | grep -q '^pagitor (' || fail "no changelog in $docs"
}

# check_version BINARY: BINARY --version names the project's version.
check_version() {
  local said
  said=$("$1" --version) || fail "$1 --version ended with status $?"
  [ "$said" = "pagitor $2" ] || fail "$1 --version said '$said', not 'pagitor $2'"
}

# loaded_libraries SOURCE_DIR: the libraries (by soname) that the program
# loads while it runs, as its source opens them, one a line.
loaded_libraries() {
  grep -rhoE 'openSharedLibrary\("[^"]+"\)' "$1/src" | sed -E 's/.*\("([^"]+)"\)/\1/' | sort -u
}

# in_private_mount_namespace WHAT SCRIPT ARGS...: runs SCRIPT again, in
# place of this shell, in a private mount namespace (unless this is it), so
# that what it mounts is gone with it; where none can be made (not root)
# says that WHAT needs one and exits 77, skipped.
in_private_mount_namespace() {
  local what=$1
  shift
  [ "${PAGITOR_PRIVATE_MOUNTS:-}" = yes ] && return 0
  if [ "$(id -u)" -ne 0 ] || ! unshare -m true 2>/dev/null; then
    echo "skipped: $what needs root and a mount namespace"
    exit 77
  fi
  PAGITOR_PRIVATE_MOUNTS=yes exec unshare -m --propagation private bash "$@"
}
