/*
 * Saving turns the window's placement into a state and a screen rectangle and writes both to the
 * section named after the window; loading reads them back, clamps the rectangle to the available
 * screens and applies it before the state. Both directions go through NormalRect, which brings
 * work-area coordinates to screen coordinates, so the stored numbers and the clamping area share
 * one origin. A main window is a special case: its state is combined with that of the
 * application's own window.
 */
#include "settings/FormPosition.h"

#include "settings/IniFile.h"
#include "text/Strings.h"

#include <algorithm>

namespace ombrel {
namespace {

// The name with its extension (after the last "." of the last path part) replaced.
std::string ChangeFileExt(const std::string& name, const std::string& extension)
{
    const auto dot = name.rfind('.');
    // A dot before the last delimiter belongs to a folder, so "a.b\form" has no extension yet and
    // gets the new one appended.
    const auto delimiter = name.find_last_of("\\/:");
    if (dot == std::string::npos || (delimiter != std::string::npos && dot < delimiter))
        return name + extension;
    return name.substr(0, dot) + extension;
}

int StateOfPlacement(int placementState)
{
    switch (placementState) {
    case swShowNormal:
        return wsNormal;
    case swShowMinimized:
        return wsMinimized;
    case swShowMaximized:
        return wsMaximized;
    default:
        throw EFormPositionError("WindowStateのエラー" + std::to_string(placementState));
    }
}

// Where no screen is known, a size no desktop window needs to exceed.
constexpr TWindowRect FallbackArea{0, 0, 7680, 4320};

int ClampExtent(int extent, int minimum, int available)
{
    // std::clamp needs its lower bound not above its upper one, hence the max: with a minimum of
    // 200 and 120 available the extent is 200 and overhangs the area.
    return std::clamp(extent, minimum, std::max(minimum, available));
}

int ClampStart(int start, int extent, int areaStart, int areaEnd)
{
    // With an area from 0 to 1920, an extent of 800 and a start of 1900, the start becomes 1120.
    // An extent larger than the area leaves only areaStart, which keeps the left or top edge
    // reachable.
    return std::clamp(start, areaStart, std::max(areaStart, areaEnd - extent));
}

} // namespace

TWindowRect ClampToArea(int left, int top, int width, int height, const TWindowRect& area)
{
    const TWindowRect within = area.Width() > 0 && area.Height() > 0 ? area : FallbackArea;
    const int clampedWidth = ClampExtent(width, MinimumWindowWidth, within.Width());
    const int clampedHeight = ClampExtent(height, MinimumWindowHeight, within.Height());
    const int clampedLeft = ClampStart(left, clampedWidth, within.Left, within.Right);
    const int clampedTop = ClampStart(top, clampedHeight, within.Top, within.Bottom);
    return {clampedLeft, clampedTop, clampedLeft + clampedWidth, clampedTop + clampedHeight};
}

TWindowRect FirstStartRect(const TWindowRect& area)
{
    const TWindowRect within = area.Width() > 0 && area.Height() > 0 ? area : FallbackArea;
    // An area 1920 wide gives a width of 1344 and a left edge 288 from the area's own. If the
    // minimum exceeds the area the centring offset is negative, and ClampToArea moves the window
    // back to the area's edge.
    const int width = std::max(MinimumWindowWidth, within.Width() * 7 / 10);
    const int height = std::max(MinimumWindowHeight, within.Height() * 7 / 10);
    return ClampToArea(within.Left + (within.Width() - width) / 2, within.Top + (within.Height() - height) / 2, width,
                       height, within);
}

int GetWindowStateOf(const IFormWindow& window)
{
    return StateOfPlacement(window.PlacementState());
}

int GetAppWindowState(const IFormWindow& mainWindow)
{
    switch (StateOfPlacement(mainWindow.ApplicationPlacementState())) {
    case wsMinimized:
        return wsMinimized;
    case wsMaximized:
        return wsMaximized;
    default:
        // The application's window can report normal while the main window fills the screen, so
        // the main window has the last word here.
        return GetWindowStateOf(mainWindow) == wsMaximized ? wsMaximized : wsNormal;
    }
}

TFormPosition::TFormPosition(IFormWindow* owner) : FOwner(owner)
{
    if (!owner)
        throw EFormPositionError("Form上で機能するコンポーネントです");
    FDataSaveName = ChangeFileExt(owner->Name(), ".ini");
}

void TFormPosition::SetDataSave(TIniRegSelect value)
{
    if (value == FDataSave)
        return;
    FDataSave = value;
    if (value == TIniRegSelect::irsApplicationIni) {
        // Going back to an INI name drops everything up to the first backslash: "Software\Main"
        // becomes "Main.ini", and the other branch turns that into "Software\Main" again. A
        // backslash with nothing after it is kept, so the name never ends up as a bare extension.
        const auto backslash = FDataSaveName.find('\\');
        if (backslash != std::string::npos && backslash + 1 < FDataSaveName.size())
            FDataSaveName.erase(0, backslash + 1);
        FDataSaveName = ChangeFileExt(FDataSaveName, ".ini");
    } else
        FDataSaveName = "Software\\" + ChangeFileExt(FDataSaveName, "");
}

TWindowRect TFormPosition::NormalRect() const
{
    TWindowRect rect = FOwner->PlacementRect();
    // With a work area that starts 40 below the screen's top, a placement top of 10 is 50 on the
    // screen. Tool windows already report screen coordinates and must not be shifted.
    if (!FOwner->IsToolWindow()) {
        const TWindowRect workArea = FOwner->WorkArea();
        rect = {rect.Left + workArea.Left, rect.Top + workArea.Top, rect.Right + workArea.Left,
                rect.Bottom + workArea.Top};
    }
    return rect;
}

bool TFormPosition::SavePosition(TIniFile& ini) const
{
    const WideString section = Utf8ToWide(FOwner->Name());
    const int state = FOwner->IsMainWindow() ? GetAppWindowState(*FOwner) : GetWindowStateOf(*FOwner);
    // This is the restored rectangle, so a window saved while maximised still keeps its normal
    // size for later.
    const TWindowRect rect = NormalRect();
    ini.WriteInteger(section, u"State", state);
    ini.WriteInteger(section, u"Left", rect.Left);
    ini.WriteInteger(section, u"Top", rect.Top);
    ini.WriteInteger(section, u"Width", rect.Width());
    ini.WriteInteger(section, u"Height", rect.Height());
    return ini.UpdateFile();
}

bool TFormPosition::HasSavedPosition(const TIniFile& ini) const
{
    return ini.SectionExists(Utf8ToWide(FOwner->Name()));
}

void TFormPosition::LoadPosition(const TIniFile& ini) const
{
    if (!HasSavedPosition(ini))
        return;
    const WideString section = Utf8ToWide(FOwner->Name());
    // Each missing or unreadable number falls back to the window's present value, so a partly
    // filled section changes only what it holds.
    const TWindowRect current = NormalRect();
    // A damaged or foreign file must not ask for a window larger than the screens, nor one off them.
    const TWindowRect read =
        ClampToArea(ini.ReadInteger(section, u"Left", current.Left), ini.ReadInteger(section, u"Top", current.Top),
                    ini.ReadInteger(section, u"Width", current.Width()),
                    ini.ReadInteger(section, u"Height", current.Height()), FOwner->AvailableArea());
    switch (FSaveType) {
    case TSaveType::stPositionSize:
        FOwner->DisableAutoPlacement();
        FOwner->SetBounds(read);
        break;
    case TSaveType::stOnlySize:
        // The place is left alone here, so automatic placement stays on, unlike in the two cases
        // that set a position.
        FOwner->SetSize(read.Width(), read.Height());
        break;
    case TSaveType::stOnlyPosition:
        FOwner->DisableAutoPlacement();
        FOwner->MoveTo(read.Left, read.Top);
        break;
    }
    // A state outside 0 to 2 comes from a damaged file and restores the normal state.
    int state = ini.ReadInteger(section, u"State", wsNormal);
    if (state < wsNormal || state > wsMaximized)
        state = wsNormal;
    // A minimised main window is restored by minimising the whole application, the counterpart of
    // GetAppWindowState on saving.
    if (state == wsMinimized && FOwner->IsMainWindow())
        FOwner->MinimizeApplication();
    else
        FOwner->SetWindowState(state);
}

} // namespace ombrel
