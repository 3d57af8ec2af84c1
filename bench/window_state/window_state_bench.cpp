// Moves and resizes arrive in bursts; each must cost a try-lock, the window
// queries and one map update, and no allocation. Reports allocations per event
// as a counter, and the time of a burst of 10,000 moves.
//
// The window is on the in-memory backend, whose queries cost next to nothing;
// the last benchmark leaves them out altogether.
#include <cstdlib>

#include <benchmark/benchmark.h>

#include <shell/testing/memory_backend.h>
#include <window_state/store.h>

#include "../support/allocation_counter.h"

namespace {

using shell::WindowEvent;
using window_state::StateFlags;

// An application with a "main" window and its record, plus other labels as a
// real file may hold them.
struct Fixture {
    std::unique_ptr<shell::App> app;
    window_state::StateStore store;

    Fixture()
    {
        auto [backend, controls] = shell::make_memory_backend();
        shell::Context context;
        context.config.identifier = "com.example.bench";
        context.config.windows.push_back(shell::WindowConfig {});
        app = std::move(*shell::Builder(std::move(backend)).build(std::move(context)));
        for (auto label : { "main", "settings", "about", "preferences-long-label" })
            store.cache.emplace(label, window_state::WindowStateRecord {});
    }
    shell::Window window() const { return *app->handle().get_window("main"); }
};

WindowEvent moved(std::int32_t x)
{
    WindowEvent event;
    event.kind = WindowEvent::Kind::Moved;
    event.position = { x, x / 2 };
    return event;
}

WindowEvent resized(std::uint32_t width)
{
    WindowEvent event;
    event.kind = WindowEvent::Kind::Resized;
    event.size = { width, width / 2 };
    return event;
}

void report_allocations(benchmark::State& state, std::size_t before, std::size_t events)
{
    state.counters["allocations_per_event"] =
        static_cast<double>(allocation_count() - before) / static_cast<double>(events);
}

// One event a time, each changing the geometry, so none is a repeat.
void BM_Event(benchmark::State& state, WindowEvent (*event)(int))
{
    Fixture fixture;
    auto window = fixture.window();
    int step = 0;
    auto before = allocation_count();
    for (auto _ : state)
        window_state::handle_window_event(fixture.store, window, event(++step % 4000), StateFlags::ALL);
    report_allocations(state, before, state.iterations());
    benchmark::DoNotOptimize(fixture.store.cache);
}
BENCHMARK_CAPTURE(BM_Event, Move, [](int x) { return moved(x); });
BENCHMARK_CAPTURE(BM_Event, Resize, [](int width) { return resized(static_cast<std::uint32_t>(width)); });

// One iteration is a burst of 10,000 moves; its time is the burst's.
void BM_BurstOf10000Moves(benchmark::State& state)
{
    Fixture fixture;
    auto window = fixture.window();
    auto before = allocation_count();
    for (auto _ : state) {
        for (std::int32_t x = 0; x < 10'000; ++x)
            window_state::handle_window_event(fixture.store, window, moved(x), StateFlags::ALL);
    }
    report_allocations(state, before, state.iterations() * 10'000);
    benchmark::DoNotOptimize(fixture.store.cache);
}
BENCHMARK(BM_BurstOf10000Moves)->Unit(benchmark::kMicrosecond);

// The same burst without the window queries: the try-lock, the lock and the map update.
void BM_BurstOf10000MovesWithoutQueries(benchmark::State& state)
{
    Fixture fixture;
    auto before = allocation_count();
    for (auto _ : state) {
        for (std::int32_t x = 0; x < 10'000; ++x) {
            if (fixture.store.restore_guard.try_lock()) {
                fixture.store.restore_guard.unlock();
                window_state::record_move(fixture.store, "main", { x, x / 2 });
            }
        }
    }
    report_allocations(state, before, state.iterations() * 10'000);
    benchmark::DoNotOptimize(fixture.store.cache);
}
BENCHMARK(BM_BurstOf10000MovesWithoutQueries)->Unit(benchmark::kMicrosecond);

}

BENCHMARK_MAIN();
