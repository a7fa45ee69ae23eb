#pragma once

// Signed update archives made by the tests themselves: an Ed25519 key pair, signatures over bytes,
// and archives (tar.gz, or plain tar, zip and cpio) with whatever entries a test needs (hostile ones
// included).

#include "core/peer/AppVersion.h"
#include "updates/engine/ArchiveSignature.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace ov::updates::testing {

class SigningKey {
public:
    SigningKey();
    ~SigningKey();
    SigningKey(const SigningKey&) = delete;
    SigningKey& operator=(const SigningKey&) = delete;

    /// The public key as standard base64.
    std::string publicBase64() const;
    ArchiveKey publicKey() const;
    /// The base64 signature over the file's bytes.
    std::string sign(const std::filesystem::path& file) const;
    std::string sign(const std::string& bytes) const;

private:
    void* key_;
};

struct ArchiveEntry {
    enum class Kind { file, folder, symlink, hardlink };
    std::string path;
    Kind kind = Kind::file;
    /// The file's bytes, or the link's target.
    std::string content;
    int mode = 0644;
    /// The inode and link count the archive records; entries that share an inode with more than one
    /// link are hard links in cpio, whose headers say nothing else. 0: the writer's own.
    std::int64_t inode = 0;
    unsigned links = 0;
};

/// How an archive is written: a gzip-compressed tar archive unless said otherwise.
enum class ArchiveForm { tarGzip, tar, zip, cpio };

void writeArchive(const std::filesystem::path& file, const std::vector<ArchiveEntry>& entries,
                  ArchiveForm form = ArchiveForm::tarGzip);

/// The entries of an installable program of `version`: an executable `bin/orvane` (a shell script
/// that says which version it is) and its manifest carrying `publicKey`.
std::vector<ArchiveEntry> programEntries(const AppVersion& version, const std::string& publicKey,
                                         const std::string& program = "#!/bin/sh\necho orvane\n");

std::string readFile(const std::filesystem::path& file);

} // namespace ov::updates::testing
