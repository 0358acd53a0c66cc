#pragma once

#include "app/approotmodel.h"
#include "core/lifetime.h"
#include "core/persistedsetting.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace hl::app {

// The recognition samples block of the lobby: the switch, the number of samples kept, export and
// clear. The file work runs off the GUI thread; its answers are dropped once the panel is gone.
// When the samples file cannot be read or written the panel says why instead of going quiet.
class SamplesPanelModel : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(hl::app::AppRootModel* root READ root WRITE setRoot NOTIFY rootChanged REQUIRED)
    Q_PROPERTY(bool saveSamples READ saveSamples WRITE setSaveSamples NOTIFY saveSamplesChanged)
    Q_PROPERTY(bool countKnown READ countKnown NOTIFY countChanged)
    Q_PROPERTY(QString countText READ countText NOTIFY countChanged)
    Q_PROPERTY(bool canAct READ canAct NOTIFY countChanged)
    // A failure of the samples file, or what the last export did.
    Q_PROPERTY(QString warning READ warning NOTIFY messageChanged)
    Q_PROPERTY(QString notice READ notice NOTIFY messageChanged)

public:
    explicit SamplesPanelModel(QObject* parent = nullptr);
    ~SamplesPanelModel() override;

    [[nodiscard]] AppRootModel* root() const { return m_root; }
    void setRoot(AppRootModel* root);
    [[nodiscard]] bool saveSamples() const;
    void setSaveSamples(bool on);
    [[nodiscard]] bool countKnown() const { return m_count >= 0; }
    [[nodiscard]] QString countText() const;
    [[nodiscard]] bool canAct() const { return m_count > 0 && !m_busy; }
    [[nodiscard]] QString warning() const { return m_warning; }
    [[nodiscard]] QString notice() const { return m_notice; }

    // "1 sample saved", "12 samples saved".
    [[nodiscard]] static QString countLabel(qint64 count);

    // Counts again (the view calls it whenever the panel is shown).
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void exportSamples();
    Q_INVOKABLE void clearSamples();

Q_SIGNALS:
    void rootChanged();
    void saveSamplesChanged();
    void countChanged();
    void messageChanged();
    // A background operation finished (for tests).
    void settled();

private:
    // Runs work on the thread pool and done(result) back on the GUI thread while the panel lives.
    void inBackground(std::function<std::function<void()>()> work);
    void setCount(qint64 count);
    void setMessages(QString warning, QString notice);

    AppRootModel* m_root = nullptr;
    std::unique_ptr<PersistedSetting> m_setting;
    qint64 m_count = -1;
    bool m_busy = false;
    QString m_warning;
    QString m_notice;
    Lifetime m_lifetime; // last: closes first
};

} // namespace hl::app
