// Turning downloaded icon data into the PNG the store keeps: the formats a
// site may serve its icon in, the frame picked from an .ico, and a size
// check on what each image declares before any pixel is decoded.
#include "favicon/FaviconStore.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tavro {

namespace {

bool startsWith(std::string_view data, std::string_view prefix)
{
    return data.size() >= prefix.size() && data.compare(0, prefix.size(), prefix) == 0;
}

constexpr std::string_view pngSignature("\x89PNG\r\n\x1a\n", 8);

// The image formats icons come in, told by their first bytes. SVG is not
// among them: the icon is a picture of pixels, as in every list it appears in.
const char* pixbufTypeFor(std::string_view data)
{
    if (startsWith(data, pngSignature))
        return "png";
    if (startsWith(data, std::string_view("\xff\xd8\xff", 3)))
        return "jpeg";
    if (startsWith(data, "GIF87a") || startsWith(data, "GIF89a"))
        return "gif";
    if (startsWith(data, "BM"))
        return "bmp";
    if (startsWith(data, std::string_view("\0\0\1\0", 4)) || startsWith(data, std::string_view("\0\0\2\0", 4)))
        return "ico";
    if (data.size() >= 12 && startsWith(data, "RIFF") && data.compare(8, 4, "WEBP") == 0)
        return "webp";
    if (startsWith(data, std::string_view("II*\0", 4)) || startsWith(data, std::string_view("MM\0*", 4)))
        return "tiff";
    return nullptr;
}

std::uint32_t littleEndian(std::string_view data, std::size_t at, int bytes)
{
    std::uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | std::uint8_t(data[at + std::size_t(i)]);
    return value;
}

bool isAcceptableSize(long width, long height)
{
    return width > 0 && height > 0 && width <= FaviconStore::largestDeclaredPixels
        && height <= FaviconStore::largestDeclaredPixels;
}

struct LoadCheck {
    bool refused = false;
};

void onSizePrepared(GdkPixbufLoader* loader, int width, int height, gpointer data)
{
    auto* check = static_cast<LoadCheck*>(data);
    if (!isAcceptableSize(width, height)) {
        check->refused = true;
        // A size of zero makes every loader stop before it allocates pixels.
        gdk_pixbuf_loader_set_size(loader, 0, 0);
        return;
    }
    int longer = std::max(width, height);
    if (longer > FaviconStore::maximumIconPixels) {
        // Loaders that can scale while decoding (JPEG) do so; the others
        // are scaled below.
        double scale = double(FaviconStore::maximumIconPixels) / longer;
        gdk_pixbuf_loader_set_size(loader, std::max(1, int(std::lround(width * scale))),
            std::max(1, int(std::lround(height * scale))));
    }
}

GdkPixbuf* decode(std::string_view data, const char* type)
{
    GError* error = nullptr;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(type, &error);
    if (!loader) {
        g_clear_error(&error);
        return nullptr;
    }
    LoadCheck check;
    g_signal_connect(loader, "size-prepared", G_CALLBACK(onSizePrepared), &check);
    bool written = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(data.data()), data.size(), &error);
    g_clear_error(&error);
    bool closed = gdk_pixbuf_loader_close(loader, &error);
    g_clear_error(&error);
    GdkPixbuf* pixbuf = nullptr;
    if (written && closed && !check.refused) {
        pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
        if (pixbuf)
            g_object_ref(pixbuf);
    }
    g_object_unref(loader);
    return pixbuf;
}

// The frame of an .ico to render: the widest, the first of equal widths.
// A frame holding a PNG is handed back as that PNG; a bitmap frame as an
// .ico of its own, so that the decoder cannot pick another.
struct IcoFrame {
    std::string bytes;
    const char* type;
};

std::optional<IcoFrame> widestIcoFrame(std::string_view data)
{
    constexpr std::size_t headerSize = 6;
    constexpr std::size_t entrySize = 16;
    if (data.size() < headerSize)
        return std::nullopt;
    std::size_t count = littleEndian(data, 4, 2);
    if (count == 0 || data.size() < headerSize + count * entrySize)
        return std::nullopt;
    std::optional<std::size_t> picked;
    std::uint32_t pickedWidth = 0;
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t entry = headerSize + i * entrySize;
        std::uint32_t width = std::uint8_t(data[entry]);
        if (width == 0)
            width = 256;
        if (!picked || width > pickedWidth) {
            picked = entry;
            pickedWidth = width;
        }
    }
    std::size_t entry = *picked;
    std::uint32_t length = littleEndian(data, entry + 8, 4);
    std::uint32_t offset = littleEndian(data, entry + 12, 4);
    if (length == 0 || offset > data.size() || length > data.size() - offset)
        return std::nullopt;
    std::string_view frame = data.substr(offset, length);
    if (startsWith(frame, pngSignature))
        return IcoFrame { std::string(frame), "png" };
    // A bitmap frame: its header declares the size the decoder will use
    // (twice the height, for the mask), whatever the directory said.
    if (frame.size() < 16 || littleEndian(frame, 0, 4) < 40)
        return std::nullopt;
    long width = long(std::int32_t(littleEndian(frame, 4, 4)));
    long height = std::labs(long(std::int32_t(littleEndian(frame, 8, 4)))) / 2;
    if (!isAcceptableSize(width, height))
        return std::nullopt;
    std::string single(data.substr(0, headerSize));
    single[4] = 1;
    single[5] = 0;
    single.append(data.substr(entry, entrySize));
    std::uint32_t newOffset = headerSize + entrySize;
    for (int i = 0; i < 4; ++i)
        single[headerSize + 12 + std::size_t(i)] = char((newOffset >> (8 * i)) & 0xff);
    single.append(frame);
    return IcoFrame { std::move(single), "ico" };
}

} // namespace

std::optional<std::string> FaviconStore::renderPNG(std::string_view data)
{
    const char* type = pixbufTypeFor(data);
    if (!type)
        return std::nullopt;
    GdkPixbuf* decoded = nullptr;
    if (std::strcmp(type, "ico") == 0) {
        auto frame = widestIcoFrame(data);
        if (!frame)
            return std::nullopt;
        decoded = decode(frame->bytes, frame->type);
    } else {
        decoded = decode(data, type);
    }
    if (!decoded)
        return std::nullopt;

    GdkPixbuf* oriented = gdk_pixbuf_apply_embedded_orientation(decoded);
    g_object_unref(decoded);
    if (!oriented)
        return std::nullopt;
    int width = gdk_pixbuf_get_width(oriented);
    int height = gdk_pixbuf_get_height(oriented);
    int longer = std::max(width, height);
    if (longer > maximumIconPixels) {
        double scale = double(maximumIconPixels) / longer;
        GdkPixbuf* scaled = gdk_pixbuf_scale_simple(oriented, std::max(1, int(std::lround(width * scale))),
            std::max(1, int(std::lround(height * scale))), GDK_INTERP_HYPER);
        g_object_unref(oriented);
        if (!scaled)
            return std::nullopt;
        oriented = scaled;
    }

    gchar* buffer = nullptr;
    gsize size = 0;
    GError* error = nullptr;
    bool saved = gdk_pixbuf_save_to_buffer(oriented, &buffer, &size, "png", &error, nullptr);
    g_object_unref(oriented);
    if (!saved) {
        g_clear_error(&error);
        return std::nullopt;
    }
    std::string png(buffer, size);
    g_free(buffer);
    return png;
}

} // namespace tavro
