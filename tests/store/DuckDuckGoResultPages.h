// Saved plain-HTML results pages, trimmed by hand to what the reader looks
// at: result blocks, an ad, the engine's own links and the bot check.
#pragma once

namespace tavro::fixtures {

// Results for "tavro browser": an ad first (a link back to the engine), then
// redirect links whose destinations sit in "uddg", a direct link, a second
// result on an already-listed host, a mail link and a footer link that is no
// result title.
inline constexpr const char* duckDuckGoResultsPage = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>tavro browser at DuckDuckGo</title></head>
<body class="body--html">
<div id="links" class="results">
  <div class="result results_links results_links_deep result--ad">
    <h2 class="result__title"><a rel="nofollow" class="result__a" href="https://duckduckgo.com/y.js?ad_domain=ads.example&amp;ad_provider=x&amp;u3=https%3A%2F%2Fads.example%2F">Sponsored browser</a></h2>
  </div>
  <div class="result results_links results_links_deep web-result ">
    <h2 class="result__title"><a rel="nofollow" class="result__a" href="//duckduckgo.com/l/?uddg=https%3A%2F%2Fexample.org%2Ftavro%3Fa%3D1%26b%3D2&amp;rut=9f3c">Tavro — a browser</a></h2>
    <a class="result__snippet" href="//duckduckgo.com/l/?uddg=https%3A%2F%2Fexample.org%2Ftavro&amp;rut=9f3c">snippet</a>
  </div>
  <div class="result results_links results_links_deep web-result ">
    <h2 class="result__title"><a class="result__a" rel="nofollow" href="https://docs.example.net/guide/">Guide</a></h2>
  </div>
  <div class="result results_links results_links_deep web-result ">
    <h2 class="result__title"><a rel="nofollow" class="result__a" href="//duckduckgo.com/l/?uddg=https%3A%2F%2Fexample.org%2Fsecond&amp;rut=77aa">Second on the same site</a></h2>
  </div>
  <div class="result results_links results_links_deep web-result ">
    <h2 class="result__title"><a rel="nofollow" class="result__a" href="//duckduckgo.com/l/?uddg=mailto%3Ateam%40example.com&amp;rut=1">Mail us</a></h2>
  </div>
  <div class="result results_links results_links_deep web-result ">
    <h2 class="result__title"><a rel="nofollow" class="result__a" href="//duckduckgo.com/l/?uddg=https%3A%2F%2Fwww.example.org%2F&amp;rut=2">With www</a></h2>
  </div>
  <div class="result results_links results_links_deep web-result ">
    <h2 class="result__title"><a rel="nofollow" class="result__a" href="">Empty</a></h2>
  </div>
  <div class="result results_links results_links_deep web-result ">
    <h2 class="result__title"><a rel="nofollow" class="result__a" href="//duckduckgo.com/l/?uddg=https%3A%2F%2Fhelp.duckduckgo.com%2F&amp;rut=3">Engine help</a></h2>
  </div>
</div>
<div class="nav-link"><a class="result--more__btn" href="https://elsewhere.example/next">Next</a></div>
</body></html>
)";

inline constexpr const char* duckDuckGoNoResultsPage = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"></head><body class="body--html">
<div id="links" class="results"><div class="no-results">No results.</div></div>
<a class="header__logo-wrap" href="/html/">DuckDuckGo</a>
</body></html>
)";

inline constexpr const char* duckDuckGoChallengePage = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"></head><body>
<div class="anomaly-modal__modal" data-testid="anomaly-modal">
  <form id="challenge-form" action="//duckduckgo.com/anomaly.js" method="POST">
    <p>Unfortunately, bots use DuckDuckGo too.</p>
  </form>
</div>
</body></html>
)";

} // namespace tavro::fixtures
