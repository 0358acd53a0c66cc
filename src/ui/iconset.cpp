/*
 * Turns an icon name into a tinted image: the name is checked against a strict pattern, mapped to
 * an SVG resource, drawn and recoloured. Images are not cached, so each successful render() loads
 * its SVG again; what is remembered is which names were already warned about, behind a mutex.
 */
#include "iconset.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>
#include <QPainter>
#include <QRegularExpression>
#include <QSet>
#include <QSvgRenderer>

namespace hl::ui {

namespace {

Q_LOGGING_CATEGORY(lcIcons, "hearthlark.ui.icons")

const QString kFolder = QStringLiteral(":/Hearthlark/Ui/icons/");

// Names are plain words joined by dashes, so a name cannot reach another resource.
bool wellFormed(const QString& name)
{
    // "arrow-left" and "dice6" match; "Arrow", "a--b" and "../a" do not.
    static const QRegularExpression pattern(QStringLiteral("^[a-z0-9]+(-[a-z0-9]+)*$"));
    return pattern.match(name).hasMatch();
}

QString pathOf(const QString& name)
{
    return kFolder + name + QStringLiteral(".svg");
}

void warnOnce(const QString& name)
{
    static QMutex mutex;
    static QSet<QString> warned;
    QMutexLocker lock(&mutex);
    if (warned.contains(name))
        return;
    warned.insert(name);
    qCWarning(lcIcons) << "no icon named" << name;
}

} // namespace

bool IconSet::has(const QString& name)
{
    return wellFormed(name) && QFile::exists(pathOf(name));
}

QStringList IconSet::names()
{
    QStringList names;
    for (const QString& file : QDir(kFolder).entryList({QStringLiteral("*.svg")}, QDir::Files, QDir::Name))
        names.append(file.chopped(4));
    return names;
}

QImage IconSet::render(const QString& name, const QColor& color, QSize pixels, qreal devicePixelRatio)
{
    // Tested before the name, so an item without a size yet causes no warning.
    if (pixels.isEmpty())
        return {};
    if (!has(name)) {
        if (!name.isEmpty())
            warnOnce(name);
        return {};
    }
    QSvgRenderer svg(pathOf(name));
    if (!svg.isValid()) {
        warnOnce(name);
        return {};
    }
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    // A new QImage is uninitialised, and leftover alpha would count as coverage below.
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        svg.render(&painter, QRectF(QPointF(0, 0), QSizeF(pixels)));
        // Whatever the drawing's own colours, keep only its coverage, in the tint.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), color);
    }
    // Set after painting: earlier, the painter would scale by the ratio and the drawing, already
    // sized in device pixels, would overrun the image.
    image.setDevicePixelRatio(devicePixelRatio);
    return image;
}

} // namespace hl::ui
