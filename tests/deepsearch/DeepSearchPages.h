// Pages of the tests' own about glaciers, served on 127.0.0.1, and a results
// provider that answers with their addresses: what a Deep Search reads when
// the tests drive it through the real off-screen reader.
#pragma once

#include "deepsearch/DeepSearchModel.h"
#include "support/TestServer.h"

#include <string>
#include <utility>
#include <vector>

namespace tavro::testing {

// An article page whose site name is `site`, with paragraphs on the topic.
inline std::string glacierPage(const std::string& site, const std::string& topic = "glacier retreat")
{
    std::string page = "<!doctype html><html><head><title>" + site + " on " + topic + "</title>"
        "<meta property=\"og:site_name\" content=\"" + site + "\"></head><body><nav><a href=\"/\">Home</a></nav><article>";
    for (int i = 0; i < 5; ++i)
        page += "<p>The " + topic + " in the northern valley measured " + std::to_string(i + 2)
            + " kilometres in the survey of that year, as " + site + " reported.</p>";
    return page + "</article></body></html>";
}

// Answers the query with the given addresses, on the next turn of the main loop.
class FixedResults final : public SearchResultsProvider {
public:
    explicit FixedResults(std::vector<std::string> addresses) : addresses_(std::move(addresses)) {}
    CancelFunction results(const std::string&, std::function<void(Outcome)> handler) override
    {
        return scheduleOnMainLoop({}, [this, handler = std::move(handler)] { handler({ .addresses = addresses_ }); });
    }

private:
    std::vector<std::string> addresses_;
};

} // namespace tavro::testing
