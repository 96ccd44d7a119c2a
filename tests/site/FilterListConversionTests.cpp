// Filter text into content rules: one network filter at a time, then whole
// lists. Every list the converter produces here is also compiled by the
// engine's real rule-list store, since a rule it refuses loses the whole list.
#include "FilterListTesting.h"

#include "platform/FileContents.h"
#include "site/FilterListUpdater.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace tavro {
namespace {

using json = nlohmann::json;
using testing::compileWithEngine;

// The JSON of the converted list, or null when there is none.
json convertedList(const std::string& text)
{
    // The converter returns an optional that is empty when no line gave a rule. That case becomes
    // a null json here, which differs from an empty array, so a row expecting null would fail if
    // the converter wrote "[]" instead.
    auto converted = FilterListUpdater::convertToJSON(text);
    return converted ? json::parse(*converted) : json();
}

// Takes the text exactly as the converter wrote it, not a re-dumped json value, so the engine
// judges the real output. The check is an EXPECT, so a refused list is reported and the calling
// loop goes on to its next row.
void expectEngineCompiles(const std::string& listJSON)
{
    auto compiled = compileWithEngine(listJSON);
    EXPECT_TRUE(compiled.list) << "the engine refused the list: " << compiled.error << "\n" << listJSON;
}

// ---------------------------------------------------------------------------
// One network filter

// What "||" becomes in front of a host.
const std::string hostAnchor = R"(^[^:]+://+([^:/]+\.)?)";

// The extra trigger keys come in by value, so the url-filter is added to this function's own copy.
// The expression must already be escaped. Without extras, the default empty object ends up holding
// the url-filter alone.
json trigger(const std::string& urlFilter, json more = json::object())
{
    more["url-filter"] = urlFilter;
    return more;
}

json block(json trigger)
{
    // nlohmann json reads a braced list of pairs that each start with a string as an object, and
    // other braced lists as arrays. That is why the action needs its double braces, and why {
    // "script" } in the tables below becomes a one-element array.
    return { { "trigger", std::move(trigger) }, { "action", { { "type", "block" } } } };
}

// The exception counterpart of a blocking rule. In the engine's rule format this action cancels
// only rules that stand earlier in the list, so its place in a whole list matters.
json ignore(json trigger)
{
    return { { "trigger", std::move(trigger) }, { "action", { { "type", "ignore-previous-rules" } } } };
}

json blockHost(const std::string& escapedHost, json more = json::object())
{
    return block(trigger(hostAnchor + escapedHost + "[/:?=&]", std::move(more)));
}

// Checks the conversion of a single filter: each row must give either exactly the stated rule or
// none at all. A line with one option that can't be expressed is dropped whole, since leaving the
// option out would make the rule match more than the filter asked for.
TEST(NetworkFilterRules, LinesBecomeOneRuleOrNone)
{
    struct Row {
        const char* name;
        const char* line; // without a leading "@@"
        // Stands in for the "@@" prefix, which the caller strips. The same text can differ by this
        // flag alone: "||good.com^$document" gives no rule as a block but a whole-site rule as an
        // exception.
        bool isException;
        json rule; // null: no rule
    };
    // A default-constructed json is null, which the loop below takes to mean that no rule may come
    // out.
    const json none;
    const Row rows[] = {
        { "host anchor and separator", "||ads.example.com^", false, blockHost(R"(ads\.example\.com)") },
        { "a lone trailing $ gives no options", "/banner/ad.gif$", false, block(trigger(R"(/banner/ad\.gif)")) },
        { "start and end anchors, inner | escaped", "|http://a.com/x|y|", false,
            block(trigger(R"(^http://a\.com/x\|y$)")) },
        { "an unknown option after the last $", "a.+?(){}[]\\$b", false, none },
        { "wildcards", "/banner/*/img_", false, block(trigger("/banner/.*/img_")) },
        { "three characters are too short", "|a|", false, none },
        { "four are enough", "&ad=", false, block(trigger("&ad=")) },
        { "regular expression", "/ads?[0-9]+/", false, none },
        { "regular expression with options", R"(/ad[sv]\/.*$/$script)", false, none },
        { "a path between slashes reads as a regular expression", "/adframe/$script", false, none },
        { "path filter with options keeps them", "/adframe/*$script,third-party", false,
            block(trigger("/adframe/.*", { { "load-type", { "third-party" } }, { "resource-type", { "script" } } })) },
        { "empty pattern", "$script", false, none },
        { "star alone", "*$image", false, none },
        { "last load type wins", "||x.com^$third-party,first-party", false,
            blockHost(R"(x\.com)", { { "load-type", { "first-party" } } }) },
        { "3p", "||x.com^$3p", false, blockHost(R"(x\.com)", { { "load-type", { "third-party" } } }) },
        { "~third-party", "||x.com^$~third-party", false, blockHost(R"(x\.com)", { { "load-type", { "first-party" } } }) },
        { "1p", "||x.com^$1p", false, blockHost(R"(x\.com)", { { "load-type", { "first-party" } } }) },
        { "every resource option in order, duplicates kept",
            "||x.com/b$script,image,stylesheet,font,media,xmlhttprequest,xhr,websocket,other,object,ping,subdocument,popup",
            false,
            block(trigger(hostAnchor + R"(x\.com/b)",
                { { "resource-type", { "script", "image", "style-sheet", "font", "media", "raw", "raw", "raw", "raw",
                                         "raw", "ping", "document", "popup" } } })) },
        { "match-case", "||x.com/Ad.js$match-case", false,
            block(trigger(hostAnchor + R"(x\.com/Ad\.js)", { { "url-filter-is-case-sensitive", true } })) },
        { "important and all change nothing", "||x.com^$important,all", false, blockHost(R"(x\.com)") },
        { "capitalised option", "||x.com^$Script", false, none },
        { "negated resource", "||x.com^$~script", false, none },
        { "option with a value", "||x.com^$csp=script-src 'none'", false, none },
        { "redirect", "||x.com^$redirect=noopjs", false, none },
        { "included domains, lower-cased, over two options", "||x.com^$domain=a.com|B.Example.COM,domain=c.com", false,
            blockHost(R"(x\.com)", { { "if-domain", { "*a.com", "*b.example.com", "*c.com" } } }) },
        { "excluded domains", "||x.com^$domain=~a.com|~b.com", false,
            blockHost(R"(x\.com)", { { "unless-domain", { "*a.com", "*b.com" } } }) },
        { "included and excluded", "||x.com^$domain=a.com|~b.com", false, none },
        { "only separators add no domain", "||x.com^$domain=||", false, blockHost(R"(x\.com)") },
        { "a domain the engine refuses drops the line", "||x.com^$domain=ex_ample.com", false, none },
        { "an entity pattern is no domain", "||x.com^$domain=google.*", false, none },
        { "an empty excluded domain", "||x.com^$domain=~", false, none },
        { "blocking documents is refused", "||x.com^$document", false, none },
        { "whole-site exception", "||good.com^$document", true,
            ignore(trigger(".*", { { "if-domain", { "*good.com" } } })) },
        { "whole-site exception drops its other options, host lower-cased",
            "||Good.COM/path$document,third-party,match-case", true,
            ignore(trigger(".*", { { "if-domain", { "*good.com" } } })) },
        { "whole-site exception from a full address", "|https://cart.test:8443/checkout$document", true,
            ignore(trigger(".*", { { "if-domain", { "*cart.test" } } })) },
        { "whole-site exception without a host", "*ads*$document", true, none },
        { "document with another type keeps the ordinary form", "||good.com^$document,image", true,
            ignore(trigger(hostAnchor + R"(good\.com[/:?=&])", { { "resource-type", { "document", "image" } } })) },
        { "document and subdocument are two documents", "||good.com^$document,subdocument", true,
            ignore(trigger(hostAnchor + R"(good\.com[/:?=&])", { { "resource-type", { "document", "document" } } })) },
        { "ordinary exception", "||cdn.test/ads.js$script,domain=news.test", true,
            ignore(trigger(hostAnchor + R"(cdn\.test/ads\.js)",
                { { "if-domain", { "*news.test" } }, { "resource-type", { "script" } } })) },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto rule = FilterListUpdater::convertNetworkRule(row.line, row.isException);
        if (row.rule.is_null()) {
            // The streamed message is evaluated only when the check fails, which is when a rule
            // exists, so the dereference never meets an empty optional.
            EXPECT_FALSE(rule) << rule->toJSON().dump();
            continue;
        }
        // Must be an ASSERT, because the lines below dereference the rule. A failure here ends the
        // whole test, so later rows don't run.
        ASSERT_TRUE(rule);
        // Objects compare without regard to key order, but arrays compare element by element. The
        // order of domains and resource types is therefore part of what each row demands.
        EXPECT_EQ(rule->toJSON(), row.rule);
        // The written text says the same, and the engine takes it.
        std::string list = "[";
        // appendJSON writes the bare rule object, so the brackets are added here to make the array
        // the engine expects. Parsing the text back and comparing it keeps this writer in step
        // with toJSON.
        rule->appendJSON(list);
        list += "]";
        EXPECT_EQ(json::parse(list), json::array({ row.rule }));
        expectEngineCompiles(list);
    }
}

// A pattern that names nothing of an address would match every one: a lone
// "||" in a list blocked every page. Only "domain=" naming the sites it is
// for keeps such a rule; excluding a few sites leaves it on all the others.
TEST(NetworkFilterRules, PatternsThatNameNoAddressGiveNoRuleUnlessDomainsLimitThem)
{
    struct Row {
        const char* line; // without a leading "@@"
        bool isException;
        // Only whether a rule comes out is checked here, not its content.
        bool kept;
    };
    const Row rows[] = {
        { "||", false, false },
        { "|", false, false },
        { "*", false, false },
        { "**", false, false },
        { "||*", false, false },
        { "|*", false, false },
        { "|**", false, false },
        { "^", false, false },
        { "||^", false, false },
        { "|^", false, false },
        { "||^|", false, false },
        { "*^*", false, false },
        { "*/*", false, false },
        { "*://*", false, false },
        { "||$third-party", false, false },
        { "||*$script,image", false, false },
        { "|http", false, false },
        { "|https", false, false },
        { "|http*", false, false },
        { "|https://", false, false },
        { "|http://*^", false, false },
        { "http://", false, false },
        { "wss://$websocket", false, false },
        { "||$domain=~a.com", false, false },
        { "|https://$script,domain=~a.com|~b.com", false, false },
        { "||$image", true, false },
        { "*$popup", true, false },
        { "|http://$third-party", true, false },
        // Kept: the sites they are for are named, or so is some of an address.
        { "||$domain=a.com", false, true },
        { "|https://$script,third-party,domain=a.com|b.com", false, true },
        { "|blob:$popup,domain=a.com", false, true },
        { "|http://$image,domain=a.com", true, true },
        { "||*/ads/", false, true },
        { ".js^$third-party", false, true },
        { "-ads.example^", false, true },
        { "|data:text$popup", false, true },
        { "|http://a.com^", false, true },
        { "|167.206.10.148^", false, true },
        { "|ads.example^", false, true },
        { "*?ad=", false, true },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.isException ? "@@" : "") + row.line);
        auto rule = FilterListUpdater::convertNetworkRule(row.line, row.isException);
        // This check can also fail when a rule was expected and none came, so the message must
        // test the optional before dereferencing it.
        EXPECT_EQ(rule.has_value(), row.kept) << (rule ? rule->toJSON().dump() : "");
    }
}

