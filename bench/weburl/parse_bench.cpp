// Parse throughput: reads a JSON array of [input, base-or-null] pairs, parses
// the whole list repeatedly and prints the mean time per URL in nanoseconds.
// compare.sh runs Node's URL on the same list the same way.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include <weburl/url.h>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <list.json> [seconds]\n", argv[0]);
        return 2;
    }
    std::ifstream file(argv[1]);
    auto list = nlohmann::json::parse(file, nullptr, false);
    if (!list.is_array()) {
        std::fprintf(stderr, "%s: not a JSON array\n", argv[1]);
        return 2;
    }
    double const seconds = argc > 2 ? std::stod(argv[2]) : 2.0;
    struct Entry {
        std::string input;
        std::optional<std::string> base;
    };
    std::vector<Entry> entries;
    for (auto const& item : list)
        entries.push_back({ item[0].get<std::string>(),
            item[1].is_string() ? std::optional(item[1].get<std::string>()) : std::nullopt });

    std::size_t checksum = 0;
    auto run_once = [&] {
        for (auto const& entry : entries) {
            auto url = entry.base ? weburl::parse(entry.input, *entry.base) : weburl::parse(entry.input);
            checksum += url ? url->href().size() : 1;
        }
    };
    run_once();  // warm-up

    // Process CPU time rather than wall time: the machine may be shared.
    auto cpu_seconds = [] {
        timespec now {};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
        return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
    };
    std::size_t rounds = 0;
    double const start = cpu_seconds();
    double elapsed = 0;
    // Reading the clock can cost microseconds on a virtual machine, so it is
    // read only after batches of at least ten thousand URLs.
    std::size_t const batch = std::max<std::size_t>(1, 10000 / entries.size());
    while (elapsed < seconds) {
        for (std::size_t i = 0; i < batch; ++i)
            run_once();
        rounds += batch;
        elapsed = cpu_seconds() - start;
    }
    double ns_per_url = elapsed * 1e9 / double(rounds * entries.size());
    std::printf("{\"urls\": %zu, \"rounds\": %zu, \"ns_per_url\": %.1f, \"checksum\": %zu}\n", entries.size(), rounds,
        ns_per_url, checksum);
}
