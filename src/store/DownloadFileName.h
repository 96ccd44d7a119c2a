// The names and sentences of downloads: a page's suggested file name made
// into one that is safe to show and to create inside the Downloads folder,
// and an error of the engine or the file system made into one of the
// program's fixed failure sentences. Pure functions, safe on any thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tavro {

// The text with control, format and line- or paragraph-separator characters
// and the invisible fillers dropped, and the marks that serve as double
// quotation marks turned into an apostrophe: safe to show inside quotation
// marks and to use in a file name.
std::string displaySafeText(std::string_view text);

// The name a download is saved under: the last piece after "/" or "\", made
// safe, white-space runs reduced to one space, ":" turned into "-", leading
// dots and trailing dots and spaces removed, fitted to the length limit.
// "Download" when nothing is left; never empty, never "." or "..", never
// holding "/".
std::string downloadFileName(std::string_view suggestedName);

// The name cut to at most 200 characters and 240 bytes of UTF-8, keeping a
// short extension (16 characters, 32 bytes at most).
std::string fitFileNameLength(std::string_view name);

// An error as the engine or a file call reported it: the name of its GError
// domain (the quark's text, e.g. "g-io-error-quark") and its code, with the
// error it wraps when the reporter kept one.
struct DownloadError {
    std::string domain;
    int code = 0;
    std::shared_ptr<const DownloadError> underlying;
};

// The names of the GError domains that carry a download's failure.
namespace downloadErrorDomain {
inline constexpr std::string_view gio = "g-io-error-quark";
inline constexpr std::string_view resolver = "g-resolver-error-quark";
inline constexpr std::string_view tls = "g-tls-error-quark";
inline constexpr std::string_view file = "g-file-error-quark";
inline constexpr std::string_view webKitNetwork = "WebKitNetworkError";
inline constexpr std::string_view webKitDownload = "WebKitDownloadError";
// Our own file calls report errno values under this name.
inline constexpr std::string_view posix = "tavro-posix-error";
} // namespace downloadErrorDomain

// The codes of the engine's two domains; the engine adapter checks them
// against the engine's own headers, which this layer does not see.
namespace webKitErrorCode {
inline constexpr int networkFailed = 399;
inline constexpr int networkTransport = 300;
inline constexpr int networkCancelled = 302;
inline constexpr int downloadNetwork = 499;
inline constexpr int downloadCancelledByUser = 400;
inline constexpr int downloadDestination = 401;
} // namespace webKitErrorCode

// The fixed sentence for one domain and code; none for any other.
std::optional<std::string> knownDownloadFailureMessage(std::string_view domain, int code);

// The first known sentence along the error and the errors it wraps (eight
// at most); "The download could not be finished." when none is known.
std::string downloadFailureMessage(const DownloadError&);

} // namespace tavro
