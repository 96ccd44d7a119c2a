// What the sheets say: every sentence a page's question can produce, from its
// facts alone, including the questions whose hosts are missing or empty.
#include "browser/PageSheetTexts.h"

#include <glib.h>
#include <gtest/gtest.h>

using namespace tavro;
using namespace tavro::SessionAlerts;

namespace {

// Tests functions that turn the facts of a page's question into the words on its sheet, with no
// window or engine involved. Most tests are tables: a request goes in, and the heading, the
// sentence below it and in places the buttons are compared letter by letter, typographic quotes
// included. Much of the input is what a page or server may send at its worst: empty hosts, control
// characters, broken UTF-8 or megabytes of text. The later tests follow a dialog's text from the
// engine's byte cap to the sheet's own limit on characters and lines.
const std::string fileSentenceEnd = " to your Downloads folder.";

} // namespace

// Only the scheme and host are shown; the path, the query and a mail address are dropped. With no
// host, as in mailto: or tel:, the slashes go too.
TEST(PageSheetTexts, TheOpenQuestionNamesTheAddressByItsSchemeAndHost)
{
    struct Row {
        const char* address;
        const char* informative;
    } rows[] = {
        { "mailto:ada@example.com", "mailto:" },
        { "zoommtg://meet.example.com/join?id=1", "zoommtg://meet.example.com" },
        // An empty host reads as the scheme alone, never "x-app://".
        { "x-app:///settings", "x-app:" },
        { "tel:+441234", "tel:" },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.address);
        // The result of parse is used without a check, so each address in the table has to be one
        // that parses.
        auto text = openText(*Url::parse(row.address));
        EXPECT_EQ(text.message, "This page wants to open another app");
        EXPECT_EQ(text.informative, row.informative);
    }
}

// A page's own download is asked about in the plural with Allow; one from a foreign frame in the
// singular with Allow Once. An empty host reads the same as a missing one. In file names, double
// quotes become single so that they can't close the sentence's own, and U+202E is removed because
// it would reverse the text after it.
TEST(PageSheetTexts, TheDownloadQuestionReadsAsASentenceWhateverTheHostsSay)
{
    struct Row {
        const char* name;
        // The values are given by position: file name, page host, file host, whether the asker is
        // foreign to the page, and the frame's host. The last flag is false in each row.
        DownloadRequest request;
        const char* message;
        std::string informative;
        const char* allow;
    } rows[] = {
        { "own page with a file host", { "report.pdf", "shop.example", "files.example", false, std::nullopt, false },
            "Allow downloads from shop.example?",
            "The page wants to download \u201Creport.pdf\u201D from files.example" + fileSentenceEnd, "Allow" },
        { "no page host, no name", { std::nullopt, std::nullopt, std::nullopt, false, std::nullopt, false },
            "Allow downloads from this page?", "The page wants to download a file" + fileSentenceEnd, "Allow" },
        { "empty page and file hosts", { "a.zip", "", "", false, std::nullopt, false },
            "Allow downloads from this page?", "The page wants to download \u201Ca.zip\u201D" + fileSentenceEnd, "Allow" },
        { "a name of white space only", { " \t\n ", "shop.example", std::nullopt, false, std::nullopt, false },
            "Allow downloads from shop.example?", "The page wants to download a file" + fileSentenceEnd, "Allow" },
        { "foreign, from a named frame", { "x.bin", "news.example", "ads.example", true, "ads.example", false },
            "Allow a download from ads.example?",
            "ads.example (in a page from news.example) wants to download \u201Cx.bin\u201D" + fileSentenceEnd,
            "Allow Once" },
        { "foreign, frame without a host", { "x.bin", "news.example", std::nullopt, true, std::nullopt, false },
            "Allow a download from a frame in a page from news.example?",
            "A frame in a page from news.example wants to download \u201Cx.bin\u201D" + fileSentenceEnd, "Allow Once" },
        { "foreign, frame host empty", { "x.bin", std::nullopt, std::nullopt, true, "", false },
            "Allow a download from a frame in this page?",
            "A frame in this page wants to download \u201Cx.bin\u201D" + fileSentenceEnd, "Allow Once" },
        { "quotation marks and controls in the name", { "say \"hi\"\u202E.txt", "a.example", std::nullopt, false,
                                                          std::nullopt, false },
            "Allow downloads from a.example?",
            "The page wants to download \u201Csay 'hi'.txt\u201D" + fileSentenceEnd, "Allow" },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto prompt = downloadPrompt(row.request);
        EXPECT_EQ(prompt.text.message, row.message);
        EXPECT_EQ(prompt.text.informative, row.informative);
        // The allowing button comes first and the refusing one second, whatever the first is
        // labelled.
        EXPECT_EQ(prompt.buttons[0], row.allow);
        EXPECT_EQ(prompt.buttons[1], "Don\u2019t Allow");
    }
}

