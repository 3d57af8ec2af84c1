#!/usr/bin/env bash
# Compares URL parse throughput of weburl with Node's built-in URL on the same
# list: the inputs (with their bases) and hosts of urltestdata.json plus typical
# https URLs. Each side runs in one process, end to end, for the same time.
# Times are process CPU time, so a busy machine skews both sides alike.
# usage: bench/weburl/compare.sh [--smoke] [build-dir] [seconds]
#
# --smoke (the test command's run): a tenth of a second of weburl alone (the
# test command does not install Node); it shows that the benchmark still runs,
# and measures nothing worth reading.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
smoke=
if [[ ${1:-} == --smoke ]]; then
    smoke=1
    shift
fi
build=${1:-$root/build/release}
seconds=${2:-3}
[[ -z $smoke ]] || seconds=0.1
bench="$build/bench/weburl/weburl-parse-bench"
[[ -x $bench ]] || { echo "build $bench first (cmake --build $build --target weburl-parse-bench)" >&2; exit 2; }
[[ -n $smoke ]] || command -v node >/dev/null || { echo "node is not installed" >&2; exit 2; }

list=$(mktemp --suffix=.json)
typical_list=$(mktemp --suffix=.json)
trap 'rm -f "$list" "$typical_list"' EXIT
python3 - "$root/../shared/testdata/urltestdata.json" "$list" "$typical_list" <<'PY'
import json, sys
source, target, typical_target = sys.argv[1], sys.argv[2], sys.argv[3]
entries = []
for case in json.load(open(source, encoding="utf-8")):
    if not isinstance(case, dict):
        continue
    entries.append([case["input"], case.get("base")])
    host = case.get("hostname")
    if host:
        entries.append(["https://" + host + "/", None])
typical = [
    "https://tandrel.app/",
    "https://tandrel.app/dashboard",
    "https://tandrel.app/api/v1/user",
    "https://www.example.com/products/shoes?color=red&size=42#reviews",
    "https://docs.example.org/guide/getting-started/install.html",
    "https://cdn.example.net/assets/app.3f9a2c.js",
    "https://accounts.example.com/login?next=%2Fsettings%2Fprofile",
    "https://api.example.com/v2/projects/42/files?page=3&per_page=50",
    "https://user:secret@git.example.com:8443/team/repo.git",
    "https://example.com/search?q=url+parser&lang=en",
    "https://sub.domain.example.co.uk/a/b/c/d/e/f",
    "https://example.com/path/with/../dots/./here",
    "https://m.example.com/news/2026/12/16/story-title-goes-here",
    "https://images.example.com/photo.jpg?w=800&h=600&fit=crop",
    "https://example.com:443/default/port",
    "https://localhost:1420/index.html",
    "https://192.168.1.10:8080/status",
    "https://[2001:db8::1]/",
    "https://b\u00fccher.example/katalog",
    "https://github.com/tandrel/tandrel-desktop/releases/latest/download/latest.json",
]
entries += [[url, None] for url in typical] * 10
json.dump(entries, open(target, "w", encoding="utf-8"), ensure_ascii=False)
json.dump([[url, None] for url in typical], open(typical_target, "w", encoding="utf-8"), ensure_ascii=False)
PY

compare() {
    local label=$1 file=$2 ours theirs
    ours=$("$bench" "$file" "$seconds")
    echo "$label"
    echo "  weburl: $ours"
    [[ -z $smoke ]] || return 0
    theirs=$(node "$root/bench/weburl/parse_bench.js" "$file" "$seconds")
    echo "  node:   $theirs"
    python3 - "$ours" "$theirs" <<'PY'
import json, sys
ours, theirs = json.loads(sys.argv[1]), json.loads(sys.argv[2])
ratio = theirs["ns_per_url"] / ours["ns_per_url"]
print(f"  weburl {ours['ns_per_url']:.1f} ns/URL, node {theirs['ns_per_url']:.1f} ns/URL: "
      f"ratio node/weburl = {ratio:.2f} ({'weburl faster' if ratio >= 1 else 'weburl slower'})")
PY
}
compare "urltestdata.json inputs and hosts, plus typical https URLs:" "$list"
compare "typical https URLs only:" "$typical_list"
