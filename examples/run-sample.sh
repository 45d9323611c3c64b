#!/bin/sh
# Runs ewdeck on the bundled sample: the line list lines.dat, the model
# model.dat and the answers in session.txt. Prints the deck and checks it
# against expected-deck.txt; exits non-zero when they differ.
#
# Set EWDECK to the program to run. Otherwise, in the source tree, the program
# alone is built in the default build (or brought up to date; not the tests or
# the benchmarks) and used; in an installation
# (<prefix>/share/doc/ewdeck/examples), the installed <prefix>/bin/ewdeck.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")

if [ -z "${EWDECK:-}" ]; then
  if [ -f "$root/CMakePresets.json" ]; then
    (cd "$root" && cmake --preset default >/dev/null && cmake --build --preset default --target ewdeck) >&2
    EWDECK="$root/build/default/src/ewdeck"
  elif [ -x "$here/../../../../bin/ewdeck" ]; then
    EWDECK="$(cd "$here/../../../../bin" && pwd)/ewdeck"
  elif command -v ewdeck >/dev/null; then
    EWDECK=$(command -v ewdeck)
  else
    echo "no ewdeck program found; set EWDECK to it" >&2
    exit 1
  fi
fi

# The program runs from another directory, so its name must not be relative.
case "$EWDECK" in
  /*) ;;
  *) EWDECK="$(pwd)/$EWDECK" ;;
esac

work=$(mktemp -d "${TMPDIR:-/tmp}/ewdeck-sample.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

# The deck and the journal are made in a directory of their own; the model is
# typed by name, so it goes there too.
cp "$here/model.dat" "$work/model.dat"
status=0
(cd "$work" && env -u FORT1 FORT10="$here/lines.dat" "$EWDECK" <"$here/session.txt" >console.txt) || status=$?
if [ "$status" -ne 0 ]; then
  echo "ewdeck ended with status $status" >&2
  exit "$status"
fi

if [ ! -f "$work/fort.1" ]; then
  echo "ewdeck wrote no deck" >&2
  exit 1
fi
cat "$work/fort.1"

if ! cmp -s "$work/fort.1" "$here/expected-deck.txt"; then
  echo "the deck differs from expected-deck.txt:" >&2
  diff "$here/expected-deck.txt" "$work/fort.1" >&2 || true
  exit 1
fi
echo "deck matches expected-deck.txt" >&2
