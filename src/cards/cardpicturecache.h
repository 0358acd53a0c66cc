#pragma once

#include "cards/answer.h"
#include "core/emitter.h"
#include "core/lifetime.h"

#include <QByteArray>
#include <QPointer>
#include <QString>

#include <map>
#include <memory>
#include <vector>

class QNetworkAccessManager;

namespace hl::cards {

// The encoded bytes of card pictures (the addresses found in card objects), fetched once and kept
// for the whole run. Fetches are not paced: pictures come from the service's image host, not its
// API. Only http and https addresses are fetched, so an address in a card object cannot make the
// program read local files. A failed fetch is forgotten so a later view asks again.
// GUI thread only.
class CardPictureCache : public Emitter {
public:
    Event<QString> fetchStarted; // the address

    // A picture larger than this is refused rather than kept.
    static constexpr qint64 kMaxBytes = 16 * 1024 * 1024;

    explicit CardPictureCache(QNetworkAccessManager& network);
    ~CardPictureCache() override;

    // The bytes of the picture, after the call returns; never once `context` (when given) or the
    // cache is gone.
    void fetch(const QString& address, const QObject* context, Callback<QByteArray> done);

    [[nodiscard]] static bool isFetchable(const QString& address);
    [[nodiscard]] int cachedPictures() const;

private:
    struct Entry;
    void finish(const QString& address, const std::shared_ptr<Entry>& entry, const Answer<QByteArray>& answer);

    QNetworkAccessManager& m_network;
    std::map<QString, std::shared_ptr<Entry>> m_entries;
    Lifetime m_lifetime;
};

} // namespace hl::cards
