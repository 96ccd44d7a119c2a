// A release as the updater meets it: archives made in the test, signed with a
// release key made for the test, published in a feed served over HTTPS on
// 127.0.0.1 with the test's own certificate; and an install folder written as
// `make install` writes one.
#pragma once

#include "platform/ApplicationID.h"
#include "platform/GObjectRef.h"
#include "support/TestServer.h"
#include "updates/InstallFolder.h"
#include "updates/UpdatePhase.h"

#include <archive.h>
#include <archive_entry.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace tavro::testing {

struct ArchiveEntry {
    std::string path;
    enum { file, folder, symlink } kind = file;
    std::string content; // a file's bytes, a link's target
    int mode = 0644;
};

inline std::string tarGz(const std::vector<ArchiveEntry>& entries)
{
    std::string out;
    struct archive* writer = archive_write_new();
    archive_write_add_filter_gzip(writer);
    archive_write_set_format_pax_restricted(writer);
    archive_write_open(writer, &out, nullptr,
        [](struct archive*, void* data, const void* buffer, size_t length) -> la_ssize_t {
            static_cast<std::string*>(data)->append(static_cast<const char*>(buffer), length);
            return la_ssize_t(length);
        },
        nullptr);
    for (const auto& e : entries) {
        struct archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.path.c_str());
        if (e.kind == ArchiveEntry::folder) {
            archive_entry_set_filetype(entry, AE_IFDIR);
            archive_entry_set_perm(entry, 0755);
        } else if (e.kind == ArchiveEntry::symlink) {
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink(entry, e.content.c_str());
            archive_entry_set_perm(entry, 0777);
        } else {
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_perm(entry, e.mode);
            archive_entry_set_size(entry, la_int64_t(e.content.size()));
        }
        archive_write_header(writer, entry);
        if (e.kind == ArchiveEntry::file)
            archive_write_data(writer, e.content.data(), e.content.size());
        archive_entry_free(entry);
    }
    archive_write_close(writer);
    archive_write_free(writer);
    return out;
}

inline std::string sha256(const std::string& bytes)
{
    GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
    g_checksum_update(checksum, reinterpret_cast<const guchar*>(bytes.data()), gssize(bytes.size()));
    std::string digest = g_checksum_get_string(checksum);
    g_checksum_free(checksum);
    return digest;
}

inline std::string base64(const unsigned char* bytes, size_t size)
{
    std::string out(sodium_base64_encoded_len(size, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes, size, sodium_base64_VARIANT_ORIGINAL);
    out.resize(std::strlen(out.c_str()));
    return out;
}

inline std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void writeFile(const std::filesystem::path& path, const std::string& text,
    std::filesystem::perms perms = std::filesystem::perms(0644))
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    std::filesystem::permissions(path, perms);
}

// A folder as `make install` leaves it: the files, and the manifest that
// lists them and marks the folder as the program's own.
inline void writeInstallFolder(const std::filesystem::path& folder, const std::map<std::string, std::string>& files)
{
    nlohmann::json listed = nlohmann::json::array();
    for (const auto& [path, content] : files) {
        writeFile(folder / path, content, std::filesystem::perms(path == "tavro" ? 0755 : 0644));
        listed.push_back(path);
    }
    nlohmann::json manifest = {{"application", applicationID}, {"version", "0.1.0"}, {"build", "1"},
                               {"files", listed}, {"prefixFiles", {"bin/tavro"}}, {"madeFolders", {"lib"}}};
    writeFile(folder / InstallFolder::manifestName, manifest.dump());
}

inline nlohmann::json manifestOf(const std::filesystem::path& folder)
{
    return nlohmann::json::parse(readFile(folder / InstallFolder::manifestName), nullptr, false);
}

struct Published {
    std::string archive;
    std::string sha256;
    uint64_t length;
    std::string signature;
};

// The release key, made for the test: the updater is told to trust its
// public half through the setting that replaces the built-in key.
struct ReleaseKey {
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    unsigned char secretKey[crypto_sign_SECRETKEYBYTES];

    ReleaseKey()
    {
        EXPECT_GE(sodium_init(), 0);
        crypto_sign_keypair(publicKey, secretKey);
    }
    std::string publicBase64() const { return base64(publicKey, sizeof publicKey); }

    // Signed as the release machine signs: a detached signature of the whole archive.
    Published sign(const std::string& archive) const
    {
        unsigned char signature[crypto_sign_BYTES];
        crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(archive.data()),
            archive.size(), secretKey);
        return {archive, sha256(archive), archive.size(), base64(signature, sizeof signature)};
    }
};

// The feed and its archive on an HTTPS server of the test's own.
struct UpdateFeedServer {
    static inline const UpdateVersion newVersion {"0.2.0", "2"};
    TestServer server {TestServer::selfSignedCertificate().get()};

    std::string feedAddress() const { return server.url("/feed.json"); }
    std::string archivePath() const { return "/tavro-0.2.0.tar.gz"; }

    void publish(const Published& p, std::string archiveAddress = {})
    {
        nlohmann::json feed = {
            {"version", newVersion.version}, {"build", newVersion.build},
            {"archive", archiveAddress.empty() ? server.url(archivePath()) : archiveAddress},
            {"length", p.length}, {"sha256", p.sha256}, {"signature", p.signature},
            {"description", "  Faster tabs.\n"}, {"descriptionFormat", "plain-text"},
        };
        server.route("/feed.json", TestServer::Response {200, "application/json", feed.dump(), {}, {}});
        server.route(archivePath(), TestServer::Response {200, "application/gzip", p.archive, {}, {}});
    }

    // Certificate authorities that hold only the server's certificate,
    // written to `folder`.
    static GRef<GTlsDatabase> trust(const std::filesystem::path& folder)
    {
        gchar* pem = nullptr;
        g_object_get(TestServer::selfSignedCertificate().get(), "certificate-pem", &pem, nullptr);
        auto anchors = folder / "anchors.pem";
        writeFile(anchors, pem);
        g_free(pem);
        return GRef<GTlsDatabase>::adopt(g_tls_file_database_new(anchors.c_str(), nullptr));
    }
};

} // namespace tavro::testing
