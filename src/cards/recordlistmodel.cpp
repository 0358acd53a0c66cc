/*
 * Serves a list of JSON records to QML views, with each record as a row and each configured field
 * name as a role. The rows change only in setRecords, which swaps them inside a model reset, so
 * attached views read everything again through rowCount and data.
 */
#include "cards/recordlistmodel.h"

namespace hl::cards {

RecordListModel::RecordListModel(QStringList fields, QObject* parent)
    : QAbstractListModel(parent), m_fields(std::move(fields))
{
}

int RecordListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_records.size());
}

QVariant RecordListModel::data(const QModelIndex& index, int role) const
{
    const int field = role - Qt::UserRole;
    // Roles count up from Qt::UserRole in field order: with the fields playerId and name, UserRole
    // + 1 reads name. Built-in roles such as DisplayRole give a negative field and so an empty
    // value.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid) || field < 0
        || field >= m_fields.size())
        return {};
    return m_records.at(index.row()).value(m_fields.at(field)).toVariant();
}

QHash<int, QByteArray> RecordListModel::roleNames() const
{
    QHash<int, QByteArray> names;
    for (qsizetype i = 0; i < m_fields.size(); ++i)
        names.insert(Qt::UserRole + int(i), m_fields.at(i).toUtf8());
    return names;
}

void RecordListModel::setRecords(const QList<QJsonObject>& records)
{
    if (records == m_records)
        return;
    const bool countChanges = records.size() != m_records.size();
    beginResetModel();
    m_records = records;
    endResetModel();
    // Comes after the reset, so a handler already reads the new count.
    if (countChanges)
        Q_EMIT countChanged();
}

} // namespace hl::cards
