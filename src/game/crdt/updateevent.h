#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace hl::game::crdt {

class Document;
class List;
class Map;
struct Transaction;

// Handed to update handlers after a transaction that changed the document; valid only during
// the call.
class UpdateEvent {
public:
    UpdateEvent(const UpdateEvent&) = delete;
    UpdateEvent& operator=(const UpdateEvent&) = delete;

    // Local transactions come from this replica's own writes and have no origin.
    [[nodiscard]] bool isLocal() const;
    [[nodiscard]] const QString& origin() const;

    // Everything the transaction added, as one update (encoded on the first call).
    [[nodiscard]] QByteArray update() const;

    // The first position of the list that changed, or -1: positions before it kept their items.
    [[nodiscard]] qsizetype listChangedFrom(const List& list) const;
    [[nodiscard]] bool mapChanged(const Map& map) const;
    // Whether the transaction held items back for a missing predecessor.
    [[nodiscard]] bool heldBack() const;

private:
    friend class Document;
    UpdateEvent(const Document& document, const Transaction& transaction)
        : m_document(document), m_transaction(transaction)
    {
    }

    const Document& m_document;
    const Transaction& m_transaction;
    mutable std::optional<QByteArray> m_update;
};

} // namespace hl::game::crdt
