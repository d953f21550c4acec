// ParticleSystem::update cost. The counter time_per_particle is CPU time per
// main particle per update (items_per_second is its inverse).
//   Star/N: the star scene's set-up (no attractors or repulsors, wrap on):
//     one integration and one wrap per particle.
//   Forces/N: the same with 8 attractors and 8 repulsors, 16 distance
//     evaluations per particle.
#include <benchmark/benchmark.h>

#include "particles/ParticleSystem.h"
#include "platform/crt.h"

namespace {

void prepare(ParticleSystem &system, int32_t count, int32_t anchors) {
    crtSrand(1);
    system.setup(count, 100, 100, 200);
    system.setAttractorCount(anchors);
    system.setRepulsorCount(anchors);
    system.randomize();
    system.setVelocity(0, 0, 0.2f);
    system.setAcceleration(0, 0, 0);
    system.wrap = true;
}

void run(benchmark::State &state, int32_t anchors) {
    ParticleSystem system;
    const int32_t count = static_cast<int32_t>(state.range(0));
    prepare(system, count, anchors);
    for (auto _ : state) {
        system.update(0.35f);
        benchmark::DoNotOptimize(system.particles[0].position);
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["time_per_particle"] = benchmark::Counter(static_cast<double>(state.iterations()) * count,
                                                             benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void Star(benchmark::State &state) { run(state, 0); }
void Forces(benchmark::State &state) { run(state, 8); }

} // namespace

BENCHMARK(Star)->Arg(100)->Arg(2000)->Arg(20000);
BENCHMARK(Forces)->Arg(2000);
BENCHMARK_MAIN();
