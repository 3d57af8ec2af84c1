// The navigation hook runs for every navigation and every frame load; allowing
// must cost a few comparisons and no allocation. Reports allocations per call.
#include <cstdlib>

#include <benchmark/benchmark.h>

#include <navigation_guard.h>
#include <service.h>

#include "../support/allocation_counter.h"

namespace {

// Which rule admits the target: the service domain, a subdomain, the local
// scheme, or the base URL's origin (the last rule, after all the others).
std::string allowed_target(int rule)
{
    std::string domain(desktop::service_domain);
    switch (rule) {
    case 0:
        return "https://" + domain + "/dashboard/projects/42?tab=files";
    case 1:
        return "https://assets.eu.cdn." + domain + "/frame.html";
    case 2:
        return "tandrel-app://localhost/index.html";
    default:
        return "http://127.0.0.1:8080/dashboard/projects/42?tab=files";
    }
}

void BM_NavigationHookAllows(benchmark::State& state)
{
    auto hook = desktop::navigation_guard("http://127.0.0.1:8080");
    auto target = weburl::parse(allowed_target(static_cast<int>(state.range(0))));
    if (!target) {
        state.SkipWithError("the target does not parse");
        return;
    }
    std::string href = target->href();
    shell::Window window(nullptr);

    std::size_t before = allocation_count();
    for (auto _ : state) {
        bool allowed = hook(window, *target, href);
        benchmark::DoNotOptimize(allowed);
        if (!allowed) {
            state.SkipWithError("the target was refused");
            return;
        }
    }
    std::size_t made = allocation_count() - before;
    state.counters["allocations_per_call"] =
        benchmark::Counter(static_cast<double>(made) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_NavigationHookAllows)->ArgName("rule")->DenseRange(0, 3);

}

BENCHMARK_MAIN();
