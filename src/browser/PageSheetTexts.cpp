/*
 * Turns the facts of a page's request into the sentences and button titles of its sheet, touching
 * no widget and keeping no state between calls. Suggested file names and sign-in realms pass
 * through displaySafeText, then have their white space collapsed and their length cut, and only
 * then go between quotation marks. Dialog messages take another path: leadingCharacters bounds
 * them before Pango analyses them, so the cost follows the limit and not what the page sent.
 * Limits on shown text count grapheme clusters, since one visible character may be many bytes.
 */
#include "browser/PageSheetTexts.h"

#include "platform/Text.h"

#include <glib.h>
#include <pango/pango.h>

#include <vector>

namespace tavro::SessionAlerts {

namespace {

constexpr const char* ellipsis = "\u2026";

// The text must have been through displaySafeText, which turns these same marks into apostrophes;
// otherwise it could close the quotation early.
std::string quoted(const std::string& text)
{
    return "\u201C" + text + "\u201D";
}

// The first `count` grapheme clusters of the text.
std::string leadingGraphemes(std::string_view text, size_t count)
{
    auto rest = droppingGraphemes(text, count);
    return std::string(text.substr(0, text.size() - rest.size()));
}

// Splits at Unicode white space. Runs and outer spaces give no empty pieces, so text of white
// space alone gives an empty vector; bytes that are not UTF-8 stay in their piece.
std::vector<std::string> whitespacePieces(std::string_view text)
{
    std::vector<std::string> pieces;
    std::string piece;
    const char* cursor = text.data();
    const char* end = text.data() + text.size();
    while (cursor < end) {
        // -1 marks an invalid sequence and -2 an incomplete one. Both advance a single byte,
        // because g_utf8_next_char trusts the lead byte and could step past the end.
        gunichar c = g_utf8_get_char_validated(cursor, end - cursor);
        const char* next = (c == gunichar(-1) || c == gunichar(-2)) ? cursor + 1 : g_utf8_next_char(cursor);
        if (c != gunichar(-1) && c != gunichar(-2) && g_unichar_isspace(c)) {
            if (!piece.empty())
                pieces.push_back(std::move(piece));
            // A moved-from string has no specified content, so it is emptied before the next piece
            // starts.
            piece.clear();
        } else {
            piece.append(cursor, next);
        }
        cursor = next;
    }
    if (!piece.empty())
        pieces.push_back(std::move(piece));
    return pieces;
}

std::string joined(const std::vector<std::string>& pieces, std::string_view separator)
{
    std::string text;
    for (const auto& piece : pieces) {
        if (!text.empty())
            text += separator;
        text += piece;
    }
    return text;
}

// Expects valid UTF-8, as displaySafeText produces.
bool endsWithDotOrSpace(const std::string& text)
{
    if (text.empty())
        return false;
    if (text.back() == '.')
        return true;
    // White space can take several bytes, as U+3000 does, so the whole last character is examined,
    // not its last byte.
    const char* last = g_utf8_find_prev_char(text.data(), text.data() + text.size());
    return last && g_unichar_isspace(g_utf8_get_char(last));
}

// The first `limit` characters of a page's text as valid UTF-8, and whether
// there was more. Only the bytes that many characters could take are read:
// a 20 MB message costs what a short one does.
std::pair<std::string, bool> leadingCharacters(std::string_view text, size_t limit)
{
    // Room for characters of many code points (flags, families of emoji);
    // a character longer still is cut at a code point.
    constexpr size_t bytesPerCharacter = 32;
    // A message the engine cut at its carried length still reads as cut.
    static_assert(pageDialogCharacters * bytesPerCharacter < pageDialogCarriedBytes);
    // For a limit of 600 the window is at most 600 * 32 = 19,200 bytes. When `more` is true the
    // window ends before the text does, so reading text[window] below stays in bounds.
    size_t window = std::min(text.size(), limit * bytesPerCharacter);
    bool more = window < text.size();
    // Never inside a UTF-8 sequence.
    while (more && window > 0 && (static_cast<unsigned char>(text[window]) & 0xC0) == 0x80)
        --window;
    // Bytes that are not UTF-8 become U+FFFD; a NUL ends what a label shows.
    gchar* valid = g_utf8_make_valid(text.data(), gssize(window));
    std::string head = valid;
    g_free(valid);
    if (auto rest = droppingGraphemes(head, limit); !rest.empty()) {
        head.resize(head.size() - rest.size());
        more = true;
    } else if (more) {
        // The window ended inside the text: its last character may be part
        // of one that goes on.
        if (auto count = graphemeCount(head); count > 1)
            head = leadingGraphemes(head, count - 1);
    }
    return { std::move(head), more };
}

// The text with a zero-width space wherever a run that may not wrap reaches
// `longestRun` characters, and cut after `lines` lines (the flag says so).
std::string withBreakOpportunities(const std::string& text, size_t longestRun, size_t lines, bool& cut)
{
    auto characters = size_t(g_utf8_strlen(text.data(), gssize(text.size())));
    // Pango describes positions between code points, so n of them need n + 1 entries; entry i
    // tells what may happen before code point i.
    std::vector<PangoLogAttr> attributes(characters + 1);
    pango_get_log_attrs(text.data(), int(text.size()), -1, pango_language_get_default(), attributes.data(),
        int(attributes.size()));
    std::string broken;
    // Room for one three-byte U+200B per `longestRun` bytes: 600 bytes with runs of 16 reserve 600
    // + 37 * 3 = 711. `longestRun` must not be zero.
    broken.reserve(text.size() + text.size() / longestRun * 3);
    size_t run = 0;
    size_t line = 1;
    const char* cursor = text.data();
    for (size_t index = 0; index < characters; ++index) {
        const auto& before = attributes[index];
        if (index > 0 && before.is_mandatory_break && ++line > lines) {
            cut = true;
            break;
        }
        if (before.is_line_break || before.is_mandatory_break)
            run = 0;
        // Only the start of a grapheme cluster counts or takes a break, so none is split. An
        // unbroken run of 40 with a limit of 16 gets a break before its 17th and 33rd characters;
        // a run of exactly 16 gets none.
        if (before.is_cursor_position) {
            if (run == longestRun) {
                broken += "\u200B";
                run = 0;
            }
            ++run;
        }
        const char* next = g_utf8_next_char(cursor);
        broken.append(cursor, next);
        cursor = next;
    }
    // The newline before the dropped line is already copied; removing it keeps the caller's
    // ellipsis on the last line shown. `cut` may also arrive true from the caller, and is never
    // reset here.
    if (cut) {
        while (!broken.empty() && (broken.back() == '\n' || broken.back() == '\r'))
            broken.pop_back();
    }
    return broken;
}

// A host that is there and says something: an empty one names nothing a
// person could read.
std::optional<std::string> readable(const std::optional<std::string>& host)
{
    if (host && !host->empty())
        return host;
    return std::nullopt;
}

} // namespace

// Newlines and tabs are control characters and vanish without leaving a space: "a\nb" becomes
// "ab". A caller that wants the words kept apart must replace them first, as signInText does.
std::string displaySafeText(std::string_view text)
{
    std::string safe;
    safe.reserve(text.size());
    const char* cursor = text.data();
    const char* end = text.data() + text.size();
    while (cursor < end) {
        gunichar c = g_utf8_get_char_validated(cursor, end - cursor);
        if (c == gunichar(-1) || c == gunichar(-2)) {
            // Not UTF-8: nothing a person could read.
            ++cursor;
            continue;
        }
        const char* next = g_utf8_next_char(cursor);
        cursor = next;
        switch (g_unichar_type(c)) {
        case G_UNICODE_CONTROL:
        // Format characters include direction overrides such as U+202E, which would show letters
        // in another order than the stored one. Zero-width joiners go too, so a joined emoji falls
        // apart into its members.
        case G_UNICODE_FORMAT:
        case G_UNICODE_LINE_SEPARATOR:
        case G_UNICODE_PARAGRAPH_SEPARATOR:
            continue;
        default:
            break;
        }
        switch (c) {
        // By category these are letters or symbols, so the switch above lets them through, yet
        // they draw as blanks: the Hangul fillers and the empty Braille pattern.
        case 0x115F: case 0x1160: case 0x3164: case 0xFFA0: case 0x2800:
            continue;
        case 0x0022: case 0x201C: case 0x201D: case 0x201E: case 0x201F: case 0x2033: case 0x00AB: case 0x00BB:
        case 0x2039: case 0x203A: case 0x300C: case 0x300D: case 0xFF02:
            safe += '\'';
            continue;
        default:
            break;
        }
        // g_unichar_to_utf8 writes at most six bytes without a terminating NUL, so the length it
        // returns is what bounds the append.
        char encoded[6];
        safe.append(encoded, g_unichar_to_utf8(c, encoded));
    }
    return safe;
}

// Keeps the last non-empty path component, then cleans it. "../x/..re:port.txt. " gives
// "..re:port.txt." once split and collapsed, "..re-port.txt." without the colon, and "re-port.txt"
// without outer dots.
std::string downloadFileName(std::string_view suggested)
{
    std::string last;
    {
        std::string piece;
        for (char c : suggested) {
            if (c == '/' || c == '\\') {
                if (!piece.empty())
                    last = piece;
                piece.clear();
            } else {
                piece += c;
            }
        }
        if (!piece.empty())
            last = piece;
    }
    // Invisible characters go before white space is collapsed: removing one from between two
    // spaces would otherwise leave a double space.
    std::string name = joined(whitespacePieces(displaySafeText(last)), " ");
    for (char& c : name) {
        if (c == ':')
            c = '-';
    }
    name = std::string(trimmingWhitespace(name));
    // Trimming follows each removed dot because a dot can hide a space and another dot, as in ".
    // .x". A leading dot would make the file hidden on Unix.
    while (!name.empty() && name.front() == '.')
        name = std::string(trimmingWhitespace(std::string_view(name).substr(1)));
    // Dots and spaces may alternate, so one character goes per round: "a. ." ends as "a". An empty
    // name stops the loop.
    while (endsWithDotOrSpace(name)) {
        const char* last = g_utf8_find_prev_char(name.data(), name.data() + name.size());
        name.erase(size_t(last - name.data()));
    }
    // Longer names are cut further when shown; the stored name's own length
    // limit belongs to the download list.
    return name.empty() ? "Download" : name;
}

std::optional<std::string> downloadDisplayName(const std::optional<std::string>& filename)
{
    // Tested before downloadFileName, whose fallback "Download" would pass for a name the page had
    // suggested.
    if (!filename || whitespacePieces(displaySafeText(*filename)).empty())
        return std::nullopt;
    auto name = downloadFileName(*filename);
    constexpr size_t limit = 60;
    if (graphemeCount(name) <= limit)
        return name;
    std::string extension;
    if (auto dot = name.rfind('.'); dot != std::string::npos && dot > 0)
        extension = name.substr(dot + 1);
    size_t extensionLength = graphemeCount(extension);
    // The suffix counts toward the limit. A 70-character name ending in ".pdf" gets a
    // five-character suffix and keeps its first 55, 60 in all; an extension over 10 characters is
    // dropped and 59 are kept before the ellipsis.
    std::string suffix = extensionLength >= 1 && extensionLength <= 10 ? std::string(ellipsis) + "." + extension : ellipsis;
    return leadingGraphemes(name, limit - graphemeCount(suffix)) + suffix;
}

// Shows the scheme and host alone; the path and query do not appear in the question.
SheetText openText(const Url& address)
{
    SheetText text { "This page wants to open another app", "" };
    // An address without a host, or with an empty one, is named by its
    // scheme alone ("mailto:"), never by a dangling "mailto://".
    if (auto host = readable(address.host()))
        text.informative = address.scheme() + "://" + *host;
    else
        text.informative = address.scheme() + ":";
    return text;
}

// A request that is not foreign is asked in the page's name, a foreign one in its frame's, with
// "Allow Once" for "Allow". The allowing title must stay first: askToDownload ties buttons[0] to
// the allow response.
DownloadPrompt downloadPrompt(const DownloadRequest& request)
{
    auto shown = downloadDisplayName(request.filename);
    std::string file = shown ? quoted(*shown) : "a file";
    auto pageHost = readable(request.pageHost);
    DownloadPrompt prompt;
    if (!request.isForeign) {
        prompt.text.message = pageHost ? "Allow downloads from " + *pageHost + "?" : "Allow downloads from this page?";
        auto fileHost = readable(request.fileHost);
        prompt.text.informative = "The page wants to download " + file + (fileHost ? " from " + *fileHost : "")
            + " to your Downloads folder.";
        prompt.buttons = { "Allow", dontAllowTitle };
        return prompt;
    }
    std::string place = pageHost ? "in a page from " + *pageHost : "in this page";
    if (auto frameHost = readable(request.frameHost)) {
        prompt.text.message = "Allow a download from " + *frameHost + "?";
        prompt.text.informative = *frameHost + " (" + place + ") wants to download " + file + " to your Downloads folder.";
    } else {
        prompt.text.message = "Allow a download from a frame " + place + "?";
        prompt.text.informative = "A frame " + place + " wants to download " + file + " to your Downloads folder.";
    }
    prompt.buttons = { "Allow Once", dontAllowTitle };
    return prompt;
}

std::string captureNoun(SitePermissions::Kind kind)
{
    using Kind = SitePermissions::Kind;
    // Without a default case, compiler switch warnings can point out a kind added later; the final
    // return serves a value outside the cases.
    switch (kind) {
    case Kind::camera:
        return "camera";
    case Kind::microphone:
        return "microphone";
    case Kind::cameraAndMicrophone:
        return "camera and microphone";
    case Kind::motion:
        return "motion and orientation";
    case Kind::downloads:
        return "downloads";
    case Kind::popups:
        return "pop-ups and redirects";
    }
    return "camera";
}

SheetText captureText(const CaptureRequest& request)
{
    auto noun = captureNoun(request.kind);
    SheetText text;
    // A frame that is not known may be another site's: no host is named.
    if (!request.originIsKnown) {
        text.message = "Allow this page to use your " + noun + "?";
        text.informative = "The page wants to use your " + noun + ".";
        return text;
    }
    text.message = "Allow " + request.originHost + " to use your " + noun + "?";
    if (request.pageHost)
        text.informative = request.originHost + " (in a page from " + *request.pageHost + ") wants to use your " + noun + ".";
    else
        text.informative = "The page wants to use your " + noun + ".";
    return text;
}

SheetText signInText(const SignInChallenge& challenge)
{
    // A colon in the host means an IPv6 address, bracketed to keep it apart from the port: "::1"
    // with port 8080 reads "[::1]:8080".
    std::string host = challenge.host.find(':') != std::string::npos ? "[" + challenge.host + "]" : challenge.host;
    std::vector<std::string> lines;
    if (challenge.realm) {
        std::vector<std::string> realmLines;
        std::string line;
        for (char c : *challenge.realm) {
            if (c == '\n') {
                realmLines.push_back(std::move(line));
                line.clear();
            } else {
                line += c;
            }
        }
        realmLines.push_back(std::move(line));
        // Newlines are already spaces here, so "Staff\nonly" stays two words when displaySafeText
        // drops control characters.
        auto realm = joined(whitespacePieces(displaySafeText(joined(realmLines, " "))), " ");
        if (!realm.empty()) {
            // 79 characters and the ellipsis make 80, so the cut realm still fits the limit.
            if (graphemeCount(realm) > 80)
                realm = leadingGraphemes(realm, 79) + ellipsis;
            lines.push_back(quoted(realm));
        }
    }
    if (!challenge.isEncrypted)
        lines.push_back("Your name and password will be sent without encryption.");
    SheetText text;
    text.message = "Sign in to " + std::string(challenge.isProxy ? "proxy " : "") + host + ":" + std::to_string(challenge.port);
    // With no realm and an encrypted connection this is empty, and makeSheet then gives the dialog
    // no body.
    text.informative = joined(lines, "\n\n");
    return text;
}

std::string pageDialogTitle(const PageDialog& dialog)
{
    return dialog.host.empty() ? "This page" : dialog.host;
}

std::string pageDialogMessage(std::string_view message)
{
    // One character of the limit is the ellipsis's.
    auto [head, cut] = leadingCharacters(message, pageDialogCharacters);
    // Text of exactly 600 characters stays whole; longer text keeps 599 and the ellipsis.
    if (cut)
        head = leadingGraphemes(head, pageDialogCharacters - 1);
    // Break opportunities go in after the character cut, so they do not use up the limit. The call
    // may also set `cut` when the lines run out; the text dropped there leaves room for the
    // ellipsis.
    auto shown = withBreakOpportunities(head, pageDialogUnbrokenRun, pageDialogLines, cut);
    return cut ? shown + ellipsis : shown;
}

// Gets no zero-width breaks either, since they would be submitted as part of the answer.
std::string pageDialogFieldText(std::string_view text)
{
    return leadingCharacters(text, pageDialogFieldCharacters).first;
}

} // namespace tavro::SessionAlerts
