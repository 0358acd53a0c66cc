#pragma once

#include "core/emitter.h"
#include "game/gamestate.h"
#include "panelvalues.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <map>
#include <memory>
#include <optional>

namespace hl::game {
class GameDocument;
}
namespace hl::cards {
class CardServices;
}

namespace hl::seat {

// One player's numbers for that player's tile (the life panel, the details popover and the
// commander and board mana badges), read from the game document's snapshot and kept in step
// with it, and the controls that change them. Nothing is kept here but what the popover shows
// while it is open (the removal confirmation): every change is an event pushed to the document.
//
// Made in C++ by whoever builds the tiles (uncreatable in QML), with the document, the tile's
// player id and the card services (null: the commander badges show names only). GUI thread
// only; the document and the services must outlive it.
//
// Rows for the popover are lists of maps:
// - damageRows: {source, slot, seat, colour, label, value}
// - counterRows: {key ("poison", "energy", "experience", "rad"), label, value}
// - taxRows: {slot, label, value}
// - chips: {kind ("poison", "damage", "tax"), text, colour, tip}, only those shown, in order
// - commanderBadges: {name, slot, loaded, pips (see pipMaps), tip}
// - manaPips: {letter, colour, count}
class PlayerPanelModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the table with its game document")

    Q_PROPERTY(QString playerId READ playerId CONSTANT)
    Q_PROPERTY(bool present READ present NOTIFY changed)
    Q_PROPERTY(bool own READ own CONSTANT)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(int seat READ seat NOTIFY changed)
    Q_PROPERTY(double life READ life NOTIFY changed)
    Q_PROPERTY(QString lifeLevel READ lifeLevel NOTIFY changed)
    Q_PROPERTY(QVariantList chips READ chips NOTIFY chipsChanged)
    Q_PROPERTY(bool detailsOpen READ detailsOpen WRITE setDetailsOpen NOTIFY detailsOpenChanged)
    Q_PROPERTY(QString detailsTitle READ detailsTitle NOTIFY changed)
    Q_PROPERTY(bool noOpponents READ noOpponents NOTIFY changed)
    Q_PROPERTY(QVariantList damageRows READ damageRows NOTIFY damageRowsChanged)
    Q_PROPERTY(QVariantList counterRows READ counterRows NOTIFY counterRowsChanged)
    Q_PROPERTY(QVariantList taxRows READ taxRows NOTIFY taxRowsChanged)
    Q_PROPERTY(QString taxHint READ taxHint NOTIFY changed)
    Q_PROPERTY(QString monarchText READ monarchText NOTIFY changed)
    Q_PROPERTY(QString initiativeText READ initiativeText NOTIFY changed)
    Q_PROPERTY(bool isMonarch READ isMonarch NOTIFY changed)
    Q_PROPERTY(bool hasInitiative READ hasInitiative NOTIFY changed)
    // The Table section: shown on other players' tiles.
    Q_PROPERTY(bool showTable READ showTable CONSTANT)
    Q_PROPERTY(bool voteOpen READ voteOpen NOTIFY changed)
    Q_PROPERTY(QString voteHint READ voteHint NOTIFY changed)
    Q_PROPERTY(bool voted READ voted NOTIFY changed)
    Q_PROPERTY(QString voteButtonText READ voteButtonText NOTIFY changed)
    Q_PROPERTY(bool confirming READ confirming NOTIFY changed)
    // The own commanders: shown on the own tile.
    Q_PROPERTY(bool showOwnCommanders READ showOwnCommanders CONSTANT)
    Q_PROPERTY(QString ownCommandersHeading READ ownCommandersHeading NOTIFY changed)
    Q_PROPERTY(QStringList commanders READ commanders NOTIFY commandersChanged)
    Q_PROPERTY(bool showSearch READ showSearch NOTIFY changed)
    Q_PROPERTY(QString searchPlaceholder READ searchPlaceholder NOTIFY changed)
    Q_PROPERTY(QVariantList commanderBadges READ commanderBadges NOTIFY commanderBadgesChanged)
    // The board mana badge: shown when the player has a tracked board.
    Q_PROPERTY(bool hasBoard READ hasBoard NOTIFY manaChanged)
    Q_PROPERTY(double manaTotal READ manaTotal NOTIFY manaChanged)
    Q_PROPERTY(QVariantList manaPips READ manaPips NOTIFY manaChanged)
    Q_PROPERTY(QString manaTip READ manaTip NOTIFY manaChanged)

public:
    PlayerPanelModel(game::GameDocument& document, QString playerId, cards::CardServices* services,
                     QObject* parent = nullptr);
    ~PlayerPanelModel() override;

