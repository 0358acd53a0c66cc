#pragma once

#include "game/fold.h"
#include "game/gameevent.h"
#include "game/gameeventlist.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <initializer_list>
#include <ostream>
#include <vector>

// Readable failure messages for Qt strings.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace hl::game::test {

// Builds an event list tersely: each add() appends an event with the next id ("e1", "e2", ...).
class Events {
public:
    // Appends {k, by, t, id, ...fields} and returns its id.
    QString add(const QString& by, double t, const QString& k, QJsonObject fields = {})
    {
        const QString id = QStringLiteral("e%1").arg(m_list.size() + 1);
        fields.insert(QStringLiteral("k"), k);
        fields.insert(QStringLiteral("by"), by);
        fields.insert(QStringLiteral("t"), t);
        fields.insert(QStringLiteral("id"), id);
        m_list.append(fields);
        return id;
    }
    // Appends any JSON value as it is.
    void addRaw(const QJsonValue& value) { m_list.append(value); }

    // Retracts (or restores) one event.
    QString retract(const QString& by, double t, const QString& target, bool on = true)
    {
        return add(by, t, QStringLiteral("retract"),
                   {{QStringLiteral("target"), target}, {QStringLiteral("on"), on}});
    }

    [[nodiscard]] const GameEventList& list() const { return m_list; }

private:
    GameEventList m_list;
};

struct Player {
    QString id;
    QString name;
    double joinedAt;
    QStringList commanders = {};
};

inline QJsonObject players(std::initializer_list<Player> list)
{
    QJsonObject map;
    for (const Player& p : list)
        map.insert(
            p.id,
            QJsonObject{{QStringLiteral("name"), p.name},
                        {QStringLiteral("joinedAt"), p.joinedAt},
                        {QStringLiteral("commanders"), QJsonArray::fromStringList(p.commanders)}});
    return map;
}

// Ann, Bob and Cat joined in that order.
inline QJsonObject threePlayers()
{
    return players({{"a", "Ann", 1000}, {"b", "Bob", 2000}, {"c", "Cat", 3000}});
}

inline GameState fold(const Events& events, const QJsonObject& records)
{
    return foldGame(events.list(), records, {}, {}, {});
}

} // namespace hl::game::test
