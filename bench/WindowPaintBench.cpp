// One frame of a whole browser window drawn in software, as GTK draws it
// without a graphics card: the window's render nodes, made once, drawn by
// the cairo renderer into an image of the window's size. The window shows a
// space of tabs whose selected tab shows a page of text served on 127.0.0.1, with
// the sidebar shown; the second run draws it with the command bar open over
// the page. Each iteration is one whole-window draw (the worst case of a
// frame: every pixel damaged).
// With BENCH_PAINT_NODES=1 in the environment the render node tree of each
// window is printed first, each node with the time it takes to draw on its
// own, to find what is expensive.
// Run under a display and a bus, away from the network:
//   unshare -rn sh -c 'ip link set lo up; xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- build/bench_WindowPaintBench'
#include "BenchBrowser.h"
#include "BenchMainLoop.h"
#include "app/Browser.h"
#include "app/Stylesheets.h"
#include "app/WindowActions.h"
#include "browser/BrowserWindowRoot.h"
#include "design/KitLook.h"
#include "platform/GraphicsChoice.h"
#include "platform/Url.h"
#include "store/AppearancePreferences.h"
#include "store/BrowserStore.h"
#include "store/Space.h"
#include "window/WindowRegistry.h"
#include "window/WindowState.h"

#include <adwaita.h>
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

using namespace tavro;

namespace {

using Clock = std::chrono::steady_clock;

// A page of text on 127.0.0.1, served from the main loop.
struct PageServer {
    SoupServer* server = soup_server_new(nullptr, nullptr);
    guint port = 0;

    PageServer()
    {
        soup_server_add_handler(server, nullptr, [](SoupServer*, SoupServerMessage* message, const char*, GHashTable*,
            gpointer) {
            std::string body = "<!doctype html><title>Page</title><body style='font: 15px sans-serif'>";
            for (int paragraph = 0; paragraph < 40; ++paragraph)
                body += "<p>A paragraph of text on a page, long enough to run across most of the card.</p>";
            soup_server_message_set_status(message, 200, nullptr);
            soup_server_message_set_response(message, "text/html", SOUP_MEMORY_COPY, body.data(), body.size());
        }, nullptr, nullptr);
        GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
        GSocketAddress* address = g_inet_socket_address_new(loopback, 0);
        soup_server_listen(server, address, SoupServerListenOptions(0), nullptr);
        g_object_unref(address);
        g_object_unref(loopback);
        GSList* uris = soup_server_get_uris(server);
        if (uris)
            port = guint(g_uri_get_port(static_cast<GUri*>(uris->data)));
        g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    }
};

struct Window {
    PageServer pages;
    std::unique_ptr<Browser> browser;
    GtkApplication* application = nullptr;
    BrowserWindowRoot* root = nullptr;

    Window()
    {
        browser = bench::startBrowser();
        auto& store = *browser->store();
        auto space = store.spaces().front()->id();
        std::optional<Uuid> first;
        for (int index = 0; index < 40; ++index) {
            auto entry = store.openNewTab(*Url::parse("http://127.0.0.1:" + std::to_string(pages.port) + "/tab" + std::to_string(index)), space);
            if (!first)
                first = entry->id();
        }
        application = gtk_application_new("com.tavro.bench.window-paint", G_APPLICATION_NON_UNIQUE);
        g_application_register(G_APPLICATION(application), nullptr, nullptr);
        WindowActions::setAccelerators(application);
        root = BrowserWindowRoot::open(application, browser->registry(), browser->favicons(),
            { WindowState::SceneSelection { space, first }, std::nullopt, false });
        WindowActions::install(root->toplevel(), root->window());
        bench::runUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(root->toplevel())); });
        settle();
    }

    // Until the window has nothing left to do for a while: the page's load
    // has failed and every animation has come to rest.
    static void settle()
    {
        auto until = Clock::now() + std::chrono::seconds(2);
        while (Clock::now() < until)
            g_main_context_iteration(nullptr, FALSE) || g_main_context_iteration(nullptr, TRUE);
        bench::drainMainLoop();
    }

    GskRenderNode* snapshot() const
    {
        auto* widget = GTK_WIDGET(root->toplevel());
        auto* paintable = gtk_widget_paintable_new(widget);
        auto* snapshot = gtk_snapshot_new();
        // At the paintable's own size, which takes in the window's shadow
        // margin: drawn one to one, as on screen.
        gdk_paintable_snapshot(paintable, snapshot, gdk_paintable_get_intrinsic_width(paintable),
            gdk_paintable_get_intrinsic_height(paintable));
        g_object_unref(paintable);
        return gtk_snapshot_free_to_node(snapshot);
    }
};

Window* shownWindow()
{
    static Window* made = bench::initialiseGtk(false) ? new Window() : nullptr;
    return made;
}

