#pragma once

#include "recognition/tracker/trackingsection.h"

#include "cards/cardloader.h"
#include "cards/cardservices.h"
#include "recognition/identifyflow.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace hl::recognition {

// The rules and texts of the IdentifyPanel for the open identification: the heading, the waiting
// line with its progress, the error, the confidence badge, the card shown (the picked card, else
// the selected candidate fetched by id, or by name when the title reading named it without an id),
// the other matches, the search to correct it and the footer. The game screen hands it the state
// and acts on `closeRequested`, `share` and `shareTo`.
class IdentifyPanelModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the game screen")

    Q_PROPERTY(bool open READ isOpen NOTIFY changed)
    Q_PROPERTY(QString label READ label CONSTANT)
    Q_PROPERTY(QString closeText READ closeText CONSTANT)
    Q_PROPERTY(QString heading READ heading NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(bool waiting READ waiting NOTIFY changed)
    Q_PROPERTY(QString waitingText READ waitingText NOTIFY changed)
    Q_PROPERTY(bool waitingFailed READ waitingFailed NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(int progressPercent READ progressPercent NOTIFY changed)
    Q_PROPERTY(QString hint READ hint CONSTANT)
    Q_PROPERTY(bool hasCard READ hasCard NOTIFY changed)
    Q_PROPERTY(QString badgeText READ badgeText NOTIFY changed)
    Q_PROPERTY(bool badgeSure READ badgeSure NOTIFY changed)
    Q_PROPERTY(QJsonObject card READ card NOTIFY changed)
    Q_PROPERTY(bool canShow READ canShow NOTIFY changed)
    Q_PROPERTY(QString showToTableText READ showToTableText CONSTANT)
    Q_PROPERTY(bool searchVisible READ searchVisible NOTIFY changed)
    Q_PROPERTY(QString searchPlaceholder READ searchPlaceholder NOTIFY changed)
    Q_PROPERTY(QString searchError READ searchError NOTIFY changed)
    Q_PROPERTY(bool showCandidates READ showCandidates NOTIFY changed)
    Q_PROPERTY(QString otherMatchesText READ otherMatchesText CONSTANT)
    // [{name, detail, selected}] in the result's order.
    Q_PROPERTY(QVariantList candidates READ candidates NOTIFY changed)
    Q_PROPERTY(QString footer READ footer NOTIFY changed)
    Q_PROPERTY(QJsonArray players READ players NOTIFY playersChanged)
    Q_PROPERTY(hl::cards::CardServices* services READ services CONSTANT)
    // Card tracking: shown when the owner publishes a tracked board and the panel has a card or an
    // error; the line and the corrections offered ({text, tooltip, primary}).
    Q_PROPERTY(bool hasTracking READ hasTracking NOTIFY changed)
    Q_PROPERTY(QString trackingTitle READ trackingTitle CONSTANT)
    Q_PROPERTY(QString trackingLine READ trackingLine NOTIFY changed)
    Q_PROPERTY(QVariantList trackingOffers READ trackingOffers NOTIFY changed)

public:
    explicit IdentifyPanelModel(cards::CardServices* services, QObject* parent = nullptr);

    // The open identification, or none to close the panel. A new token resets the selection to
    // the first candidate and clears the pick and the search error.
    void setState(const std::optional<IdentifyState>& state);
    // The owner's published TrackedBoard, or none when the owner has none.
    void setTrackedBoard(const std::optional<QJsonObject>& board);
    [[nodiscard]] bool hasTracking() const;
    [[nodiscard]] static QString trackingTitle() { return QStringLiteral("Card tracking"); }
    [[nodiscard]] QString trackingLine() const;
    [[nodiscard]] QVariantList trackingOffers() const;
    // Sends the correction offered at `index` (trackingRequested).
    Q_INVOKABLE void applyTracking(int index);
    void setPlayers(const QJsonArray& players);

    [[nodiscard]] bool isOpen() const { return m_state.has_value(); }
    [[nodiscard]] static QString label() { return QStringLiteral("Identified card"); }
    [[nodiscard]] static QString closeText() { return QStringLiteral("Close"); }
    [[nodiscard]] QString heading() const;
    [[nodiscard]] QString errorText() const;
    [[nodiscard]] bool waiting() const;
    [[nodiscard]] QString waitingText() const;
    [[nodiscard]] bool waitingFailed() const;
    [[nodiscard]] bool loading() const;
    [[nodiscard]] int progressPercent() const;
    [[nodiscard]] static QString hint() { return QStringLiteral("This only happens the first time."); }
    [[nodiscard]] bool hasCard() const;
    [[nodiscard]] QString badgeText() const;
    [[nodiscard]] bool badgeSure() const;
    [[nodiscard]] QJsonObject card() const;
    [[nodiscard]] bool canShow() const { return !card().isEmpty(); }
    [[nodiscard]] static QString showToTableText() { return QStringLiteral("Show to table"); }
    [[nodiscard]] bool searchVisible() const;
    [[nodiscard]] QString searchPlaceholder() const;
    [[nodiscard]] QString searchError() const { return m_searchError; }
    [[nodiscard]] bool showCandidates() const;
    [[nodiscard]] static QString otherMatchesText() { return QStringLiteral("Other matches"); }
    [[nodiscard]] QVariantList candidates() const;
    [[nodiscard]] QString footer() const;
    [[nodiscard]] QJsonArray players() const { return m_players; }
    [[nodiscard]] cards::CardServices* services() const { return m_services; }
    [[nodiscard]] int selected() const { return m_selected; }
    [[nodiscard]] bool picked() const { return !m_picked.isEmpty(); }

    Q_INVOKABLE void close() { Q_EMIT closeRequested(); }
    // Selects that candidate and drops the pick.
    Q_INVOKABLE void select(int index);
    // A name chosen in the search box: fetched by name; the card becomes the pick once it came.
    Q_INVOKABLE void pickName(const QString& name);
    Q_INVOKABLE void showToTable();
    Q_INVOKABLE void showTo(const QJsonObject& player);

    [[nodiscard]] static QString finderLabel(Finder finder);

Q_SIGNALS:
    void changed();
    void playersChanged();
    void closeRequested();
    void share(const QJsonObject& card);
    void shareTo(const QJsonObject& card, const QJsonObject& player);
    // A correction for the owner's tracking; `closes` when the panel should close with it.
    void trackingRequested(const QString& owner, const QJsonObject& edit, const QString& successToast, bool closes);

private:
    void loadSelected();
    [[nodiscard]] std::optional<TrackingSection> tracking() const;
    void onPickLoaded();

    QPointer<cards::CardServices> m_services;
    std::optional<IdentifyState> m_state;
    int m_selected = 0;
    QJsonObject m_picked;
    QString m_searchError;
    QJsonArray m_players;
    std::optional<QJsonObject> m_board;
    cards::CardLoader m_candidateLoader;
    cards::CardLoader m_pickLoader;
};

} // namespace hl::recognition