// The sixty characters include the ellipsis and the extension: 55 letters, the ellipsis and ".pdf"
// make 60. An extension of 11 characters is too long to keep, so that name is cut like plain text,
// to 59 letters and the ellipsis. Folders and leading dots are dropped, and a colon becomes a
// hyphen.
TEST(PageSheetTexts, LongFileNamesAreCutToSixtyCharactersKeepingAShortExtension)
{
    // 71 letters and the four characters of ".pdf" make the 75 of the row's name.
    std::string stem75(71, 'a');
    struct Row {
        const char* name;
        std::string filename;
        std::string shown;
    } rows[] = {
        { "short", "notes.txt", "notes.txt" },
        { "75 characters with pdf", stem75 + ".pdf", std::string(55, 'a') + "\u2026.pdf" },
        { "an extension of 11 characters", std::string(60, 'b') + ".abcdefghijk", std::string(59, 'b') + "\u2026" },
        { "exactly 60", std::string(56, 'c') + ".txt", std::string(56, 'c') + ".txt" },
        { "a path and leading dots", "../../.hidden: name.txt", "hidden- name.txt" },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(downloadDisplayName(row.filename), row.shown);
    }
    // No name stays no name, which lets the question fall back to "a file" instead of quoting
    // nothing.
    EXPECT_EQ(downloadDisplayName(std::nullopt), std::nullopt);
    EXPECT_EQ(downloadDisplayName("\u200B\u2028"), std::nullopt) << "nothing readable";
}

// When an embedding page is given, the asking origin takes the place of "The page" in the sentence
// and the embedding page is named beside it. The heading names the origin either way.
TEST(PageSheetTexts, CaptureQuestionsNameTheOriginAndTheEmbeddingPage)
{
    using Kind = SitePermissions::Kind;
    struct Row {
        CaptureRequest request;
        const char* message;
        const char* informative;
    } rows[] = {
        { { Kind::camera, "meet.example", std::nullopt }, "Allow meet.example to use your camera?",
            "The page wants to use your camera." },
        { { Kind::cameraAndMicrophone, "call.example", "blog.example" },
            "Allow call.example to use your camera and microphone?",
            "call.example (in a page from blog.example) wants to use your camera and microphone." },
        { { Kind::microphone, "a.example", std::nullopt }, "Allow a.example to use your microphone?",
            "The page wants to use your microphone." },
        { { Kind::motion, "a.example", std::nullopt }, "Allow a.example to use your motion and orientation?",
            "The page wants to use your motion and orientation." },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.message);
        auto text = captureText(row.request);
        EXPECT_EQ(text.message, row.message);
        EXPECT_EQ(text.informative, row.informative);
    }
}

