/*
 * Converts sentence runs into markup and card links into addresses and back. richText() escapes
 * each run first and then wraps it in tags, innermost to outermost: colour, link, bold. The
 * addresses it embeds come from cardLinkAddress(), and parseCardLink() undoes that encoding when a
 * link is clicked, so the two have to change together.
 */
#include "gamelog/logrichtext.h"

#include "ui/theme.h"

#include <QByteArray>
#include <QUrl>

namespace hl::gamelog {
namespace {

const QString kCardScheme = QStringLiteral("card:");

// Expects `html` to be escaped already; it is inserted as it stands.
QString colored(const QString& html, const QColor& color)
{
    return QStringLiteral("<font color=\"") + color.name() + QStringLiteral("\">") + html
        + QStringLiteral("</font>");
}

} // namespace

LogPalette LogPalette::fromTheme()
{
    const ui::Theme theme;
    const auto color = [&](const char* name) { return theme.property(name).value<QColor>(); };
    // The order has to follow the fields of LogPalette: hint, accent, danger, ok.
    return {color("textDim"), color("accent"), color("danger"), color("ok")};
}

QString richText(const QList<game::LogRun>& runs, const LogPalette& palette)
{
    QString out;
    for (const game::LogRun& run : runs) {
        QString html = run.text.toHtmlEscaped();
        switch (run.color) {
        case game::LogColor::Seat:
            html = colored(html, ui::Theme::seatColor(run.seatColor));
            break;
        case game::LogColor::Accent:
            html = colored(html, palette.accent);
            break;
        case game::LogColor::Danger:
            html = colored(html, palette.danger);
            break;
        case game::LogColor::Ok:
            html = colored(html, palette.ok);
            break;
        case game::LogColor::Normal:
            // The hint colour applies to runs of normal colour only; any other colour wins over
            // it.
            if (run.hint)
                html = colored(html, palette.hint);
            break;
        }
        if (run.link) {
            // The address gets the raw text, not `html`, or escapes such as &amp; would end up in
            // the card's name.
            html = QStringLiteral("<a href=\"") + cardLinkAddress({run.cardId, run.text})
                + QStringLiteral("\"><u>") + html + QStringLiteral("</u></a>");
        }
        if (run.bold)
            html = QStringLiteral("<b>") + html + QStringLiteral("</b>");
        out += html;
    }
    return out;
}

QString cardLinkAddress(const CardLink& card)
{
    // A slash inside the id becomes %2F, so the first plain slash is always the separator: id
    // "a/b" and name "Fire & Ice" give "card:a%2Fb/Fire%20%26%20Ice".
    return kCardScheme + QString::fromLatin1(QUrl::toPercentEncoding(card.cardId.value_or(QString())))
        + u'/' + QString::fromLatin1(QUrl::toPercentEncoding(card.name));
}

std::optional<CardLink> parseCardLink(const QString& address)
{
    if (!address.startsWith(kCardScheme))
        return std::nullopt;
    const QStringView rest = QStringView(address).mid(kCardScheme.size());
    const qsizetype slash = rest.indexOf(u'/');
    if (slash < 0)
        return std::nullopt;
    const auto decode = [](QStringView part) {
        return QUrl::fromPercentEncoding(part.toLatin1());
    };
    CardLink card;
    const QString id = decode(rest.first(slash));
    // "card:/Bolt" has an empty id, which comes back as no id at all.
    if (!id.isEmpty())
        card.cardId = id;
    card.name = decode(rest.mid(slash + 1));
    return card;
}

} // namespace hl::gamelog
