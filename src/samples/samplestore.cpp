/*
 * Keeps recognition samples in an SQLite file and exports them as JSON lines. Each operation opens
 * the file afresh, creating or checking its table on the way, runs one statement and closes it
 * again, so no connection is shared between calls. Failures come back as a StoreError carrying
 * SQLite's message. The opened database is declared before its statement, so the statement is
 * finalised first when both go out of scope.
 */
#include "samples/samplestore.h"

#include "core/json.h"
#include "core/randomstrings.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <sqlite3.h>

#include <memory>

namespace hl::samples {

namespace {

// The setup script writes this number as a literal, so both must change together; otherwise each
// open would run the setup again.
constexpr int kVersion = 1;
// How long a call waits for another connection's lock before it fails as busy.
constexpr int kBusyTimeoutMs = 2000;

// SQLite keeps only the message of the latest call, so this must run before any other call on the
// handle. A null handle means SQLite couldn't allocate one.
StoreError errorOf(sqlite3* db, const char* what)
{
    return {QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromUtf8(db ? sqlite3_errmsg(db) : "out of memory"))};
}

// sqlite3_close refuses to close while a statement is still open, so statements must be finalised
// before this runs.
struct CloseDb {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using Db = std::unique_ptr<sqlite3, CloseDb>;

struct FinalizeStatement {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Statement = std::unique_ptr<sqlite3_stmt, FinalizeStatement>;

// Opens the file, creating it and its table at the first open. A file of a later version, or one
// that is not a samples database, is refused rather than changed.
std::variant<Db, StoreError> open(const QString& path)
{
    // SQLite creates a missing file but not its folder.
    QDir().mkpath(QFileInfo(path).absolutePath());
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // Owned before the result is checked, because a failed open usually still returns a handle
    // that holds the message and must be closed.
    Db db(raw);
    if (rc != SQLITE_OK)
        return errorOf(db.get(), "can't open the samples file");
    sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);
    // Opening doesn't yet read the file, so one that isn't a database fails here, before anything
    // is written.
    sqlite3_stmt* raw_stmt = nullptr;
    if (sqlite3_prepare_v2(db.get(), "PRAGMA user_version", -1, &raw_stmt, nullptr) != SQLITE_OK)
        return errorOf(db.get(), "can't read the samples file");
    Statement version(raw_stmt);
    if (sqlite3_step(version.get()) != SQLITE_ROW)
        return errorOf(db.get(), "can't read the samples file");
    const int found = sqlite3_column_int(version.get(), 0);
    version.reset();
    if (found > kVersion)
        return StoreError{QStringLiteral("the samples file was made by a newer version of the program")};
    // A new file reports version 0. BEGIN IMMEDIATE takes the write lock at once, so of two
    // programs opening it together one waits and then finds the table in place.
    if (found < kVersion) {
        const char* create = "BEGIN IMMEDIATE;"
                             "CREATE TABLE IF NOT EXISTS samples (id TEXT PRIMARY KEY, name TEXT NOT NULL,"
                             " scryfall TEXT NOT NULL, source TEXT NOT NULL, has_from INTEGER NOT NULL,"
                             " from_name TEXT, at INTEGER NOT NULL, jpeg BLOB NOT NULL);"
                             "CREATE INDEX IF NOT EXISTS at ON samples (at);"
                             "PRAGMA user_version = 1;"
                             "COMMIT;";
        if (sqlite3_exec(db.get(), create, nullptr, nullptr, nullptr) != SQLITE_OK) {
            // The script stops at its first error with the transaction possibly open. The message
            // is taken first, since the rollback would replace it.
            StoreError error = errorOf(db.get(), "can't set up the samples file");
            sqlite3_exec(db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
            return error;
        }
    }
    return db;
}

std::variant<Statement, StoreError> prepare(sqlite3* db, const char* sql)
{
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK)
        return errorOf(db, "can't read the samples file");
    return Statement(raw);
}

// A NULL column reads as an empty string, so callers that must tell the two apart check the column
// type first.
QString columnText(sqlite3_stmt* s, int column)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, column)), sqlite3_column_bytes(s, column));
}

void bindText(sqlite3_stmt* s, int index, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, which are freed when this function returns.
    sqlite3_bind_text(s, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

} // namespace

QString SampleStore::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/hearthlark-samples.sqlite");
}

