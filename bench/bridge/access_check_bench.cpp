// The access check runs for every page call: a key admitted by a remote
// pattern and a refused key must both cost a few lookups and no allocation.
// Reports allocations per check. Matching the caller's URL against the remote
// patterns happens once per calling page (BM_ResolveCaller), not per check.
#include <cstdlib>

#include <benchmark/benchmark.h>

#include <context.h>
#include <shell/access/page_call.h>

#include "../support/allocation_counter.h"

namespace {

shell::Context const& context()
{
    static shell::Context const built = desktop::build_context(desktop::embedded_assets());
    return built;
}

// Argument 0: "plugin:shell|open", admitted by the subdomain pattern; 1: "plugin:updater|check", refused.
void BM_AccessCheck(benchmark::State& state)
{
    auto const& table = context().access;
    shell::CallerPage page { "https://eu.app." TANDREL_SERVICE_DOMAIN "/projects/42",
        "https://eu.app." TANDREL_SERVICE_DOMAIN, true, "main", "main" };
    auto caller = shell::resolve_caller(table, page);
    std::string_view key = state.range(0) == 0 ? "plugin:shell|open" : "plugin:updater|check";
    bool expected = state.range(0) == 0;
    if (shell::check_access(table, key, caller).has_value() != expected) {
        state.SkipWithError("unexpected decision");
        return;
    }
    std::size_t before = allocation_count();
    for (auto _ : state) {
        auto decision = shell::check_access(table, key, caller);
        benchmark::DoNotOptimize(decision);
    }
    state.counters["allocations_per_check"] =
        benchmark::Counter(double(allocation_count() - before) / double(state.iterations()));
}
BENCHMARK(BM_AccessCheck)->Arg(0)->Arg(1);

void BM_ResolveCaller(benchmark::State& state)
{
    auto const& table = context().access;
    shell::CallerPage page { "https://eu.app." TANDREL_SERVICE_DOMAIN "/projects/42",
        "https://eu.app." TANDREL_SERVICE_DOMAIN, true, "main", "main" };
    for (auto _ : state) {
        auto caller = shell::resolve_caller(table, page);
        benchmark::DoNotOptimize(caller);
    }
}
BENCHMARK(BM_ResolveCaller);

}

BENCHMARK_MAIN();
