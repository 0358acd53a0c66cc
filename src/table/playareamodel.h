#pragma once

#include "core/emitter.h"
#include "table/playareas.h"

#include <QAbstractListModel>
#include <QColor>
#include <QRectF>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace hl::table {

class PlayAreaStore;

// The own tile's play areas as the areas layer and the editing bar show them: one row per area of
// the current camera, in the order drawn, with its look; the mode the next box gets; and the
// editing intents. Every change goes through the store, and rows follow the store's list.
class PlayAreaModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the game screen")

    Q_PROPERTY(int count READ count NOTIFY countChanged)
    // At least one `include` area: while editing, everything outside them is veiled.
    Q_PROPERTY(bool veiled READ veiled NOTIFY includeRectsChanged)
    // The include areas' rectangles (QRectF, normalized), the holes in the veil.
    Q_PROPERTY(QVariantList includeRects READ includeRects NOTIFY includeRectsChanged)
    // The choice labels of the modes, in order, and the index of the one the next box gets.
    Q_PROPERTY(QStringList modeChoices READ modeChoices CONSTANT)
    Q_PROPERTY(int nextMode READ nextMode WRITE setNextMode NOTIFY nextModeChanged)
    // For the chosen mode: its drawing hint, the colour of the choice's text, and the look of the
    // box being dragged.
    Q_PROPERTY(QString hint READ hint NOTIFY nextModeChanged)
    Q_PROPERTY(QColor selectionColor READ selectionColor NOTIFY nextModeChanged)
    Q_PROPERTY(QColor nextBorder READ nextBorder NOTIFY nextModeChanged)
    Q_PROPERTY(QColor nextFill READ nextFill NOTIFY nextModeChanged)
    Q_PROPERTY(bool nextStriped READ nextStriped NOTIFY nextModeChanged)

public:
    enum Role {
        ModeRole = Qt::UserRole + 1, // "exclude", "include", ...
        RectRole,                    // QRectF, normalized, as shown
        LabelRole,                   // the area label
        ZoneRole,                    // a zone mode: labelled also outside editing
        BorderRole,                  // outside editing (dashed)
        EditingBorderRole,
        FillRole,
        EditingFillRole,
        StripedRole,
        LabelColorRole,
    };
    Q_ENUM(Role)

    // The store must outlive the model.
    explicit PlayAreaModel(PlayAreaStore& store, QObject* parent = nullptr);
    ~PlayAreaModel() override;

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    [[nodiscard]] int count() const { return int(m_rows.size()); }
    [[nodiscard]] bool veiled() const;
    [[nodiscard]] QVariantList includeRects() const;
    [[nodiscard]] QStringList modeChoices() const;
    [[nodiscard]] int nextMode() const { return m_nextMode; }
    void setNextMode(int index);
    [[nodiscard]] QString hint() const;
    [[nodiscard]] QColor selectionColor() const;
    [[nodiscard]] QColor nextBorder() const;
    [[nodiscard]] QColor nextFill() const;
    [[nodiscard]] bool nextStriped() const;

    // A drawn box [x0, y0, x1, y1]: appended with the next mode when wider and taller than
    // kMinAreaSize. True when it was added.
    Q_INVOKABLE bool add(const QVariantList& rect);
    Q_INVOKABLE void remove(int row);
    Q_INVOKABLE void clear();

Q_SIGNALS:
    void countChanged();
    void includeRectsChanged();
    void nextModeChanged();

private:
    void follow();
    [[nodiscard]] const AreaModeStyle& nextStyle() const;

    PlayAreaStore& m_store;
    PlayAreas m_rows;
    int m_nextMode = 0;
    Subscriptions m_subscriptions;
};

} // namespace hl::table
