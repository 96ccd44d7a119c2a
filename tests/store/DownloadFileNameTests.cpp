#include "store/DownloadFileName.h"

#include "platform/Text.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace tavro {
namespace {

TEST(DownloadFileName, HostileAndOddSuggestionsBecomeOneSafeName)
{
    struct Case {
        std::string suggested;
        std::string expected;
        const char* reason;
    };
    const Case cases[] = {
        { "../../x", "x", "a climb out of the folder keeps only its last piece" },
        { "/etc/passwd", "passwd", "an absolute path keeps only its last piece" },
        { "a/b\\c.pdf", "c.pdf", "both separators split" },
        { "..\\..\\boot.ini", "boot.ini", "back-slashes climb too" },
        { "/", "Download", "a lone slash" },
        { "", "Download", "nothing suggested" },
        { ".", "Download", "the current folder" },
        { "..", "Download", "the parent folder" },
        { "....", "Download", "only dots" },
        { ". . .", "Download", "dots and spaces" },
        { "  report : final .pdf  ", "report - final .pdf", "colons and runs of spaces" },
        { "..hidden.txt", "hidden.txt", "no hidden file" },
        { "notes.", "notes", "no trailing dot" },
        { "a\tb", "ab", "a tab is removed, not made a space" },
        { "a\nb\rc", "abc", "line breaks are removed" },
        { std::string("a\0b.txt", 7), "ab.txt", "a NUL byte is removed" },
        { "a\u00A0b", "a b", "a no-break space is an ordinary space" },
        { "invoice\u202Etxt.exe", "invoicetxt.exe", "a right-to-left override vanishes" },
        { "\u200Bfile\u200D.pdf\uFEFF", "file.pdf", "zero-width characters and byte-order marks vanish" },
        { "\u3164\u2800", "Download", "fillers alone leave nothing" },
        { "\u201Cquoted\u201D \u00ABquoted\u00BB", "'quoted' 'quoted'", "quotation marks become apostrophes" },
        { "bad\xFF\xFEutf8.txt", "badutf8.txt", "bytes that are not UTF-8 are dropped" },
        { "r\u00E9sum\u00E9.pdf", "r\u00E9sum\u00E9.pdf", "ordinary letters stay" },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.reason);
        auto name = downloadFileName(row.suggested);
        EXPECT_EQ(name, row.expected);
        EXPECT_EQ(name.find('/'), std::string::npos);
        EXPECT_NE(name, ".");
        EXPECT_NE(name, "..");
    }
}

TEST(DownloadFileName, LongNamesFitTwoHundredCharactersAndTwoHundredFortyBytes)
{
    struct Case {
        std::string suggested;
        std::string expected;
        const char* reason;
    };
    std::string threeByte;
    for (int i = 0; i < 120; ++i)
        threeByte += "\u4E00";
    std::string kept78;
    for (int i = 0; i < 78; ++i)
        kept78 += "\u4E00";
    const std::string longExtension = "." + std::string(17, 'e');
    const Case cases[] = {
        { std::string(250, 'a') + ".pdf", std::string(196, 'a') + ".pdf", "the extension is kept" },
        { std::string(300, 'a'), std::string(200, 'a'), "a 300-character name without extension" },
        { threeByte + ".txt", kept78 + ".txt", "three-byte characters meet the byte limit first" },
        { std::string(250, 'a') + longExtension, std::string(200, 'a'), "a long extension is not kept" },
        { std::string(194, 'a') + " . . . . .pdf", std::string(194, 'a') + ".pdf", "no dot or space ends the cut stem" },
        { std::string(300, '.') + "x.txt", "x.txt", "leading dots go before the cut" },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.reason);
        auto name = downloadFileName(row.suggested);
        EXPECT_EQ(name, row.expected);
        EXPECT_LE(name.size(), 240u);
        EXPECT_LE(graphemeCount(name), 200u);
    }
}

