#pragma once

#include "app/approotmodel.h"

#include <QStringList>
#include <functional>

namespace hl::host {

// The native services of the desktop program: version, opening addresses in the system's
// handler, restart, and rebuilding the interface (the last handed in by the window).
class NativeServices final : public app::HostServices {
public:
    using Opener = std::function<bool(const QUrl&)>;

    // `opener` defaults to QDesktopServices; tests pass a recorder.
    explicit NativeServices(Opener opener = {});

    [[nodiscard]] QString version() const override;
    bool openAddress(const QUrl& url) override;
    void restart() override;
    void reloadInterface() override;

    void setReloadHandler(std::function<void()> handler) { m_reload = std::move(handler); }

private:
    Opener m_opener;
    std::function<void()> m_reload;
};

} // namespace hl::host
