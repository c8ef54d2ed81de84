/*
 * Builds palettes by name: one is read from Qt's Fusion style, one is filled from a table of
 * colours, and an unknown name falls back to the application's palette. Each call builds or copies
 * a palette and changes nothing in the application.
 */
#include "SamplePalettes.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>

#include <memory>

namespace velkor {

QPalette LightSamplePalette()
{
    // The style is created only to be asked for its palette and is deleted on return. The factory
    // gives null for a style it cannot make; a default QPalette stands in then.
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    return fusion != nullptr ? fusion->standardPalette() : QPalette();
}

QPalette DarkSamplePalette()
{
    struct Role {
        QPalette::ColorRole role;
        QRgb active;
        QRgb disabled;
    };
    static constexpr Role kRoles[] = {
        { QPalette::Window, 0x323232, 0x323232 },
        { QPalette::WindowText, 0xe0e0e0, 0x7f7f7f },
        { QPalette::Base, 0x242424, 0x2a2a2a },
        { QPalette::AlternateBase, 0x2c2c2c, 0x2c2c2c },
        { QPalette::Text, 0xe0e0e0, 0x7f7f7f },
        { QPalette::PlaceholderText, 0x8a8a8a, 0x6a6a6a },
        { QPalette::Button, 0x3c3c3c, 0x363636 },
        { QPalette::ButtonText, 0xe0e0e0, 0x7f7f7f },
        { QPalette::BrightText, 0xff5050, 0xff5050 },
        { QPalette::Light, 0x505050, 0x505050 },
        { QPalette::Midlight, 0x444444, 0x444444 },
        { QPalette::Mid, 0x2a2a2a, 0x2a2a2a },
        { QPalette::Dark, 0x1e1e1e, 0x1e1e1e },
        { QPalette::Shadow, 0x141414, 0x141414 },
        { QPalette::Highlight, 0x2a82da, 0x404040 },
        { QPalette::HighlightedText, 0xffffff, 0x9a9a9a },
        { QPalette::Link, 0x5aa0ff, 0x5aa0ff },
        { QPalette::ToolTipBase, 0x2a2a2a, 0x2a2a2a },
        { QPalette::ToolTipText, 0xe0e0e0, 0xe0e0e0 },
    };
    QPalette palette;
    for (const Role& role : kRoles) {
        palette.setColor(QPalette::Active, role.role, QColor(role.active));
        // Inactive takes the active colour, so a window looks the same when it loses the focus.
        palette.setColor(QPalette::Inactive, role.role, QColor(role.active));
        palette.setColor(QPalette::Disabled, role.role, QColor(role.disabled));
    }
    return palette;
}

QPalette SamplePalette(const QString& name)
{
    // The comparison is case-sensitive: "Dark" gives the application's palette.
    if (name == QLatin1String("light"))
        return LightSamplePalette();
    if (name == QLatin1String("dark"))
        return DarkSamplePalette();
    return QApplication::palette();
}

} // namespace velkor
