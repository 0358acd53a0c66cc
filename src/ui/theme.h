#pragma once

#include <QColor>
#include <QObject>
#include <QPalette>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQuickWindow;

namespace hl::ui {

// The look of the program: the dark colours, radii, text sizes and fonts every view uses.
class Theme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(QColor bg MEMBER m_bg CONSTANT)
    Q_PROPERTY(QColor surface1 MEMBER m_surface1 CONSTANT)
    Q_PROPERTY(QColor surface2 MEMBER m_surface2 CONSTANT)
    Q_PROPERTY(QColor surface3 MEMBER m_surface3 CONSTANT)
    Q_PROPERTY(QColor border MEMBER m_border CONSTANT)
    Q_PROPERTY(QColor text MEMBER m_text CONSTANT)
    Q_PROPERTY(QColor textDim MEMBER m_textDim CONSTANT)
    Q_PROPERTY(QColor textFaint MEMBER m_textFaint CONSTANT)
    Q_PROPERTY(QColor accent MEMBER m_accent CONSTANT)
    Q_PROPERTY(QColor accentInk MEMBER m_accentInk CONSTANT)
    Q_PROPERTY(QColor danger MEMBER m_danger CONSTANT)
    Q_PROPERTY(QColor ok MEMBER m_ok CONSTANT)
    Q_PROPERTY(QColor warning MEMBER m_warning CONSTANT)
    Q_PROPERTY(QColor poison MEMBER m_poison CONSTANT)
    Q_PROPERTY(int radius MEMBER m_radius CONSTANT)
    Q_PROPERTY(int radiusSmall MEMBER m_radiusSmall CONSTANT)
    Q_PROPERTY(int fontSize MEMBER m_fontSize CONSTANT)
    Q_PROPERTY(int fontSizeSmall MEMBER m_fontSizeSmall CONSTANT)
    Q_PROPERTY(int fontSizeLarge MEMBER m_fontSizeLarge CONSTANT)
    Q_PROPERTY(int fontSizeHeading MEMBER m_fontSizeHeading CONSTANT)
    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)
    Q_PROPERTY(QString monoFamily READ monoFamily CONSTANT)

public:
    explicit Theme(QObject* parent = nullptr);

    // Seat number modulo 6 picks the colour that marks a player.
    Q_INVOKABLE static QColor seatColor(int seat);

    // The first installed family of the preferred list, else the system's general or fixed font.
    [[nodiscard]] static QString fontFamily();
    [[nodiscard]] static QString monoFamily();

    // The colours as the palette Qt Quick Controls draw with wherever a view leaves a control's
    // look to the style: tool tips, check boxes, sliders, menus, selector lists, scroll bars.
    [[nodiscard]] static QPalette palette();
    // Makes the theme every control's default in the window: its palette (which every item and
    // popup in it inherits), its background, and the program's default font.
    static void install(QQuickWindow& window);

private:
    QColor m_bg{0x0d, 0x0f, 0x13};
    QColor m_surface1{0x15, 0x18, 0x20};
    QColor m_surface2{0x1c, 0x20, 0x29};
    QColor m_surface3{0x25, 0x2a, 0x35};
    QColor m_border{0x2a, 0x30, 0x3c};
    QColor m_text{0xe8, 0xe6, 0xe1};
    QColor m_textDim{0x9a, 0xa0, 0xab};
    QColor m_textFaint{0x6b, 0x72, 0x80};
    QColor m_accent{0xd9, 0xa8, 0x46};
    QColor m_accentInk{0x1a, 0x14, 0x05};
    QColor m_danger{0xe5, 0x48, 0x4d};
    QColor m_ok{0x46, 0xa7, 0x58};
    QColor m_warning{0xf0, 0xa3, 0x3a};
    QColor m_poison{0x7d, 0xc2, 0x42};
    int m_radius = 10;
    int m_radiusSmall = 6;
    int m_fontSize = 14;
    int m_fontSizeSmall = 12;
    int m_fontSizeLarge = 16;
    int m_fontSizeHeading = 26;
};

} // namespace hl::ui
