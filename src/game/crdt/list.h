#pragma once

#include "game/crdt/itemid.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonArray>
#include <QJsonValue>
#include <QString>

#include <vector>

namespace hl::game::crdt {

class Document;
struct Item;

// An append-only list of JSON values, shared by name. Every replica that integrated the same
// items shows them in the same order; concurrent appends are ordered by the replicas' ids.
// Owned by its Document and valid as long as the Document is.
class List {
public:
    List(const List&) = delete;
    List& operator=(const List&) = delete;

    [[nodiscard]] const QString& name() const { return m_name; }
    [[nodiscard]] qsizetype size() const { return qsizetype(m_order.size()); }
    [[nodiscard]] bool isEmpty() const { return m_order.empty(); }

    // The value at a position, built from its stored bytes on every call.
    [[nodiscard]] QJsonValue at(qsizetype index) const;
    // Identifies the item at a position on every replica and for good, unlike the position,
    // which moves when a concurrent append lands before it.
    [[nodiscard]] ItemId idAt(qsizetype index) const;
    // The value at a position as stored: binary JSON version 1.
    [[nodiscard]] QByteArrayView bytesAt(qsizetype index) const;
    [[nodiscard]] QJsonArray toJson() const;

    // Appends a value, in the current transaction or in one of its own.
    void push(const QJsonValue& value);

private:
    friend class Document;
    List(Document& document, QString name, QByteArray utf8Name);
    void insert(qsizetype position, Item* item);

    Document& m_document;
    QString m_name;
    QByteArray m_utf8Name;
    std::vector<Item*> m_order;
};

} // namespace hl::game::crdt
