#pragma once

#include "table/boarditemsmodel.h"

#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace hl::table {

// The virtual cards on one player's picture, as that player's tile shows them, with their keys
// and their menu.
class VirtualCardsModel : public BoardItemsModel {
    Q_OBJECT
    QML_ELEMENT

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        XRole,              // the centre
        YRole,
        WidthRole,          // of the picture's width
        NameRole,
        ImageRole,          // empty without a picture
        TappedRole,
        CountRole,
        BadgeRole,          // "×3" with copies, else empty
        AccessibleNameRole, // "Virtual card: Sol Ring ×3 (tapped)"
        ToolTipRole,
    };
    Q_ENUM(Role)

    // What a menu item does.
    enum class Action { ToggleTapped, AddCopy, RemoveCopy, Read, Remove };
    Q_ENUM(Action)

    using BoardItemsModel::BoardItemsModel;

    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    // The card's menu: its title, and items {text, action, separator} for activate().
    Q_INVOKABLE QString menuTitle(const QString& id) const;
    Q_INVOKABLE QVariantList menuItems(const QString& id) const;
    Q_INVOKABLE void activate(const QString& id, int action);
    // A key on a focused card; whether it was the card's.
    Q_INVOKABLE bool key(const QString& id, int key, const QString& text);

    void toggleTapped(const QString& id);
    // count + step, kept within 1..99 by the document.
    void changeCount(const QString& id, int step);
    // Asks the game screen to open the card's window.
    void read(const QString& id);

protected:
    [[nodiscard]] QJsonArray recordsOf(const game::GameState& state) const override;
    void move(const QString& id, QPointF position) override;
    void remove(const QString& id) override;
};

} // namespace hl::table
