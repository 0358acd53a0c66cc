#pragma once

#include "table/boarditemsmodel.h"

#include <QColor>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace hl::table {

// The card counters on one player's picture, as that player's tile shows them, with the tile's
// counter state: the selected counter (whose editor is open) and the kind for new counters.
class CardCountersModel : public BoardItemsModel {
    Q_OBJECT
    QML_ELEMENT

    // Empty for none.
    Q_PROPERTY(QString selectedId READ selectedId NOTIFY selectedChanged)
    // The selected counter for its editor: {id, x, y, kindIndex, valueText, label, placeholder};
    // empty with none selected.
    Q_PROPERTY(QVariantMap selected READ selected NOTIFY selectedChanged)
    Q_PROPERTY(QString newKind READ newKind NOTIFY newKindChanged)
    // The kinds' labels in menu order.
    Q_PROPERTY(QStringList kindLabels READ kindLabels CONSTANT)

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        XRole,
        YRole,
        KindRole,
        ValueRole,
        ValueTextRole,      // "+2/+2", "3×", "5"
        TagRole,            // empty for no tag
        AccessibleNameRole, // "Loyalty counter on Jace: 3"
        ToolTipRole,
        BackgroundRole,     // the value pill's colours
        ForegroundRole,
        TopRadiusRole,      // the pill's corners; 0 for a round pill
        BottomRadiusRole,
    };
    Q_ENUM(Role)

    static constexpr int kMaxLabel = 40;

    using BoardItemsModel::BoardItemsModel;

    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    [[nodiscard]] const QString& selectedId() const { return m_selected; }
    [[nodiscard]] QVariantMap selected() const;
    [[nodiscard]] const QString& newKind() const { return m_newKind; }
    [[nodiscard]] static QStringList kindLabels();

    // A new counter of the kind for new counters at a picture position; it is selected.
    Q_INVOKABLE QString place(QPointF position);
    // A click on a chip: selects it, or clears the selection when it was selected at the press.
    Q_INVOKABLE void toggle(const QString& id, bool wasSelected);
    // The editor closed: clears the selection if it is still that counter.
    Q_INVOKABLE void deselect(const QString& id);
    Q_INVOKABLE void adjust(const QString& id, int step);
    // Sets the counter's kind and makes it the kind for new counters on this picture.
    Q_INVOKABLE void setKind(const QString& id, int kindIndex);
    // Keeps the first kMaxLabel characters.
    Q_INVOKABLE void setLabel(const QString& id, const QString& label);
    Q_INVOKABLE void removeCounter(const QString& id) { remove(id); }
    // A wheel turn over a chip.
    Q_INVOKABLE void wheel(const QString& id, QPoint angleDelta, QPoint pixelDelta);
    // A key on a focused chip; whether it was the chip's.
    Q_INVOKABLE bool key(const QString& id, int key, const QString& text);

Q_SIGNALS:
    void selectedChanged();
    void newKindChanged();

protected:
    [[nodiscard]] QJsonArray recordsOf(const game::GameState& state) const override;
    void move(const QString& id, QPointF position) override;
    void remove(const QString& id) override;
    void rowsRefreshed() override;

private:
    void select(const QString& id);

    QString m_selected;
    QVariantMap m_selectedShown;
    QString m_newKind = QStringLiteral("p1p1");
};

} // namespace hl::table
