#include "ui/theme.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QStringList>

#include <utility>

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

QPalette Theme::palette()
{
    const Theme t;
    QPalette p;
    const auto set = [&p](QPalette::ColorRole role, const QColor& color) { p.setColor(QPalette::All, role, color); };
    set(QPalette::Window, t.m_surface2);       // menus, selector lists, slider handles
    set(QPalette::WindowText, t.m_text);        // menu items, check box labels
    set(QPalette::Base, t.m_surface1);          // text fields, check boxes
    set(QPalette::AlternateBase, t.m_surface2);
    set(QPalette::Text, t.m_text);
    set(QPalette::PlaceholderText, t.m_textFaint);
    set(QPalette::Button, t.m_surface2);
    set(QPalette::ButtonText, t.m_text);
    set(QPalette::BrightText, t.m_text);
    set(QPalette::ToolTipBase, t.m_surface3);
    set(QPalette::ToolTipText, t.m_text);
    set(QPalette::Light, t.m_surface3);         // the highlighted menu item or list entry
    set(QPalette::Midlight, t.m_border);        // slider grooves, pressed items
    set(QPalette::Mid, t.m_textFaint);          // check box frames, separators, scroll bars
    set(QPalette::Dark, t.m_textFaint);         // popup frames, the filled part of a slider
    set(QPalette::Shadow, QColor(0, 0, 0));
    set(QPalette::Highlight, t.m_accent);       // keyboard focus, selected text
    // Also the text of a highlighted list entry, which sits on Light, not on Highlight.
    set(QPalette::HighlightedText, t.m_text);
    set(QPalette::Link, t.m_accent);
    set(QPalette::LinkVisited, t.m_accent);
    return p;
}

void Theme::install(QQuickWindow& window)
{
    // The window's palette is a QQuickPalette with one property per colour role; a role set on it
    // applies to every colour group.
    static constexpr std::pair<QPalette::ColorRole, const char*> kRoles[] = {
        {QPalette::Window, "window"},         {QPalette::WindowText, "windowText"},
        {QPalette::Base, "base"},             {QPalette::AlternateBase, "alternateBase"},
        {QPalette::Text, "text"},             {QPalette::PlaceholderText, "placeholderText"},
        {QPalette::Button, "button"},         {QPalette::ButtonText, "buttonText"},
        {QPalette::BrightText, "brightText"}, {QPalette::ToolTipBase, "toolTipBase"},
        {QPalette::ToolTipText, "toolTipText"}, {QPalette::Light, "light"},
        {QPalette::Midlight, "midlight"},     {QPalette::Mid, "mid"},
        {QPalette::Dark, "dark"},             {QPalette::Shadow, "shadow"},
        {QPalette::Highlight, "highlight"},   {QPalette::HighlightedText, "highlightedText"},
        {QPalette::Link, "link"},             {QPalette::LinkVisited, "linkVisited"},
    };
    const QPalette colors = palette();
    if (QObject* target = qvariant_cast<QObject*>(window.property("palette")))
        for (const auto& [role, name] : kRoles)
            target->setProperty(name, colors.color(QPalette::Active, role));

    const Theme theme;
    window.setColor(theme.m_bg);
    QFont font(fontFamily());
    font.setPixelSize(theme.m_fontSize);
    QGuiApplication::setFont(font);
}

} // namespace hl::ui
