#pragma once

#include "app/approotmodel.h"
#include "core/clock.h"
#include "core/keyvaluestore.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QSize>
#include <QUrl>

#include <memory>

class QQmlEngine;
class QQuickItem;
class QQuickWindow;

namespace hl::host {

class NativeServices;

// The program's one window and the interface inside it. The window, the local store and the
// per-window store live as long as this object; the interface (engine, root model, views) is built
// at start and built anew on every reload.
class HostWindow : public QObject {
    Q_OBJECT
public:
    static constexpr QSize kInitialSize{1280, 800};
    static constexpr QSize kMinimumSize{900, 600};

    struct Options {
        KeyValueStore* localStore = nullptr; // defaults to the on-disk settings
        Clock* clock = nullptr;               // defaults to the system clock
        NativeServices* services = nullptr;   // defaults to the real services
        QUrl startAddress;                    // a game link the program was started with
        QUrl rootSource;                      // overrides the root view (tests)
        app::AppRootModel::MediaBackendFactory mediaBackend; // defaults to Qt Multimedia
        bool loopbackOnly = false;            // tables on one machine
        std::shared_ptr<net::RtcFactory> rtc; // libwebrtc; made at the first join when null
        QString samplesPath;                  // the recognition samples file (tests)
        QString downloadsFolder;              // where exports are saved (tests)
        app::TableModuleLoader tables;        // defaults to this binary's loadTableModule
    };

    explicit HostWindow(Options options);
    ~HostWindow() override;

    // Builds the interface and shows the window. False with the load errors in `error` when the
    // interface cannot be created.
    [[nodiscard]] bool start(QString* error = nullptr);
    // Throws the interface away and builds it again; the window and both stores stay.
    void reload();

    [[nodiscard]] QQuickWindow* window() const { return m_window.get(); }
    [[nodiscard]] QQuickItem* rootItem() const { return m_root; }
    [[nodiscard]] app::AppRootModel* model() const { return m_model.get(); }
    [[nodiscard]] KeyValueStore& windowStore() { return m_windowStore; }
    [[nodiscard]] int loadCount() const { return m_loads; }

Q_SIGNALS:
    void interfaceLoaded();

private:
    bool build(QString* error);
    void teardown();

    Options m_options;
    std::unique_ptr<KeyValueStore> m_ownLocal;
    std::unique_ptr<NativeServices> m_ownServices;
    MemoryKeyValueStore m_windowStore;
    std::unique_ptr<QQuickWindow> m_window;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<app::AppRootModel> m_model;
    QPointer<QQuickItem> m_root;
    int m_loads = 0;
};

} // namespace hl::host
