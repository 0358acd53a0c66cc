#pragma once

#include "cards/recordlistmodel.h"

#include <QJsonArray>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace hl::cards {

// The rules of the ShowToMenu: a button that opens a menu of the other players, disabled when the
// menu is disabled or nobody else is at the table. Choosing a player reports it through `picked`
// and closes the menu.
//
// `players` input: a list of {id, name}. `items` roles: `playerId` (text), `name` (text).
class ShowToMenuModel : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QJsonArray players READ players WRITE setPlayers NOTIFY playersChanged)
    Q_PROPERTY(bool disabled READ disabled WRITE setDisabled NOTIFY disabledChanged)
    Q_PROPERTY(bool enabled READ enabled NOTIFY enabledChanged)
    Q_PROPERTY(bool open READ isOpen NOTIFY openChanged)
    Q_PROPERTY(QString toolTip READ toolTip NOTIFY playersChanged)
    Q_PROPERTY(QString text READ text CONSTANT)
    Q_PROPERTY(hl::cards::RecordListModel* items READ items CONSTANT)

public:
    explicit ShowToMenuModel(QObject* parent = nullptr);

    [[nodiscard]] QJsonArray players() const { return m_players; }
    void setPlayers(const QJsonArray& players);
    [[nodiscard]] bool disabled() const { return m_disabled; }
    void setDisabled(bool disabled);
    [[nodiscard]] bool enabled() const { return !m_disabled && m_items.count() > 0; }
    [[nodiscard]] bool isOpen() const { return m_open; }
    [[nodiscard]] QString toolTip() const;
    [[nodiscard]] static QString text();
    [[nodiscard]] RecordListModel* items() { return &m_items; }

    // The button: opens or closes the menu (only while enabled).
    Q_INVOKABLE void toggle();
    Q_INVOKABLE void close();
    Q_INVOKABLE void choose(int index);

Q_SIGNALS:
    void playersChanged();
    void disabledChanged();
    void enabledChanged();
    void openChanged();
    // The chosen player: {id, name}.
    void picked(const QJsonObject& player);

private:
    void setOpen(bool open);

    QJsonArray m_players;
    bool m_disabled = false;
    bool m_open = false;
    RecordListModel m_items{{QStringLiteral("playerId"), QStringLiteral("name")}};
};

} // namespace hl::cards
