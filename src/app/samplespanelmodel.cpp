/*
 * Counts, exports and clears saved samples without blocking the interface, and keeps the setting
 * that turns saving on. Each action captures plain values, does its file work on a pool thread and
 * returns a closure, which inBackground() posts back to update the count and the messages. Members
 * are changed only in that closure, not in the work itself. A count of -1 stands for a failed
 * read.
 */
#include "app/samplespanelmodel.h"

#include "app/approotmodel.h"

#include "core/downloads.h"
#include "core/settingkeys.h"
#include "samples/samplestore.h"

#include <QDateTime>
#include <QDir>
#include <QThreadPool>

namespace hl::app {

SamplesPanelModel::SamplesPanelModel(QObject* parent) : QObject(parent) {}

SamplesPanelModel::~SamplesPanelModel() = default;

void SamplesPanelModel::setRoot(AppRootModel* root)
{
    if (root == m_root)
        return;
    m_root = root;
    m_setting = root ? std::make_unique<PersistedSetting>(root->localStore(), settings::kSaveSamples) : nullptr;
    Q_EMIT rootChanged();
    Q_EMIT saveSamplesChanged();
}

bool SamplesPanelModel::saveSamples() const
{
    return m_setting && m_setting->flag();
}

void SamplesPanelModel::setSaveSamples(bool on)
{
    if (!m_setting || on == saveSamples())
        return;
    m_setting->set(on);
    Q_EMIT saveSamplesChanged();
}

QString SamplesPanelModel::countLabel(qint64 count)
{
    // Only exactly 1 is singular: "1 sample saved", but "0 samples saved".
    return QStringLiteral("%1 sample%2 saved").arg(count).arg(count == 1 ? QString() : QStringLiteral("s"));
}

QString SamplesPanelModel::countText() const
{
    return countKnown() ? countLabel(m_count) : QString();
}

// Takes work that returns a second function: the outer one runs on the pool thread, the inner one
// is posted back with its results.
void SamplesPanelModel::inBackground(std::function<std::function<void()>()> work)
{
    m_busy = true;
    Q_EMIT countChanged();
    auto post = m_lifetime.poster([this](const std::function<void()>& done) {
        // Cleared before the closure runs and announced after it, so listeners to countChanged see
        // the idle state together with the new count. setCount() relies on this signal and sends
        // none itself.
        m_busy = false;
        done();
        Q_EMIT countChanged();
        Q_EMIT settled();
    });
    QThreadPool::globalInstance()->start([work = std::move(work), post]() { post(work()); });
}

void SamplesPanelModel::refresh()
{
    if (!m_root)
        return;
    // Built here and captured by value, so the worker does not reach through m_root from another
    // thread.
    const samples::SampleStore store(m_root->samplesPath());
    inBackground([this, store]() -> std::function<void()> {
        auto counted = store.count();
        return [this, counted] {
            if (const auto* error = std::get_if<samples::StoreError>(&counted)) {
                setCount(-1);
                setMessages(QStringLiteral("Couldn't read the saved samples (%1).").arg(error->message), {});
            } else {
                setCount(std::get<qint64>(counted));
                // Clears the warning but keeps the notice, so "Saved to ..." survives a refresh.
                setMessages({}, m_notice);
            }
        };
    });
}

void SamplesPanelModel::exportSamples()
{
    if (!m_root || !canAct())
        return;
    const samples::SampleStore store(m_root->samplesPath());
    // The name and folder are settled before the work is queued, so the file name carries the time
    // of the request, not of the write.
    const QString name = samples::exportFileName(QDateTime::currentMSecsSinceEpoch());
    const QString folder = m_root->downloadsFolder();
    inBackground([this, store, name, folder]() -> std::function<void()> {
        auto built = store.exportLines();
        if (const auto* error = std::get_if<samples::StoreError>(&built)) {
            const QString text = QStringLiteral("Couldn't export the samples (%1).").arg(error->message);
            return [this, text] { setMessages(text, {}); };
        }
        // Reached only when the lines were built, so a store error writes no file. The two
        // failures get different texts, telling reading from saving.
        auto saved = saveDownload(name, std::get<QByteArray>(built), folder);
        if (const auto* error = std::get_if<DownloadError>(&saved)) {
            const QString text = QStringLiteral("Couldn't save the export (%1).").arg(error->message);
            return [this, text] { setMessages(text, {}); };
        }
        const QString text = QStringLiteral("Saved to %1").arg(QDir::toNativeSeparators(std::get<QString>(saved)));
        return [this, text] { setMessages({}, text); };
    });
}

void SamplesPanelModel::clearSamples()
{
    if (!m_root || !canAct())
        return;
    const samples::SampleStore store(m_root->samplesPath());
    inBackground([this, store]() -> std::function<void()> {
        auto cleared = store.clear();
        // Counted even when clearing failed, so the label shows what is really left.
        auto counted = store.count();
        return [this, cleared, counted] {
            if (const auto* error = std::get_if<samples::StoreError>(&cleared))
                setMessages(QStringLiteral("Couldn't clear the samples (%1).").arg(error->message), {});
            else
                setMessages({}, {});
            const auto* count = std::get_if<qint64>(&counted);
            // If the count could not be read, the old number is not kept, as it may no longer
            // hold.
            setCount(count ? *count : -1);
        };
    });
}

void SamplesPanelModel::setCount(qint64 count)
{
    m_count = count;
}

void SamplesPanelModel::setMessages(QString warning, QString notice)
{
    // An unchanged pair sends no signal. Both texts are replaced together, so a new warning also
    // removes an old notice.
    if (warning == m_warning && notice == m_notice)
        return;
    m_warning = std::move(warning);
    m_notice = std::move(notice);
    Q_EMIT messageChanged();
}

} // namespace hl::app
