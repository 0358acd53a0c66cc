#pragma once

#include <QByteArray>
#include <QDir>
#include <QString>

#include <optional>

// The model files kept across runs: one file per key in a folder, the key being a file's absolute
// address, "#" and its SHA-256 digest (so a file republished under the same address with a new
// digest gets a new entry). Entries are named by the SHA-256 of their key, so no key text ever
// reaches the file system. Every read checks the bytes against the digest.
namespace hl::recognition {

class DownloadCache {
public:
    // The folder "hearthlark-models-v1" in the user's cache location.
    [[nodiscard]] static QString defaultFolder();
    // Nothing when the folder cannot be made or written.
    [[nodiscard]] static std::optional<DownloadCache> open(const QString& folder);

    [[nodiscard]] static QString keyFor(const QString& absoluteAddress, const QString& sha256);

    // The entry's bytes when their SHA-256 equals `sha256`; an entry that does not match is deleted.
    [[nodiscard]] std::optional<QByteArray> read(const QString& key, const QString& sha256) const;
    // Stores the bytes under the key; false when that failed (nothing half written stays).
    bool store(const QString& key, const QByteArray& bytes) const;

    [[nodiscard]] QString pathFor(const QString& key) const;

private:
    explicit DownloadCache(QDir dir) : m_dir(std::move(dir)) { }
    QDir m_dir;
};

[[nodiscard]] QString sha256Hex(const QByteArray& bytes);

} // namespace hl::recognition
