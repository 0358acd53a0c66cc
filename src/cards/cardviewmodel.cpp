/*
 * Picks out of a card's JSON record what a view displays. setCard() stores the record and its list
 * of faces, flip() moves the face index, and the text getters read the current face afresh on each
 * call, so no derived text can go stale. Because of that, whatever alters the face, the record or
 * the size has to emit faceChanged for the bindings to read again.
 */
#include "cards/cardviewmodel.h"

#include "cards/cardrecord.h"
#include "cards/cardservices.h"
#include "cards/cardtexts.h"

#include <QUrl>

namespace hl::cards {

CardViewModel::CardViewModel(QObject* parent) : QObject(parent) { }

void CardViewModel::setServices(CardServices* services)
{
    if (services == m_services)
        return;
    m_services = services;
    Q_EMIT servicesChanged();
}

void CardViewModel::setCard(const QJsonObject& card)
{
    if (card == m_card)
        return;
    // Compared before m_card is replaced. A fuller record of the same card keeps the face the user
    // flipped to; two records without an id count as the same card.
    const bool otherCard = cardText(card, QStringLiteral("id")) != cardText(m_card, QStringLiteral("id"));
    m_card = card;
    // An empty record gets no faces at all, which makes faceCount 0 and flip() do nothing.
    m_faces = card.isEmpty() ? QList<QJsonObject>() : cardFaces(card);
    if (otherCard)
        m_faceIndex = 0;
    Q_EMIT cardChanged();
    Q_EMIT faceChanged();
}

void CardViewModel::setLarge(bool large)
{
    if (large == m_large)
        return;
    m_large = large;
    Q_EMIT largeChanged();
    // `picture` depends on the size but is notified through faceChanged.
    Q_EMIT faceChanged();
}

void CardViewModel::flip()
{
    // Also keeps the modulo below from dividing by zero. With two faces the index goes 0, 1, 0.
    if (m_faces.isEmpty())
        return;
    m_faceIndex = (m_faceIndex + 1) % int(m_faces.size());
    Q_EMIT faceChanged();
}

QJsonObject CardViewModel::face() const
{
    if (m_faces.isEmpty())
        return {};
    // The index can be too high when a record with the same id arrives with fewer faces.
    return m_faceIndex < m_faces.size() ? m_faces.at(m_faceIndex) : m_faces.first();
}

QString CardViewModel::faceText(const QString& field) const
{
    return cardText(face(), field);
}

QString CardViewModel::picture() const
{
    const QString size = m_large ? kImageLarge : kImageNormal;
    const QString own = cardText(face().value(QStringLiteral("image_uris")).toObject(), size);
    // A two-sided card has pictures on each face, while other cards with several faces have one
    // picture on the card itself.
    return own.isEmpty() ? cardText(m_card.value(QStringLiteral("image_uris")).toObject(), size) : own;
}

QString CardViewModel::name() const { return faceText(QStringLiteral("name")); }
QString CardViewModel::manaCost() const { return faceText(QStringLiteral("mana_cost")); }
QString CardViewModel::typeLine() const { return faceText(QStringLiteral("type_line")); }
QString CardViewModel::oracleText() const { return faceText(QStringLiteral("oracle_text")); }

QString CardViewModel::stats() const
{
    const QString power = faceText(QStringLiteral("power"));
    // The test is on the text, so a power of "0" still counts and gives "0/1" for toughness 1.
    if (!power.isEmpty())
        return power + u'/' + faceText(QStringLiteral("toughness"));
    const QString loyalty = faceText(QStringLiteral("loyalty"));
    return loyalty.isEmpty() ? QString() : texts::loyalty(loyalty);
}

QString CardViewModel::printing() const
{
    const QString set = cardText(m_card, QStringLiteral("set_name"));
    const QString number = cardText(m_card, QStringLiteral("collector_number"));
    if (number.isEmpty())
        return set;
    return set + QStringLiteral(" · #") + number;
}

bool CardViewModel::hasScryfallPage() const
{
    return !cardText(m_card, QStringLiteral("scryfall_uri")).isEmpty();
}

QString CardViewModel::flipText() { return texts::flip(); }
QString CardViewModel::scryfallText() { return texts::scryfall(); }

bool CardViewModel::openScryfall()
{
    const QString address = cardText(m_card, QStringLiteral("scryfall_uri"));
    // The services pointer turns null when its object is destroyed, so it is tested on each call.
    return m_services && !address.isEmpty() && m_services->openAddress(QUrl(address));
}

} // namespace hl::cards
