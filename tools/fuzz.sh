#!/usr/bin/env bash
# Runs every fuzzer in <build-dir>/fuzz for a minute each, on a temporary
# corpus seeded with the URL and URL-pattern inputs of the conformance data.
# Fails when any fuzzer finds a crash, a sanitizer report or a broken property.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: tools/fuzz.sh <build-dir>}" && pwd)
seconds=${FUZZ_SECONDS:-60}
testdata="$root/../shared/testdata"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

seed="$work/seed"
mkdir -p "$seed"
if [[ -d $testdata ]]; then
    python3 - "$testdata" "$seed" <<'PY'
import json, os, sys
testdata, seed = sys.argv[1], sys.argv[2]
texts = set()
def collect(value):
    if isinstance(value, str):
        texts.add(value)
    elif isinstance(value, list):
        for item in value:
            collect(item)
    elif isinstance(value, dict):
        for item in value.values():
            collect(item)
for name in ("urltestdata.json", "urlpatterntestdata.json"):
    path = os.path.join(testdata, name)
    if os.path.exists(path):
        with open(path, encoding="utf-8", errors="surrogatepass") as f:
            collect(json.load(f))
for index, text in enumerate(sorted(texts)):
    data = text.encode("utf-8", errors="surrogatepass")
    if len(data) <= 4096:
        with open(os.path.join(seed, str(index)), "wb") as f:
            f.write(data)
PY
fi
# Calls as the bridge fuzzer reads them: frame URL, origin, message.
printf '%s\n%s\n%s' 'https://tandrel.app/dashboard' 'https://tandrel.app' \
    '{"cmd":"plugin:shell|open","args":{"path":"https://example.com/"}}' >"$seed/bridge-service-page"
printf '%s\n%s\n%s' 'tandrel-app://localhost/index.html' 'tandrel-app://localhost' '{"cmd":"plugin:window|hide"}' \
    >"$seed/bridge-start-page"
printf '%s\n%s\n%s' 'https://eu.tandrel.app/x' 'null' '{"cmd":"plugin:app|version","args":{}}' >"$seed/bridge-sandboxed-frame"

# The fuzzers run side by side, one a core; each writes its own log.
fuzzers=()
for fuzzer in "$build"/fuzz/*; do
    [[ -f $fuzzer && -x $fuzzer ]] && fuzzers+=("$fuzzer")
done
pids=()
for fuzzer in "${fuzzers[@]}"; do
    name=$(basename "$fuzzer")
    corpus="$work/corpus-$name"
    mkdir -p "$corpus" "$work/run-$name"
    echo "== $name (${seconds}s)"
    (cd "$work/run-$name" && exec "$fuzzer" -max_total_time="$seconds" -max_len=4096 -timeout=30 \
        -rss_limit_mb=2048 -print_final_stats=1 "$corpus" "$seed" >"$work/$name.log" 2>&1) &
    pids+=($!)
done

status=0
for index in "${!fuzzers[@]}"; do
    name=$(basename "${fuzzers[$index]}")
    if ! wait "${pids[$index]}"; then
        tail -n 60 "$work/$name.log"
        echo "== $name FAILED"
        status=1
    else
        echo "== $name"
        grep -E "^(stat::number_of_executed_units|Done)" "$work/$name.log" || true
    fi
done
exit $status
