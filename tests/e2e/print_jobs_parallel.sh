#!/usr/bin/env bash
# velmora-cli convert --print-jobs run through GNU parallel gives the outputs a normal run of the
# same batch gives: the same names (two sources with one base name in one output folder, a name
# with spaces, quotes, a non-UTF-8 byte and a leading dash) and the same streams. A printed line run
# a second time fails on its own and leaves the output alone unless the batch said --overwrite; a
# name that cannot be one line of a job list is refused.
# Usage: print_jobs_parallel.sh VELMORA_CLI FIXTURE_DIR
set -euo pipefail
cli=$1
fixtures=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# Sources: one base name in two folders, and an awkward name.
mkdir -p "$work/src/a" "$work/src/b"
cp "$fixtures/mpeg4_mp3.avi" "$work/src/a/clip.avi"
cp "$fixtures/h264_aac.mp4" "$work/src/b/clip.mp4"
awkward=$work/src/$'-odd name \'quoted\' "x" \xff.avi'
cp "$fixtures/mpeg4_mp3.avi" "$awkward"
sources=("$work/src/a/clip.avi" "$work/src/b/clip.mp4" "$awkward")

# The streams of a file as probe --json shows them, without its name and the bit rates (an encoder
# given more threads may spend a few bytes differently).
streams() {
  "$cli" probe --json "$1" | python3 -c '
import json, sys
def strip(value):
    if isinstance(value, dict):
        return {k: strip(v) for k, v in value.items() if k not in ("file", "bit_rate", "time_stamp")}
    if isinstance(value, list):
        return [strip(v) for v in value]
    return value
print(json.dumps(strip(json.load(sys.stdin)), sort_keys=True))'
}

# Lists the files of two folders (names byte for byte) and compares their streams pairwise.
same_outputs() {
  local normal=$1 jobs=$2
  diff <(cd "$normal" && ls -A | od -c) <(cd "$jobs" && ls -A | od -c) >/dev/null ||
    fail "output names differ: $(ls -A "$normal" | tr '\n' '|') vs $(ls -A "$jobs" | tr '\n' '|')"
  [ -n "$(ls -A "$normal")" ] || fail "the normal run wrote nothing"
  local name
  while IFS= read -r -d '' name; do
    name=${name#./}
    [ "$(streams "$normal/$name")" = "$(streams "$jobs/$name")" ] || fail "streams of $name differ"
  done < <(cd "$normal" && find . -maxdepth 1 -type f -print0)
}

# One batch both ways: a normal run into OUT/normal, the lines printed into OUT/lines and run
# through parallel into OUT/jobs.
# Exit statuses and the refusals on stderr must agree too.
both_ways() {
  local out=$1
  shift
  local normal_status=0 print_status=0 run_status=0
  "$cli" convert "${sources[@]}" --out-dir "$out/normal" "$@" >"$out/normal.log" 2>"$out/normal.err" ||
    normal_status=$?
  "$cli" convert "${sources[@]}" --out-dir "$out/jobs" "$@" --print-jobs >"$out/lines" 2>"$out/print.err" ||
    print_status=$?
  [ "$normal_status" = "$print_status" ] ||
    fail "run exit $normal_status, print exit $print_status: $(cat "$out/print.err")"
  diff <(grep '^\[' "$out/normal.err" | sed "s|$out/normal/|$out/jobs/|g" | sort) <(sort "$out/print.err") >/dev/null ||
    fail "refusals differ: $(cat "$out/normal.err") vs $(cat "$out/print.err")"
  [ -z "$(ls -A "$out/jobs")" ] || fail "--print-jobs converted something"
  parallel --will-cite -j2 <"$out/lines" >"$out/parallel.log" 2>&1 || run_status=$?
  [ "$run_status" = 0 ] || fail "parallel exit $run_status: $(cat "$out/parallel.log")"
  same_outputs "$out/normal" "$out/jobs"
}

# A profile: the second "clip" gets the numbered name the run gives it; a trim limits every file.
settings=$work/settings.ini
mkdir -p "$work/profile"
both_ways "$work/profile" --profile 104 --settings "$settings" --trim 0.5-1.5
[ "$(wc -l <"$work/profile/lines")" = 3 ] || fail "a profile batch of 3 files printed $(wc -l <"$work/profile/lines") lines"
[ -f "$work/profile/jobs/clip_(new_1).avi" ] || fail "no numbered name for the second clip"

# Record flags: the second "clip" would write the first one's output; the run refuses it, and so
# does the printer (exit 1, two lines).
mkdir -p "$work/flags"
both_ways "$work/flags" --video-codec mpeg4 --audio-codec mp2 --ext avi --crop 8,8,0,0
[ "$(wc -l <"$work/flags/lines")" = 2 ] || fail "the refused file was printed"
grep -q "is already the output of" "$work/flags/print.err" || fail "no reason for the refused file"

# A line run again: each fails alone with its own message and the outputs stay as they were.
before=$(cd "$work/flags/jobs" && md5sum -- * | sort)
status=0
parallel --will-cite -j2 <"$work/flags/lines" >"$work/again.log" 2>&1 || status=$?
[ "$status" = 2 ] || fail "running both lines again: parallel exit $status, expected 2 failed jobs"
[ "$(grep -c "already exists (--overwrite replaces it)" "$work/again.log")" = 2 ] ||
  fail "no message of each failed line: $(cat "$work/again.log")"
[ "$before" = "$(cd "$work/flags/jobs" && md5sum -- * | sort)" ] || fail "a failed line changed an output"

# With --overwrite the lines replace their outputs; one line alone, as a Slurm array task runs it.
"$cli" convert "${sources[@]}" --out-dir "$work/flags/jobs" --video-codec mpeg4 --audio-codec mp2 \
  --ext avi --overwrite --print-jobs >"$work/overwrite.jobs" 2>/dev/null || true
grep -q -- " --overwrite " "$work/overwrite.jobs" || fail "the lines do not carry --overwrite"
SLURM_ARRAY_TASK_ID=2
sed -n "${SLURM_ARRAY_TASK_ID}p" "$work/overwrite.jobs" | bash >"$work/slurm.log" 2>&1 ||
  fail "an --overwrite line did not replace its output: $(cat "$work/slurm.log")"

# A line break in a name would split its line: refused, the other files printed.
newline=$work/src/$'two\nlines.avi'
cp "$fixtures/mpeg4_mp3.avi" "$newline"
status=0
"$cli" convert "$work/src/a/clip.avi" "$newline" --out-dir "$work/nl" --ext avi --print-jobs \
  >"$work/nl.jobs" 2>"$work/nl.err" || status=$?
[ "$status" = 1 ] || fail "a name with a line break: exit $status"
grep -q "cannot be one line of a job list" "$work/nl.err" || fail "no reason for the name with a line break"
[ "$(wc -l <"$work/nl.jobs")" = 1 ] || fail "the other file was not printed alone"
echo "print-jobs batches through parallel match normal runs"