// Tests the pattern translation alone, with no options split off. A "$" is therefore an ordinary
// character to be escaped here, whereas convertNetworkRule treats the last one as the start of the
// options.
TEST(NetworkFilterRules, PatternsTranslateToTheEnginesExpressions)
{
    struct Row {
        const char* pattern;
        // Empty when the pattern is too short to be used.
        std::optional<std::string> expression;
    };
    // The length limit isn't a count of the filter's own characters: "|a|" and "ad^" both have
    // three, yet only "|a|" is refused. Translated, they are "^a$" with three characters and
    // "ad[/:?=&]" with nine. A "|" is an anchor only at either end; elsewhere it is escaped.
    const Row rows[] = {
        { "||a.com^", hostAnchor + R"(a\.com[/:?=&])" },
        { "|https://a.com/|", R"(^https://a\.com/$)" },
        { R"(.+?(){}[]\|$)", R"(\.\+\?\(\)\{\}\[\]\\\|\$)" },
        { "*ad*", ".*ad.*" },
        { "ad^", "ad[/:?=&]" },
        { "|a|", std::nullopt },
        { "ad", std::nullopt },
        { "swf|", "swf$" },
    };
    for (const auto& row : rows)
        EXPECT_EQ(FilterListUpdater::urlFilterPattern(row.pattern), row.expression) << row.pattern;

    const std::pair<const char*, const char*> hosts[] = {
        { "||a.com^x", "a.com" },
        { "||a.com/x", "a.com" },
        { "||a.com", "a.com" },
        { "||a.com:8080^", "a.com" },
        { "|http://a.com/", "a.com" },
        { "a.com^", "a.com" },
    };
    for (const auto& [pattern, host] : hosts)
        EXPECT_EQ(FilterListUpdater::patternHost(pattern), host) << pattern;
}

