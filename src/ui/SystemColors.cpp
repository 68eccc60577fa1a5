#include "ui/SystemColors.h"

#include "display/Colors.h"
#include "display/ZIVOFontSetting.h"

#include <array>

namespace ombrel {

namespace {

TColor ToTColor(const QColor& color)
{
    return RGBColor(color.red(), color.green(), color.blue());
}

struct TSystemRole {
    int Index;
    QPalette::ColorGroup Group;
    QPalette::ColorRole Role;
};

// System colour indexes: 4 menu, 5 window, 7 menu text, 8 window text, 13 highlight, 14 highlighted text,
// 15 button face, 17 grey text, 18 button text, 23 tool tip text, 24 tool tip background.
constexpr std::array<TSystemRole, 11> SystemRoles{{
    {4, QPalette::Active, QPalette::Window},
    {clSystemWindowIndex, QPalette::Active, QPalette::Base},
    {7, QPalette::Active, QPalette::WindowText},
    {clSystemWindowTextIndex, QPalette::Active, QPalette::Text},
    {13, QPalette::Active, QPalette::Highlight},
    {14, QPalette::Active, QPalette::HighlightedText},
    {15, QPalette::Active, QPalette::Button},
    {17, QPalette::Disabled, QPalette::Text},
    {18, QPalette::Active, QPalette::ButtonText},
    {23, QPalette::Active, QPalette::ToolTipText},
    {24, QPalette::Active, QPalette::ToolTipBase},
}};

} // namespace

void SetSystemColorsFrom(const QPalette& palette)
{
    for (const TSystemRole& role : SystemRoles) {
        SetSystemColor(role.Index, ToTColor(palette.color(role.Group, role.Role)));
    }
}

void FollowPalette(const QPalette& palette, TOmbrelChatFontSetting& settings)
{
    SetSystemColorsFrom(palette);
    settings.AdaptDefaultsTo(ToTColor(palette.color(QPalette::Active, QPalette::Base)));
}

} // namespace ombrel
