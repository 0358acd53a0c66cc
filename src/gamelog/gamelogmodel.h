#pragma once

#include "core/emitter.h"
#include "core/keyvaluestore.h"
#include "core/persistedsetting.h"
#include "game/gamedocument.h"
#include "game/gamestate.h"
#include "gamelog/logrichtext.h"

#include <QAbstractListModel>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <vector>

namespace hl::gamelog {

// The game log as the "Game log" tab lists it: one row per shown line of the game state's log,
// its sentence built as styled text when the view first asks for it and kept until the line
// changes. Follows the game document: on every change only the lines that were added, changed
// or removed are reported. The model changes nothing in the game: card links and deletions go to
// the callbacks the game screen sets.
class GameLogModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The game screen makes the game log model")

    // The game's log has no line at all.
    Q_PROPERTY(bool empty READ empty NOTIFY summaryChanged)
    // Lines made by card tracking, shown or not.
    Q_PROPERTY(int trackingCount READ trackingCount NOTIFY summaryChanged)
    // Tracking lines are hidden; kept in the local store.
    Q_PROPERTY(bool hideTracking READ hideTracking WRITE setHideTracking NOTIFY summaryChanged)
    // The log has lines and every one of them is hidden.
    Q_PROPERTY(bool allHidden READ allHidden NOTIFY summaryChanged)
    // Shown lines.
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    // A delete callback is set.
    Q_PROPERTY(bool canDelete READ canDelete NOTIFY canDeleteChanged)
    Q_PROPERTY(QString toggleText READ toggleText NOTIFY summaryChanged)
    Q_PROPERTY(QString toggleTooltip READ toggleTooltip NOTIFY summaryChanged)
    Q_PROPERTY(QString emptyHint READ emptyHint CONSTANT)
    Q_PROPERTY(QString allHiddenHint READ allHiddenHint CONSTANT)
    Q_PROPERTY(QString deleteText READ deleteText CONSTANT)
    Q_PROPERTY(QString deleteTooltip READ deleteTooltip CONSTANT)

public:
    enum Role {
        TimeRole = Qt::UserRole + 1, // "timeText": two-digit hour and minute
        SentenceRole,                // "sentence": styled text
        DeletableRole,               // "deletable"
        PrivateRole,                 // "privateLine": a card shown to chosen players only
        TrackingRole,                // "tracking"
    };
    Q_ENUM(Role)

    using CardHandler = std::function<void(const std::optional<QString>& cardId, const QString& name)>;
    using DeleteHandler = std::function<void(const game::LogEntry& entry)>;

    // `ownId` is the own peer id; `local` the local store that keeps `log-hide-tracking`.
    GameLogModel(game::GameDocument& game, QString ownId, KeyValueStore& local, QObject* parent = nullptr);
    ~GameLogModel() override;

    void setOnCard(CardHandler handler);
    void setOnDelete(DeleteHandler handler);

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    [[nodiscard]] bool empty() const { return m_logEmpty; }
    [[nodiscard]] int trackingCount() const { return m_trackingCount; }
    [[nodiscard]] bool hideTracking() const { return m_hideTracking; }
    void setHideTracking(bool hide);
    [[nodiscard]] bool allHidden() const { return !m_logEmpty && m_rows.empty(); }
    [[nodiscard]] int count() const { return int(m_rows.size()); }
    [[nodiscard]] bool canDelete() const { return bool(m_onDelete); }
    [[nodiscard]] QString toggleText() const;
    [[nodiscard]] QString toggleTooltip() const;
    [[nodiscard]] QString emptyHint() const;
    [[nodiscard]] QString allHiddenHint() const;
    [[nodiscard]] QString deleteText() const;
    [[nodiscard]] QString deleteTooltip() const;

    // The entry of a shown row, or null.
    [[nodiscard]] const game::LogEntry* entryAt(int row) const;

    // A card link of a sentence was clicked: hands its card to the card callback.
    Q_INVOKABLE void activateLink(const QString& link);
    // Hands the row's line to the delete callback, when the line may be deleted.
    Q_INVOKABLE void deleteLine(int row);

Q_SIGNALS:
    void summaryChanged();
    void countChanged();
    void canDeleteChanged();

private:
    struct Row {
        game::LogEntry entry;
        bool tracking = false;
        // Built when first asked for; dropped when the line changes.
        mutable std::optional<QString> sentence;
        mutable std::optional<QString> time;
    };

    void refresh();
    // Brings the rows in line with `shown`, reporting only what differs.
    void update(const std::vector<const game::LogEntry*>& shown);
    void emitChanged(std::vector<int>& rows);

    game::GameDocument& m_game;
    QString m_ownId;
    PersistedSetting m_hideSetting;
    bool m_hideTracking = false;
    LogPalette m_palette;
    CardHandler m_onCard;
    DeleteHandler m_onDelete;
    Unsubscribe m_unsubscribe;

    // The players, names and events the sentences read; the log itself lives in the rows.
    game::GameState m_people;
    std::vector<Row> m_rows;
    bool m_logEmpty = true;
    int m_trackingCount = 0;
};

} // namespace hl::gamelog
