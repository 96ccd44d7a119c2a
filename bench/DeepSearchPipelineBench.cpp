// What a Deep Search costs outside the language model and the network: five
// pages served on 127.0.0.1 read at once by the off-screen reader (each in a
// never-shown web view of a fresh private session, as for a new Deep
// Search), their passages chosen within the shared budget and the prompt
// built. The reads happen in the engine's processes, so the time is the
// wall clock's. Run under a display: `xvfb-run -a build/bench_DeepSearchPipelineBench`.
#include "BenchMainLoop.h"

#include "deepsearch/DeepSearchModel.h"
#include "deepsearch/OffscreenPageReader.h"

#include <benchmark/benchmark.h>
#include <libsoup/soup.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

using namespace tavro;

namespace {

constexpr int pageCount = 5;

// An article page of about 40,000 characters: a navigation bar, paragraphs
// of ordinary sentences (some on the query) and a footer.
std::string articlePage(int number)
{
    static const char* sentences[] = {
        "The glacier retreated nearly two kilometres between 1950 and 2020, according to the survey.",
        "Meltwater from the ice feeds the river that runs through the valley below the town.",
        "Scientists measured the thickness of the ice with radar flown from a small aircraft.",
        "In winter the lake freezes over and villagers cross it on foot to reach the market.",
        "Glaciers of this kind respond slowly to warming, so the changes seen today began decades ago.",
        "Records kept by the monastery describe the ice reaching the chapel in the eighteenth century.",
    };
    std::string page = "<!doctype html><html><head><title>Glacier report " + std::to_string(number)
        + "</title><meta property=\"og:site_name\" content=\"Site " + std::to_string(number) + "\"></head><body>"
        + "<nav><a href=\"/\">Home</a> <a href=\"/news\">News</a> <a href=\"/about\">About</a></nav><article><h1>Report "
        + std::to_string(number) + "</h1>";
    int n = number;
    while (page.size() < 40000) {
        page += "<p>";
        for (int i = 0; i < 5; ++i)
            page += std::string(sentences[n++ % 6]) + " ";
        page += "</p>";
    }
    return page + "</article><footer>Copyright and the publisher's address.</footer></body></html>";
}

class PageServer {
public:
    PageServer()
    {
        for (int i = 0; i < pageCount; ++i)
            pages_.push_back(articlePage(i));
        server_ = soup_server_new("server-header", "bench", nullptr);
        soup_server_add_handler(server_, "/page", &PageServer::serve, this, nullptr);
        GInetAddress* loopback = g_inet_address_new_from_string("127.0.0.1");
        GSocketAddress* address = g_inet_socket_address_new(loopback, 0);
        soup_server_listen(server_, address, SoupServerListenOptions(0), nullptr);
        g_object_unref(address);
        g_object_unref(loopback);
        GSList* uris = soup_server_get_uris(server_);
        port_ = uris ? g_uri_get_port(static_cast<GUri*>(uris->data)) : 0;
        g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    }
    ~PageServer()
    {
        soup_server_disconnect(server_);
        g_object_unref(server_);
    }
    std::string url(int number) const
    {
        return "http://127.0.0.1:" + std::to_string(port_) + "/page?" + std::to_string(number);
    }

private:
    static void serve(SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer data)
    {
        auto* self = static_cast<PageServer*>(data);
        const char* query = g_uri_get_query(soup_server_message_get_uri(message));
        int number = query ? std::atoi(query) % pageCount : 0;
        const std::string& page = self->pages_[number];
        soup_server_message_set_status(message, 200, nullptr);
        soup_server_message_set_response(message, "text/html; charset=utf-8", SOUP_MEMORY_COPY, page.data(), page.size());
    }

    SoupServer* server_ = nullptr;
    int port_ = 0;
    std::vector<std::string> pages_;
};

const char* const query = "how fast is the glacier melting";

// One Deep Search's work before the model: the reads, the excerpts, the prompt.
std::size_t readChooseAndPrompt(const PageServer& server, OffscreenPageReader& reader)
{
    std::vector<std::optional<PageContent>> contents(pageCount);
    int answered = 0;
    for (int i = 0; i < pageCount; ++i) {
        reader.read(server.url(i), [&, i](std::optional<PageContent> content) {
            contents[i] = std::move(content);
            ++answered;
        });
    }
    bench::runUntil([&] { return answered == pageCount; });
    std::vector<SummaryEngine::Passage> raw;
    for (const auto& content : contents) {
        if (content)
            raw.push_back({ content->siteName.value_or(""), content->title, content->text });
    }
    auto passages = DeepSearchModel::choosePassages(raw, query, DeepSearchModel::firstBudget);
    return raw.size() == pageCount ? SummaryEngine::prompt(query, passages).size() : 0;
}

// Each Deep Search has a reader, and so a private session, of its own. With
// `state.range(0)` the reader was prepared as the pipeline does when the
// search starts, and its processes are up by the time the results come:
// the reads then wait for nothing but the pages.
void BM_DeepSearchReads(benchmark::State& state)
{
    if (!bench::initialiseGtk()) {
        state.SkipWithError("no display");
        return;
    }
    PageServer server;
    for (auto _ : state) {
        state.PauseTiming();
        auto reader = std::make_unique<OffscreenPageReader>();
        if (state.range(0)) {
            reader->prepare();
            bench::runUntil([&] { return reader->isPrepared(); });
        }
        state.ResumeTiming();
        std::size_t promptSize = readChooseAndPrompt(server, *reader);
        state.PauseTiming();
        reader.reset();
        bench::drainMainLoop();
        state.ResumeTiming();
        if (promptSize == 0) {
            state.SkipWithError("a page was not read");
            return;
        }
    }
}
// The first Deep Search after the program started also starts the engine.
BENCHMARK(BM_DeepSearchReads)->Name("FirstDeepSearch/SessionStartsWithTheReads")->Arg(0)->Iterations(1)
    ->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeepSearchReads)->Name("DeepSearch/SessionStartsWithTheReads")->Arg(0)->Iterations(10)
    ->Repetitions(3)->ReportAggregatesOnly(true)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeepSearchReads)->Name("DeepSearch/SessionStartedDuringTheSearch")->Arg(1)->Iterations(10)
    ->Repetitions(3)->ReportAggregatesOnly(true)->UseRealTime()->Unit(benchmark::kMillisecond);

// The start of a reader's processes, which the search's own time covers.
void BM_PrepareReader(benchmark::State& state)
{
    if (!bench::initialiseGtk()) {
        state.SkipWithError("no display");
        return;
    }
    for (auto _ : state) {
        auto reader = std::make_unique<OffscreenPageReader>();
        reader->prepare();
        bench::runUntil([&] { return reader->isPrepared(); });
        state.PauseTiming();
        reader.reset();
        bench::drainMainLoop();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PrepareReader)->Name("DeepSearch/ReaderProcessesStart")->Iterations(10)->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
