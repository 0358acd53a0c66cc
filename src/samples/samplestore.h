#pragma once

#include "recognition/worker/recognitiontypes.h"

#include <QByteArray>
#include <QString>

#include <variant>

// The recognition samples kept on this computer: one SQLite file, opened for each operation and
// closed after it, each operation one transaction. Any thread; no two threads share a connection.
namespace hl::samples {

// A stored sample: the sample and its key.
struct StoredSample {
    recognition::RecognitionSample sample;
    QString id; // 16 characters a-z0-9
};

// The failure of an operation, ready to show ("the file is locked", "file is not a database").
struct StoreError {
    QString message;
};

class SampleStore {
public:
    // The file inside the program's data folder.
    static QString defaultPath();

    explicit SampleStore(QString path) : m_path(std::move(path)) {}

    // Stores the sample under a new identifier and returns it.
    std::variant<QString, StoreError> put(const recognition::RecognitionSample& sample) const;
    [[nodiscard]] std::variant<qint64, StoreError> count() const;
    std::variant<std::monostate, StoreError> clear() const;
    // Every sample in key order as the export file's contents (JSON Lines, `jpeg` in Base64).
    [[nodiscard]] std::variant<QByteArray, StoreError> exportLines() const;

    [[nodiscard]] const QString& path() const { return m_path; }

private:
    QString m_path;
};

// One export line: name, scryfall, source, from (corrections only), at, id, jpeg, in that order.
[[nodiscard]] QByteArray exportLine(const StoredSample& stored);

// "hearthlark-samples-YYYY-MM-DD.jsonl" for the UTC date of `msSinceEpoch`.
[[nodiscard]] QString exportFileName(qint64 msSinceEpoch);

} // namespace hl::samples
