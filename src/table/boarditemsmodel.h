#pragma once

#include "core/emitter.h"
#include "table/tablemodel.h"

#include <QAbstractListModel>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointF>
#include <QPointer>
#include <QString>

#include <vector>

namespace hl::table {

// The records of one kind that one player owns on their picture (card counters or virtual
// cards), one row each, followed in the table's game document. Rows are stable: a record keeps
// its row (and its view its item, with a drag in progress) while its fields change; new records
// come last, removed ones leave one by one. Every change goes to the game document.
class BoardItemsModel : public QAbstractListModel {
    Q_OBJECT

    Q_PROPERTY(hl::table::TableModel* table READ table WRITE setTable NOTIFY tableChanged)
    // The player on whose picture the records sit.
    Q_PROPERTY(QString owner READ owner WRITE setOwner NOTIFY ownerChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    explicit BoardItemsModel(QObject* parent = nullptr);
    ~BoardItemsModel() override;

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] int count() const { return int(m_rows.size()); }
    [[nodiscard]] TableModel* table() const { return m_table; }
    void setTable(TableModel* table);
    [[nodiscard]] const QString& owner() const { return m_owner; }
    void setOwner(const QString& owner);

    // An item dropped at a position of the picture: removed beyond the removal margin, else
    // moved there (the document keeps it on the picture).
    Q_INVOKABLE void drop(const QString& id, QPointF position);

Q_SIGNALS:
    void tableChanged();
    void ownerChanged();
    void countChanged();

protected:
    // The records of this kind in a game state (all owners).
    [[nodiscard]] virtual QJsonArray recordsOf(const game::GameState& state) const = 0;
    virtual void move(const QString& id, QPointF position) = 0;
    virtual void remove(const QString& id) = 0;
    // After the rows changed.
    virtual void rowsRefreshed() { }

    // The document while the table lives, else null.
    [[nodiscard]] game::GameDocument* document() const;
    // The row's record; null for an id without a row.
    [[nodiscard]] const QJsonObject* record(const QString& id) const;
    [[nodiscard]] const QJsonObject& recordAt(int row) const { return m_rows[std::size_t(row)]; }

private:
    void follow();
    void stop();
    void refresh();

    QPointer<TableModel> m_table;
    QString m_owner;
    std::vector<QJsonObject> m_rows;
    Unsubscribe m_off;
};

} // namespace hl::table
