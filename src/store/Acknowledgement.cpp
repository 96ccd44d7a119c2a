/*
 * Supplies the credits built into the program, each created on first use. filterLists builds the
 * single entry and builtIn copies it into a list; both return references to static objects, so
 * callers need not keep copies.
 */
#include "store/Acknowledgement.h"

namespace tavro {

namespace {

// The hosts of the two pages the filter-list credit links to.
constexpr const char* filterListsHomePage = "https://easylist.to/";
constexpr const char* ccBySA30Page = "https://creativecommons.org/licenses/by-sa/3.0/";

} // namespace

const Acknowledgement& Acknowledgement::filterLists()
{
    // The page constants must be addresses that Url::parse accepts, since its results are
    // dereferenced here.
    static const Acknowledgement credit {
        "EasyList, EasyPrivacy and EasyList \u2013 Cookie Notices",
        "Tavro blocks ads, trackers and cookie notices with these filter lists. Tavro converted them to WebKit "
        "content-blocker rules; the converted rules are available under the same licence.",
        "The EasyList authors",
        *Url::parse(filterListsHomePage),
        "Creative Commons Attribution-ShareAlike 3.0 (CC BY-SA 3.0)",
        *Url::parse(ccBySA30Page),
        std::nullopt,
    };
    return credit;
}

const std::vector<Acknowledgement>& Acknowledgement::builtIn()
{
    static const std::vector<Acknowledgement> credits { filterLists() };
    return credits;
}

} // namespace tavro
