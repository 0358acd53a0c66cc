/*
 * Keeps one window alive while the interface inside it is built, torn down and rebuilt. The
 * constructor fills in default services and prepares the window; start() builds the interface and
 * only then shows the window. reload() runs teardown() and build() again with the same stores, so
 * what they hold carries over. m_root is null whenever no interface exists, and the resize
 * handlers rely on that.
 */
#include "host/hostwindow.h"

#include "host/nativeservices.h"
#include "host/tableloading.h"

#include "app/apptexts.h"
#include "ui/theme.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

namespace hl::host {

HostWindow::HostWindow(Options options) : m_options(std::move(options))
{
    // m_options holds plain pointers; the owning members keep the defaults alive. Objects passed
    // in by the caller stay the caller's and have to outlive the interface.
    if (!m_options.localStore) {
        m_ownLocal = std::make_unique<SettingsKeyValueStore>();
        m_options.localStore = m_ownLocal.get();
    }
    if (!m_options.clock)
        m_options.clock = &SystemClock::instance();
    if (!m_options.services) {
        m_ownServices = std::make_unique<NativeServices>();
        m_options.services = m_ownServices.get();
    }
    // Reload runs from a button inside the interface it destroys: defer it to the event loop.
    m_options.services->setReloadHandler([this] { QTimer::singleShot(0, this, [this] { reload(); }); });

    m_window = std::make_unique<QQuickWindow>();
    m_window->setObjectName(QStringLiteral("main"));
    m_window->setTitle(app::AppTexts::productName());
    m_window->resize(kInitialSize);
    m_window->setMinimumSize(kMinimumSize);
    ui::Theme::install(*m_window); // every control and popup in the window draws in the dark theme
    // A parent item does not resize its children, so the root follows the content item by hand.
    QObject::connect(m_window->contentItem(), &QQuickItem::widthChanged, this, [this] {
        if (m_root)
            m_root->setSize(m_window->contentItem()->size());
    });
    QObject::connect(m_window->contentItem(), &QQuickItem::heightChanged, this, [this] {
        if (m_root)
            m_root->setSize(m_window->contentItem()->size());
    });
}

HostWindow::~HostWindow()
{
    // Members alone would be destroyed in reverse order, model before engine, and m_root does not
    // own its item. teardown() deletes in the order the views need.
    teardown();
}

bool HostWindow::start(QString* error)
{
    if (!build(error))
        return false;
    m_window->show();
    m_window->requestActivate();
    return true;
}

void HostWindow::reload()
{
    teardown();
    QString error;
    // The window stays open without an interface in this case.
    if (!build(&error))
        qCritical("hearthlark: the interface could not be rebuilt: %s", qPrintable(error));
}

// Views go first because their bindings read the model, then the engine that runs them, and the
// model last. Also clears what a failed build() left behind.
void HostWindow::teardown()
{
    delete m_root.data();
    m_root.clear();
    m_engine.reset();
    m_model.reset();
}

bool HostWindow::build(QString* error)
{
    // Filled by position, so the order has to match the fields of Services.
    app::AppRootModel::Services services{*m_options.localStore, m_windowStore, *m_options.clock,
                                         *m_options.services, m_options.startAddress, m_options.mediaBackend,
                                         m_options.loopbackOnly, m_options.rtc, m_options.samplesPath,
                                         m_options.downloadsFolder, {},
                                         m_options.tables ? m_options.tables : app::TableModuleLoader(&loadTableModule)};
    m_model = std::make_unique<app::AppRootModel>(services);
    if (!m_options.rootSource.isEmpty())
        m_model->setRootSource(m_options.rootSource);
    m_engine = std::make_unique<QQmlEngine>();
    m_engine->addImportPath(QStringLiteral("qrc:/")); // our modules sit at the root of the resources
    // The unique_ptr owns the model; without this the QML engine could claim it and delete it a
    // second time.
    QQmlEngine::setObjectOwnership(m_model.get(), QQmlEngine::CppOwnership);
    QQmlEngine::setContextForObject(m_model.get(), m_engine->rootContext());

    QQmlComponent component(m_engine.get(), QUrl(QStringLiteral("qrc:/Hearthlark/App/Main.qml")));
    if (!component.isReady()) {
        if (error)
            *error = component.errorString();
        return false;
    }
    // Passed as an initial property so that `app` is set before the bindings first run.
    QObject* object = component.createWithInitialProperties({{QStringLiteral("app"), QVariant::fromValue(m_model.get())}});
    auto* item = qobject_cast<QQuickItem*>(object);
    if (!item) {
        delete object;
        if (error)
            *error = component.errorString();
        return false;
    }
    m_root = item;
    // Sets only the visual parent; the item still has to be deleted in teardown().
    item->setParentItem(m_window->contentItem());
    item->setSize(m_window->contentItem()->size());
    // The camera, the microphone and the media platform open right after the first frame of this
    // interface, which then waits for none of them.
    QObject::connect(m_window.get(), &QQuickWindow::frameSwapped, m_model.get(), &app::AppRootModel::startMedia,
                     Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
    // Counts successful builds, the first included: one start and one reload give 2.
    ++m_loads;
    Q_EMIT interfaceLoaded();
    return true;
}

} // namespace hl::host
