// Icon files made in memory for the favicon tests: plain pictures in a few
// formats, .ico files with chosen frames, PNGs padded to an exact byte count
// and PNGs that declare more pixels than they hold.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tavro::testing {

inline std::uint32_t crc32(std::string_view bytes)
{
    std::uint32_t crc = 0xffffffffu;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline void appendBigEndian(std::string& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(char((value >> shift) & 0xff));
}

inline void appendLittleEndian(std::string& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(char((value >> (8 * i)) & 0xff));
}

inline std::string pngChunk(std::string_view type, std::string_view data)
{
    std::string chunk;
    appendBigEndian(chunk, std::uint32_t(data.size()));
    std::string typed = std::string(type) + std::string(data);
    chunk += typed;
    appendBigEndian(chunk, crc32(typed));
    return chunk;
}

// A picture of one colour (0xRRGGBBAA) in the format gdk-pixbuf calls `type`.
inline std::string solidImage(int width, int height, std::uint32_t rgba = 0x3366ccff, const char* type = "png")
{
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height);
    gdk_pixbuf_fill(pixbuf, rgba);
    gchar* buffer = nullptr;
    gsize size = 0;
    gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, type, nullptr, nullptr);
    g_object_unref(pixbuf);
    std::string bytes(buffer ? buffer : "", size);
    g_free(buffer);
    return bytes;
}

// A valid PNG of exactly `total` bytes: a small picture with a private
// ancillary chunk (which decoders skip) filling the rest.
inline std::string pngOfExactSize(std::size_t total)
{
    std::string png = solidImage(16, 16);
    const std::size_t afterHeader = 8 + 25; // signature, IHDR
    std::size_t padding = total - png.size() - 12;
    std::string filler = pngChunk("prVt", std::string(padding, 'x'));
    png.insert(afterHeader, filler);
    return png;
}

// A PNG whose header says `width` × `height` but whose data is a few bytes.
inline std::string pngDeclaring(std::uint32_t width, std::uint32_t height)
{
    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    appendBigEndian(header, width);
    appendBigEndian(header, height);
    header += std::string("\x08\x06\x00\x00\x00", 5);
    png += pngChunk("IHDR", header);
    png += pngChunk("IDAT", std::string("\x78\x9c\x63\x00\x00\x00\x01\x00\x01", 9));
    png += pngChunk("IEND", "");
    return png;
}

// A 32-bit bitmap frame as .ico files hold it: the header, the pixels bottom
// up, then the transparency mask.
inline std::string bitmapFrame(int width, int height, std::uint32_t bgra = 0xffcc6633, int declaredHeight = -1)
{
    std::string frame;
    appendLittleEndian(frame, 40, 4);
    appendLittleEndian(frame, std::uint32_t(width), 4);
    appendLittleEndian(frame, std::uint32_t((declaredHeight < 0 ? height : declaredHeight) * 2), 4);
    appendLittleEndian(frame, 1, 2);
    appendLittleEndian(frame, 32, 2);
    appendLittleEndian(frame, 0, 4);
    appendLittleEndian(frame, std::uint32_t(width * height * 4), 4);
    for (int i = 0; i < 4; ++i)
        appendLittleEndian(frame, 0, 4);
    for (int i = 0; i < width * height; ++i)
        appendLittleEndian(frame, bgra, 4);
    int maskRow = ((width + 31) / 32) * 4;
    frame += std::string(std::size_t(maskRow * height), '\0');
    return frame;
}

struct IcoFrame {
    int width; // as the directory states it (256 is written as 0)
    std::string data;
};

inline std::string icoFile(const std::vector<IcoFrame>& frames)
{
    std::string ico;
    appendLittleEndian(ico, 0, 2);
    appendLittleEndian(ico, 1, 2);
    appendLittleEndian(ico, std::uint32_t(frames.size()), 2);
    std::uint32_t offset = std::uint32_t(6 + 16 * frames.size());
    for (auto& frame : frames) {
        ico.push_back(char(frame.width >= 256 ? 0 : frame.width));
        ico.push_back(char(frame.width >= 256 ? 0 : frame.width));
        ico.push_back(0);
        ico.push_back(0);
        appendLittleEndian(ico, 1, 2);
        appendLittleEndian(ico, 32, 2);
        appendLittleEndian(ico, std::uint32_t(frame.data.size()), 4);
        appendLittleEndian(ico, offset, 4);
        offset += std::uint32_t(frame.data.size());
    }
    for (auto& frame : frames)
        ico += frame.data;
    return ico;
}

struct PixelSize {
    int width = 0;
    int height = 0;
    bool operator==(const PixelSize&) const = default;
};

// The size of a PNG, and the colour of its centre pixel (0xRRGGBBAA).
inline std::pair<PixelSize, std::uint32_t> inspectPNG(const std::string& png)
{
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(), nullptr);
    gdk_pixbuf_loader_close(loader, nullptr);
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    std::pair<PixelSize, std::uint32_t> result {};
    if (pixbuf) {
        int width = gdk_pixbuf_get_width(pixbuf);
        int height = gdk_pixbuf_get_height(pixbuf);
        int channels = gdk_pixbuf_get_n_channels(pixbuf);
        const guchar* pixel = gdk_pixbuf_read_pixels(pixbuf) + (height / 2) * gdk_pixbuf_get_rowstride(pixbuf)
            + (width / 2) * channels;
        std::uint32_t rgba = (std::uint32_t(pixel[0]) << 24) | (std::uint32_t(pixel[1]) << 16)
            | (std::uint32_t(pixel[2]) << 8) | (channels == 4 ? pixel[3] : 0xff);
        result = { { width, height }, rgba };
    }
    g_object_unref(loader);
    return result;
}

} // namespace tavro::testing
