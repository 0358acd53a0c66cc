/*
 * Exercises the sample store on real files in temporary directories, then the saving of downloads
 * beside it. Samples are put in, counted, exported as one JSON object per line and cleared, with
 * the exported text checked down to its field order because other programs may read it. Store
 * calls return a variant of a value or a StoreError, so a plain std::get doubles as a check: it
 * throws, and fails the test, when the call failed. The remaining tests cover a file that is no
 * database, dates on either side of midnight UTC, and name clashes or an impossible folder when
 * saving.
 */
#include "samples/samplestore.h"

#include "core/downloads.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace hl::samples {
namespace {

// The picture depends on the name alone, so a test can rebuild the expected bytes from an exported
// name. The length 12 takes the four binary bytes and " jpeg of", without the last space; bytes
// such as 0xff are not valid UTF-8 and so need the base64 step.
recognition::RecognitionSample sample(const QString& name, const QString& source, std::optional<QString> from = {})
{
    recognition::RecognitionSample s;
    s.name = name;
    s.scryfall = "id-" + name;
    s.source = source;
    s.from = std::move(from);
    s.at = 1'765'800'000'123;
    s.jpeg = QByteArray("\xff\xd8\xff\xe0 jpeg of ", 12) + name.toUtf8();
    return s;
}

QList<QByteArray> lines(const QByteArray& file)
{
    // "a\nb\n" splits into "a", "b" and an empty last part, which is removed below. Empty input
    // splits into one empty part and so gives no lines.
    QList<QByteArray> out = file.split('\n');
    EXPECT_TRUE(out.isEmpty() || out.last().isEmpty()) << "a non-empty file ends with a line feed";
    out.removeLast();
    return out;
}

TEST(SampleStore, KeepsCountsExportsAndClearsSamples)
{
    QTemporaryDir dir;
    // The folder "data" does not exist yet; the store has to create it.
    const SampleStore store(dir.filePath("data/hearthlark-samples.sqlite"));
    EXPECT_EQ(std::get<qint64>(store.count()), 0);
    EXPECT_EQ(std::get<QByteArray>(store.exportLines()), QByteArray()) << "an empty store exports an empty file";

    const QString a = std::get<QString>(store.put(sample("Lightning Bolt", "auto")));
    const QString b = std::get<QString>(store.put(sample("Fire", "correction", QString("Fire // Ice"))));
    const QString c = std::get<QString>(store.put(sample("Opt", "correction")));
    EXPECT_EQ(a.size(), 16);
    EXPECT_NE(a, b);
    EXPECT_EQ(std::get<qint64>(store.count()), 3);

    const QList<QByteArray> exported = lines(std::get<QByteArray>(store.exportLines()));
    ASSERT_EQ(exported.size(), 3);
    QStringList ids;
    for (const QByteArray& line : exported) {
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        ids << o.value("id").toString();
        EXPECT_EQ(QByteArray::fromBase64(o.value("jpeg").toString().toLatin1()), sample(o.value("name").toString(), "").jpeg);
        // JSON numbers are read as doubles. This value is far below 2^53, so it is held exactly
        // and can be compared with ==.
        EXPECT_EQ(o.value("at").toDouble(), 1'765'800'000'123.0);
    }
    QStringList sorted = ids;
    sorted.sort();
    EXPECT_EQ(ids, sorted) << "lines come in key order";

    // The three kinds of `from`, and the field order.
    for (const QByteArray& line : exported) {
        // An automatic sample has no from field at all: at follows source directly.
        if (line.contains("\"Lightning Bolt\"")) {
            EXPECT_TRUE(line.startsWith(R"({"name":"Lightning Bolt","scryfall":"id-Lightning Bolt","source":"auto","at":1765800000123,"id":")")) << line.constData();
        }
        if (line.contains("\"Fire\"")) {
            EXPECT_TRUE(line.startsWith(R"({"name":"Fire","scryfall":"id-Fire","source":"correction","from":"Fire // Ice","at":)")) << line.constData();
        }
        // A correction without an earlier name writes null instead of leaving the field out, which
        // keeps it distinct from an automatic sample.
        if (line.contains("\"Opt\"")) {
            EXPECT_TRUE(line.contains(R"("source":"correction","from":null,"at":)")) << line.constData();
        }
        EXPECT_TRUE(line.contains(R"(","jpeg":")")) << "jpeg comes last";
    }

    EXPECT_TRUE(std::holds_alternative<std::monostate>(store.clear()));
    EXPECT_EQ(std::get<qint64>(store.count()), 0);
}

TEST(SampleStore, ADamagedFileIsReportedAndLeftAlone)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("hearthlark-samples.sqlite");
    {
        // The inner block closes the file, so its bytes are on disk before the store opens it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'x'));
    }
    const SampleStore damaged(path);
    // The constructor reports nothing; the damage shows at the first call that needs the database.
    const auto counted = damaged.count();
    ASSERT_TRUE(std::holds_alternative<StoreError>(counted));
    EXPECT_TRUE(std::get<StoreError>(counted).message.contains("not a database")) << std::get<StoreError>(counted).message.toStdString();
    EXPECT_TRUE(std::holds_alternative<StoreError>(damaged.put(sample("Opt", "auto"))));
    EXPECT_TRUE(std::holds_alternative<StoreError>(damaged.exportLines()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray(4096, 'x')) << "the damaged file is not overwritten";
}

TEST(SampleStore, ExportNamesCarryTheUtcDate)
{
    EXPECT_EQ(exportFileName(1'765'843'199'000), "hearthlark-samples-2025-12-15.jsonl"); // 23:59:59 UTC
    // 1,765,843,200 seconds are exactly 20438 days of 86400, so this is midnight UTC and the line
    // above is one second earlier. A date in local time would change at another moment in most
    // zones.
    EXPECT_EQ(exportFileName(1'765'843'200'000), "hearthlark-samples-2025-12-16.jsonl");
}

TEST(Downloads, AreSavedUnderAFreeName)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("Downloads");
    const auto first = saveDownload("hearthlark-samples-2025-12-15.jsonl", "one\n", folder);
    // Same name again: the first file must stay, and the number goes before the extension.
    const auto second = saveDownload("hearthlark-samples-2025-12-15.jsonl", "two\n", folder);
    ASSERT_TRUE(std::holds_alternative<QString>(first));
    ASSERT_TRUE(std::holds_alternative<QString>(second));
    EXPECT_EQ(std::get<QString>(first), folder + "/hearthlark-samples-2025-12-15.jsonl");
    EXPECT_EQ(std::get<QString>(second), folder + "/hearthlark-samples-2025-12-15 (2).jsonl");
    QFile file(std::get<QString>(second));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "two\n");

    // A plain file stands where a folder would be needed, so "file/sub" can't be created, whatever
    // the user's permissions.
    QFile blocker(dir.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const auto refused = saveDownload("x.jsonl", "x", dir.filePath("file/sub"));
    ASSERT_TRUE(std::holds_alternative<DownloadError>(refused));
    EXPECT_FALSE(std::get<DownloadError>(refused).message.isEmpty());
}

} // namespace
} // namespace hl::samples