// ---------------------------------------------------------------------------
// Selectors

TEST(FilterListConversion, OnlyPlainCssSelectorsAreHandedToTheEngine)
{
    // Accepted selectors are later joined with commas into shared rules, and CSS drops a whole
    // selector list when one member is invalid, so doubtful ones must be refused. Unknown
    // pseudo-classes count as unsupported. :has() may be repeated side by side but not nested, not
    // even through :is(). Names can't start with a digit or with a hyphen and a digit, so
    // "#300x250" fails and "#-ad" passes. Brackets inside quotes don't close anything.
    const std::pair<const char*, bool> rows[] = {
        { ".ad", true },
        { "", false },
        { "div:-abp-has(.x)", false },
        { ".x:style(color: red)", false },
        { "a{b}", false },
        { ":xpath(//div)", false },
        { ".x:matches-css(position: fixed)", false },
        { ".x:upward(2)", false },
        { ".x:remove()", false },
        { ".x:has-text(Ad)", false },
        { ".x:contains(Ad)", false },
        { ".x:min-text-length(5)", false },
        { ".x:watch-attr(class)", false },
        { ".x:others()", false },
        { "+js(noeval)", false },
        { ".x:nth-ancestor(2)", false },
        { ".x:if(.y)", false },
        { ".x:if-not(.y)", false },
        { ".x:remove-attr(onclick)", false },
        { ".x:spath(> div)", false },
        { ".x:some-future-thing", false },
        { ".feed:has(> .sponsored)", true },
        { "article:has(header:has(.ct-sponsored))", false },
        { "li:has(a):has(img), p:has(:is(.x, .y))", true },
        { "p + div:has(.post:is(:has([href])))", false },
        { "div:not(.a):nth-child(2n+1)", true },
        { "DIV:Not(.a)", true },
        { "div::before", true },
        { R"(a[href^="http://ad."])", true },
        { R"(.md\:hidden)", true },
        { "#300x250", false },
        { ".-1ad", false },
        { "#-ad", true },
        { R"(.x[title="a]")", false },
        { "div[id=\"x\"", false },
        { "> div", false },
        { "div >", false },
        { ".a, .b", true },
        { "^script:has-text(ad)", false },
        { ":root", true },
    };
    for (const auto& [selector, supported] : rows)
        EXPECT_EQ(FilterListUpdater::isSupportedSelector(selector), supported) << selector;
}

