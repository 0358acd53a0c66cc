#pragma once

#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace hl {
class Clock;
}

namespace hl::cards {

class CardDatabaseClient;
class CardPictureCache;
class DeckImporter;
class DeckStore;

// The services the card and deck views use, handed to QML by whoever builds the views (the game
// screen): the card database client, the picture cache, the clock (for the search delay), the
// deck store and importer, and the open-address service. It owns none of them; they outlive it.
class CardServices : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the program")

public:
    using OpenAddress = std::function<bool(const QUrl&)>;

    struct Parts {
        CardDatabaseClient& cards;
        CardPictureCache& pictures;
        Clock& clock;
        DeckStore* decks = nullptr;
        DeckImporter* importer = nullptr;
        OpenAddress openAddress;
    };

    explicit CardServices(Parts parts, QObject* parent = nullptr);

    [[nodiscard]] CardDatabaseClient& cards() const { return m_parts.cards; }
    [[nodiscard]] CardPictureCache& pictures() const { return m_parts.pictures; }
    [[nodiscard]] Clock& clock() const { return m_parts.clock; }
    [[nodiscard]] DeckStore* decks() const { return m_parts.decks; }
    [[nodiscard]] DeckImporter* importer() const { return m_parts.importer; }
    // False when the address is not opened (no service, or an address it refuses).
    bool openAddress(const QUrl& url) const;

private:
    Parts m_parts;
};

} // namespace hl::cards
