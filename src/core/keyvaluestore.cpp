/*
 * Stores text values under text keys, either on disk through QSettings or in a map in memory. The
 * disk store runs each key through the same encoding for reading, writing and removing, so all
 * three meet the same entry.
 */
#include "core/keyvaluestore.h"

#include <QSettings>
#include <QUrl>

namespace hl {

SettingsKeyValueStore::SettingsKeyValueStore(const QString& fileName)
    : m_settings(fileName.isEmpty() ? std::make_unique<QSettings>()
                                    : std::make_unique<QSettings>(fileName, QSettings::IniFormat))
{
}

SettingsKeyValueStore::~SettingsKeyValueStore() = default;

// QSettings treats '/' and '\' in keys as groups; percent-encoding keeps every key flat and exact.
static QString settingsKey(const QString& key)
{
    // '%' is encoded too, so two different keys cannot end up as the same one: "claim:a/b" becomes
    // "claim:a%2Fb".
    return QString::fromLatin1(QUrl::toPercentEncoding(key, "-:_.", "/\\"));
}

std::optional<QString> SettingsKeyValueStore::read(const QString& key) const
{
    if (m_settings->status() != QSettings::NoError)
        return std::nullopt;
    const QVariant v = m_settings->value(settingsKey(key));
    if (!v.isValid())
        return std::nullopt;
    return v.toString();
}

bool SettingsKeyValueStore::write(const QString& key, const QString& text)
{
    // setValue() reports nothing, so refusal has to be found beforehand; true means QSettings took
    // the value, not that it is on disk yet.
    if (!m_settings->isWritable())
        return false;
    m_settings->setValue(settingsKey(key), text);
    return true;
}

void SettingsKeyValueStore::remove(const QString& key)
{
    m_settings->remove(settingsKey(key));
}

void SettingsKeyValueStore::sync()
{
    m_settings->sync();
}

std::optional<QString> MemoryKeyValueStore::read(const QString& key) const
{
    if (!m_readable)
        return std::nullopt;
    auto it = m_values.find(key);
    if (it == m_values.end())
        return std::nullopt;
    return it->second;
}

bool MemoryKeyValueStore::write(const QString& key, const QString& text)
{
    if (!m_writable)
        return false;
    m_values[key] = text;
    return true;
}

void MemoryKeyValueStore::remove(const QString& key)
{
    // An unwritable store keeps its entries, silently.
    if (m_writable)
        m_values.erase(key);
}

} // namespace hl
