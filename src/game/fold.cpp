#include "game/fold.h"

namespace hl::game {

GameState foldGame(std::span<const GameEventPtr> events, const QJsonObject& players,
                   const QJsonArray& cardCounters, const QJsonObject& boards,
                   const QJsonArray& virtualCards)
{
    GameState state;
    state.cardCounters = cardCounters;
    state.boards = boards;
    state.virtualCards = virtualCards;
    return state;
}

int majorityOf(int playerCount)
{
    return (playerCount > 1 ? playerCount - 1 : 0) / 2 + 1;
}

std::optional<QJsonObject> cardAtPoint(const QJsonValue& board, QPointF point)
{
    return std::nullopt;
}

QString counterValueText(QStringView kind, qint64 value)
{
    return QString::number(value);
}

QString counterValueText(const QJsonObject& counter)
{
    return counterValueText(counter.value(QLatin1StringView("kind")).toString(),
                            qint64(counter.value(QLatin1StringView("value")).toDouble()));
}

bool isDeletableLine(const LogEntry& entry)
{
    return !entry.event
        || (entry.event->kind != EventKind::Reset && entry.event->kind != EventKind::Kick);
}

} // namespace hl::game
