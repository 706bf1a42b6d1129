#!/usr/bin/env bash
# scripts/bench in its smoke mode, twice: on the real FBX cases (a ratio in the table, exit 0), and
# on a stand-in benchmark program whose cases pass, report an error and crash (every case in the
# table, two of them FAILED, exit 1).
# Usage: tests/e2e/bench_report.sh BUILD_DIR
set -uo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(cd "${1:?usage: bench_report.sh BUILD_DIR}" && pwd)"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
failures=0
expect() {  # description, command...
  local what=$1
  shift
  if ! "$@"; then
    echo "FAILED: $what" >&2
    failures=$((failures + 1))
  fi
}
has_row() { grep -Eq -- "$2" "$1" || { echo "no row matching $2 in:" >&2; cat "$1" >&2; return 1; }; }

"$root/scripts/bench" --smoke --build "$build" >"$scratch/real.md" 2>"$scratch/real.err"
rc=$?
expect "real cases exit 0 (got $rc)" test "$rc" -eq 0
for row in '^\| FBX import vs assimp ReadFile: chibi_wolf_anim\.fbx \| [0-9.]+ ms \| [0-9.]+ ms \| [0-9]+\.[0-9]{2} \|' \
  '^\| fbx: `BM_OursParseAndImport/0` \| [0-9.]+ ms \|' '^\| fbx: `BM_AssimpReadFile/0` \| [0-9.]+ ms \|' \
  '^\| Start-up to the first presented frame \| [0-9.]+ ms \|' \
  '^\| Frame CPU at 1280 x 720, level \+ console \+ overlay: median / p99 \| [0-9.]+ / [0-9.]+ ms \|' \
  '^\| Frame wall time at 1280 x 720, level \+ console \+ overlay: median / p99 \| [0-9.]+ / [0-9.]+ ms \|' \
  '^\| Frame wall time with 350 resting boxes at 1280 x 720: game vs floor \| [0-9.]+ ms \| [0-9.]+ ms \| [0-9]+\.[0-9]{2} \|'; do
  expect "real: $row" has_row "$scratch/real.md" "$row"
done

# The stand-in sits in a build folder of its own, beside the real replay tool.
fake="$scratch/build"
mkdir -p "$fake"
ln -s "$build/brimvale-replay" "$fake/brimvale-replay"
cat >"$fake/brimvale-bench-standin" <<'EOF'
#!/usr/bin/env bash
out="" filter=""
for a in "$@"; do
  case $a in
    --benchmark_list_tests) printf 'Good/1\nBad\nCrash\n'; exit 0 ;;
    --benchmark_out=*) out=${a#*=} ;;
    --benchmark_filter=*) filter=${a#*=} ;;
  esac
done
entry() { printf '{\n  "benchmarks": [\n    {\n      "name": "%s",\n%b      "iterations": 5,\n      "real_time": 1.5e+00,\n      "cpu_time": 1.0e+00,\n      "time_unit": "ms",\n      "frames": 3\n    }\n  ]\n}\n' "$1" "$2" >"$out"; }
case $filter in
  '^Good/1$') entry Good/1 "" ;;
  '^Bad$') entry Bad '      "error_occurred": true,\n      "error_message": "3 allocations in 5 frames",\n' ;;
  '^Crash$') echo "crashed here" >&2; kill -SEGV $$ ;;
esac
EOF
chmod +x "$fake/brimvale-bench-standin"
"$root/scripts/bench" --smoke --build "$fake" --filter '^standin: ' >"$scratch/fake.md" 2>"$scratch/fake.err"
rc=$?
expect "failing cases exit 1 (got $rc)" test "$rc" -eq 1
for row in '^\| standin: `Good/1` \| 1\.50 ms \|  \|  \| CPU 1 ms, iterations 5, frames 3 \|$' \
  '^\| standin: `Bad` \| 1\.50 ms \(FAILED\) \|  \|  \| FAILED: 3 allocations in 5 frames; ' \
  '^\| standin: `Crash` \| FAILED \|  \|  \| FAILED: exit code 139: crashed here \|$' \
  '^\| Start-up to the first presented frame \| [0-9.]+ ms \|'; do
  expect "stand-in: $row" has_row "$scratch/fake.md" "$row"
done
expect "the failures are counted" grep -q "bench: 2 failed" "$scratch/fake.err"

[ "$failures" -eq 0 ] || exit 1
echo "bench report: all checks passed"
