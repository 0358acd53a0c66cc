/*
 * Loads one JSON value from the store at construction, then answers reads from memory and writes
 * changes through.
 */
#include "core/persistedsetting.h"

#include "core/json.h"
#include "core/settingkeys.h"

namespace hl {

// m_value starts as a copy of m_default, so m_default must stay declared before it; a failed read
// or parse then leaves the default standing.
PersistedSetting::PersistedSetting(KeyValueStore& store, QString key, QJsonValue defaultValue)
    : m_store(store), m_key(std::move(key)), m_default(std::move(defaultValue)), m_value(m_default)
{
    if (auto text = m_store.read(m_key))
        if (auto parsed = parseJsonText(*text))
            m_value = *parsed;
}

PersistedSetting::PersistedSetting(KeyValueStore& store, const QString& key)
    : PersistedSetting(store, key, settings::defaultFor(key))
{
}

void PersistedSetting::set(const QJsonValue& value)
{
    m_value = value;
    m_store.write(m_key, jsonText(value));
}

QString PersistedSetting::text() const
{
    return m_value.isString() ? m_value.toString() : m_default.toString();
}

bool PersistedSetting::flag() const
{
    return m_value.isBool() ? m_value.toBool() : m_default.toBool();
}

} // namespace hl