// ---------------------------------------------------------------------------
// Whole lists

json hiding(const std::string& selector, std::optional<std::string> domain = std::nullopt)
{
    // Hiding rules match every address, so the optional domain is their only limit. The selector
    // may be several already joined with ", ", in the form the converter writes for a group.
    json trigger = { { "url-filter", ".*" } };
    if (domain)
        trigger["if-domain"] = { "*" + *domain };
    return { { "trigger", trigger }, { "action", { { "type", "css-display-none" }, { "selector", selector } } } };
}

json blocking(const std::string& escapedHost)
{
    return blockHost(escapedHost);
}

// The order of the kinds is part of the contract: exceptions cancel only what precedes them, so
// one written on the first line must still end up after all blocking and hiding rules.
TEST(FilterListConversion, ListsBecomeBlockingHidingThenExceptionRules)
{
    struct Row {
        const char* name;
        std::string text;
        json rules; // null: no list at all
    };
    // In the grouping row, "a.com,B.com##.four" adds .four to both domains, so b.com collects
    // .one, .three and .four in file order, while the groups themselves are sorted: 1a.com, a.com,
    // b.com. An excluded domain drops its whole line, d.com included. Some literals are split, as
    // in "\xBC" "cher", because a hex escape would otherwise swallow the following "c" as another
    // digit.
    const Row rows[] = {
        { "comments, headers and blank lines only", "[Adblock Plus 2.0]\n! Title: x\n\n   \n\t\n", json() },
        { "nothing convertible", "/regex[0-9]/\n||x.com^$csp=none\n##.a:has-text(x)\n", json() },
        { "CRLF lines, tabs and spaces around filters",
            "[Adblock Plus 2.0]\r\n! comment\r\n\t||a.com^ \r\n\r\n  ##.ad\t\r\n",
            json::array({ blocking(R"(a\.com)"), hiding(".ad") }) },
        { "every line break, and Unicode blanks trimmed",
            "||a.com^\v||b.com^\f||c.com^\xC2\x85||d.com^\xE2\x80\xA8||e.com^\xE2\x80\xA9||f.com^\r||g.com^\n"
            "\xC2\xA0||h.com^\xE3\x80\x80",
            json::array({ blocking(R"(a\.com)"), blocking(R"(b\.com)"), blocking(R"(c\.com)"), blocking(R"(d\.com)"),
                blocking(R"(e\.com)"), blocking(R"(f\.com)"), blocking(R"(g\.com)"), blocking(R"(h\.com)") }) },
        { "a non-ASCII character anywhere skips the line",
            "||a.com^\nb\xC3\xBC" "cher.de##.ad\n||b.com^$domain=b\xC3\xBC" "cher.de\n##.r\xC3\xA9" "clame\n",
            json::array({ blocking(R"(a\.com)") }) },
        { "hiding exceptions and extended syntaxes are skipped",
            "a.com#@#.ad\na.com#?#.x\na.com#$#y\na.com#%#z\na.com##.ok#@#.no\n##.kept\n",
            json::array({ hiding(".kept") }) },
        { "domains grouped, in text order, lower-cased; bad domain parts skip the line",
            "b.com##.one\n1a.com##.two\nb.com##.three\na.com,B.com##.four\n,,##.five\n~c.com,d.com##.six\n"
            "Ex_ample.com##.seven\n##.eight\n##.eight\n",
            json::array({ hiding(".eight, .eight"), hiding(".two", "1a.com"), hiding(".four", "a.com"),
                hiding(".one, .three, .four", "b.com") }) },
        { "exceptions come last, whatever their line",
            "@@||a.com/ok.js\n||a.com^\nsite.com##.b\n##.ad\n@@||b.com^$image\n",
            json::array({ blocking(R"(a\.com)"), hiding(".ad"), hiding(".b", "site.com"),
                ignore(trigger(hostAnchor + R"(a\.com/ok\.js)")),
                ignore(trigger(hostAnchor + R"(b\.com[/:?=&])", { { "resource-type", { "image" } } })) }) },
        { "unsupported selectors are left out of their group",
            "##.ok\n##.x:has-text(Ad)\n##div{color:red}\n##.also-ok\n", json::array({ hiding(".ok, .also-ok") }) },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        json converted = convertedList(row.text);
        EXPECT_EQ(converted, row.rules);
        // The helper returned parsed json, so the text is produced again for the engine. A row
        // without rules has no text to compile and must be skipped, or the dereference would hit
        // an empty optional.
        if (!converted.is_null())
            expectEngineCompiles(*FilterListUpdater::convertToJSON(row.text));
    }
}

