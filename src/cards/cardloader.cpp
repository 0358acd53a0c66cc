/*
 * Turns each change of service, id or name into one asynchronous card lookup and publishes its
 * outcome through resultChanged. The setters and load() store the new values, announce them and
 * end in lookUp(), which numbers the request with m_generation so that only the latest one may
 * fill in the card or the error.
 */
#include "cards/cardloader.h"

#include "cards/carddatabaseclient.h"
#include "cards/cardservices.h"

namespace hl::cards {

CardLoader::CardLoader(QObject* parent) : QObject(parent) { }

void CardLoader::setServices(CardServices* services)
{
    if (services == m_services)
        return;
    m_services = services;
    Q_EMIT servicesChanged();
    lookUp();
}

void CardLoader::setCardId(const QString& id)
{
    if (id == m_cardId)
        return;
    m_cardId = id;
    Q_EMIT cardIdChanged();
    lookUp();
}

void CardLoader::setCardName(const QString& name)
{
    if (name == m_cardName)
        return;
    m_cardName = name;
    Q_EMIT cardNameChanged();
    lookUp();
}

void CardLoader::load(const QString& id, const QString& name)
{
    // Both values are stored before either signal goes out, so a slot on cardIdChanged already
    // reads the matching name, and the pair costs one lookup where two setter calls would start
    // two.
    const bool idChanged = id != m_cardId;
    const bool nameChanged = name != m_cardName;
    m_cardId = id;
    m_cardName = name;
    if (idChanged)
        Q_EMIT cardIdChanged();
    if (nameChanged)
        Q_EMIT cardNameChanged();
    lookUp();
}

void CardLoader::lookUp()
{
    // Raised even when nothing is left to look up, so clearing the id also disowns a pending
    // answer: the reply to lookup 4 finds the counter at 5 and returns.
    const quint64 generation = ++m_generation;
    m_card = {};
    m_error.clear();
    m_pending = m_services && (!m_cardId.isEmpty() || !m_cardName.isEmpty());
    Q_EMIT resultChanged();
    if (!m_pending)
        return;
    const auto done = [this, generation](const Answer<QJsonObject>& answer) {
        if (generation != m_generation)
            return;
        m_pending = false;
        if (answer.ok())
            m_card = *answer.value;
        else
            m_error = answer.error;
        Q_EMIT resultChanged();
    };
    if (!m_cardId.isEmpty())
        m_services->cards().cardById(m_cardId, this, done);
    else
        m_services->cards().cardByName(m_cardName, this, done);
}

} // namespace hl::cards
