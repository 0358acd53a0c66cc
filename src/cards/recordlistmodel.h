#pragma once

#include <QAbstractListModel>
#include <QJsonObject>
#include <QList>
#include <QStringList>

namespace hl::cards {

// A list of records for QML views. Each role is one field of the records, named at construction;
// the owner documents them where it creates the list.
class RecordListModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    explicit RecordListModel(QStringList fields, QObject* parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    [[nodiscard]] int count() const { return int(m_records.size()); }
    [[nodiscard]] const QList<QJsonObject>& records() const { return m_records; }
    // Replaces all rows (a reset), or nothing when the records are the same.
    void setRecords(const QList<QJsonObject>& records);

Q_SIGNALS:
    void countChanged();

private:
    QStringList m_fields;
    QList<QJsonObject> m_records;
};

} // namespace hl::cards
