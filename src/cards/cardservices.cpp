/*
 * Holds the services handed to it, and opens an address only if it is openable and an opener was
 * given.
 */
#include "cards/cardservices.h"

#include "core/hosthttp.h"

namespace hl::cards {

CardServices::CardServices(Parts parts, QObject* parent) : QObject(parent), m_parts(std::move(parts)) { }

bool CardServices::openAddress(const QUrl& url) const
{
    return isOpenableAddress(url) && m_parts.openAddress && m_parts.openAddress(url);
}

} // namespace hl::cards
