/*
 * Builds file names for downloads and picks the sentence shown when one fails. A suggested name
 * passes through a fixed chain: last path piece, unwanted characters dropped, white space joined,
 * dots trimmed, length fitted; each step relies on the ones before it. Text is handled as UTF-8
 * throughout, read scalar by scalar for filtering and by grapheme cluster for cutting. Failures
 * are looked up by domain and code, going from the outer error to the ones it wraps until a
 * sentence is found.
 */
#include "store/DownloadFileName.h"

#include "platform/Text.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <gio/gio.h>

#include <cerrno>
#include <memory>
#include <vector>

namespace tavro {

namespace {

// Both limits hold at once: 100 characters of three bytes each are within 200 characters but take
// 300 bytes, so without an extension they are cut to 80.
constexpr std::size_t characterLimit = 200;
constexpr std::size_t byteLimit = 240;
constexpr std::size_t extensionCharacterLimit = 16;
constexpr std::size_t extensionByteLimit = 32;
constexpr std::string_view fallbackName = "Download";

// Tabs and line feeds count as control characters, so they vanish instead of becoming a space:
// "a", tab, "b" gives "ab". The format class holds the marks that reverse text direction, and also
// the zero-width joiner, so a joined emoji falls apart into its pieces.
bool isDroppedScalar(UChar32 c)
{
    switch (u_charType(c)) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
        return true;
    default:
        break;
    }
    // Fillers that draw nothing but are letters, so a name of them looks empty.
    switch (c) {
    case 0x115F: case 0x1160: case 0x3164: case 0xFFA0: case 0x2800:
        return true;
    default:
        return false;
    }
}

bool isQuotationMark(UChar32 c)
{
    switch (c) {
    case 0x0022: case 0x201C: case 0x201D: case 0x201E: case 0x201F: case 0x2033: case 0x00AB:
    case 0x00BB: case 0x2039: case 0x203A: case 0x300C: case 0x300D: case 0xFF02:
        return true;
    default:
        return false;
    }
}

void appendScalar(std::string& text, UChar32 c)
{
    uint8_t buffer[U8_MAX_LENGTH];
    int32_t length = 0;
    UBool failed = false;
    // Sets failed for a surrogate or a value beyond Unicode, in which case nothing is appended.
    U8_APPEND(buffer, length, U8_MAX_LENGTH, c, failed);
    if (!failed)
        text.append(reinterpret_cast<const char*>(buffer), std::size_t(length));
}

// Calls `visit` with each scalar of the text; bytes that are not UTF-8 are
// skipped, so no broken sequence reaches a file name.
template <typename Visit>
void forEachScalar(std::string_view text, Visit visit)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    int32_t length = int32_t(text.size());
    for (int32_t offset = 0; offset < length;) {
        UChar32 c;
        // Moves offset past what it read, also for a malformed sequence, which it reports as a
        // negative value; this is what ends the loop on broken input.
        U8_NEXT(bytes, offset, length, c);
        if (c >= 0)
            visit(c);
    }
}

// Searches from the end and skips trailing separators, so "a/b/" gives "b" and "//" gives an empty
// view. Comparing single bytes is sound because "/" and "\" cannot occur inside a multi-byte UTF-8
// sequence. The result points into the given text.
std::string_view lastPathPiece(std::string_view name)
{
    std::size_t end = name.size();
    while (end > 0) {
        while (end > 0 && (name[end - 1] == '/' || name[end - 1] == '\\'))
            --end;
        std::size_t begin = end;
        while (begin > 0 && name[begin - 1] != '/' && name[begin - 1] != '\\')
            --begin;
        if (begin < end)
            return name.substr(begin, end - begin);
    }
    return {};
}

std::string joiningWhitespaceRuns(std::string_view text)
{
    std::string joined;
    joined.reserve(text.size());
    bool pendingSpace = false;
    forEachScalar(text, [&](UChar32 c) {
        if (u_isUWhiteSpace(c)) {
            // A space is only remembered here and written before the next visible scalar. White
            // space at the start is ignored because joined is still empty, and at the end because
            // nothing follows it.
            pendingSpace = !joined.empty();
            return;
        }
        if (pendingSpace)
            joined.push_back(' ');
        pendingSpace = false;
        appendScalar(joined, c);
    });
    return joined;
}

