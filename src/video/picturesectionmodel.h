#pragma once

#include "core/emitter.h"
#include "video/mediasession.h"
#include "video/picturecontrols.h"

#include <QAbstractListModel>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace hl::video {

// The sliders the "Picture" section shows, in the fixed order of the controls. Roles: name, label,
// minimum, maximum, step, value, valueText. A moved slider changes only its row's value, so a
// slider being dragged is never rebuilt under the pointer.
class PictureSliderList : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("part of the picture section")

public:
    enum Role { NameRole = Qt::UserRole + 1, LabelRole, MinimumRole, MaximumRole, StepRole, ValueRole, ValueTextRole };

    struct Slider {
        QString name;
        picture::Capabilities::Range range;
        double value = 0;
    };

    using QAbstractListModel::QAbstractListModel;
    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    void update(std::vector<Slider> sliders);
    [[nodiscard]] const std::vector<Slider>& sliders() const { return m_sliders; }

private:
    std::vector<Slider> m_sliders;
};

// The "Picture" section: the camera's own controls where it offers them, stored per camera and
// put on the camera as they change; or the hint that this camera has none.
class PictureSectionModel : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(hl::video::MediaSession* session READ session WRITE setSession NOTIFY sessionChanged REQUIRED)
    // The section shows only while there is a final picture.
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(bool hasControls READ hasControls NOTIFY changed)
    Q_PROPERTY(bool showManualExposure READ showManualExposure NOTIFY changed)
    Q_PROPERTY(bool manualExposure READ manualExposure NOTIFY changed)
    Q_PROPERTY(bool showManualWhiteBalance READ showManualWhiteBalance NOTIFY changed)
    Q_PROPERTY(bool manualWhiteBalance READ manualWhiteBalance NOTIFY changed)
    Q_PROPERTY(bool showHold READ showHold NOTIFY changed)
    Q_PROPERTY(bool hold READ hold NOTIFY changed)
    Q_PROPERTY(bool resetEnabled READ resetEnabled NOTIFY changed)
    Q_PROPERTY(hl::video::PictureSliderList* sliders READ sliders CONSTANT)

public:
    explicit PictureSectionModel(QObject* parent = nullptr);
    ~PictureSectionModel() override;

    [[nodiscard]] MediaSession* session() const { return m_session; }
    void setSession(MediaSession* session);

    [[nodiscard]] bool shown() const;
    [[nodiscard]] bool hasControls() const;
    [[nodiscard]] bool showManualExposure() const;
    [[nodiscard]] bool manualExposure() const;
    [[nodiscard]] bool showManualWhiteBalance() const;
    [[nodiscard]] bool manualWhiteBalance() const;
    [[nodiscard]] bool showHold() const;
    [[nodiscard]] bool hold() const;
    [[nodiscard]] bool resetEnabled() const;
    [[nodiscard]] PictureSliderList* sliders() { return &m_sliders; }

    Q_INVOKABLE void setManualExposure(bool on);
    Q_INVOKABLE void setManualWhiteBalance(bool on);
    Q_INVOKABLE void setSlider(const QString& name, double value);
    Q_INVOKABLE void setHold(bool on);
    Q_INVOKABLE void reset();

Q_SIGNALS:
    void sessionChanged();
    void changed();

private:
    void refresh();
    [[nodiscard]] const picture::Capabilities* caps() const;
    [[nodiscard]] QJsonObject tuning() const;
    [[nodiscard]] bool manualMode(const QString& modeName, const std::optional<QString>& current) const;
    void setMode(const QString& modeName, const QString& valueName, bool manual);

    QPointer<MediaSession> m_session;
    Subscriptions m_subscriptions;
    PictureSliderList m_sliders;
};

} // namespace hl::video
