#pragma once

#include "game/crdt/itemid.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <optional>

namespace hl::game::crdt {

class Document;

// A map from text keys to whole JSON values, shared by name: the write with the highest stamp
// wins per key (no merging inside values), a delete is a write of "nothing", and a clear voids
// every write stamped before it. Keys iterate in the byte order of their UTF-8, the same on
// every replica. Owned by its Document and valid as long as the Document is.
class Map {
public:
    Map(const Map&) = delete;
    Map& operator=(const Map&) = delete;

    [[nodiscard]] const QString& name() const { return m_name; }
    [[nodiscard]] std::optional<QJsonValue> get(const QString& key) const;
    [[nodiscard]] bool contains(const QString& key) const;
    [[nodiscard]] qsizetype size() const { return m_live; }
    [[nodiscard]] bool isEmpty() const { return m_live == 0; }
    [[nodiscard]] QStringList keys() const;
    void forEach(const std::function<void(const QString& key, const QJsonValue& value)>& visit) const;
    [[nodiscard]] QJsonObject toJson() const;

    // Each write goes into the current transaction, or into one of its own. Keys are stored as
    // UTF-8, so text that is not valid UTF-16 is kept with replacement characters.
    void set(const QString& key, const QJsonValue& value);
    // Does nothing when the key holds no value.
    void remove(const QString& key);
    // Does nothing when the map holds no value.
    void clear();

private:
    friend class Document;
    friend class UpdateEvent;

    struct Entry {
        QString key;
        Stamp stamp;
        bool deleted = false;
        QByteArray value; // binary JSON version 1
        mutable std::optional<QJsonValue> cache;
    };

    Map(Document& document, QString name, QByteArray utf8Name);
    [[nodiscard]] const QJsonValue& valueOf(const Entry& entry) const;
    void put(const QByteArray& key, Entry entry);
    // A received write: kept when it beats what the key holds. Reports whether it was kept.
    bool merge(const QByteArray& key, Entry incoming);
    // A received clear: kept when newer than the last one. Reports whether it was kept.
    bool mergeClear(Stamp stamp);

    Document& m_document;
    QString m_name;
    QByteArray m_utf8Name;
    std::map<QByteArray, Entry> m_entries; // deletions included
    Stamp m_cleared;
    qsizetype m_live = 0;
};

} // namespace hl::game::crdt
