/*
 * Reads a small Markdown-like text into titled sections of blocks, and a piece of such text into
 * styled runs. The text is cut into trimmed lines, which Reader takes one by one, gathering
 * paragraph lines and bullets until something closes them; edition markers drop the lines meant
 * for the other edition. At the end the open paragraph and list must be closed before the section,
 * which takes the finished blocks with it. Inline marks stay in the blocks as written until
 * inlineText() is asked to read them, which it does by recursion. Missing or invalid bytes give a
 * short substitute guide.
 */
#include "settings/GuideDocument.h"

#include "platform/Resources.h"

#include <glib.h>

namespace tavro {

namespace {

// The code point at `offset` and its length in bytes; invalid bytes count
// as one byte each.
std::pair<gunichar, size_t> codePointAt(std::string_view text, size_t offset)
{
    // `offset` must lie inside the text, since the byte there is read even when decoding fails.
    const char* start = text.data() + offset;
    gunichar c = g_utf8_get_char_validated(start, gssize(text.size() - offset));
    // GLib returns -1 for a malformed sequence and -2 for one cut short. A length of 1 keeps the
    // callers' loops moving.
    if (c == gunichar(-1) || c == gunichar(-2))
        return { gunichar(static_cast<unsigned char>(*start)), 1 };
    return { c, size_t(g_utf8_next_char(start) - start) };
}

bool isLineEnd(gunichar c)
{
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isBlank(gunichar c)
{
    return c == '\t' || g_unichar_type(c) == G_UNICODE_SPACE_SEPARATOR;
}

std::string_view trimmed(std::string_view line)
{
    size_t start = 0;
    while (start < line.size()) {
        auto [c, length] = codePointAt(line, start);
        if (!isBlank(c))
            break;
        start += length;
    }
    size_t end = line.size();
    while (end > start) {
        // Step back to the start of the last code point.
        size_t back = end - 1;
        // Continuation bytes have the form 10xxxxxx, so skipping them finds the lead byte: a
        // no-break space at the end, C2 A0, is removed whole.
        while (back > start && (static_cast<unsigned char>(line[back]) & 0xC0) == 0x80)
            --back;
        auto [c, length] = codePointAt(line, back);
        if (back + length != end || !isBlank(c))
            break;
        end = back;
    }
    return line.substr(start, end - start);
}

// The lines of the text. A carriage return followed by a line feed is one
// line end, as files written on other systems have them.
std::vector<std::string_view> linesOf(std::string_view text)
{
    // The views point into `text`, which must outlive them. "a\r\n\nb" gives "a", an empty line
    // and "b"; a line end that closes the text adds no empty line after it.
    std::vector<std::string_view> lines;
    size_t start = 0, offset = 0;
    while (offset < text.size()) {
        auto [c, length] = codePointAt(text, offset);
        if (!isLineEnd(c)) {
            offset += length;
            continue;
        }
        lines.push_back(text.substr(start, offset - start));
        offset += length;
        if (c == '\r' && offset < text.size() && text[offset] == '\n')
            ++offset;
        start = offset;
    }
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

// Holds what is open between lines. `paragraph` and `bullets` gather the block being read,
// `blocks` the finished ones of the current section, and `guide` the finished sections. read()
// expects lines already trimmed.
struct Reader {
    TavroGuide::Edition edition;
    TavroGuide guide;
    std::optional<TavroGuide::Section> current;
    std::vector<TavroGuide::Block> blocks;
    std::vector<std::string> paragraph;
    std::vector<std::string> bullets;
    bool skipping = false;

    void closeParagraph()
    {
        if (paragraph.empty())
            return;
        std::string joined;
        for (auto& line : paragraph) {
            if (!joined.empty())
                joined += ' ';
            joined += line;
        }
        blocks.push_back(TavroGuide::Paragraph { std::move(joined) });
        paragraph.clear();
    }

    void closeList()
    {
        if (bullets.empty())
            return;
        blocks.push_back(TavroGuide::Bullets { std::move(bullets) });
        // A moved-from vector is valid but not promised to be empty, so it is cleared before the
        // next list.
        bullets.clear();
    }

    void finishSection()
    {
        if (current) {
            current->blocks = std::move(blocks);
            guide.sections.push_back(std::move(*current));
        }
        // Blocks read before the first "## " heading have no section to join and are dropped here.
        blocks.clear();
        current.reset();
    }

    void read(std::string_view line)
    {
        if (line.starts_with("<!--") && line.ends_with("-->")) {
            // "<!-->" both begins and ends so: it names nothing.
            std::string_view word = line.size() >= 7 ? trimmed(line.substr(4, line.size() - 7)) : std::string_view();
            if (word == "direct" || word == "store") {
                // The list is left open, so bullets on either side of an edition marker end up in
                // one list.
                closeParagraph();
                // Skips when marker and edition disagree. For the direct edition "direct" compares
                // true with true and is read, while "store" compares false with true and is
                // skipped.
                skipping = (word == "direct") != (edition == TavroGuide::Edition::direct);
            } else if (word == "/direct" || word == "/store") {
                closeParagraph();
                // Either closing word ends the skipping, whichever marker began it, so edition
                // markers do not nest.
                skipping = false;
            } else if (word == "shortcuts" && !skipping) {
                closeParagraph();
                closeList();
                blocks.push_back(TavroGuide::Shortcuts {});
            }
            return;
        }
        if (skipping)
            return;
        if (line.starts_with("## ")) {
            closeParagraph();
            closeList();
            finishSection();
            current = TavroGuide::Section { std::string(line.substr(3)), {} };
        } else if (line.starts_with("# ")) {
            guide.title = std::string(line.substr(2));
        } else if (line.starts_with("- ")) {
            closeParagraph();
            bullets.emplace_back(line.substr(2));
        } else if (line.empty()) {
            closeParagraph();
            closeList();
        } else {
            // A plain line straight after a bullet begins a new paragraph; it does not continue
            // the bullet.
            closeList();
            paragraph.emplace_back(line);
        }
    }
};

bool isSpace(char c)
{
    return c == ' ' || c == '\t';
}

// The index of the closing `marker` for an opening that ends at `from`: the
// next one with no blank before it. None when it does not close.
std::optional<size_t> closing(std::string_view text, size_t from, std::string_view marker)
{
    // Starting after `from` keeps text[at - 1] inside the text. In "*a * b*" the marker at 3 has a
    // blank before it and is passed over, so the one at 6 closes.
    for (size_t at = text.find(marker, from + 1); at != std::string_view::npos; at = text.find(marker, at + 1)) {
        if (!isSpace(text[at - 1]))
            return at;
    }
    return std::nullopt;
}

void appendRun(std::vector<TavroGuide::Run>& runs, TavroGuide::Run run)
{
    if (run.text.empty())
        return;
    if (!runs.empty()) {
        auto& last = runs.back();
        // Giving a copy of the last run the new text makes the comparison cover the style alone.
        // Neighbours of equal style are merged into one run.
        auto same = last;
        same.text = run.text;
        if (same == run) {
            last.text += run.text;
            return;
        }
    }
    runs.push_back(std::move(run));
}

void readInline(std::string_view text, const TavroGuide::Run& style, std::vector<TavroGuide::Run>& runs)
{
    TavroGuide::Run plain = style;
    // `offset` is where the text not yet written out begins, while `index` scans ahead. A marker
    // that does not close leaves `offset` behind, so it comes out as ordinary text.
    size_t offset = 0;
    auto flush = [&](size_t end) {
        plain.text = std::string(text.substr(offset, end - offset));
        appendRun(runs, plain);
    };
    size_t index = 0;
    while (index < text.size()) {
        char c = text[index];
        // Tries an opening marker at `index` and changes nothing when it fails. In "a **b** c" the
        // opening is at 2 and the closing at 5, so "b" is read again with the added style and the
        // scan goes on at 7.
        auto inner = [&](size_t markerLength, auto apply) -> bool {
            auto marker = text.substr(index, markerLength);
            // An opening marker is followed by text, not a blank.
            if (index + markerLength >= text.size() || isSpace(text[index + markerLength]))
                return false;
            auto end = closing(text, index + markerLength - 1, marker);
            if (!end || *end == index + markerLength)
                return false;
            flush(index);
            auto styled = style;
            apply(styled);
            readInline(text.substr(index + markerLength, *end - index - markerLength), styled, runs);
            index = *end + markerLength;
            offset = index;
            return true;
        };
        if (c == '`') {
            // What stands between backticks is taken as it is, without recursion, so marks inside
            // code stay visible.
            auto end = closing(text, index, "`");
            if (end && *end > index + 1) {
                flush(index);
                auto styled = style;
                styled.code = true;
                styled.text = std::string(text.substr(index + 1, *end - index - 1));
                appendRun(runs, styled);
                index = *end + 1;
                offset = index;
                continue;
            }
        } else if ((c == '*' || c == '_') && index + 1 < text.size() && text[index + 1] == c) {
            // On failure the scan moves on by one character, and the second marker gets its own
            // try: "**a*" becomes a plain "*" and an emphasised "a".
            if (inner(2, [](TavroGuide::Run& run) { run.strong = true; }))
                continue;
        } else if (c == '~' && index + 1 < text.size() && text[index + 1] == '~') {
            if (inner(2, [](TavroGuide::Run& run) { run.strikethrough = true; }))
                continue;
        } else if (c == '*' || c == '_') {
            if (inner(1, [](TavroGuide::Run& run) { run.emphasis = true; }))
                continue;
        } else if (c == '[') {
            // In "[a](b)" these are 2 and 5, giving the label "a" and the address "b". The first
            // closing bracket ends the address, so an address cannot contain one.
            auto close = text.find("](", index);
            auto end = close == std::string_view::npos ? close : text.find(')', close + 2);
            if (close != std::string_view::npos && end != std::string_view::npos && close > index + 1) {
                flush(index);
                auto styled = style;
                styled.link = std::string(text.substr(close + 2, end - close - 2));
                readInline(text.substr(index + 1, close - index - 1), styled, runs);
                index = end + 1;
                offset = index;
                continue;
            }
        }
        ++index;
    }
    flush(text.size());
}

} // namespace

// Makes a lower-case slug in which a stretch of other characters becomes one hyphen, with none at
// the ends: "What's new?" gives "what-s-new". Equal titles give equal ids, and a title without
// letters, digits or marks gives an empty one.
std::string TavroGuide::Section::id() const
{
    gchar* lower = g_utf8_strdown(title.c_str(), gssize(title.size()));
    std::string folded = lower ? lower : "";
    g_free(lower);
    std::string slug, piece;
    auto endPiece = [&] {
        if (piece.empty())
            return;
        if (!slug.empty())
            slug += '-';
        slug += piece;
        piece.clear();
    };
    for (size_t offset = 0; offset < folded.size();) {
        auto [c, length] = codePointAt(folded, offset);
        bool keeps = g_unichar_isalnum(c) || g_unichar_ismark(c);
        if (keeps)
            piece.append(folded, offset, length);
        else
            endPiece();
        offset += length;
    }
    endPiece();
    return slug;
}

TavroGuide TavroGuide::parse(std::string_view text, Edition edition)
{
    Reader reader { edition };
    for (auto line : linesOf(text))
        reader.read(trimmed(line));
    reader.closeParagraph();
    reader.closeList();
    reader.finishSection();
    // `guide` is a member of a local, which a plain return would copy.
    return std::move(reader.guide);
}

TavroGuide TavroGuide::fallback()
{
    return TavroGuide { "Tavro Guide", { Section { "Getting started", { Paragraph { "Tavro couldn\u2019t read its guide." } } } } };
}

TavroGuide TavroGuide::fromBytes(const std::optional<std::string>& bytes, Edition edition)
{
    // An empty text is valid UTF-8, so it gives a guide without sections and not the substitute.
    if (!bytes || !g_utf8_validate(bytes->data(), gssize(bytes->size()), nullptr))
        return fallback();
    return parse(*bytes, edition);
}

TavroGuide TavroGuide::load(Edition edition)
{
    return fromBytes(shippedText("guide/TavroGuide.md"), edition);
}

std::vector<TavroGuide::Run> TavroGuide::inlineText(std::string_view text)
{
    std::vector<Run> runs;
    readInline(text, Run {}, runs);
    return runs;
}

} // namespace tavro
