#pragma once

#include "core/keyvaluestore.h"

#include <QJsonValue>
#include <QString>

namespace hl {

// One setting kept as JSON text under one key. It reads the store once, when constructed (a
// missing key, an unreadable store or text that is not JSON give the default), and writes the whole
// value at every change; a write the store refuses is ignored and the value still changes. Each user
// of a key holds its own copy.
class PersistedSetting {
public:
    PersistedSetting(KeyValueStore& store, QString key, QJsonValue defaultValue);
    // Uses the key's default from the settings table.
    PersistedSetting(KeyValueStore& store, const QString& key);

    [[nodiscard]] const QJsonValue& value() const { return m_value; }
    [[nodiscard]] const QString& key() const { return m_key; }
    void set(const QJsonValue& value);

    // Typed reads that fall back to the default when the stored value has another type.
    [[nodiscard]] QString text() const;
    [[nodiscard]] bool flag() const;

private:
    KeyValueStore& m_store;
    QString m_key;
    QJsonValue m_default;
    QJsonValue m_value;
};

} // namespace hl