// Checks the boundary at which a group is full: 50 selectors make one rule, and the 51st opens a
// second instead of stretching the first.
TEST(FilterListConversion, GenericSelectorsShareRulesOfFifty)
{
    auto generic = [](int count) {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += "##.ad-" + std::to_string(i) + "\n";
        return text;
    };
    // Gets the group sizes by counting commas and adding one: ".ad-0, .ad-1" has one comma and
    // gives 2. This works only because the generated selectors contain no commas themselves.
    auto selectorCounts = [](const json& rules) {
        std::vector<size_t> counts;
        for (const auto& rule : rules) {
            std::string selector = rule["action"]["selector"];
            counts.push_back(std::count(selector.begin(), selector.end(), ',') + 1);
        }
        return counts;
    };
    EXPECT_EQ(selectorCounts(convertedList(generic(50))), (std::vector<size_t> { 50 }));
    json fiftyOne = convertedList(generic(51));
    EXPECT_EQ(selectorCounts(fiftyOne), (std::vector<size_t> { 50, 1 }));
    // Numbering starts at 0, so .ad-50 is the 51st selector and stands alone in the second rule.
    EXPECT_EQ(fiftyOne[1], hiding(".ad-50"));
    EXPECT_TRUE(std::string(fiftyOne[0]["action"]["selector"]).starts_with(".ad-0, .ad-1, .ad-2"));
    expectEngineCompiles(*FilterListUpdater::convertToJSON(generic(120)));
}

