#pragma once

#include "cards/answer.h"
#include "cards/decklink.h"
#include "cards/decklist.h"
#include "core/hosthttp.h"
#include "core/lifetime.h"

#include <QJsonValue>
#include <QPointer>
#include <QUrl>

#include <memory>
#include <variant>

namespace hl {
class Clock;
} // namespace hl

namespace hl::cards {

// A deck as a deck service keeps it: its name and its entries, in the service's order and not
// merged.
struct ServiceDeck {
    QString name;
    ParsedDeck deck;
};

// Reads decks from Archidekt and Moxfield through the host's HTTP service (which admits only their
// APIs). Failures arrive as the texts the import form shows: the services' own refusals as they
// are, everything else (network, refusal by the HTTP service, an answer of the wrong shape) wrapped
// in "Couldn't read that deck from here (…)".
class DeckServiceClient {
public:
    // A stalled answer fails after this long.
    static constexpr qint64 kTimeoutMs = 30000;

    // Where the services' APIs are. A stand-in (the card fixture server, for trying deck links
    // without internet) can be named at start in these environment variables.
    static constexpr const char* kArchidektVariable = "HEARTHLARK_ARCHIDEKT_URL";
    static constexpr const char* kMoxfieldVariable = "HEARTHLARK_MOXFIELD_URL";

    struct Config {
        QUrl archidektApi = QUrl(QStringLiteral("https://archidekt.com"));
        QUrl moxfieldApi = QUrl(QStringLiteral("https://api2.moxfield.com"));

        // The default addresses, each replaced by its environment variable when that holds an
        // http or https address with a host and no user info.
        [[nodiscard]] static Config fromEnvironment();
        // What the host's HTTP service must admit for these APIs: its deck scope, and for an API
        // elsewhere only that origin's deck path under the configured address.
        [[nodiscard]] QList<HttpScopePattern> scope() const;
    };

    // With the addresses from the environment; `http` must admit Config::fromEnvironment().scope().
    DeckServiceClient(HostHttp& http, Clock& clock);
    DeckServiceClient(HostHttp& http, Clock& clock, Config config);
    ~DeckServiceClient();

    [[nodiscard]] QUrl deckAddress(const DeckLink& link) const;

    // GET the deck with Accept: application/json. Answers on the GUI thread after the call returns,
    // never once `context` (when given) or this client is gone.
    void fetch(const DeckLink& link, const QObject* context, Callback<ServiceDeck> done);

    // The deck of a service's JSON answer, or why it is not one (a short reason, unwrapped).
    [[nodiscard]] static std::variant<ServiceDeck, QString> readArchidekt(const QJsonValue& answer);
    // Moxfield keeps a board's cards in an object keyed by card: read from the text itself, so the
    // cards come in the answer's order.
    [[nodiscard]] static std::variant<ServiceDeck, QString> readMoxfield(QByteArrayView answer);

private:
    HostHttp& m_http;
    Clock& m_clock;
    Config m_config;
    Lifetime m_lifetime;
};

} // namespace hl::cards
