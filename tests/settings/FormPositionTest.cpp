/*
 * Checks how a window's place, size and state are saved to an ini file and brought back. A fake
 * window supplies the placement values and logs the calls made on it, so loading is judged by the
 * exact calls and their order. The fixture shares one lazily opened ini file; tests that rewrite
 * the file on disk open a fresh one instead. Saved states are 0 for normal, 1 for minimised and 2
 * for maximised.
 */
#include "settings/FormPosition.h"

#include "settings/IniFile.h"
#include "support/TempFolder.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace ombrel {
namespace {

// A window that reports what the test sets and records what it is told.
class TFakeWindow : public IFormWindow {
public:
    std::string Name() const override { return WindowName; }
    int PlacementState() const override { return Placement; }
    TWindowRect PlacementRect() const override { return Rect; }
    TWindowRect WorkArea() const override { return Work; }
    TWindowRect AvailableArea() const override { return Available; }
    bool IsToolWindow() const override { return ToolWindow; }
    bool IsMainWindow() const override { return MainWindow; }
    int ApplicationPlacementState() const override { return AppPlacement; }

    void DisableAutoPlacement() override { Calls.push_back("DisableAutoPlacement"); }
    void SetBounds(const TWindowRect& r) override
    {
        Calls.push_back("SetBounds " + Text(r.Left, r.Top) + " " + Text(r.Width(), r.Height()));
    }
    void SetSize(int width, int height) override { Calls.push_back("SetSize " + Text(width, height)); }
    void MoveTo(int left, int top) override { Calls.push_back("MoveTo " + Text(left, top)); }
    void SetWindowState(int state) override { Calls.push_back("SetWindowState " + std::to_string(state)); }
    void MinimizeApplication() override { Calls.push_back("MinimizeApplication"); }

    std::string WindowName = "MainForm";
    int Placement = swShowNormal;
    // 100 wide and 200 high. The width lies below the smallest usable 200, so loading the fake's
    // own size gives 200,200 in later tests.
    TWindowRect Rect{10, 20, 110, 220};
    // The top edge is 30 rather than 0, so that work area and screen coordinates differ and a
    // missing conversion shows up.
    TWindowRect Work{0, 30, 1920, 1080};
    TWindowRect Available{0, 0, 3840, 1080}; // two screens side by side
    bool ToolWindow = false;
    bool MainWindow = false;
    int AppPlacement = swShowNormal;
    // Holds the calls in order; tests that load more than once clear it before each load.
    mutable std::vector<std::string> Calls;

private:
    static std::string Text(int a, int b) { return std::to_string(a) + "," + std::to_string(b); }
};

class FormPositionTest : public ::testing::Test {
protected:
    // Opened on first use, so a test can write Settings.ini before the first call. Later calls
    // return the same object.
    TIniFile& Ini()
    {
        if (!FIni)
            FIni = std::make_unique<TIniFile>(FFolder.File("Settings.ini"));
        return *FIni;
    }
    // Turns an EFormPositionError into its text so that tests can compare it; other exceptions
    // pass through and fail the test.
    std::string Message(const std::function<void()>& action)
    {
        try {
            action();
        } catch (const EFormPositionError& e) {
            return e.what();
        }
        return "no error";
    }

