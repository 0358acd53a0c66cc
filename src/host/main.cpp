// The desktop program: one window with the interface in it.
#include "host/commandline.h"
#include "host/hostwindow.h"

#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QQuickWindow>
#include <QTextStream>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    // --version needs no window system.
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], "--version") == 0) {
            std::printf("%s\n", HEARTHLARK_VERSION);
            return 0;
        }

    // Read before Qt takes its own options out: the X11 platform keeps `--name` for itself.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));

    QGuiApplication app(argc, argv);
    QGuiApplication::setOrganizationName(QStringLiteral("Hearthlark"));
    QGuiApplication::setOrganizationDomain(QStringLiteral("hearthlark.app"));
    QGuiApplication::setApplicationName(QStringLiteral("Hearthlark"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Hearthlark"));
    QGuiApplication::setApplicationVersion(QStringLiteral(HEARTHLARK_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("app.hearthlark.Hearthlark"));

    const hl::host::CommandLine cl = hl::host::parseCommandLine(arguments);
    if (!cl.error.isEmpty()) {
        std::fprintf(stderr, "hearthlark: %s\n", qPrintable(cl.error));
        return 2;
    }

    hl::host::HostWindow::Options options;
    options.startAddress = cl.gameLink;
    options.loopbackOnly = cl.loopback;
    hl::host::HostWindow host(options);
    QString error;
    if (!host.start(&error)) {
        std::fprintf(stderr, "hearthlark: fatal: the window could not be created:\n%s\n", qPrintable(error));
        return 1;
    }
    if (!cl.joinCode.isEmpty() && !host.model()->joinAsTyped(cl.joinCode, cl.joinName, cl.joinSignal)) {
        std::fprintf(stderr, "hearthlark: --join needs a game code of letters and digits\n");
        return 2;
    }

    // The icon needs the SVG icon engine: load it after the first frame, off the start-up path.
    QObject::connect(host.window(), &QQuickWindow::frameSwapped, &app,
                     [] { QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/Hearthlark/App/icon.svg"))); },
                     Qt::ConnectionType(Qt::SingleShotConnection | Qt::QueuedConnection));
    if (cl.exitOnFirstFrame) {
        // Says so the moment the first frame is on screen (the start-up benchmark times that line),
        // then ends.
        QObject::connect(host.window(), &QQuickWindow::frameSwapped, &app, [&app] {
            std::fputs("first frame\n", stdout);
            std::fflush(stdout);
            QMetaObject::invokeMethod(&app, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
        }, Qt::ConnectionType(Qt::DirectConnection | Qt::SingleShotConnection));
    }
    if (!cl.grabFile.isEmpty()) {
        QTimer::singleShot(cl.grabAfterMs, &app, [&] {
            const QImage image = host.window()->grabWindow();
            if (image.isNull() || !image.save(cl.grabFile)) {
                std::fprintf(stderr, "hearthlark: could not write %s\n", qPrintable(cl.grabFile));
                QCoreApplication::exit(1);
                return;
            }
            QCoreApplication::exit(0);
        });
    }
    return QGuiApplication::exec();
}
