/*
 * Copies a Qt palette into the numbered system colours and works out which shown colours change
 * with it. FollowPalette lists the colours, sets the system colours, adapts the default slots,
 * lists the colours again and compares the two lists place by place. The system colours are shared
 * state outside the settings, so the first list must be taken before they are set.
 */
#include "ui/SystemColors.h"

#include "display/Colors.h"
#include "display/ZIVOFontSetting.h"
#include "ui/UiHelpers.h"

#include <algorithm>
#include <array>

namespace ombrel {

namespace {

TColor ToTColor(const QColor& color)
{
    return RGBColor(color.red(), color.green(), color.blue());
}

// The group is stored for each role because grey text comes from the Disabled group and the others
// from Active.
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

namespace {

TColor SystemColorOf(int index)
{
    // A top byte of 0xFF marks a system colour, with its index in the low bits: index 5 gives
    // 0xFF000005.
    return static_cast<TColor>(0xFF000000u | static_cast<std::uint32_t>(index));
}

// Every colour a view can be given, as it shows now: the system colours, then the slots and events.
std::vector<QColor> ShownColors(const TOmbrelChatFontSetting& settings)
{
    // The order must be the same on each call, since FollowPalette pairs entries by position.
    // System colours go first so that their change is the one kept for a shared colour.
    std::vector<QColor> shown;
    for (const TSystemRole& role : SystemRoles)
        shown.push_back(ToQColor(SystemColorOf(role.Index)));
    for (int slot = 0; slot < ColorSlotCount; ++slot)
        shown.push_back(ToQColor(settings.Colors(slot).Color));
    for (int event = 0; event < EventStyleCount; ++event)
        shown.push_back(ToQColor(settings.EventStyles(event).Color));
    return shown;
}

} // namespace

std::vector<TColorChange> FollowPalette(const QPalette& palette, TOmbrelChatFontSetting& settings)
{
    const std::vector<QColor> before = ShownColors(settings);
    SetSystemColorsFrom(palette);
    // Base is also what the window system colour was just set from, so the defaults are fitted to
    // the new background.
    settings.AdaptDefaultsTo(ToTColor(palette.color(QPalette::Active, QPalette::Base)));
    const std::vector<QColor> after = ShownColors(settings);
    std::vector<TColorChange> changes;
    for (std::size_t i = 0; i < before.size(); ++i) {
        // A change is looked up by its old colour alone, so one From can have only one To. If two
        // entries were white and become black and grey, only the first, black, is listed.
        const bool known = std::any_of(changes.begin(), changes.end(),
                                       [&](const TColorChange& change) { return change.From == before[i]; });
        if (before[i] != after[i] && !known)
            changes.push_back({before[i], after[i]});
    }
    return changes;
}

} // namespace ombrel
