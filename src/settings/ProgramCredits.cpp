/*
 * Builds the list of acknowledgements once, on the first call, and hands out the same list from
 * then on. It starts from the entries Acknowledgement::builtIn() gives and appends one per library
 * through credit(), which turns plain literals into an entry with parsed addresses. The order of
 * the push_back calls is the order of the list, so a new library goes where it should appear.
 */
#include "settings/ProgramCredits.h"

namespace tavro {

namespace {

// The licence text that the MIT licence asks copies to carry.
constexpr const char* jsonNotice = R"(MIT License

Copyright (c) 2013-2022 Niels Lohmann

Permission is hereby granted, free of charge, to any person obtaining a copy
of this software and associated documentation files (the "Software"), to deal
in the Software without restriction, including without limitation the rights
to use, copy, modify, merge, publish, distribute, sublicense, and/or sell
copies of the Software, and to permit persons to whom the Software is
furnished to do so, subject to the following conditions:

The above copyright notice and this permission notice shall be included in all
copies or substantial portions of the Software.

THE SOFTWARE IS PROVIDED "AS IS", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR
IMPLIED, INCLUDING BUT NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY,
FITNESS FOR A PARTICULAR PURPOSE AND NONINFRINGEMENT. IN NO EVENT SHALL THE
AUTHORS OR COPYRIGHT HOLDERS BE LIABLE FOR ANY CLAIM, DAMAGES OR OTHER
LIABILITY, WHETHER IN AN ACTION OF CONTRACT, TORT OR OTHERWISE, ARISING FROM,
OUT OF OR IN CONNECTION WITH THE SOFTWARE OR THE USE OR OTHER DEALINGS IN THE
SOFTWARE.)";

// Shared by the entries under version 2.1 of the LGPL; an entry under another version passes its
// own address.
constexpr const char* lgpl21 = "https://www.gnu.org/licenses/old-licenses/lgpl-2.1.html";

// Fills an Acknowledgement by position, and the first six parameters have one type, so two swapped
// arguments still compile. Both addresses must be ones Url::parse accepts, as its results are
// dereferenced at once. The notice is for a licence whose text has to travel with the program;
// left out, the entry holds none.
Acknowledgement credit(const char* name, const char* use, const char* author, const char* authorURL,
    const char* licence, const char* licenceURL, std::optional<std::string> notice = std::nullopt)
{
    return { name, use, author, *Url::parse(authorURL), licence, *Url::parse(licenceURL), std::move(notice) };
}

} // namespace

const std::vector<Acknowledgement>& ProgramCredits::all()
{
    // A local static initialised by a lambda: the language runs it once, even when threads arrive
    // together, and the reference returned stays valid until the program exits.
    static const std::vector<Acknowledgement> credits = [] {
        std::vector<Acknowledgement> list = Acknowledgement::builtIn();
        list.push_back(credit("WebKitGTK", "Shows and runs web pages.", "The WebKitGTK team", "https://webkitgtk.org/",
            "GNU LGPL 2.1 and BSD 2-Clause", lgpl21));
        list.push_back(credit("GTK", "Draws Tavro’s windows and controls.", "The GTK team", "https://www.gtk.org/",
            "GNU LGPL 2.1 or later", lgpl21));
        list.push_back(credit("gtkmm and glibmm", "Tavro’s C++ way to GTK and GLib.", "The gtkmm developers",
            "https://gtkmm.org/", "GNU LGPL 2.1 or later", lgpl21));
        list.push_back(credit("libadwaita", "Springs, message sheets and the desktop’s styles.", "The GNOME Project",
            "https://gnome.pages.gitlab.gnome.org/libadwaita/", "GNU LGPL 2.1 or later", lgpl21));
        list.push_back(credit("GLib", "The main loop, settings files and the plumbing of files and processes.",
            "The GLib developers", "https://docs.gtk.org/glib/", "GNU LGPL 2.1 or later", lgpl21));
        // Under version 3.0 of the LGPL, so `lgpl21` would lead to the wrong text.
        list.push_back(credit("libsigc++", "Tells Tavro’s parts about one another’s changes.",
            "The libsigc++ developers", "https://libsigcplusplus.github.io/libsigcplusplus/", "GNU LGPL 3.0 or later",
            "https://www.gnu.org/licenses/lgpl-3.0.html"));
        list.push_back(credit("libsoup", "Fetches site icons and filter lists.", "The libsoup developers",
            "https://libsoup.org/", "GNU LGPL 2.1 or later", lgpl21));
        list.push_back(credit("SQLite", "Keeps your tabs, history and bookmarks.", "D. Richard Hipp and the SQLite developers",
            "https://www.sqlite.org/", "Public domain", "https://www.sqlite.org/copyright.html"));
        // The licence address names a release tag, not a branch, so the page it opens stays that
        // release's text.
        list.push_back(credit("ICU", "Finds words and compares text regardless of case and accents.",
            "Unicode, Inc. and others", "https://icu.unicode.org/", "Unicode License (ICU)",
            "https://github.com/unicode-org/icu/blob/release-72-1/icu4c/LICENSE"));
        // The one entry here that carries a notice: the full licence text goes into the list along
        // with its address.
        list.push_back(credit("JSON for Modern C++", "Reads and writes Tavro’s settings and rule lists.", "Niels Lohmann",
            "https://json.nlohmann.me/", "MIT License", "https://github.com/nlohmann/json/blob/v3.11.2/LICENSE.MIT",
            jsonNotice));
        list.push_back(credit("{fmt}", "Writes Tavro’s log messages.", "Victor Zverovich and the {fmt} contributors",
            "https://fmt.dev/", "MIT License (with the object-code exception)",
            "https://github.com/fmtlib/fmt/blob/9.1.0/LICENSE.rst"));
        return list;
    }();
    return credits;
}

} // namespace tavro
