// The favicon cache of 1,000 sites: the memory the icons take once decoded
// (most sites' icons are 16 or 32 pixels; some are rendered at the 64-pixel
// limit), the cost of a view looking its site's icon up, and of reading an
// icon back from its file at the next launch.
#include "favicon/FaviconStore.h"

#include <benchmark/benchmark.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>
#include <malloc.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace tavro;

namespace {

constexpr int siteCount = 1000;

std::string solidPNG(int side, std::uint32_t rgba)
{
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, side, side);
    gdk_pixbuf_fill(pixbuf, rgba);
    gchar* buffer = nullptr;
    gsize size = 0;
    gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", nullptr, nullptr);
    g_object_unref(pixbuf);
    std::string bytes(buffer, size);
    g_free(buffer);
    return bytes;
}

// Half the sites at 32 pixels, a third at 16, the rest at 64.
int sideFor(int site)
{
    if (site % 6 < 3)
        return 32;
    if (site % 6 < 5)
        return 16;
    return 64;
}

Url page(int site)
{
    return *Url::parse("https://site" + std::to_string(site) + ".example/");
}

FaviconStore::Loader noLoader()
{
    return [](Url, std::string) -> Task<std::optional<FaviconStore::Response>> { co_return std::nullopt; };
}

void fill(FaviconStore& store)
{
    for (int site = 0; site < siteCount; ++site) {
        std::string png = solidPNG(sideFor(site), 0x204080ffu + std::uint32_t(site) * 0x10100u);
        store.remember(FaviconStore::textureFromPNG(png), png, *FaviconStore::siteKey(page(site)));
    }
}

void BM_MemoryOfAThousandIcons(benchmark::State& state)
{
    std::size_t bytes = 0;
    for (auto _ : state) {
        malloc_trim(0);
        std::size_t before = mallinfo2().uordblks;
        {
            auto store = std::make_unique<FaviconStore>(noLoader(), std::nullopt);
            fill(*store);
            bytes = mallinfo2().uordblks - before;
            benchmark::DoNotOptimize(store->iconCount());
        }
    }
    state.counters["bytes"] = double(bytes);
    state.counters["bytesPerSite"] = double(bytes) / siteCount;
}
BENCHMARK(BM_MemoryOfAThousandIcons)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LookUpAKnownIcon(benchmark::State& state)
{
    FaviconStore store(noLoader(), std::nullopt);
    fill(store);
    int site = 0;
    for (auto _ : state) {
        auto icon = store.image(page(site));
        benchmark::DoNotOptimize(icon.get());
        site = (site + 1) % siteCount;
    }
}
BENCHMARK(BM_LookUpAKnownIcon);

void BM_ReadIconsBackAtLaunch(benchmark::State& state)
{
    char* made = g_dir_make_tmp("tavro-favicons-XXXXXX", nullptr);
    std::filesystem::path folder = std::filesystem::path(made) / "Favicons";
    g_free(made);
    {
        FaviconStore writing(noLoader(), folder);
        fill(writing);
    }
    for (auto _ : state) {
        FaviconStore launched(noLoader(), folder);
        for (int site = 0; site < siteCount; ++site)
            benchmark::DoNotOptimize(launched.image(page(site)).get());
    }
    std::filesystem::remove_all(folder.parent_path());
}
BENCHMARK(BM_ReadIconsBackAtLaunch)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
