/*
 * Keeps one list's items in order as pointers to items the document owns. Reads decode an item's
 * bytes anew on each call, and writes go through the document's transaction.
 */
#include "game/crdt/list.h"

#include "game/crdt/document.h"
#include "game/crdt/jsondecoderv1.h"
#include "game/crdt/jsonencoderv1.h"

namespace hl::game::crdt {

List::List(Document& document, QString name, QByteArray utf8Name)
    : m_document(document), m_name(std::move(name)), m_utf8Name(std::move(utf8Name))
{
}

QJsonValue List::at(qsizetype index) const
{
    const QByteArrayView bytes = bytesAt(index);
    return JsonDecoderV1::decode(bytes.data(), bytes.size());
}

ItemId List::idAt(qsizetype index) const
{
    Q_ASSERT(index >= 0 && index < size());
    return m_order[size_t(index)]->id;
}

QByteArrayView List::bytesAt(qsizetype index) const
{
    Q_ASSERT(index >= 0 && index < size());
    return m_document.valueOf(*m_order[size_t(index)]);
}

QJsonArray List::toJson() const
{
    QJsonArray out;
    for (qsizetype i = 0; i < size(); ++i)
        out.append(at(i));
    return out;
}

// Encoding happens inside change(), so after destroy() a push does not even encode its value.
void List::push(const QJsonValue& value)
{
    m_document.change([&] { m_document.pushLocal(*this, JsonEncoderV1::encode(value)); });
}

// Each item from position on gets a new index: inserting at 1 among three items moves the old 1
// and 2 to 2 and 3. Appending touches only the new item.
void List::insert(qsizetype position, Item* item)
{
    m_order.insert(m_order.begin() + position, item);
    for (size_t i = size_t(position); i < m_order.size(); ++i)
        m_order[i]->index = qsizetype(i);
}

} // namespace hl::game::crdt
