#!/usr/bin/env bash
# Writes the fuzz targets' seed corpora, tests/fuzz/corpus/<target>/, from the
# bundled sample (examples/) and a few sessions of our own. The corpora are
# committed; run this again only when the sample or an input layout changes.
#
# The journal seeds come from a real run of the sample session: set EWDECK to
# the program, or the default build is made (or brought up to date) and used.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
examples="$root/examples"
corpus="$here/corpus"

if [ -z "${EWDECK:-}" ]; then
  (cd "$root" && cmake --preset default >/dev/null && cmake --build --preset default --target ewdeck) >&2
  EWDECK="$root/build/default/src/ewdeck"
fi
case "$EWDECK" in
  /*) ;;
  *) EWDECK="$(pwd)/$EWDECK" ;;
esac

work=$(mktemp -d "${TMPDIR:-/tmp}/ewdeck-corpora.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
cp "$examples/model.dat" "$work/model.dat"
(cd "$work" && env -u FORT1 FORT10="$examples/lines.dat" "$EWDECK" <"$examples/session.txt" >/dev/null)
journal="$work/inplines.dat"

rm -rf "$corpus"
mkdir -p "$corpus"/{field_input,field_round_trip,console_answers,deck_run,journal_table,deck_reading}
mkdir -p "$corpus/extract_reader"

# extract_reader: the bundled extract, and a long-format stellar one of our own.
cp "$examples/extract-short.txt" "$corpus/extract_reader/short-all.txt"
cat >"$corpus/extract_reader/long-stellar.txt" <<'EXTRACT'
 4380.00000, 4390.00000, 2, 900, 1.0 Wavelength region, lines selected, lines processed, Vmicro
                                                                       Lande factors       Damping parameters   Central
Spec Ion        WL_vac(A)  log gf* E_low(eV) J lo E_up(eV)  J up   lower   upper   mean   Rad.   Stark   Waals   depth
'Fe 1',        4384.7766,  0.200,  1.4849,  4.0,  4.3125,  5.0,  1.500,  1.250,  1.300, 7.870,-5.820,  -7.820, 0.612,
'  LS                                                               3d7.(4F).4s a5F'
'  LS                                                               3d7.(4F).4p z5G*'
'_          FeI 2014   1 wl:CAL   1 gf:GFA   1 CAL   1 CAL   1 CAL   1 CAL   1 CAL   1 CAL   1 CAL'
'CN 1',        4385.0212, -3.215,  0.8310,  3.5,  3.6578,  4.5, 99.000, 99.000, 99.000, 7.480, 0.000, 237.262, 0.101,
'  HUND                                                                          A2Pi'
'  HUND                                                                          B2Sigma+'
'_          CN 2014   2 wl:MOL   2 gf:MOL   2 MOL   2 MOL   2 MOL   2 MOL   2 MOL   2 MOL   2 MOL'
'model_T05000G45.atm',
'H :  0.92','He: -1.11',
'Es:-20.00','END'
* oscillator strengths were scaled by the solar isotopic ratios.
 References:
  1. wavelengths and log gf as measured
  2. molecular line list
EXTRACT

# field_input: a byte choosing the field list (0-15 the journal entry's
# records, 16 the line-list record, 17 a model record), a fill byte, a record;
# or 18, the search, with a fill byte, seven settings (the record giving the
# measured line, how far it is moved, the tolerance, the threads, two bytes of
# the parallel-scan size, the record limit) and a line list.
n=0
while IFS= read -r record; do
  n=$((n + 1))
  { printf '\020\000'; printf '%s' "$record"; } >"$corpus/field_input/line-list-$n"
done <"$examples/lines.dat"
n=0
while IFS= read -r record; do
  n=$((n + 1))
  [ "$n" -le 16 ] || break
  { printf "\\$(printf '%03o' $((n - 1)))\\000"; printf '%s' "$record"; } >"$corpus/field_input/journal-$n"
done <"$journal"
head -n 3 "$examples/model.dat" | {
  n=0
  while IFS= read -r record; do
    n=$((n + 1))
    { printf '\021\000'; printf '%s' "$record"; } >"$corpus/field_input/model-$n"
  done
}

search() {
  local name=$1 settings=$2 lines=$3
  { printf '\022\000'; printf '%b' "$settings"; cat "$lines"; } >"$corpus/field_input/search-$name"
}
search first-record '\000\210\003\001\000\000\000' "$examples/lines.dat"
search later-record-threads '\004\210\003\004\000\000\000' "$examples/lines.dat"
search just-outside '\005\211\000\002\000\100\000' "$examples/lines.dat"
search no-code '\002\310\004\001\000\000\000' "$examples/lines.dat"
search limit '\006\210\003\003\000\000\003' "$examples/lines.dat"
printf '   400.0000  0.200 26.00      1,2.0  5.0\n   400.0000  0.200 26.00\n' >"$work/odd-lines"
search comma-and-short '\001\210\002\002\000\000\000' "$work/odd-lines"

# field_round_trip: the values are raw bytes, the list is chosen by the last
# byte; the sample's own records make a start.
n=0
while IFS= read -r record; do
  n=$((n + 1))
  [ "$n" -le 4 ] || break
  { printf '%s' "$record"; printf "\\$(printf '%03o' $((n * 3)))"; } >"$corpus/field_round_trip/line-list-$n"
done <"$examples/lines.dat"

# console_answers: answer lines, then (read from the end) the number of
# reads, each read's variable count and kinds, the reader's block size and
# whether it reads by offset.
answers() {
  local name=$1 text=$2 plan=$3
  { printf '%b' "$text"; printf '%b' "$plan"; } >"$corpus/console_answers/$name"
}
answers session "$(cat "$examples/session.txt")\n" '\000\007\003\000\001\001\001\004'
answers grid-forms '5,-1.0,0.5\n5 -1 .5\n5\n-1.0\n0.5\n' '\001\020\006\003\006\003\006\003\002'
answers nulls-and-slash ',\n/\n5/\n,,7\n' '\000\005\000\001\000\003\006\003\003'
answers repeats '3*0.5\n2*,1\n3*\n' '\000\011\007\003\007\003\007\003\002'
answers words 'yes\nno\nt\nF\nInf -inf NaN NaN(1)\n' '\000\001\000\001\000\001\000\001\017\004\004'
answers numbers '4.0D2 400 1.0 1.9 -1.9 0.5 1E0\n2147483648\n1+2\n' '\001\002\000\007\000\001\010\007\002'
answers blank-lines '\n\n   \n1 2 3\r\n\032\n4\n' '\000\003\000\001\000\001\000\001\003'

# deck_run: the answers, then the line list, the journal and the model file,
# each after a line "%%" (a missing part is a missing file).
deck_run() {
  local name=$1 session=$2 lines=$3 journal_file=$4 model=$5
  {
    printf '%b' "$session"
    if [ -n "$lines" ]; then printf '%%%%\n'; cat "$lines"; fi
    if [ -n "$journal_file" ]; then printf '%%%%\n'; cat "$journal_file"; fi
    if [ -n "$model" ]; then printf '%%%%\n'; cat "$model"; fi
  } >"$corpus/deck_run/$name"
}
: >"$work/empty"
deck_run sample "$(cat "$examples/session.txt")\n" "$examples/lines.dat" "$work/empty" "$examples/model.dat"
deck_run replay 'HD 140283\n1\n1\n1.5\n1\n0\n0\n0\n0\n1\nmodel.dat\n' "$examples/lines.dat" "$journal" "$examples/model.dat"
deck_run sections 'star\n0\n1\n0\n1\n0\n0\n1\n5,-1.0,0.5\n0\n0\n1\nmodel.dat\n' "$examples/lines.dat" "$work/empty" \
  "$examples/model.dat"
deck_run line-not-found 'star\n1\n0\n\n0\n1\n400.0\n0.01\n20.0\n26.0\nmodel.dat\n' "$examples/lines.dat" "$work/empty" \
  "$examples/model.dat"
deck_run stop 'star\n0\n0\n0\n0\n0\n1\n' "$examples/lines.dat" "" ""
deck_run no-line-list 'star\n' "" "" ""
deck_run end-of-answers 'star\n1\n2\n' "$examples/lines.dat" "$journal" ""

# journal_table: the journal's bytes: the sample's, with the entry a failed
# search leaves, with its AVER card lower-cased, and with CR LF line ends.
cp "$journal" "$corpus/journal_table/sample"
{ cat "$journal"; printf 'LINE\n   516.9000\n     0.0010\n    30.5000\n'; } >"$corpus/journal_table/line-not-found"
sed 's/^AVER/aver/' "$journal" >"$corpus/journal_table/lower-case"
sed 's/$/\r/' "$journal" >"$corpus/journal_table/crlf"

# deck_reading: the deck's bytes: the sample session's, and the build of the
# sample's night (every section).
cp "$work/fort.1" "$corpus/deck_reading/sample"
(cd "$work" && rm -f fort.1 && cp "$examples/night.txt" . && "$EWDECK" build night.txt "$examples/lines.dat" >/dev/null)
cp "$work/fort.1" "$corpus/deck_reading/night"

echo "corpora written to $corpus" >&2