double drawMs(GskRenderNode* node, cairo_surface_t* surface, int rounds)
{
    auto from = Clock::now();
    for (int round = 0; round < rounds; ++round) {
        auto* cr = cairo_create(surface);
        gsk_render_node_draw(node, cr);
        cairo_destroy(cr);
    }
    cairo_surface_flush(surface);
    return std::chrono::duration<double, std::milli>(Clock::now() - from).count() / rounds;
}

const char* typeName(GskRenderNodeType type)
{
    static const char* names[] = { "not-a-node", "container", "cairo", "color", "linear-gradient",
        "repeating-linear-gradient", "radial-gradient", "repeating-radial-gradient", "conic-gradient", "border",
        "texture", "inset-shadow", "outset-shadow", "transform", "opacity", "color-matrix", "repeat", "clip",
        "rounded-clip", "shadow", "blend", "cross-fade", "text", "blur", "debug", "gl-shader" };
    return size_t(type) < std::size(names) ? names[type] : "?";
}

GskRenderNode* onlyChild(GskRenderNode* node)
{
    using Child = GskRenderNode* (*)(const GskRenderNode*);
    static const std::pair<GskRenderNodeType, Child> kinds[] = {
        { GSK_TRANSFORM_NODE, gsk_transform_node_get_child },
        { GSK_OPACITY_NODE, gsk_opacity_node_get_child },
        { GSK_CLIP_NODE, gsk_clip_node_get_child },
        { GSK_ROUNDED_CLIP_NODE, gsk_rounded_clip_node_get_child },
        { GSK_SHADOW_NODE, gsk_shadow_node_get_child },
        { GSK_COLOR_MATRIX_NODE, gsk_color_matrix_node_get_child },
        { GSK_DEBUG_NODE, gsk_debug_node_get_child },
        { GSK_BLUR_NODE, gsk_blur_node_get_child },
    };
    for (const auto& [type, child] : kinds)
        if (gsk_render_node_get_node_type(node) == type)
            return child(node);
    return nullptr;
}

void printCosts(GskRenderNode* node, cairo_surface_t* surface, int depth)
{
    double ms = drawMs(node, surface, 3);
    graphene_rect_t bounds;
    gsk_render_node_get_bounds(node, &bounds);
    auto type = gsk_render_node_get_node_type(node);
    std::string detail;
    if (type == GSK_TRANSFORM_NODE) {
        char* text = gsk_transform_to_string(gsk_transform_node_get_transform(node));
        detail = text;
        g_free(text);
    }
    std::printf("%*s%s %.0fx%.0f+%.0f+%.0f %.3f ms %s\n", depth * 2, "", typeName(type), bounds.size.width,
        bounds.size.height, bounds.origin.x, bounds.origin.y, ms, detail.c_str());
    if (ms < 0.2)
        return;
    if (type == GSK_CONTAINER_NODE) {
        for (guint index = 0; index < gsk_container_node_get_n_children(node); ++index)
            printCosts(gsk_container_node_get_child(node, index), surface, depth + 1);
    } else if (auto* child = onlyChild(node)) {
        printCosts(child, surface, depth + 1);
    }
}

void drawWindow(benchmark::State& state, bool commandBar)
{
    auto* window = shownWindow();
    if (!window) {
        state.SkipWithError("no display");
        return;
    }
    if (commandBar)
        window->root->window()->openCommandBar(CommandBarMode::newTab);
    else
        window->root->window()->setCommandBar(std::nullopt);
    Window::settle();
    GskRenderNode* node = nullptr;
    // The window may not have drawn its first frame yet.
    while (!(node = window->snapshot()))
        g_main_context_iteration(nullptr, TRUE);
    graphene_rect_t bounds;
    gsk_render_node_get_bounds(node, &bounds);
    int width = int(std::ceil(bounds.origin.x + bounds.size.width));
    int height = int(std::ceil(bounds.origin.y + bounds.size.height));
    auto* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (const char* nodes = getenv("BENCH_PAINT_NODES"); nodes && std::string(nodes) == "1")
        printCosts(node, surface, 0);
    for (auto _ : state) {
        auto from = Clock::now();
        auto* cr = cairo_create(surface);
        gsk_render_node_draw(node, cr);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - from).count());
    }
    state.counters["width"] = width;
    state.counters["height"] = height;
    cairo_surface_destroy(surface);
    gsk_render_node_unref(node);
}

void WholeWindowDrawnInSoftware(benchmark::State& state) { drawWindow(state, false); }
void WholeWindowWithCommandBarDrawnInSoftware(benchmark::State& state) { drawWindow(state, true); }

} // namespace

BENCHMARK(WholeWindowDrawnInSoftware)->UseManualTime()->Iterations(60)->Unit(benchmark::kMillisecond);
BENCHMARK(WholeWindowWithCommandBarDrawnInSoftware)->UseManualTime()->Iterations(60)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
