/*
 * Local and received writes meet in one ordered table, where a deletion stays as an entry so that
 * it can still beat an older write. set, remove and clear run inside Document::change, take a
 * fresh stamp, alter the table and then record the change with the document. merge and mergeClear
 * bring their stamps with them and first compare these with what is held. Single entries are
 * stored through put, which keeps the count of live values right, while the two clears adjust that
 * count themselves. Readers skip deletions.
 */
#include "game/crdt/map.h"

#include "game/crdt/document.h"
#include "game/crdt/jsondecoderv1.h"
#include "game/crdt/jsonencoderv1.h"

namespace hl::game::crdt {

namespace {

// Orders two writes with equal stamps, which only a faulty peer produces: a deletion below any
// value, values by their bytes. Any fixed order keeps the replicas together.
bool outranks(bool deleted, const QByteArray& value, bool otherDeleted, const QByteArray& otherValue)
{
    if (deleted != otherDeleted)
        return otherDeleted;
    return !deleted && otherValue < value;
}

} // namespace

Map::Map(Document& document, QString name, QByteArray utf8Name)
    : m_document(document), m_name(std::move(name)), m_utf8Name(std::move(utf8Name))
{
}

const QJsonValue& Map::valueOf(const Entry& entry) const
{
    // The decoded value stays beside its bytes, so repeated reads decode once. put replaces the
    // whole entry, cache included, so a decoded value cannot outlast the bytes it came from.
    if (!entry.cache)
        entry.cache = JsonDecoderV1::decode(entry.value);
    return *entry.cache;
}

std::optional<QJsonValue> Map::get(const QString& key) const
{
    const auto it = m_entries.find(key.toUtf8());
    if (it == m_entries.end() || it->second.deleted)
        return std::nullopt;
    return valueOf(it->second);
}

bool Map::contains(const QString& key) const
{
    const auto it = m_entries.find(key.toUtf8());
    return it != m_entries.end() && !it->second.deleted;
}

QStringList Map::keys() const
{
    QStringList out;
    out.reserve(m_live);
    for (const auto& [bytes, entry] : m_entries)
        if (!entry.deleted)
            out.append(entry.key);
    return out;
}

void Map::forEach(const std::function<void(const QString&, const QJsonValue&)>& visit) const
{
    for (const auto& [bytes, entry] : m_entries)
        if (!entry.deleted)
            visit(entry.key, valueOf(entry));
}

QJsonObject Map::toJson() const
{
    QJsonObject out;
    forEach([&out](const QString& key, const QJsonValue& value) { out.insert(key, value); });
    return out;
}

void Map::set(const QString& key, const QJsonValue& value)
{
    m_document.change([&] {
        QByteArray bytes = key.toUtf8();
        Entry entry;
        // The text is read back from the bytes, so it agrees with the key it is stored under even
        // when the caller's text held an unpaired surrogate.
        entry.key = QString::fromUtf8(bytes);
        entry.stamp = m_document.nextStamp();
        entry.value = JsonEncoderV1::encode(value);
        put(bytes, std::move(entry));
        m_document.recordMapKey(*this, bytes);
    });
}

void Map::remove(const QString& key)
{
    m_document.change([&] {
        const QByteArray bytes = key.toUtf8();
        const auto it = m_entries.find(bytes);
        // Returning before nextStamp means that removing an absent key uses up no stamp and
        // records nothing.
        if (it == m_entries.end() || it->second.deleted)
            return;
        Entry entry;
        entry.key = it->second.key;
        entry.stamp = m_document.nextStamp();
        entry.deleted = true;
        put(bytes, std::move(entry));
        m_document.recordMapKey(*this, bytes);
    });
}

void Map::clear()
{
    m_document.change([&] {
        if (m_live == 0)
            return;
        // Every entry is stamped at or below our Lamport time, so the new stamp voids them all.
        m_cleared = m_document.nextStamp();
        // Deletions go too: merge now refuses the older writes they were kept to beat, by
        // comparing with m_cleared.
        m_entries.clear();
        m_live = 0;
        m_document.recordMapClear(*this);
    });
}

void Map::put(const QByteArray& key, Entry entry)
{
    // A fresh entry has `deleted` false, so `inserted` is needed to tell it from a live value
    // being replaced. With three live values, overwriting one takes m_live to 2 and back to 3, and
    // deleting one leaves it at 2.
    auto [it, inserted] = m_entries.try_emplace(key);
    if (!inserted && !it->second.deleted)
        --m_live;
    if (!entry.deleted)
        ++m_live;
    it->second = std::move(entry);
}

bool Map::merge(const QByteArray& key, Entry incoming)
{
    if (incoming.stamp <= m_cleared)
        return false;
    const auto it = m_entries.find(key);
    if (it != m_entries.end()) {
        const Entry& current = it->second;
        if (incoming.stamp < current.stamp)
            return false;
        // The same write received twice ends here: outranks is false for identical contents, so
        // the repeat is reported as not kept.
        if (incoming.stamp == current.stamp
            && !outranks(incoming.deleted, incoming.value, current.deleted, current.value))
            return false;
    }
    put(key, std::move(incoming));
    return true;
}

bool Map::mergeClear(Stamp stamp)
{
    if (stamp <= m_cleared)
        return false;
    m_cleared = stamp;
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        // With a clear at Lamport time 5, an entry stamped 4 goes and one stamped 7 stays, even if
        // it is a deletion, since it may still have to beat a write stamped 6.
        if (it->second.stamp <= stamp) {
            if (!it->second.deleted)
                --m_live;
            it = m_entries.erase(it);
        } else {
            ++it;
        }
    }
    return true;
}

} // namespace hl::game::crdt