    testing::TTempFolder FFolder;
    std::unique_ptr<TIniFile> FIni;
    TFakeWindow FWindow;
};

TEST_F(FormPositionTest, NeedsAnOwner)
{
    EXPECT_EQ(Message([] { TFormPosition position(nullptr); }), "Form上で機能するコンポーネントです");
}

TEST_F(FormPositionTest, DataSaveRewritesTheName)
{
    TFormPosition position(&FWindow);
    EXPECT_EQ(position.DataSave(), TIniRegSelect::irsApplicationIni);
    EXPECT_EQ(position.SaveType(), TSaveType::stPositionSize);
    EXPECT_EQ(position.DataSaveName(), "MainForm.ini");
    position.SetDataSave(TIniRegSelect::irsHKEYCURRENTUSER);
    EXPECT_EQ(position.DataSaveName(), "Software\\MainForm");
    // Choosing the same store twice must not add the "Software\" prefix a second time.
    position.SetDataSave(TIniRegSelect::irsHKEYCURRENTUSER);
    EXPECT_EQ(position.DataSaveName(), "Software\\MainForm");
    position.SetDataSave(TIniRegSelect::irsApplicationIni);
    EXPECT_EQ(position.DataSaveName(), "MainForm.ini");
}

TEST_F(FormPositionTest, SavesTheNormalRectangleInScreenCoordinates)
{
    FWindow.Placement = swShowMaximized;
    // Top is 20 + 30 = 50, because the placement rectangle counts from the work area. The file is
    // read while the ini object is still open, so SavePosition itself has to write it out.
    TFormPosition(&FWindow).SavePosition(Ini());
    EXPECT_EQ(FFolder.Read("Settings.ini"),
              "[MainForm]\r\nState=2\r\nLeft=10\r\nTop=50\r\nWidth=100\r\nHeight=200\r\n\r\n");

    FWindow.ToolWindow = true;
    FWindow.Placement = swShowMinimized;
    ASSERT_TRUE(TFormPosition(&FWindow).SavePosition(Ini()));
    EXPECT_EQ(Ini().ReadInteger(u"MainForm", u"Top", 0), 20) << "tool windows report screen coordinates";
    EXPECT_EQ(Ini().ReadInteger(u"MainForm", u"State", 0), 1);
}

TEST_F(FormPositionTest, WindowStates)
{
    struct TCase {
        int App;
        int Main;
        const char* Expected;
    };
    // The application's state decides first: minimised gives 1 whatever the window does. With a
    // normal application a maximised window gives 2, but a minimised one gives 0. Unknown values
    // of either end in an error that carries the number.
    const TCase cases[] = {
        {swShowMinimized, swShowMaximized, "1"},   {swShowNormal, swShowMaximized, "2"},
        {swShowNormal, swShowMinimized, "0"},      {swShowNormal, swShowNormal, "0"},
        {swShowMaximized, swShowNormal, "2"},      {0, swShowNormal, "WindowStateのエラー0"},
        {swShowNormal, 7, "WindowStateのエラー7"},
    };
    for (const TCase& c : cases) {
        FWindow.AppPlacement = c.App;
        FWindow.Placement = c.Main;
        std::string result;
        const std::string error = Message([&] { result = std::to_string(GetAppWindowState(FWindow)); });
        EXPECT_EQ(result.empty() ? error : result, c.Expected) << c.App << "/" << c.Main;
    }
}

TEST_F(FormPositionTest, MainWindowSavesTheApplicationState)
{
    FWindow.MainWindow = true;
    // The window itself is still normal, so the saved 1 can come only from the application.
    FWindow.AppPlacement = swShowMinimized;
    TFormPosition(&FWindow).SavePosition(Ini());
    EXPECT_EQ(Ini().ReadInteger(u"MainForm", u"State", 0), 1);
}

TEST_F(FormPositionTest, LoadRestoresWhatTheSaveTypeSays)
{
    struct TCase {
        TSaveType Type;
        std::vector<std::string> Calls;
    };
    // The state is applied last in each case. Size alone leaves automatic placement on, since only
    // a chosen position needs it off. Left=3000 is kept because the second screen reaches to 3840.
    const TCase cases[] = {
        {TSaveType::stPositionSize, {"DisableAutoPlacement", "SetBounds 3000,40 300,400", "SetWindowState 2"}},
        {TSaveType::stOnlySize, {"SetSize 300,400", "SetWindowState 2"}},
        {TSaveType::stOnlyPosition, {"DisableAutoPlacement", "MoveTo 3000,40", "SetWindowState 2"}},
    };
    FFolder.Write("Settings.ini", "[MainForm]\nState=2\nLeft=3000\nTop=40\nWidth=300\nHeight=400\n");
    for (const TCase& c : cases) {
        FWindow.Calls.clear();
        TFormPosition position(&FWindow);
        position.SetSaveType(c.Type);
        position.LoadPosition(Ini());
        EXPECT_EQ(FWindow.Calls, c.Calls);
    }
}

TEST_F(FormPositionTest, LoadTakesCurrentValuesForMissingKeysAndMinimisesTheApplication)
{
    FFolder.Write("Settings.ini", "[mainform]\nState=1\nWidth=300\n");
    FWindow.MainWindow = true;
    TFormPosition(&FWindow).LoadPosition(Ini());
    // Only Width comes from the file. Left, Top and Height are the current values, with Top
    // converted to the screen as 20 + 30 = 50. For the main window state 1 minimises the
    // application and not the window.
    EXPECT_EQ(FWindow.Calls,
              (std::vector<std::string>{"DisableAutoPlacement", "SetBounds 10,50 300,200", "MinimizeApplication"}));
}

// The main window saves the state it is in and a restart brings that state back.
TEST_F(FormPositionTest, MainWindowStateSurvivesARestart)
{
    struct TCase {
        int Placement;
        int Saved;
        const char* Restore;
    };
    const TCase cases[] = {
        {swShowNormal, wsNormal, "SetWindowState 0"},
        {swShowMaximized, wsMaximized, "SetWindowState 2"},
        {swShowMinimized, wsMinimized, "MinimizeApplication"},
    };
    FWindow.MainWindow = true;
    for (const TCase& c : cases) {
        FWindow.Placement = c.Placement;
        // The two are set together because a minimised window under a normal application would be
        // saved as normal.
        FWindow.AppPlacement = c.Placement == swShowMinimized ? swShowMinimized : swShowNormal;
        ASSERT_TRUE(TFormPosition(&FWindow).SavePosition(Ini()));
        // The default is -1, so a missing key cannot pass for the saved 0.
        EXPECT_EQ(Ini().ReadInteger(u"MainForm", u"State", -1), c.Saved);
        FWindow.Calls.clear();
        TFormPosition position(&FWindow);
        position.SetSaveType(TSaveType::stOnlySize);
        // A new TIniFile reads from disk, as a restart would; the shared object could answer from
        // memory.
        position.LoadPosition(TIniFile(FFolder.File("Settings.ini")));
        EXPECT_EQ(FWindow.Calls, (std::vector<std::string>{"SetSize 200,200", c.Restore})) << c.Placement;
    }
}

// Damaged sizes and places come back within the screens, never below the smallest usable window.
TEST_F(FormPositionTest, LoadClampsToTheScreens)
{
    struct TCase {
        const char* Saved;
        TWindowRect Available;
        const char* Bounds;
    };
    // Size is limited first, then the place is moved so that the window fits: height 480 on a 1080
    // screen puts Top at 1080 - 480 = 600 at most. Sizes below 200 by 150 are raised to that. The
    // extreme integers must survive the arithmetic without overflow. With an empty area the width
    // is capped at 7680 and Left falls back to 0.
    const TCase cases[] = {
        {"Left=10\nTop=20\nWidth=100000\nHeight=100000", {0, 0, 3840, 1080}, "SetBounds 0,0 3840,1080"},
        {"Left=-50000\nTop=90000\nWidth=640\nHeight=480", {0, 0, 3840, 1080}, "SetBounds 0,600 640,480"},
        {"Left=2147483647\nTop=-2147483648\nWidth=2147483647\nHeight=-5",
         {-1920, 0, 1920, 1080},
         "SetBounds -1920,0 3840,150"},
        {"Left=100\nTop=100\nWidth=0\nHeight=1", {0, 0, 1920, 1080}, "SetBounds 100,100 200,150"},
        {"Left=100\nTop=100\nWidth=99999\nHeight=500", {}, "SetBounds 0,100 7680,500"},
    };
    for (const TCase& c : cases) {
        FFolder.Write("Settings.ini", std::string("[MainForm]\n") + c.Saved + "\n");
        FWindow.Available = c.Available;
        FWindow.Calls.clear();
        TFormPosition(&FWindow).LoadPosition(TIniFile(FFolder.File("Settings.ini")));
        // The calls are placement off, bounds, state. The count is asserted because the next line
        // reads the second entry.
        ASSERT_EQ(FWindow.Calls.size(), 3U) << c.Saved;
        EXPECT_EQ(FWindow.Calls[1], c.Bounds) << c.Saved;
    }
}

TEST(FirstStartRectTest, TakesSeventyPercentCentred)
{
    struct TCase {
        TWindowRect Area;
        TWindowRect Expected;
    };
    // Sizes round down, and the area's own origin is added: 1366 gives 956 wide at (1366 - 956) /
    // 2 = 205; the 736 rows from 32 to 768 give 515 at 32 + 110 = 142. The tiny screen would get
    // 168 by 126 and is raised to 200 by 150. An empty area counts as 7680 by 4320.
    const TCase cases[] = {
        {{0, 0, 1600, 1000}, {240, 150, 1360, 850}},
        {{0, 0, 1920, 1080}, {288, 162, 1632, 918}},
        {{0, 32, 1366, 768}, {205, 142, 1161, 657}},
        {{1920, 0, 4480, 1440}, {2304, 216, 4096, 1224}},
        // A tiny screen still gets the smallest usable window.
        {{0, 0, 240, 180}, {20, 15, 220, 165}},
        {{}, {1152, 648, 6528, 3672}},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(FirstStartRect(c.Area), c.Expected) << c.Area.Width() << "x" << c.Area.Height();
    }
}

TEST_F(FormPositionTest, KnowsWhetherAPlaceIsSaved)
{
    FFolder.Write("Settings.ini", "[Other]\nState=1\n");
    EXPECT_FALSE(TFormPosition(&FWindow).HasSavedPosition(TIniFile(FFolder.File("Settings.ini"))));
    // One key in the window's section is enough to count as a saved place.
    FFolder.Write("Settings.ini", "[MainForm]\nWidth=900\n");
    EXPECT_TRUE(TFormPosition(&FWindow).HasSavedPosition(TIniFile(FFolder.File("Settings.ini"))));
}

TEST_F(FormPositionTest, LoadWithoutSectionOrWithDamagedStateChangesLittle)
{
    FFolder.Write("Settings.ini", "[Other]\nState=1\n[Tool]\nState=9\n");
    TFormPosition(&FWindow).LoadPosition(Ini());
    // Without a section for this window nothing is called, not even with the current values.
    EXPECT_TRUE(FWindow.Calls.empty());
    FWindow.WindowName = "Tool";
    TFormPosition position(&FWindow);
    position.SetSaveType(TSaveType::stOnlySize);
    position.LoadPosition(Ini());
    // State 9 is outside the known range and falls back to normal, while the size is still
    // applied.
    EXPECT_EQ(FWindow.Calls, (std::vector<std::string>{"SetSize 200,200", "SetWindowState 0"}));
}

} // namespace
} // namespace ombrel