// The port is named even when it is 443, and an IPv6 host gets brackets to keep its colons apart
// from the port's. The realm is the server's own text, so it is put on one line, loses control
// characters, has its double quotes made single and is shown in quotation marks; a blank one is
// left out. The line about encryption appears only for a connection without it.
TEST(PageSheetTexts, SignInNamesTheServerAndQuotesItsRealmSafely)
{
    // One character over the realm's limit of 80: 79 letters are kept and the ellipsis is the
    // eightieth.
    std::string realm81(81, 'r');
    struct Row {
        const char* name;
        SignInChallenge challenge;
        std::string message;
        std::string informative;
    } rows[] = {
        { "plain text with a realm", { "127.0.0.1", 8080, "Staff", false, 0, false }, "Sign in to 127.0.0.1:8080",
            "\u201CStaff\u201D\n\nYour name and password will be sent without encryption." },
        { "encrypted without a realm", { "shop.example", 443, std::nullopt, true, 0, false }, "Sign in to shop.example:443",
            "" },
        { "a proxy on IPv6", { "::1", 8080, std::nullopt, true, 0, true }, "Sign in to proxy [::1]:8080", "" },
        { "a realm of 81 characters", { "a.example", 443, realm81, true, 0, false }, "Sign in to a.example:443",
            "\u201C" + std::string(79, 'r') + "\u2026\u201D" },
        { "a realm of blanks and newlines", { "a.example", 443, " \n \n", true, 0, false }, "Sign in to a.example:443", "" },
        { "a realm over lines with quotes", { "a.example", 443, "Line one\n  \"two\"\u0007", true, 0, false },
            "Sign in to a.example:443", "\u201CLine one 'two'\u201D" },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto text = signInText(row.challenge);
        EXPECT_EQ(text.message, row.message);
        EXPECT_EQ(text.informative, row.informative);
    }
}

// An empty host must not leave the dialog without a heading.
TEST(PageSheetTexts, APageDialogIsHeadedByItsHostOrThisPage)
{
    EXPECT_EQ(pageDialogTitle({ PageDialog::Kind::alert, "Hi", std::nullopt, "shop.example" }), "shop.example");
    EXPECT_EQ(pageDialogTitle({ PageDialog::Kind::prompt, "Name?", "x", "" }), "This page");
}