TEST(FilterListConversion, OverlongListsLoseTheirExceptionsFirst)
{
    // Two rules more than the cap: the last two exceptions go, the first
    // stays, and every blocking rule is kept.
    const size_t blockingCount = FilterListUpdater::maximumRuleCount - 1;
    std::string text;
    // Reserving is only for speed. A line is 13 characters plus its number, so 24 leaves room for
    // up to 11 digits.
    text.reserve(blockingCount * 24);
    for (size_t i = 0; i < blockingCount; ++i)
        text += "||host" + std::to_string(i) + ".test^\n";
    // With one blocking rule fewer than the cap, these three exceptions bring the total to the cap
    // plus two, and only the first of them fits.
    text += "@@||host1.test/first\n@@||host2.test/second\n@@||host3.test/third\n";

    auto converted = FilterListUpdater::convertToJSON(text);
    ASSERT_TRUE(converted);
    json rules = json::parse(*converted);
    // Must stop the test on failure: indexing a non-const json array past its end grows it with
    // nulls, so a short list would give confusing results below.
    ASSERT_EQ(rules.size(), FilterListUpdater::maximumRuleCount);
    // The last blocking rule at its original index shows that none before the exceptions was cut.
    EXPECT_EQ(rules[blockingCount - 1], blocking("host" + std::to_string(blockingCount - 1) + R"(\.test)"));
    EXPECT_EQ(rules.back()["action"]["type"], "ignore-previous-rules");
    // The expression is written out in full instead of using hostAnchor, so this also pins the
    // text of the anchor itself. The filter has no "^", hence no separator class at the end.
    EXPECT_EQ(rules.back()["trigger"]["url-filter"], std::string(R"(^[^:]+://+([^:/]+\.)?host1\.test/first)"));
    // Compiling a list of exactly the maximum size shows that the engine accepts the cap the
    // converter uses.
    expectEngineCompiles(*converted);
}

// ---------------------------------------------------------------------------
// The sample list

TEST(FilterListConversion, SampleListConvertsLineByLineAndCompiles)
{
    auto text = readFileContents(testing::sampleListPath());
    ASSERT_TRUE(text) << testing::sampleListPath();
    // Works on the rule objects rather than the JSON, so they can be sorted into kinds by action
    // and domain.
    auto rules = FilterListUpdater::convert(*text);

    std::vector<json> blockingRules, genericRules, domainRules, exceptionRules;
    for (const auto& rule : rules) {
        json object = rule.toJSON();
        // Whatever neither blocks nor ignores is counted as a hiding rule, and an empty ifDomain
        // then marks it as generic.
        if (rule.action == ContentRule::Action::block)
            blockingRules.push_back(object);
        else if (rule.action == ContentRule::Action::ignorePreviousRules)
            exceptionRules.push_back(object);
        else if (rule.ifDomain.empty())
            genericRules.push_back(object);
        else
            domainRules.push_back(object);
    }
    // The four kinds come in this order, each as one run.
    size_t index = 0;
    // Walks the four groups one after another against the original sequence. If kinds were mixed,
    // say block, hide, block, the groups would read block, block, hide and differ at index 1. The
    // index stays in range because each rule went into exactly one group.
    for (const auto* kind : { &blockingRules, &genericRules, &domainRules, &exceptionRules }) {
        for (const auto& object : *kind)
            EXPECT_EQ(rules[index++].toJSON(), object);
    }

    // These totals depend on the sample file, so adding or removing a convertible filter there
    // means changing them here.
    EXPECT_EQ(blockingRules.size(), 101u);
    EXPECT_EQ(exceptionRules.size(), 30u);
    // 100 numbered generic selectors and seven others, none of the
    // extensions: groups of 50, 50 and 7.
    ASSERT_EQ(genericRules.size(), 3u);
    EXPECT_TRUE(std::string(genericRules[2]["action"]["selector"]).ends_with(".generic-last"));
    std::vector<std::string> domains;
    // Hiding rules are grouped by domain, so the first entry names the domain of the group.
    for (const auto& object : domainRules)
        domains.push_back(object["trigger"]["if-domain"][0]);
    // Text order puts digits before letters, hence 1st.test first. Equality also shows that each
    // domain has a single rule, however many lines mention it.
    EXPECT_EQ(domains, (std::vector<std::string> { "*1st.test", "*blog.test", "*news.test", "*shop.test" }));
    // Index 2 is news.test in the sorted order above. Within the group the selectors are not
    // sorted: .shared-ad and .upper-ad stand between .news-ad-two and .news-ad-three.
    EXPECT_EQ(domainRules[2]["action"]["selector"], ".news-ad, .news-ad-two, .shared-ad, .upper-ad, .news-ad-three");

    auto converted = FilterListUpdater::convertToJSON(*text);
    ASSERT_TRUE(converted);
    expectEngineCompiles(*converted);
}

} // namespace
} // namespace tavro
