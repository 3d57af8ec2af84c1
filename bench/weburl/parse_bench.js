// Node's built-in URL on the same list as parse_bench.cpp, timed the same way.
'use strict';
const fs = require('fs');
const [listPath, secondsText] = process.argv.slice(2);
const entries = JSON.parse(fs.readFileSync(listPath, 'utf8'));
const seconds = Number(secondsText || 2);

let checksum = 0;
function runOnce() {
    for (const [input, base] of entries) {
        try {
            const url = base === null ? new URL(input) : new URL(input, base);
            checksum += url.href.length;
        } catch {
            checksum += 1;
        }
    }
}
runOnce();  // warm-up

// Process CPU time (all threads) rather than wall time: the machine may be shared.
const cpuSeconds = () => {
    const usage = process.cpuUsage();
    return (usage.user + usage.system) / 1e6;
};
let rounds = 0;
const start = cpuSeconds();
let elapsed = 0;
// The clock is read only after batches of at least ten thousand URLs, as in parse_bench.cpp.
const batch = Math.max(1, Math.floor(10000 / entries.length));
while (elapsed < seconds) {
    for (let i = 0; i < batch; ++i)
        runOnce();
    rounds += batch;
    elapsed = cpuSeconds() - start;
}
const nsPerUrl = elapsed * 1e9 / (rounds * entries.length);
console.log(JSON.stringify({ urls: entries.length, rounds, ns_per_url: Number(nsPerUrl.toFixed(1)), checksum }));
