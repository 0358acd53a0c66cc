/*
 * Keeps the state of a menu of players: the rows built from the players list and an open flag.
 * Whether the menu is enabled is not stored but derived from the disabled flag and the row count,
 * so both setters compare it before and after their change, signal a difference and close the menu
 * when it is off.
 */
#include "cards/showtomenumodel.h"

#include "cards/cardtexts.h"

namespace hl::cards {

ShowToMenuModel::ShowToMenuModel(QObject* parent) : QObject(parent) { }

void ShowToMenuModel::setPlayers(const QJsonArray& players)
{
    if (players == m_players)
        return;
    // Must be read before the rows are replaced, because enabled() counts them.
    const bool wasEnabled = enabled();
    m_players = players;
    QList<QJsonObject> rows;
    for (const QJsonValue& value : players) {
        const QJsonObject player = value.toObject();
        const QString id = player.value(QStringLiteral("id")).toString();
        // An entry without an id gets no row, so a list of such entries alone leaves the menu
        // disabled.
        if (!id.isEmpty())
            rows.append({{QStringLiteral("playerId"), id}, {QStringLiteral("name"), player.value(QStringLiteral("name")).toString()}});
    }
    m_items.setRecords(rows);
    Q_EMIT playersChanged();
    if (wasEnabled != enabled())
        Q_EMIT enabledChanged();
    if (!enabled())
        setOpen(false);
}

void ShowToMenuModel::setDisabled(bool disabled)
{
    if (disabled == m_disabled)
        return;
    const bool wasEnabled = enabled();
    m_disabled = disabled;
    Q_EMIT disabledChanged();
    if (wasEnabled != enabled())
        Q_EMIT enabledChanged();
    if (!enabled())
        setOpen(false);
}

QString ShowToMenuModel::toolTip() const
{
    return m_items.count() > 0 ? texts::showToTooltip() : texts::aloneTooltip();
}

QString ShowToMenuModel::text()
{
    return texts::showTo();
}

void ShowToMenuModel::toggle()
{
    // While the menu is disabled this asks for closed, whatever the current state.
    setOpen(enabled() && !m_open);
}

void ShowToMenuModel::close()
{
    setOpen(false);
}

void ShowToMenuModel::choose(int index)
{
    if (index < 0 || index >= m_items.count() || !enabled())
        return;
    // Copied before closing: a handler of openChanged may replace the players, and the index would
    // then mean another row.
    const QJsonObject row = m_items.records().at(index);
    setOpen(false);
    Q_EMIT picked({{QStringLiteral("id"), row.value(QStringLiteral("playerId"))}, {QStringLiteral("name"), row.value(QStringLiteral("name"))}});
}

void ShowToMenuModel::setOpen(bool open)
{
    if (open == m_open)
        return;
    m_open = open;
    Q_EMIT openChanged();
}

} // namespace hl::cards