std::variant<QString, StoreError> SampleStore::put(const recognition::RecognitionSample& sample) const
{
    auto opened = open(m_path);
    if (auto* error = std::get_if<StoreError>(&opened))
        return *error;
    sqlite3* db = std::get<Db>(opened).get();
    auto prepared = prepare(db, "INSERT INTO samples (id, name, scryfall, source, has_from, from_name, at, jpeg)"
                                " VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    if (auto* error = std::get_if<StoreError>(&prepared))
        return *error;
    sqlite3_stmt* s = std::get<Statement>(prepared).get();
    const QString id = newIdentifier();
    // The source decides whether an earlier name belongs to the sample. A correction without one
    // stores has_from 1 with a NULL name, which differs from a sample where the question doesn't
    // arise.
    const bool hasFrom = sample.source == QLatin1String("correction");
    // Parameters count from 1, while the result columns in exportLines count from 0.
    bindText(s, 1, id);
    bindText(s, 2, sample.name);
    bindText(s, 3, sample.scryfall);
    bindText(s, 4, sample.source);
    sqlite3_bind_int(s, 5, hasFrom ? 1 : 0);
    if (hasFrom && sample.from)
        bindText(s, 6, *sample.from);
    else
        sqlite3_bind_null(s, 6);
    sqlite3_bind_int64(s, 7, sample.at);
    sqlite3_bind_blob(s, 8, sample.jpeg.constData(), int(sample.jpeg.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(s) != SQLITE_DONE)
        return errorOf(db, "can't save to the samples file");
    return id;
}

std::variant<qint64, StoreError> SampleStore::count() const
{
    auto opened = open(m_path);
    if (auto* error = std::get_if<StoreError>(&opened))
        return *error;
    sqlite3* db = std::get<Db>(opened).get();
    auto prepared = prepare(db, "SELECT COUNT(*) FROM samples");
    if (auto* error = std::get_if<StoreError>(&prepared))
        return *error;
    sqlite3_stmt* s = std::get<Statement>(prepared).get();
    // COUNT gives one row even for an empty table, so anything else is an error.
    if (sqlite3_step(s) != SQLITE_ROW)
        return errorOf(db, "can't read the samples file");
    return qint64(sqlite3_column_int64(s, 0));
}

std::variant<std::monostate, StoreError> SampleStore::clear() const
{
    auto opened = open(m_path);
    if (auto* error = std::get_if<StoreError>(&opened))
        return *error;
    sqlite3* db = std::get<Db>(opened).get();
    // Removes the rows only; the file and its table stay.
    if (sqlite3_exec(db, "DELETE FROM samples", nullptr, nullptr, nullptr) != SQLITE_OK)
        return errorOf(db, "can't clear the samples file");
    return std::monostate{};
}

// Builds the whole export in memory, one line per sample. An error midway returns no partial text.
std::variant<QByteArray, StoreError> SampleStore::exportLines() const
{
    auto opened = open(m_path);
    if (auto* error = std::get_if<StoreError>(&opened))
        return *error;
    sqlite3* db = std::get<Db>(opened).get();
    auto prepared =
        prepare(db, "SELECT id, name, scryfall, source, has_from, from_name, at, jpeg FROM samples ORDER BY id");
    if (auto* error = std::get_if<StoreError>(&prepared))
        return *error;
    sqlite3_stmt* s = std::get<Statement>(prepared).get();
    QByteArray out;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        StoredSample stored;
        stored.id = columnText(s, 0);
        stored.sample.name = columnText(s, 1);
        stored.sample.scryfall = columnText(s, 2);
        stored.sample.source = columnText(s, 3);
        if (sqlite3_column_int(s, 4) && sqlite3_column_type(s, 5) != SQLITE_NULL)
            stored.sample.from = columnText(s, 5);
        stored.sample.at = sqlite3_column_int64(s, 6);
        // Copies the image, because SQLite's pointer is valid only until the next step.
        stored.sample.jpeg = QByteArray(static_cast<const char*>(sqlite3_column_blob(s, 7)), sqlite3_column_bytes(s, 7));
        out += exportLine(stored);
        out += '\n';
    }
    // The loop also ends on errors, so only SQLITE_DONE proves that all rows were read.
    if (rc != SQLITE_DONE)
        return errorOf(db, "can't read the samples file");
    return out;
}

// The object is joined by hand to keep this field order, as QJsonObject would sort the keys.
// Values still go through jsonBytes.
QByteArray exportLine(const StoredSample& stored)
{
    const recognition::RecognitionSample& s = stored.sample;
    const auto field = [](const char* key, const QJsonValue& value) {
        return QByteArray("\"") + key + "\":" + jsonBytes(value);
    };
    QByteArrayList fields{field("name", s.name), field("scryfall", s.scryfall), field("source", s.source)};
    // Corrections carry the field even when the earlier name is unknown, then as null; other
    // samples leave it out.
    if (s.source == QLatin1String("correction"))
        fields << field("from", s.from ? QJsonValue(*s.from) : QJsonValue(QJsonValue::Null));
    // JSON numbers are doubles, which hold millisecond times exactly up to 2 to the power of 53.
    fields << field("at", double(s.at)) << field("id", stored.id)
           << field("jpeg", QString::fromLatin1(s.jpeg.toBase64()));
    return '{' + fields.join(',') + '}';
}

// The day is taken in UTC, so a moment gives the same name in every time zone, though near
// midnight it can differ from the local day.
QString exportFileName(qint64 msSinceEpoch)
{
    const QString date = QDateTime::fromMSecsSinceEpoch(msSinceEpoch, Qt::UTC).date().toString(Qt::ISODate);
    return QStringLiteral("hearthlark-samples-%1.jsonl").arg(date);
}

} // namespace hl::samples