TEST(DownloadFileName, AHugeSuggestionIsCutQuickly)
{
    // A page may suggest anything; a megabyte of dots or of one character
    // with combining marks must not stall the main thread.
    std::string dots(1 << 20, '.');
    EXPECT_EQ(downloadFileName(dots + "a"), "a");
    std::string marks = "e";
    for (int i = 0; i < 200000; ++i)
        marks += "\u0301";
    auto name = downloadFileName(marks + ".txt");
    EXPECT_EQ(name, "Download.txt");
}

TEST(DownloadFileName, DisplaySafeTextKeepsWhatIsVisible)
{
    EXPECT_EQ(displaySafeText("Say \u201Chi\u201D\u2028now\u0007"), "Say 'hi'now");
    EXPECT_EQ(displaySafeText("\u1160x\uFFA0"), "x");
    EXPECT_EQ(displaySafeText("plain"), "plain");
}

TEST(DownloadFailureMessage, ErrorsMapByMeaning)
{
    struct Case {
        std::string domain;
        int code;
        std::optional<std::string> expected;
    };
    const std::string lost = "The network connection was lost.";
    const std::string notAllowed = "Tavro isn\u2019t allowed to save the file there.";
    const Case cases[] = {
        { "g-io-error-quark", G_IO_ERROR_CONNECTION_CLOSED, lost },
        { "g-io-error-quark", G_IO_ERROR_PARTIAL_INPUT, lost },
        { "g-io-error-quark", G_IO_ERROR_TIMED_OUT, "The server took too long to respond." },
        { "g-io-error-quark", G_IO_ERROR_CONNECTION_REFUSED, "The server refused the connection." },
        { "g-io-error-quark", G_IO_ERROR_NETWORK_UNREACHABLE, "You\u2019re not connected to the internet." },
        { "g-io-error-quark", G_IO_ERROR_NO_SPACE, "There isn\u2019t enough space on this computer." },
        { "g-io-error-quark", G_IO_ERROR_PERMISSION_DENIED, notAllowed },
        { "g-io-error-quark", G_IO_ERROR_NOT_FOUND, std::nullopt },
        { "g-resolver-error-quark", G_RESOLVER_ERROR_NOT_FOUND, "The server could not be found." },
        { "g-tls-error-quark", G_TLS_ERROR_EOF, lost },
        { "g-tls-error-quark", G_TLS_ERROR_BAD_CERTIFICATE, std::nullopt },
        { "WebKitDownloadError", 401, "The file could not be saved." },
        { "WebKitDownloadError", 400, "The site stopped the download." },
        { "WebKitDownloadError", 499, lost },
        { "WebKitNetworkError", 302, "The site stopped the download." },
        { "g-file-error-quark", G_FILE_ERROR_ROFS, notAllowed },
        { "tavro-posix-error", EDQUOT, "There isn\u2019t enough space on this computer." },
        { "tavro-posix-error", ECONNRESET, lost },
        { "tavro-posix-error", 4, std::nullopt },
        { "soup-session-error-quark", 0, std::nullopt },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.domain + " " + std::to_string(row.code));
        EXPECT_EQ(knownDownloadFailureMessage(row.domain, row.code), row.expected);
    }
}

TEST(DownloadFailureMessage, TheFirstKnownErrorAlongEightWrappedOnesSpeaks)
{
    auto timedOut = std::make_shared<DownloadError>(DownloadError { "g-io-error-quark", G_IO_ERROR_TIMED_OUT, nullptr });
    auto middle = std::make_shared<DownloadError>(DownloadError { "other", 1, timedOut });
    DownloadError outer { "other", 2, middle };
    EXPECT_EQ(downloadFailureMessage(outer), "The server took too long to respond.");

    std::shared_ptr<const DownloadError> chain = timedOut;
    for (int i = 0; i < 8; ++i)
        chain = std::make_shared<DownloadError>(DownloadError { "other", i, chain });
    EXPECT_EQ(downloadFailureMessage(*chain), "The download could not be finished.");
}

} // namespace
} // namespace tavro
