// hearthlark-tool fold: folds a game document saved as JSON and prints the game state or its log.
#include "tools/commands.h"

#include "game/fold.h"
#include "game/logsentences.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include <cstdio>
#include <optional>

namespace hl::tools {
namespace {

// Bad arguments, an unreadable file, malformed JSON and fields of the wrong type all end with this
// one status.
constexpr int kUsageError = 2;

// Hands back the exit status, so a failed check in runFold can report and leave in one statement:
// return fail(...).
int fail(const QString& message)
{
    QTextStream(stderr) << "hearthlark-tool fold: " << message << "\n";
    return kUsageError;
}

// A record list given either as a list or, as the document holds it, as a map by id.
std::optional<QJsonArray> recordList(const QJsonValue& value)
{
    // A missing or null field counts as an empty list, so a document may leave it out. An empty
    // optional is kept for a value of the wrong type.
    if (value.isUndefined() || value.isNull())
        return QJsonArray();
    if (value.isArray())
        return value.toArray();
    // Only the values are taken, in the order of the keys: {"b": B, "a": A} gives [A, B]. The ids
    // used as keys are dropped, so the fold sees just what each record itself holds.
    if (value.isObject()) {
        QJsonArray list;
        const QJsonObject map = value.toObject();
        for (auto it = map.constBegin(); it != map.constEnd(); ++it)
            list.append(it.value());
        return list;
    }
    return std::nullopt;
}

// Unlike recordList, this refuses a list, since its records would have no player id to be found
// by.
std::optional<QJsonObject> recordMap(const QJsonValue& value)
{
    if (value.isUndefined() || value.isNull())
        return QJsonObject();
    if (value.isObject())
        return value.toObject();
    return std::nullopt;
}

std::optional<QByteArray> readInput(const QString& path)
{
    QFile file;
    // Standard input is already open, so it is attached to the unnamed file. For a path, the comma
    // expression sets the name first and then opens it.
    const bool opened = path == u"-" ? file.open(stdin, QIODevice::ReadOnly)
                                     : (file.setFileName(path), file.open(QIODevice::ReadOnly));
    if (!opened)
        return std::nullopt;
    return file.readAll();
}

// Takes bytes that are already UTF-8 and writes them by length, with no text conversion on the
// way.
void write(const QByteArray& bytes)
{
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stdout);
}

} // namespace

int runFold(const QStringList& args)
{
    bool log = false;
    QStringList paths;
    for (const QString& arg : args) {
        // "--log" may stand before or after the path. A lone "-" also starts with a dash but is a
        // path, so it has to be let through here.
        if (arg == u"--log")
            log = true;
        else if (arg.startsWith(u'-') && arg != u"-")
            return fail(QStringLiteral("unknown option \"%1\"").arg(arg));
        else
            paths << arg;
    }
    if (paths.size() != 1)
        return fail(QStringLiteral(
            "usage: hearthlark-tool fold [--log] FILE (\"-\" reads standard input)"));

    const QString& path = paths.first();
    const std::optional<QByteArray> bytes = readInput(path);
    if (!bytes)
        return fail(QStringLiteral("cannot read \"%1\"").arg(path));
    QJsonParseError error;
    // An empty input also stops here, because no bytes at all are not valid JSON.
    const QJsonDocument document = QJsonDocument::fromJson(*bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return fail(QStringLiteral("\"%1\" is not JSON: %2 at byte %3")
                        .arg(path, error.errorString())
                        .arg(error.offset));
    if (!document.isObject())
        return fail(QStringLiteral("\"%1\" is not a JSON object with events, players, "
                                   "cardCounters, boards and virtualCards")
                        .arg(path));

    const QJsonObject root = document.object();
    // "events" may be absent, but an explicit null is refused, unlike in the four fields read
    // below.
    const QJsonValue eventsValue = root.value(QLatin1StringView("events"));
    if (!eventsValue.isUndefined() && !eventsValue.isArray())
        return fail(QStringLiteral("\"events\" must be a list"));
    const auto players = recordMap(root.value(QLatin1StringView("players")));
    const auto boards = recordMap(root.value(QLatin1StringView("boards")));
    const auto counters = recordList(root.value(QLatin1StringView("cardCounters")));
    const auto virtualCards = recordList(root.value(QLatin1StringView("virtualCards")));
    if (!players)
        return fail(QStringLiteral("\"players\" must be a map of player id to record"));
    if (!boards)
        return fail(QStringLiteral("\"boards\" must be a map of player id to board"));
    if (!counters)
        return fail(QStringLiteral("\"cardCounters\" must be a list or a map of records"));
    if (!virtualCards)
        return fail(QStringLiteral("\"virtualCards\" must be a list or a map of records"));

    // An absent "events" turns into an empty array here, so the fold then runs on the other
    // records alone.
    game::GameEventList events;
    for (const QJsonValue& event : eventsValue.toArray())
        events.append(event);
    const game::GameState state =
        game::foldGame(events, *players, *counters, *boards, *virtualCards);

    // Both outputs come from the folded state, so the fold runs in full even when just the log is
    // wanted.
    if (log) {
        QByteArray text;
        for (const game::LogLine& line : game::buildLogSentences(state, QString(), false).lines)
            text += game::plainText(line.runs).toUtf8() + '\n';
        write(text);
    } else {
        write(QJsonDocument(state.toJson()).toJson(QJsonDocument::Indented));
    }
    return 0;
}

} // namespace hl::tools