std::string_view trimmingTrailingDotsAndWhitespace(std::string_view text)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    int32_t end = int32_t(text.size());
    while (end > 0) {
        int32_t previous = end;
        UChar32 c;
        U8_PREV(bytes, 0, previous, c);
        // A malformed byte gives a negative value and stops the trimming. Dots and white space may
        // alternate: "name. . " becomes "name".
        if (c != '.' && (c < 0 || !u_isUWhiteSpace(c)))
            break;
        end = previous;
    }
    return text.substr(0, std::size_t(end));
}

struct TextCloser {
    void operator()(UText* text) const { utext_close(text); }
};

// The byte offsets at which the first `limit` grapheme clusters end.
std::vector<std::size_t> graphemeEnds(std::string_view text, std::size_t limit)
{
    std::vector<std::size_t> ends;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> breaks(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    // Opened over UTF-8, the text makes the iterator report byte offsets, which is what the
    // callers cut by. The iterator reads the caller's bytes in place.
    std::unique_ptr<UText, TextCloser> utext(utext_openUTF8(nullptr, text.data(), int64_t(text.size()), &status));
    if (U_SUCCESS(status))
        breaks->setText(utext.get(), status);
    if (U_FAILURE(status)) {
        // Without ICU each byte counts as a character: never longer than the limits.
        for (std::size_t i = 1; i <= text.size() && ends.size() < limit; ++i)
            ends.push_back(i);
        return ends;
    }
    for (int32_t end = breaks->next(); end != icu::BreakIterator::DONE && ends.size() < limit; end = breaks->next())
        ends.push_back(std::size_t(end));
    return ends;
}

} // namespace

std::string displaySafeText(std::string_view text)
{
    std::string safe;
    safe.reserve(text.size());
    forEachScalar(text, [&](UChar32 c) {
        if (isDroppedScalar(c))
            return;
        appendScalar(safe, isQuotationMark(c) ? UChar32('\'') : c);
    });
    return safe;
}

std::string downloadFileName(std::string_view suggestedName)
{
    // Dropping comes before joining: in "a", space, zero-width space, space, "b", removing the
    // middle one leaves two spaces, which then become one.
    std::string name = joiningWhitespaceRuns(displaySafeText(lastPathPiece(suggestedName)));
    for (char& c : name) {
        if (c == ':')
            c = '-';
    }
    std::string_view rest = trimmingWhitespace(name);
    // Trims again after each dot, since a space may hide another: ". .profile" becomes "profile".
    while (!rest.empty() && rest.front() == '.') {
        rest.remove_prefix(1);
        rest = trimmingWhitespace(rest);
    }
    rest = trimmingTrailingDotsAndWhitespace(rest);
    // Names such as ".." and "/" end up here, with nothing left.
    if (rest.empty())
        return std::string(fallbackName);
    return fitFileNameLength(rest);
}

std::string fitFileNameLength(std::string_view name)
{
    if (name.size() <= byteLimit && graphemeCount(name) <= characterLimit)
        return std::string(name);

    std::string_view stem = name;
    std::string suffix;
    std::size_t dot = name.rfind('.');
    // A dot at the very start does not begin an extension. With several dots only the last part
    // counts, so "x.tar.gz" keeps "gz"; an extension over its limits is treated as part of the
    // stem and cut with it.
    if (dot != std::string_view::npos && dot != 0) {
        std::string_view extension = name.substr(dot + 1);
        if (!extension.empty() && extension.size() <= extensionByteLimit
            && graphemeCount(extension) <= extensionCharacterLimit) {
            stem = name.substr(0, dot);
            suffix = "." + std::string(extension);
        }
    }

    // Cannot go below zero: the suffix is a dot and at most 16 characters, which leaves at least
    // 183. For 300 letters "a" and ".pdf" the stem gets 196, and the whole name 200.
    std::size_t stemLimit = characterLimit - graphemeCount(suffix);
    auto ends = graphemeEnds(stem, stemLimit);
    // Gives up whole clusters until the bytes fit too, so no character is split.
    while (!ends.empty() && ends.back() + suffix.size() > byteLimit)
        ends.pop_back();
    stem = stem.substr(0, ends.empty() ? 0 : ends.back());
    // The cut may have left a space or dot just before the suffix.
    stem = trimmingTrailingDotsAndWhitespace(stem);
    // The stem is empty when, for example, its first cluster alone exceeds the byte budget.
    return (stem.empty() ? std::string(fallbackName) : std::string(stem)) + suffix;
}

