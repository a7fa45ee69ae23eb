/*
 * Builds signed update archives for tests with OpenSSL and libarchive. A key pair lives exactly as
 * long as its SigningKey object, and both `sign` overloads end in the one over bytes, the file
 * overload reading its input through `readFile` first. `programEntries` only describes a program
 * as a list of entries; `writeArchive` turns such a list into a file, in the order given and
 * without judging paths, modes or link targets, so that a test can also write entries an updater
 * ought to refuse. The usual order is entries, archive, then a signature over the finished file.
 */
#include "updates/support/TestArchives.h"

#include "wire/text/Base64.h"

#include <archive.h>
#include <archive_entry.h>
#include <fmt/format.h>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <sstream>
#include <stdexcept>

namespace ov::updates::testing {

namespace {

// The header declares the key as `void*`, so that its users need no OpenSSL header; each use here
// casts it back.
EVP_PKEY* pkey(void* key) {
    return static_cast<EVP_PKEY*>(key);
}

} // namespace

// The two null arguments choose OpenSSL's default library context and properties. When this
// throws, the destructor does not run, and there is no key to free either.
SigningKey::SigningKey() : key_(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519")) {
    if (!key_) {
        throw std::runtime_error("no Ed25519 key");
    }
}

SigningKey::~SigningKey() {
    EVP_PKEY_free(pkey(key_));
}

ArchiveKey SigningKey::publicKey() const {
    ArchiveKey key{};
    // Goes in as the room in `key` and comes back as the number of bytes written.
    std::size_t length = key.size();
    EVP_PKEY_get_raw_public_key(pkey(key_), key.data(), &length);
    return key;
}

std::string SigningKey::publicBase64() const {
    const auto key = publicKey();
    return wire::Base64::encode(key);
}

// Ed25519 does its own hashing and signs a message in one call: the digest given to the init call
// has to be null, and there is no update step. A signature is 64 bytes whatever the length of the
// message.
std::string SigningKey::sign(const std::string& bytes) const {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    std::vector<std::uint8_t> signature(64);
    std::size_t length = signature.size();
    EVP_DigestSignInit(context, nullptr, nullptr, nullptr, pkey(key_));
    EVP_DigestSign(context, signature.data(), &length, reinterpret_cast<const unsigned char*>(bytes.data()),
                   bytes.size());
    EVP_MD_CTX_free(context);
    return wire::Base64::encode(signature);
}

std::string SigningKey::sign(const std::filesystem::path& file) const {
    return sign(readFile(file));
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string readFile(const std::filesystem::path& file) {
    // Read whole: a program file is hundreds of megabytes in a sanitized build, too many to take a
    // character at a time.
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    if (!in) {
        return {};
    }
    // The stream was opened at its end, so the position is the file's size; reading then starts
    // over from 0.
    std::string bytes(static_cast<std::size_t>(in.tellg()), '\0');
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Keeps only what was really read, should the file have become shorter since its size was
    // taken.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

// libarchive needs the filter and format chosen before the file is opened, and each entry's header
// written before its data.
void writeArchive(const std::filesystem::path& file, const std::vector<ArchiveEntry>& entries, ArchiveForm form) {
    archive* writer = archive_write_new();
    switch (form) {
    case ArchiveForm::tarGzip:
        archive_write_add_filter_gzip(writer);
        // Without the time of writing, the same entries make the same bytes.
        archive_write_set_filter_option(writer, "gzip", "timestamp", nullptr);
        archive_write_set_format_pax_restricted(writer);
        break;
    case ArchiveForm::tar: archive_write_set_format_pax_restricted(writer); break;
    case ArchiveForm::zip: archive_write_set_format_zip(writer); break;
    case ArchiveForm::cpio: archive_write_set_format_cpio_newc(writer); break;
    }
    if (archive_write_open_filename(writer, file.c_str()) != ARCHIVE_OK) {
        throw std::runtime_error("cannot write " + file.string());
    }
    for (const auto& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.path.c_str());
        archive_entry_set_perm(entry, static_cast<mode_t>(e.mode));
        switch (e.kind) {
        case ArchiveEntry::Kind::file:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_size(entry, static_cast<la_int64_t>(e.content.size()));
            break;
        case ArchiveEntry::Kind::folder:
            archive_entry_set_filetype(entry, AE_IFDIR);
            break;
        case ArchiveEntry::Kind::symlink:
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink(entry, e.content.c_str());
            if (form == ArchiveForm::cpio) {
                // cpio keeps a link's target as its data, and its writer wants that size.
                archive_entry_set_size(entry, static_cast<la_int64_t>(e.content.size()));
            }
            break;
        // A hard link is a regular file entry that names an earlier path and carries no data of
        // its own.
        case ArchiveEntry::Kind::hardlink:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_hardlink(entry, e.content.c_str());
            break;
        }
        // `links` counts only together with an inode: with `inode` 0 both fields stay unset.
        if (e.inode != 0) {
            archive_entry_set_ino64(entry, e.inode);
            archive_entry_set_nlink(entry, e.links);
        }
        archive_write_header(writer, entry);
        // A link's `content` is its target, already set on the entry above, so only files have
        // data to write.
        if (e.kind == ArchiveEntry::Kind::file) {
            archive_write_data(writer, e.content.data(), e.content.size());
        }
        archive_entry_free(entry);
    }
    // Closing writes the end of the archive and flushes the compressor; before it the file is
    // incomplete.
    archive_write_close(writer);
    archive_write_free(writer);
}

// The version goes into the manifest only; `program` is stored as given. A folder comes before
// what it holds.
std::vector<ArchiveEntry> programEntries(const AppVersion& version, const std::string& publicKey,
                                         const std::string& program) {
    // The build number is written as a string, 12 as "12", and the inner braces make `services` an
    // array of one element.
    nlohmann::json manifest = {{"identifier", "app.orvane.Orvane"},
                               {"name", "Orvane"},
                               {"executable", "orvane"},
                               {"version", version.marketing.description()},
                               {"build", std::to_string(version.build)},
                               {"services", {"_orvane._tcp"}},
                               {"website", "https://orvane.app"},
                               {"updatePublicKey", publicKey}};
    return {
        {"bin", ArchiveEntry::Kind::folder, "", 0755},
        {"bin/orvane", ArchiveEntry::Kind::file, program, 0755},
        {"share", ArchiveEntry::Kind::folder, "", 0755},
        {"share/orvane", ArchiveEntry::Kind::folder, "", 0755},
        {"share/orvane/orvane-manifest.json", ArchiveEntry::Kind::file, manifest.dump(2), 0644},
    };
}

} // namespace ov::updates::testing
