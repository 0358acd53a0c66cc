#pragma once

// Three players, Ann ("a"), Bob ("b") and Cat ("c"), seated in that order at one in-memory table,
// each with a real game document; the game log model sees Ann's.

#include "core/clock.h"
#include "core/keyvaluestore.h"
#include "game/gamedocument.h"
#include "game/gameevent.h"
#include "game/documenttable.h"
#include "gamelog/gamelogmodel.h"

#include <QJsonObject>
#include <QStringList>

#include <map>
#include <memory>

namespace hl::gamelog::test {

class LogTable : public game::test::DocumentTable {
public:
    using DocumentTable::DocumentTable;

    // `by` appends the event; everyone receives it; the clock then moves on by `afterMs`.
    void push(const QString& by, const QJsonObject& event, qint64 afterMs = 1000)
    {
        docs.at(by)->push(event);
        hub.deliverAll();
        clock.advance(afterMs);
    }
    void deliver() { hub.deliverAll(); }

    // The first event ids of the lines the model should show, in order.
    [[nodiscard]] QStringList shownIds(const QString& of, bool hideTracking) const
    {
        QStringList ids;
        for (const game::LogEntry& entry : docs.at(of)->getSnapshot()->log)
            if (!(hideTracking && game::isTrackingLine(entry)))
                ids << entry.id();
        return ids;
    }

};

// The first event ids of the model's rows.
inline QStringList rowIds(const GameLogModel& model)
{
    QStringList ids;
    for (int row = 0; row < model.rowCount(); ++row)
        ids << model.entryAt(row)->id();
    return ids;
}

} // namespace hl::gamelog::test