std::optional<std::string> knownDownloadFailureMessage(std::string_view domain, int code)
{
    namespace domains = downloadErrorDomain;
    const std::string notConnected = "You\u2019re not connected to the internet.";
    const std::string notFound = "The server could not be found.";
    const std::string lost = "The network connection was lost.";
    const std::string refused = "The server refused the connection.";
    const std::string tooLong = "The server took too long to respond.";
    const std::string stopped = "The site stopped the download.";
    const std::string notSaved = "The file could not be saved.";
    const std::string notAllowed = "Tavro isn\u2019t allowed to save the file there.";
    const std::string noSpace = "There isn\u2019t enough space on this computer.";

    // The domain is tested first because the same number means different things in different
    // domains. A code without a sentence gives none rather than a general text, so that
    // downloadFailureMessage can go on to the wrapped error.
    if (domain == domains::gio) {
        switch (code) {
        case G_IO_ERROR_NETWORK_UNREACHABLE: return notConnected;
        case G_IO_ERROR_HOST_NOT_FOUND: return notFound;
        // GIO gives this the same value as G_IO_ERROR_BROKEN_PIPE, so a broken pipe also reads as
        // a lost connection.
        case G_IO_ERROR_CONNECTION_CLOSED:
        case G_IO_ERROR_PARTIAL_INPUT:
        case G_IO_ERROR_NOT_CONNECTED: return lost;
        case G_IO_ERROR_CONNECTION_REFUSED: return refused;
        case G_IO_ERROR_TIMED_OUT: return tooLong;
        case G_IO_ERROR_CANCELLED: return stopped;
        case G_IO_ERROR_PERMISSION_DENIED:
        case G_IO_ERROR_READ_ONLY: return notAllowed;
        case G_IO_ERROR_NO_SPACE: return noSpace;
        default: return std::nullopt;
        }
    }
    if (domain == domains::resolver) {
        switch (code) {
        case G_RESOLVER_ERROR_NOT_FOUND:
        case G_RESOLVER_ERROR_TEMPORARY_FAILURE: return notFound;
        default: return std::nullopt;
        }
    }
    if (domain == domains::tls) {
        // A secure connection closed before its end is a lost connection;
        // a refused certificate has no sentence of its own.
        if (code == G_TLS_ERROR_EOF)
            return lost;
        return std::nullopt;
    }
    if (domain == domains::webKitNetwork) {
        switch (code) {
        case webKitErrorCode::networkTransport: return lost;
        case webKitErrorCode::networkCancelled: return stopped;
        default: return std::nullopt;
        }
    }
    if (domain == domains::webKitDownload) {
        switch (code) {
        case webKitErrorCode::downloadNetwork: return lost;
        case webKitErrorCode::downloadCancelledByUser: return stopped;
        case webKitErrorCode::downloadDestination: return notSaved;
        default: return std::nullopt;
        }
    }
    if (domain == domains::file) {
        switch (code) {
        case G_FILE_ERROR_PERM:
        case G_FILE_ERROR_ACCES:
        case G_FILE_ERROR_ROFS: return notAllowed;
        case G_FILE_ERROR_NOSPC: return noSpace;
        default: return std::nullopt;
        }
    }
    if (domain == domains::posix) {
        switch (code) {
        case EPERM: case EACCES: case EROFS: return notAllowed;
        case ENOSPC: case EDQUOT: return noSpace;
        case ENETDOWN: case ENETUNREACH: case ENETRESET: case ECONNABORTED: case ECONNRESET: return lost;
        case ETIMEDOUT: return tooLong;
        case ECONNREFUSED: return refused;
        default: return std::nullopt;
        }
    }
    return std::nullopt;
}

std::string downloadFailureMessage(const DownloadError& error)
{
    const DownloadError* looked = &error;
    // The outermost known error wins. A WebKitNetworkError with code 399 has no sentence, so a
    // refused connection wrapped inside it supplies one. The count bounds the walk even if the
    // chain loops, and the pointers stay valid because each error owns the next.
    for (int count = 0; looked && count < 8; ++count, looked = looked->underlying.get()) {
        if (auto message = knownDownloadFailureMessage(looked->domain, looked->code))
            return *message;
    }
    return "The download could not be finished.";
}

} // namespace tavro