    [[nodiscard]] const QString& playerId() const { return m_playerId; }
    [[nodiscard]] bool present() const { return m_player != nullptr; }
    [[nodiscard]] bool own() const { return m_own; }
    [[nodiscard]] QString name() const;
    [[nodiscard]] int seat() const;
    [[nodiscard]] double life() const;
    // "danger" at 0 or less, "warning" at 10 or less, else "".
    [[nodiscard]] QString lifeLevel() const;
    [[nodiscard]] const QVariantList& chips() const { return m_chips; }
    [[nodiscard]] bool detailsOpen() const { return m_detailsOpen; }
    // Closing clears the removal confirmation.
    void setDetailsOpen(bool open);
    [[nodiscard]] QString detailsTitle() const;
    [[nodiscard]] bool noOpponents() const;
    [[nodiscard]] const QVariantList& damageRows() const { return m_damageRows; }
    [[nodiscard]] const QVariantList& counterRows() const { return m_counterRows; }
    [[nodiscard]] const QVariantList& taxRows() const { return m_taxRows; }
    [[nodiscard]] QString taxHint() const;
    [[nodiscard]] bool isMonarch() const;
    [[nodiscard]] bool hasInitiative() const;
    [[nodiscard]] QString monarchText() const;
    [[nodiscard]] QString initiativeText() const;
    [[nodiscard]] bool showTable() const { return !m_own; }
    [[nodiscard]] bool showOwnCommanders() const { return m_own; }
    [[nodiscard]] bool voteOpen() const;
    [[nodiscard]] QString voteHint() const;
    [[nodiscard]] bool voted() const;
    [[nodiscard]] QString voteButtonText() const;
    [[nodiscard]] bool confirming() const { return m_confirming; }
    [[nodiscard]] QString ownCommandersHeading() const;
    [[nodiscard]] QStringList commanders() const;
    [[nodiscard]] bool showSearch() const;
    [[nodiscard]] QString searchPlaceholder() const;
    [[nodiscard]] const QVariantList& commanderBadges() const { return m_commanderBadges; }
    [[nodiscard]] bool hasBoard() const { return m_board.has_value(); }
    [[nodiscard]] double manaTotal() const { return m_board ? m_board->total : 0; }
    [[nodiscard]] QVariantList manaPips() const;
    [[nodiscard]] QString manaTip() const;

    // Each appends one event for this player; `delta` is the change, never the new value.
    Q_INVOKABLE void changeLife(int delta);
    // A wheel turn over the life value: up (a positive angle) adds 1, anything else takes 1.
    Q_INVOKABLE void wheelLife(int angleDeltaY);
    Q_INVOKABLE void changePoison(int delta);
    Q_INVOKABLE void changeCommanderDamage(const QString& source, int slot, int delta);
    // key: "energy", "experience" or "rad"; "poison" also goes to changePoison.
    Q_INVOKABLE void changeCounter(const QString& key, int delta);
    Q_INVOKABLE void changeTax(int slot, int delta);
    // Makes the player the monarch, or removes the monarch when it is this player.
    Q_INVOKABLE void toggleMonarch();
    Q_INVOKABLE void toggleInitiative();
    // The removal vote: agree to an open one, or ask, start or cancel a new one.
    Q_INVOKABLE void vote();
    Q_INVOKABLE void askRemoval();
    Q_INVOKABLE void startVote();
    Q_INVOKABLE void cancelRemoval();
    // The own commanders: the picked name added at the end, or the one at `index` taken out.
    Q_INVOKABLE void addCommander(const QString& name);
    Q_INVOKABLE void removeCommander(int index);

Q_SIGNALS:
    // The single values; each list has its own signal, sent only when the list changed, so
    // that views keep their rows while other numbers move.
    void changed();
    void detailsOpenChanged();
    void chipsChanged();
    void damageRowsChanged();
    void counterRowsChanged();
    void taxRowsChanged();
    void commandersChanged();
    void commanderBadgesChanged();
    void manaChanged();

private:
    void refresh();
    // Recomputes the lists and signals those that changed.
    void updateLists();
    [[nodiscard]] QVariantList computeChips() const;
    [[nodiscard]] QVariantList computeDamageRows() const;
    [[nodiscard]] QVariantList computeCounterRows() const;
    [[nodiscard]] QVariantList computeTaxRows() const;
    [[nodiscard]] QVariantList computeCommanderBadges() const;
    void lookUpCommanders();
    void push(const QJsonObject& event);

    game::GameDocument& m_document;
    const QString m_playerId;
    QPointer<cards::CardServices> m_services;
    const bool m_own;
    std::shared_ptr<const game::GameState> m_state;
    const game::PlayerState* m_player = nullptr;
    bool m_detailsOpen = false;
    bool m_confirming = false;
    // Commander cards by name: a record once found, nothing after a failed lookup; absent while
    // the lookup is pending.
    std::map<QString, std::optional<QJsonObject>> m_cards;
    std::map<QString, bool> m_asked;
    QVariantList m_chips;
    QVariantList m_damageRows;
    QVariantList m_counterRows;
    QVariantList m_taxRows;
    QStringList m_commanders;
    QVariantList m_commanderBadges;
    std::optional<BoardMana> m_board;
    Unsubscribe m_off;
};

} // namespace hl::seat
