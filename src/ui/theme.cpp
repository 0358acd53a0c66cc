#include "ui/theme.h"

#include <QFontDatabase>
#include <QStringList>

namespace hl::ui {

namespace {
QString firstInstalled(const QStringList& preferred, QFontDatabase::SystemFont fallback)
{
    const QStringList installed = QFontDatabase::families();
    for (const QString& family : preferred)
        if (installed.contains(family, Qt::CaseInsensitive))
            return family;
    return QFontDatabase::systemFont(fallback).family();
}
} // namespace

Theme::Theme(QObject* parent) : QObject(parent) { }

QColor Theme::seatColor(int seat)
{
    static const QColor colors[6] = {QColor(0xd9, 0xa8, 0x46), QColor(0x4e, 0xa8, 0xde), QColor(0xe5, 0x70, 0x4d),
                                     QColor(0x5f, 0xb8, 0x6a), QColor(0xa9, 0x8a, 0xe6), QColor(0xe8, 0x8f, 0xb4)};
    return colors[((seat % 6) + 6) % 6];
}

QString Theme::fontFamily()
{
    static const QString family =
        firstInstalled({QStringLiteral("Segoe UI Variable"), QStringLiteral("Segoe UI"), QStringLiteral("Inter")},
                       QFontDatabase::GeneralFont);
    return family;
}

QString Theme::monoFamily()
{
    static const QString family = firstInstalled(
        {QStringLiteral("Cascadia Mono"), QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Noto Mono")},
        QFontDatabase::FixedFont);
    return family;
}

} // namespace hl::ui
