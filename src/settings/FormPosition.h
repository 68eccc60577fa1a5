#pragma once
// Keeping a window's size, place and state in an INI file (the section is the window's name). The window
// is reached through IFormWindow, which the desktop's window class implements.
#include <stdexcept>
#include <string>

namespace ombrel {

class TIniFile;

// "Form上で機能するコンポーネントです", "WindowStateのエラー" + number, "ApplicationWindowStateエラー".
class EFormPositionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TWindowRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool operator==(const TWindowRect&) const = default;
};

// The show states a window placement reports.
constexpr int swShowNormal = 1;
constexpr int swShowMinimized = 2;
constexpr int swShowMaximized = 3;

// Window states as stored: 0 normal, 1 minimised, 2 maximised.
constexpr int wsNormal = 0;
constexpr int wsMinimized = 1;
constexpr int wsMaximized = 2;

class IFormWindow {
public:
    virtual ~IFormWindow() = default;

    virtual std::string Name() const = 0;
    virtual int PlacementState() const = 0;
    // The restored rectangle; in work-area coordinates, except for tool windows (screen coordinates).
    virtual TWindowRect PlacementRect() const = 0;
    virtual TWindowRect WorkArea() const = 0;
    // The union of the available areas of every screen, in screen coordinates; empty when none is known.
    virtual TWindowRect AvailableArea() const = 0;
    virtual bool IsToolWindow() const = 0;
    virtual bool IsMainWindow() const = 0;
    // The show state of the application's own top-level window.
    virtual int ApplicationPlacementState() const = 0;

    virtual void DisableAutoPlacement() = 0;
    virtual void SetBounds(const TWindowRect& screenRect) = 0;
    virtual void SetSize(int width, int height) = 0;
    virtual void MoveTo(int left, int top) = 0;
    virtual void SetWindowState(int state) = 0;
    virtual void MinimizeApplication() = 0;
};

enum class TIniRegSelect { irsApplicationIni, irsHKEYCURRENTUSER };
enum class TSaveType { stPositionSize, stOnlySize, stOnlyPosition };

// 0, 1 or 2 from the window's placement; any other placement raises "WindowStateのエラー" + number.
int GetWindowStateOf(const IFormWindow& window);
// The application's state, asked of its main window: minimised, else maximised when the application's
// window or the main window is.
int GetAppWindowState(const IFormWindow& mainWindow);

// The smallest window a saved size restores.
constexpr int MinimumWindowWidth = 200;
constexpr int MinimumWindowHeight = 150;

// The rectangle at Left, Top of Width by Height moved and shrunk to lie within Area, never below the
// minimum size; an empty Area stands for a large fallback screen.
TWindowRect ClampToArea(int left, int top, int width, int height, const TWindowRect& area);

// A window with no saved place: about 70 % of Area each way, centred in it, never below the minimum size.
TWindowRect FirstStartRect(const TWindowRect& area);

class TFormPosition {
public:
    // A missing owner raises "Form上で機能するコンポーネントです".
    explicit TFormPosition(IFormWindow* owner);

    TIniRegSelect DataSave() const { return FDataSave; }
    // Rewrites DataSaveName to the form of the new storage kind.
    void SetDataSave(TIniRegSelect value);
    const std::string& DataSaveName() const { return FDataSaveName; }
    void SetDataSaveName(const std::string& value) { FDataSaveName = value; }
    TSaveType SaveType() const { return FSaveType; }
    void SetSaveType(TSaveType value) { FSaveType = value; }

    // Writes State, Left, Top, Width and Height, then updates the file; false when it cannot be written.
    bool SavePosition(TIniFile& ini) const;
    // Restores the window from its section, if there is one.
    void LoadPosition(const TIniFile& ini) const;
    // Whether the file keeps a place for the window.
    bool HasSavedPosition(const TIniFile& ini) const;

private:
    TWindowRect NormalRect() const;

    IFormWindow* FOwner;
    TIniRegSelect FDataSave = TIniRegSelect::irsApplicationIni;
    std::string FDataSaveName;
    TSaveType FSaveType = TSaveType::stPositionSize;
};

} // namespace ombrel
