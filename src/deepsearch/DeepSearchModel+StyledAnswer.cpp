// The answer as the answer view shows it: its inline Markdown (emphasis,
// strong, code and links) as GTK label markup, block syntax left as written
// and white space kept. Every run of the model's text is escaped, so the
// text can never add markup of its own; a link becomes one only when it
// leads to an http or https address.
#include "deepsearch/DeepSearchModel.h"

#include <glib.h>

#include <memory>

namespace tavro {

namespace {

// The length is passed along, so the view needs no terminating zero. GLib allocates the result,
// hence g_free as the deleter. The text must be valid UTF-8, which styledAnswer checks before
// anything is parsed.
std::string escaped(std::string_view text)
{
    std::unique_ptr<gchar, decltype(&g_free)> markup(g_markup_escape_text(text.data(), gssize(text.size())), g_free);
    return markup.get();
}

bool isPunctuation(char c)
{
    return g_ascii_ispunct(c);
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// A small inline parser after CommonMark's rules for the common cases: a
// delimiter that opens must be followed by a non-blank and one that closes
// must follow one; "_" does not open or close inside a word; a delimiter
// without its partner stays as written.
class InlineMarkdown {
public:
    explicit InlineMarkdown(std::string_view text) : text_(text) {}

    // Turns the half-open range into markup and calls itself for the inside of links and emphasis.
    // Positions count from the start of the whole text, so an inner call can still look at the
    // character before its range. Each construct writes the plain text before it, then itself,
    // then moves plainStart past its end: "a *b* c" gives "a <i>b</i> c".
    std::string markup(std::size_t begin, std::size_t end) const
    {
        std::string out;
        std::size_t plainStart = begin;
        auto flush = [&](std::size_t upTo) {
            out += escaped(text_.substr(plainStart, upTo - plainStart));
        };
        std::size_t at = begin;
        while (at < end) {
            char c = text_[at];
            // The backslash disappears only before ASCII punctuation: "\*" shows a star that opens
            // nothing, while a backslash before a letter stays.
            if (c == '\\' && at + 1 < end && isPunctuation(text_[at + 1])) {
                flush(at);
                out += escaped(text_.substr(at + 1, 1));
                at += 2;
                plainStart = at;
                continue;
            }
            if (c == '`') {
                if (auto span = codeSpan(at, end)) {
                    flush(at);
                    out += "<tt>" + escaped(span->content) + "</tt>";
                    at = plainStart = span->end;
                    continue;
                }
                // The whole run is skipped, so that a shorter part of it can't open a span. It
                // isn't flushed and so stays in the plain text.
                at = runEnd(at, end, '`');
                continue;
            }
            if (c == '[') {
                // The this-> is needed because the new variable hides the method of the same name
                // in its own initializer. A bracket that begins no link falls through to the plain
                // step below.
                if (auto link = this->link(at, end)) {
                    flush(at);
                    std::string inner = markup(link->textBegin, link->textEnd);
                    // A destination that isn't a web address is dropped and only the link's text
                    // is shown.
                    if (link->opens)
                        out += "<a href=\"" + escaped(link->destination) + "\">" + inner + "</a>";
                    else
                        out += inner;
                    at = plainStart = link->end;
                    continue;
                }
            }
            if (c == '*' || c == '_') {
                if (auto emphasis = this->emphasis(at, end)) {
                    flush(at);
                    const char* tag = emphasis->strong ? "b" : "i";
                    out += std::string("<") + tag + ">" + markup(emphasis->innerBegin, emphasis->innerEnd) + "</" + tag + ">";
                    at = plainStart = emphasis->end;
                    continue;
                }
                // Skips the whole run, so that the second star of an unmatched "**" isn't tried on
                // its own.
                at = runEnd(at, end, c);
                continue;
            }
            ++at;
        }
        // Writes what follows the last construct, or the whole range if there was none.
        flush(end);
        return out;
    }

private:
    struct CodeSpan {
        std::string content;
        std::size_t end;
    };
    // The positions of this and the two neighbouring structs are indexes into the whole text, with
    // ends exclusive; the plain end is where parsing goes on after the construct.
    struct Link {
        std::size_t textBegin, textEnd;
        std::string destination;
        bool opens;
        std::size_t end;
    };
    struct Emphasis {
        bool strong;
        std::size_t innerBegin, innerEnd;
        std::size_t end;
    };

    std::size_t runEnd(std::size_t at, std::size_t end, char c) const
    {
        while (at < end && text_[at] == c)
            ++at;
        return at;
    }

    // Expects a backtick at the start. Only a run of the same length closes the span, so "``a`b``"
    // holds "a`b"; longer and shorter runs in between are content.
    std::optional<CodeSpan> codeSpan(std::size_t at, std::size_t end) const
    {
        std::size_t open = runEnd(at, end, '`');
        std::size_t length = open - at;
        for (std::size_t search = open; search < end;) {
            std::size_t found = text_.find('`', search);
            if (found == std::string_view::npos || found >= end)
                return std::nullopt;
            std::size_t close = runEnd(found, end, '`');
            if (close - found == length) {
                std::string content(text_.substr(open, found - open));
                // One blank on each side is dropped, which lets content begin or end with a
                // backtick: "`` `x` ``" shows "`x`". Content made only of blanks is kept as it is.
                if (content.size() >= 2 && content.front() == ' ' && content.back() == ' '
                    && content.find_first_not_of(' ') != std::string::npos)
                    content = content.substr(1, content.size() - 2);
                return CodeSpan { std::move(content), close };
            }
            search = close;
        }
        return std::nullopt;
    }

    // "[text](destination)" or "[text](<destination> "title")".
    std::optional<Link> link(std::size_t at, std::size_t end) const
    {
        // Nested brackets are counted, so "[a [b] c](...)" closes at the last bracket. Escaped
        // characters and code spans are skipped, and a bracket inside them doesn't count.
        int depth = 0;
        std::size_t close = std::string_view::npos;
        for (std::size_t i = at; i < end; ++i) {
            char c = text_[i];
            if (c == '\\') {
                ++i;
            } else if (c == '`') {
                // One less than the end, because the loop adds one itself.
                if (auto span = codeSpan(i, end))
                    i = span->end - 1;
                else
                    i = runEnd(i, end, '`') - 1;
            } else if (c == '[') {
                ++depth;
            } else if (c == ']' && --depth == 0) {
                close = i;
                break;
            }
        }
        if (close == std::string_view::npos || close + 1 >= end || text_[close + 1] != '(')
            return std::nullopt;
        std::size_t parenthesis = text_.find(')', close + 2);
        if (parenthesis == std::string_view::npos || parenthesis >= end)
            return std::nullopt;
        std::string_view inside = text_.substr(close + 2, parenthesis - close - 2);
        while (!inside.empty() && isBlank(inside.front()))
            inside.remove_prefix(1);
        std::string_view destination;
        // The form in angle brackets may contain blanks; the bare form ends at the first one.
        if (!inside.empty() && inside.front() == '<') {
            auto angle = inside.find('>');
            if (angle == std::string_view::npos)
                return std::nullopt;
            destination = inside.substr(1, angle - 1);
            inside.remove_prefix(angle + 1);
        } else {
            std::size_t blank = 0;
            while (blank < inside.size() && !isBlank(inside[blank]))
                ++blank;
            destination = inside.substr(0, blank);
            inside.remove_prefix(blank);
        }
        while (!inside.empty() && isBlank(inside.front()))
            inside.remove_prefix(1);
        // Only a quoted title may follow the destination.
        if (!inside.empty() && !(inside.size() >= 2 && inside.front() == '"' && inside.back() == '"'))
            return std::nullopt;
        if (destination.find_first_of("\n<>") != std::string_view::npos)
            return std::nullopt;
        // GLib returns an interned, lowercase scheme, so it outlives the temporary string and
        // "HTTPS:" passes too. A relative address has no scheme and gives null, so it doesn't
        // open.
        const char* scheme = g_uri_peek_scheme(std::string(destination).c_str());
        bool web = scheme && (g_str_equal(scheme, "http") || g_str_equal(scheme, "https"));
        return Link { at + 1, close, std::string(destination), web, parenthesis + 1 };
    }

    bool leftFlanking(std::size_t at, std::size_t end) const
    {
        return at < end && !isBlank(text_[at]);
    }

    bool isWordCharacter(std::size_t at) const
    {
        return at < text_.size() && g_ascii_isalnum(text_[at]);
    }

    // Tries a pair before a single delimiter and returns the first that finds its partner. For
    // "***a***" the pair wins with "*a*" as its inside, which the inner markup call turns into
    // italics within bold.
    std::optional<Emphasis> emphasis(std::size_t at, std::size_t end) const
    {
        char marker = text_[at];
        std::size_t run = runEnd(at, end, marker) - at;
        // Keeps names such as "snake_case_name" as written.
        if (marker == '_' && at > 0 && isWordCharacter(at - 1))
            return std::nullopt;
        for (std::size_t width : { std::size_t(2), std::size_t(1) }) {
            // A delimiter before a blank opens nothing, so "2 * 3" keeps its star.
            if (run < width || !leftFlanking(at + width, end))
                continue;
            for (std::size_t search = at + width; search < end;) {
                if (text_[search] == '\\') {
                    search += 2;
                    continue;
                }
                if (text_[search] == '`') {
                    // Delimiters inside a code span are content and can't close the emphasis.
                    auto span = codeSpan(search, end);
                    search = span ? span->end : runEnd(search, end, '`');
                    continue;
                }
                if (text_[search] != marker) {
                    ++search;
                    continue;
                }
                std::size_t closeRun = runEnd(search, end, marker) - search;
                bool closes = !isBlank(text_[search - 1]) && search > at + width
                    && !(marker == '_' && isWordCharacter(search + closeRun));
                // A strong run closes only on a pair; a single one only on a single one or a triple's end.
                if (closes && closeRun >= width && (width == 2 || closeRun != 2)) {
                    // The partner is taken from the end of the run; markers left before it belong
                    // to the inside.
                    std::size_t closeAt = search + closeRun - width;
                    return Emphasis { width == 2, at + width, closeAt, closeAt + width };
                }
                search += closeRun;
            }
        }
        return std::nullopt;
    }

    // A view only: the answer must outlive the parser, which it does within styledAnswer.
    std::string_view text_;
};

} // namespace

std::string DeepSearchModel::styledAnswer(std::string_view answer)
{
    // Text that is not UTF-8 does not parse: it is shown as written, as far as it can be.
    if (!g_utf8_validate(answer.data(), gssize(answer.size()), nullptr)) {
        // Replaces the invalid bytes with U+FFFD, because the escaping needs valid UTF-8.
        std::unique_ptr<gchar, decltype(&g_free)> valid(g_utf8_make_valid(answer.data(), gssize(answer.size())), g_free);
        return escaped(valid.get());
    }
    return InlineMarkdown(answer).markup(0, answer.size());
}

} // namespace tavro
