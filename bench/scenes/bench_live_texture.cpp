// LiveTexture::update at the cow scene's 64 x 64 and at 256 x 256, for each
// pattern. The picture is given directly (no create), so no GL context is
// needed. Items are pixels.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "scenes/LiveTexture.h"
#include "shell/Helpers.h"

static void liveTextureUpdate(benchmark::State &state) {
    buildTrigTables();
    const int side = static_cast<int>(state.range(0));
    LiveTexture tex;
    tex.image = new Image(side, side, 32);
    tex.pixels = reinterpret_cast<uint32_t *>(tex.image->pixels);
    tex.speed[0] = 0.7f;
    tex.speed[1] = 1.3f;
    tex.speed[2] = 0.4f;
    tex.setPattern(static_cast<int>(state.range(1)));
    tex.level = -40;
    for (auto _ : state) {
        tex.update(0.16f);
        benchmark::DoNotOptimize(tex.pixels[side * side - 1]);
    }
    state.SetItemsProcessed(state.iterations() * side * side);
}
BENCHMARK(liveTextureUpdate)->ArgsProduct({{64, 256}, {0, 1, 2}})->ArgNames({"side", "pattern"});

BENCHMARK_MAIN();
