#pragma once
// The icon in the desktop's notification area: the window's state at a glance (quiet, unread lines, a
// call) and a menu to show or hide the window, connect or disconnect every server, and quit.
#include <QIcon>
#include <QObject>
#include <array>
#include <functional>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace ombrel {

enum class TTrayState { tsNormal = 0, tsUnread = 1, tsCalled = 2 };

class TTrayIcon : public QObject {
    Q_OBJECT
public:
    // Base is the program's icon; the unread and call states draw a mark over it.
    explicit TTrayIcon(const QIcon& base, QObject* parent = nullptr);
    ~TTrayIcon() override;

    // Shown only where the desktop has a notification area; false otherwise.
    bool ShowWhereAvailable();
    bool IsShown() const;

    // A call outranks unread lines until Called is cleared (the window was brought forward).
    void SetUnread(bool unread);
    void SetCalled(bool called);
    TTrayState State() const;
    QIcon CurrentIcon() const;

    QMenu* Menu() const { return FMenu; }
    QAction* ShowHideAction() const { return FShowHide; }
    QAction* ConnectAllAction() const { return FConnectAll; }
    QAction* DisconnectAllAction() const { return FDisconnectAll; }
    QAction* QuitAction() const { return FQuit; }

    std::function<void()> OnShowHide;
    std::function<void()> OnConnectAll;
    std::function<void()> OnDisconnectAll;
    std::function<void()> OnQuit;

private:
    const QIcon& IconOf(TTrayState state);
    void ShowState();

    std::array<QIcon, 3> FIcons;
    QSystemTrayIcon* FTray = nullptr;
    QMenu* FMenu = nullptr;
    QAction* FShowHide = nullptr;
    QAction* FConnectAll = nullptr;
    QAction* FDisconnectAll = nullptr;
    QAction* FQuit = nullptr;
    bool FUnread = false;
    bool FCalled = false;
};

} // namespace ombrel