namespace {

std::string repeated(std::string_view piece, size_t times)
{
    std::string text;
    // Reserved in one go because the largest row is long: 3 bytes times 7 * 1024 * 1024 is about
    // 22 million.
    text.reserve(piece.size() * times);
    for (size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

// A zero-width space: it can't be seen, but a line may wrap there.
const std::string breakOpportunity = "\u200B";
const std::string ellipsis = "\u2026";

} // namespace

// What a sheet shows of a page's dialog message: whole when it is short, and
// otherwise cut where a character ends, with an ellipsis, whatever the page
// sends; a run that may not wrap gets places to wrap, words stay as they are.
TEST(PageSheetTexts, APageDialogMessageIsCutToASheetsLengthAndWrapsAnywhere)
{
    // The rows are worked out from the shared constants and so follow a change to them, as long as
    // the limit stays even and a multiple of 3. Otherwise the rows that divide it by 2 or 3 no
    // longer land on the limit.
    const size_t limit = pageDialogCharacters;
    const size_t run = pageDialogUnbrokenRun;
    struct Row {
        const char* name;
        std::string message;
        // The ellipsis counts towards the limit. With a limit of 12, say, "ab " three times and
        // "ab" make 11 characters, and the ellipsis is the twelfth; the space before it is not
        // kept. A letter with its combining mark counts as one character, as does an emoji joined
        // from several code points. A byte that isn't UTF-8 becomes U+FFFD, and the text around it
        // stays.
        std::string expected;
    } rows[] = {
        { "short", "Saved.\nReally.", "Saved.\nReally." },
        { "words at the limit", repeated("ab ", limit / 3), repeated("ab ", limit / 3) },
        { "words one past it", repeated("ab ", limit / 3) + "c", repeated("ab ", limit / 3 - 1) + "ab" + ellipsis },
        { "20 MB of words", repeated("ab ", 7 * 1024 * 1024), repeated("ab ", limit / 3 - 1) + "ab" + ellipsis },
        { "a word of two runs", std::string(2 * run, 'x'), std::string(run, 'x') + breakOpportunity + std::string(run, 'x') },
        { "a long word is cut and broken", std::string(5 * limit, 'y'),
            [&] {
                std::string expected;
                // One letter less than the limit leaves room for the ellipsis; the break
                // opportunities are not counted. They come between full runs and never at the
                // start: with a run of 10, before the letters at index 10, 20 and so on.
                for (size_t i = 0; i < limit - 1; ++i)
                    expected += (i > 0 && i % run == 0 ? breakOpportunity : "") + "y";
                return expected + ellipsis;
            }() },
        { "combining marks stay with their letter", repeated("e\u0301 ", limit),
            repeated("e\u0301 ", (limit - 1) / 2) + "e\u0301" + ellipsis },
        { "emoji of several code points stay whole", repeated("\U0001F469\u200D\U0001F4BB ", limit),
            repeated("\U0001F469\u200D\U0001F4BB ", (limit - 1) / 2) + "\U0001F469\u200D\U0001F4BB" + ellipsis },
        { "more lines than a sheet holds", repeated("line\n", 3 * pageDialogLines),
            repeated("line\n", pageDialogLines - 1) + "line" + ellipsis },
        { "bytes that are not UTF-8", "caf\xC3 ok \xFF", "caf\uFFFD ok \uFFFD" },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(pageDialogMessage(row.message), row.expected);
    }

    // One letter under a megabyte of marks: a character longer than any
    // sheet shows is cut where a code point ends, and still reads as cut.
    auto marked = pageDialogMessage("a" + repeated("\u0301", 1024 * 1024));
    // The length is passed so that the whole result is checked. A cut inside one of the two-byte
    // marks would make it invalid.
    EXPECT_TRUE(g_utf8_validate(marked.data(), gssize(marked.size()), nullptr));
    EXPECT_TRUE(marked.starts_with("a\u0301"));
    EXPECT_TRUE(marked.ends_with(ellipsis));
    // The message was over 2 million bytes but a single character, so a limit on characters alone
    // would have let all of it through.
    EXPECT_LT(marked.size(), 64u * 1024);
}

// The prompt field's first text is its answer when the person changes
// nothing: it is cut without a mark, where a character ends.
TEST(PageSheetTexts, APromptsFieldTextIsCutWithoutAMark)
{
    EXPECT_EQ(pageDialogFieldText("Guest"), "Guest");
    // Each letter is two bytes in UTF-8, so a limit that counted bytes would cut this to half the
    // expected length.
    auto text = repeated("\u00E9", pageDialogFieldCharacters + 5);
    EXPECT_EQ(pageDialogFieldText(text), repeated("\u00E9", pageDialogFieldCharacters));
    // A text of exactly the limit comes back unchanged.
    EXPECT_EQ(pageDialogFieldText(std::string(pageDialogFieldCharacters, 'z')), std::string(pageDialogFieldCharacters, 'z'));
}

// The engine hands on at most a fixed length of a page's text, ending before
// a UTF-8 sequence, so that megabytes are not copied on their way to a sheet.
TEST(PageSheetTexts, TheEngineCarriesAPagesDialogTextUpToItsCapWholeCharactersOnly)
{
    // A null text from the engine becomes an empty string, so callers need no check of their own.
    EXPECT_EQ(carriedPageDialogText(nullptr), "");
    EXPECT_EQ(carriedPageDialogText("Hi"), "Hi");
    // A three-byte character across the cap is left out whole.
    auto text = std::string(pageDialogCarriedBytes - 1, 'a') + "\u20AC" + "tail";
    // The three-byte character starts on the last byte within the cap and would end two bytes past
    // it, so the carried text stops one byte short of the cap.
    auto carried = carriedPageDialogText(text.c_str());
    // The text that is left must still be longer than a sheet shows; otherwise the check below
    // would find no ellipsis and the cut would go unseen.
    EXPECT_EQ(carried, std::string(pageDialogCarriedBytes - 1, 'a'));
    // What the engine cut still reads as cut in the sheet.
    EXPECT_TRUE(pageDialogMessage(carried).ends_with(ellipsis));
}
