/*
 * Keeps a list model of one owner's records in step with a table's document. setTable() subscribes
 * through follow(), and each notification runs refresh(), which turns the new snapshot into row
 * removals, changes and insertions instead of a model reset. m_off is both the call that ends the
 * subscription and the sign that one is active; without it document() returns null and refresh()
 * ends up with no rows.
 */
#include "boarditemsmodel.h"

#include "game/gamedocument.h"
#include "table/boardrules.h"
#include "table/tablemodel.h"

#include <QSet>

namespace hl::table {

namespace {

QString idOf(const QJsonObject& record)
{
    return record.value(QStringLiteral("id")).toString();
}

} // namespace

BoardItemsModel::BoardItemsModel(QObject* parent) : QAbstractListModel(parent) { }

// The subscribed callback captures this, so it must be gone before the model is.
BoardItemsModel::~BoardItemsModel()
{
    stop();
}

int BoardItemsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

void BoardItemsModel::setTable(TableModel* table)
{
    if (m_table == table)
        return;
    // m_off belongs to the old table's document, so it has to run before follow() overwrites it.
    stop();
    if (m_table)
        disconnect(m_table, nullptr, this, nullptr);
    m_table = table;
    // The table holds on to its document until it is destroyed: the subscription ends with it.
    if (m_table)
        connect(m_table, &QObject::destroyed, this, [this] { stop(); });
    // Also needed for a null table: its refresh() then empties the list.
    follow();
    Q_EMIT tableChanged();
}

void BoardItemsModel::setOwner(const QString& owner)
{
    if (m_owner == owner)
        return;
    m_owner = owner;
    refresh();
    Q_EMIT ownerChanged();
}

game::GameDocument* BoardItemsModel::document() const
{
    return m_table && m_off ? &m_table->document() : nullptr;
}

// The pointer leads into m_rows, so the next refresh() may invalidate it.
const QJsonObject* BoardItemsModel::record(const QString& id) const
{
    for (const QJsonObject& row : m_rows) {
        if (idOf(row) == id)
            return &row;
    }
    return nullptr;
}

void BoardItemsModel::drop(const QString& id, QPointF position)
{
    if (!record(id))
        return;
    if (removedWhenDropped(position))
        remove(id);
    else
        move(id, position);
}

void BoardItemsModel::follow()
{
    if (m_table)
        m_off = m_table->document().subscribe([this] { refresh(); });
    refresh();
}

void BoardItemsModel::stop()
{
    if (m_off) {
        m_off();
        // Clearing it makes a second stop() harmless, as when the destructor follows the table's
        // destroyed signal.
        m_off = nullptr;
    }
}

void BoardItemsModel::refresh()
{
    std::vector<QJsonObject> fresh;
    QHash<QString, qsizetype> freshIndex;
    if (m_table && m_off && !m_owner.isEmpty()) {
        if (const auto state = m_table->document().getSnapshot()) {
            for (const QJsonValue& value : recordsOf(*state)) {
                const QJsonObject record = value.toObject();
                const QString id = idOf(record);
                // Records without an id are skipped, and of several sharing one id the first wins,
                // so ids stay unique among the rows.
                if (id.isEmpty() || record.value(QStringLiteral("owner")).toString() != m_owner
                    || freshIndex.contains(id))
                    continue;
                freshIndex.insert(id, qsizetype(fresh.size()));
                fresh.push_back(record);
            }
        }
    }
    const int before = count();
    // Gone rows leave one by one, from the end.
    for (int row = int(m_rows.size()) - 1; row >= 0; --row) {
        if (freshIndex.contains(idOf(m_rows[std::size_t(row)])))
            continue;
        beginRemoveRows({}, row, row);
        m_rows.erase(m_rows.begin() + row);
        endRemoveRows();
    }
    // Kept rows take their new record; new ones come last, in the document's order.
    QSet<QString> kept;
    for (int row = 0; row < int(m_rows.size()); ++row) {
        QJsonObject& current = m_rows[std::size_t(row)];
        const QString id = idOf(current);
        kept.insert(id);
        // The lookup always succeeds, because rows missing from freshIndex were removed above.
        // Kept rows hold their place even if the document reorders them: rows A, B, C and a
        // document of C, A, D end as A, C, D.
        const QJsonObject& next = fresh[std::size_t(freshIndex.value(id))];
        if (next != current) {
            current = next;
            Q_EMIT dataChanged(index(row), index(row));
        }
    }
    for (const QJsonObject& record : fresh) {
        if (kept.contains(idOf(record)))
            continue;
        const int row = int(m_rows.size());
        beginInsertRows({}, row, row);
        m_rows.push_back(record);
        endInsertRows();
    }
    // Runs on every refresh, changed or not, once the rows are final and before countChanged().
    rowsRefreshed();
    if (count() != before)
        Q_EMIT countChanged();
}

} // namespace hl::table
