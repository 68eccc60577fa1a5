#include "shell/TrayIcon.h"

#include "ui/AppIcons.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QSystemTrayIcon>

namespace ombrel {
namespace {

constexpr int IconSize = 64;

// The colour of the mark for each state (by TTrayState); the quiet state shows the base without one.
constexpr std::array<QRgb, 3> MarkColours = {0, qRgb(0, 120, 215), qRgb(220, 30, 30)};

// The base with a dot in the lower right corner, big enough to read at the tray's small sizes.
QIcon Marked(const QIcon& base, const QColor& color)
{
    QPixmap pixmap = base.pixmap(IconSize, IconSize);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, 4));
    painter.setBrush(color);
    painter.drawEllipse(QRect(IconSize / 2 - 2, IconSize / 2 - 2, IconSize / 2, IconSize / 2));
    return QIcon(pixmap);
}

} // namespace

TTrayIcon::TTrayIcon(const QIcon& base, QObject* parent) : QObject(parent)
{
    const QIcon normal = base.isNull() ? BundledIcon("server-on") : base;
    FIcons[0] = normal;
    FMenu = new QMenu;
    FShowHide = FMenu->addAction(QStringLiteral("表示/隠す"), this, [this] {
        if (OnShowHide)
            OnShowHide();
    });
    FMenu->addSeparator();
    FConnectAll = FMenu->addAction(QStringLiteral("すべて接続"), this, [this] {
        if (OnConnectAll)
            OnConnectAll();
    });
    FDisconnectAll = FMenu->addAction(QStringLiteral("すべて切断"), this, [this] {
        if (OnDisconnectAll)
            OnDisconnectAll();
    });
    FMenu->addSeparator();
    FQuit = FMenu->addAction(QStringLiteral("終了"), this, [this] {
        if (OnQuit)
            OnQuit();
    });
    FTray = new QSystemTrayIcon(FIcons[0], this);
    FTray->setContextMenu(FMenu);
    connect(FTray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger && OnShowHide)
            OnShowHide();
    });
}

// The menu has no parent widget, so it goes with the icon.
TTrayIcon::~TTrayIcon()
{
    delete FMenu;
}

bool TTrayIcon::ShowWhereAvailable()
{
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return false;
    FTray->show();
    return true;
}

bool TTrayIcon::IsShown() const
{
    return FTray->isVisible() && QSystemTrayIcon::isSystemTrayAvailable();
}

void TTrayIcon::SetUnread(bool unread)
{
    FUnread = unread;
    ShowState();
}

void TTrayIcon::SetCalled(bool called)
{
    FCalled = called;
    ShowState();
}

TTrayState TTrayIcon::State() const
{
    if (FCalled)
        return TTrayState::tsCalled;
    return FUnread ? TTrayState::tsUnread : TTrayState::tsNormal;
}

QIcon TTrayIcon::CurrentIcon() const
{
    return FTray->icon();
}

// A marked icon is drawn when its state first comes: most sessions never need one.
const QIcon& TTrayIcon::IconOf(TTrayState state)
{
    const auto index = static_cast<std::size_t>(state);
    QIcon& icon = FIcons[index];
    if (icon.isNull() && state != TTrayState::tsNormal)
        icon = Marked(FIcons[0], QColor(MarkColours[index]));
    return icon;
}

void TTrayIcon::ShowState()
{
    const QIcon& icon = IconOf(State());
    if (icon.cacheKey() != FTray->icon().cacheKey())
        FTray->setIcon(icon);
}

} // namespace ombrel
