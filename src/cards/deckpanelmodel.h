#pragma once

#include "cards/cardservices.h"
#include "cards/recordlistmodel.h"
#include "core/emitter.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <QUrl>

namespace hl::cards {


// The rules of the DeckPanel: the import form (shown while there is no deck, or after "Replace
// deck…") and the summary of the stored deck, with the only-deck switch, the commanders and the
// list of cards. The deck and the switch live in the services' DeckStore; setting the deck's
// commanders as the player's own is reported through `commandersRequested`, a finished import
// through `imported`.
//
// `entries` roles: `name`, `count` (number), `countText` ("2× ", empty for one), `commander` (flag).
class DeckPanelModel : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(hl::cards::CardServices* services READ services WRITE setServices NOTIFY servicesChanged)
    Q_PROPERTY(QStringList ownCommanders READ ownCommanders WRITE setOwnCommanders NOTIFY ownCommandersChanged)

    Q_PROPERTY(bool hasDeck READ hasDeck NOTIFY deckChanged)
    Q_PROPERTY(bool formOpen READ formOpen NOTIFY formChanged)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(bool importing READ importing NOTIFY formChanged)
    Q_PROPERTY(QString error READ error NOTIFY formChanged)
    Q_PROPERTY(QString importButtonText READ importButtonText NOTIFY formChanged)
    Q_PROPERTY(bool canImport READ canImport NOTIFY formChanged)
    Q_PROPERTY(bool showCancel READ showCancel NOTIFY formChanged)

    Q_PROPERTY(QString deckName READ deckName NOTIFY deckChanged)
    Q_PROPERTY(QString deckSource READ deckSource NOTIFY deckChanged)
    Q_PROPERTY(QString summary READ summary NOTIFY deckChanged)
    Q_PROPERTY(bool deckOnly READ deckOnly WRITE setDeckOnly NOTIFY deckOnlyChanged)
    Q_PROPERTY(QString deckOnlyHint READ deckOnlyHint NOTIFY deckChanged)
    Q_PROPERTY(bool hasCommanders READ hasCommanders NOTIFY deckChanged)
    Q_PROPERTY(QString commandersText READ commandersText NOTIFY deckChanged)
    Q_PROPERTY(bool commandersAreMine READ commandersAreMine NOTIFY commandersStateChanged)
    Q_PROPERTY(QString setCommandersText READ setCommandersText NOTIFY commandersStateChanged)
    Q_PROPERTY(bool cardsOpen READ cardsOpen NOTIFY cardsOpenChanged)
    Q_PROPERTY(hl::cards::RecordListModel* entries READ entries CONSTANT)

    Q_PROPERTY(QString hint READ hint CONSTANT)
    Q_PROPERTY(QString placeholder READ placeholder CONSTANT)
    Q_PROPERTY(QString moxfieldHint READ moxfieldHint CONSTANT)
    Q_PROPERTY(QString cancelText READ cancelText CONSTANT)
    Q_PROPERTY(QString deckOnlyText READ deckOnlyText CONSTANT)
    Q_PROPERTY(QString cardsText READ cardsText CONSTANT)
    Q_PROPERTY(QString commanderMark READ commanderMark CONSTANT)
    Q_PROPERTY(QString replaceText READ replaceText CONSTANT)
    Q_PROPERTY(QString removeText READ removeText CONSTANT)

public:
    // A dropped file larger than this is not read.
    static constexpr qint64 kMaxDroppedBytes = 1024 * 1024;

    explicit DeckPanelModel(QObject* parent = nullptr);
    ~DeckPanelModel() override;

    [[nodiscard]] CardServices* services() const { return m_services; }
    void setServices(CardServices* services);
    [[nodiscard]] QStringList ownCommanders() const { return m_ownCommanders; }
    void setOwnCommanders(const QStringList& names);

    [[nodiscard]] bool hasDeck() const;
    [[nodiscard]] bool formOpen() const { return !hasDeck() || m_replacing; }
    [[nodiscard]] QString text() const { return m_text; }
    void setText(const QString& text);
    [[nodiscard]] bool importing() const { return !m_progress.isEmpty(); }
    [[nodiscard]] QString error() const { return m_error; }
    [[nodiscard]] QString importButtonText() const;
    [[nodiscard]] bool canImport() const { return !importing() && !m_text.trimmed().isEmpty(); }
    [[nodiscard]] bool showCancel() const { return hasDeck(); }

    [[nodiscard]] QString deckName() const;
    [[nodiscard]] QString deckSource() const;
    [[nodiscard]] QString summary() const;
    [[nodiscard]] bool deckOnly() const;
    void setDeckOnly(bool on);
    [[nodiscard]] QString deckOnlyHint() const;
    [[nodiscard]] bool hasCommanders() const;
    [[nodiscard]] QString commandersText() const;
    // Every commander of the deck is already among the player's own.
    [[nodiscard]] bool commandersAreMine() const;
    [[nodiscard]] QString setCommandersText() const;
    [[nodiscard]] bool cardsOpen() const { return m_cardsOpen; }
    [[nodiscard]] RecordListModel* entries() { return &m_entries; }

    [[nodiscard]] static QString hint();
    [[nodiscard]] static QString placeholder();
    [[nodiscard]] static QString moxfieldHint();
    [[nodiscard]] static QString cancelText();
    [[nodiscard]] static QString deckOnlyText();
    [[nodiscard]] static QString cardsText();
    [[nodiscard]] static QString commanderMark();
    [[nodiscard]] static QString replaceText();
    [[nodiscard]] static QString removeText();

    Q_INVOKABLE void importDeck();
    // Imports the text of the first dropped file that is a local file.
    Q_INVOKABLE void importFiles(const QList<QUrl>& urls);
    Q_INVOKABLE void replaceDeck();
    Q_INVOKABLE void cancelReplace();
    Q_INVOKABLE void removeDeck();
    Q_INVOKABLE void setAsMyCommanders();
    Q_INVOKABLE void toggleCards();

Q_SIGNALS:
    void servicesChanged();
    void ownCommandersChanged();
    void deckChanged();
    void formChanged();
    void textChanged();
    void deckOnlyChanged();
    void commandersStateChanged();
    void cardsOpenChanged();
    // The player's commanders should become these (the deck's).
    void commandersRequested(const QStringList& names);
    // A new deck was stored: its name and its number of different cards.
    void imported(const QString& name, int differentCards);

private:
    void refreshDeck();
    void setProgress(const QString& text);
    void setError(const QString& text);

    QPointer<CardServices> m_services;
    Subscriptions m_subscriptions;
    QStringList m_ownCommanders;
    QString m_text;
    QString m_progress;
    QString m_error;
    bool m_replacing = false;
    bool m_cardsOpen = false;
    RecordListModel m_entries{{QStringLiteral("name"), QStringLiteral("count"), QStringLiteral("countText"), QStringLiteral("commander")}};
};

} // namespace hl::cards
