#pragma once
// The whois window: what the server answered about one nick, its client version and lag by CTCP, and a
// way to join one of its channels. It stays above the other windows and only displays; the main window
// feeds it the replies and carries out its requests (OnCallCTCP).
#include "text/Strings.h"
#include "ui/ServerReplyCodes.h"

#include <QDialog>
#include <cstdint>
#include <functional>

class QLabel;
class QListWidget;
class QLocale;
class QPushButton;

namespace ombrel {

class TIRCWhoisChannelList;

// "1日2時間3分4秒", leaving out zero days, hours and minutes; "0秒" for nothing.
WideString IdleTimeText(std::int64_t seconds);
// Seconds since 1970 in Japan time (UTC+9, whatever the host's zone), as the locale's short date and
// time; empty below 1.
WideString SignOnTimeText(std::int64_t seconds, const QLocale& locale);
// The date-time number the lag button sends: days since 1899-12-30 with a fraction.
double DayCountOf(std::int64_t msecsSinceEpoch);
WideString DayCountText(double days);
// "<n>msec." between the day count a PING reply brought back and Now; an unreadable one counts as Now.
WideString LagText(const WideString& sent, double now);

class TWhoisForm : public QDialog {
    Q_OBJECT
public:
    explicit TWhoisForm(QWidget* parent = nullptr);

    int ServerID() const { return FServerID; }
    WideString ServerName() const;
    WideString UserNick() const;
    // Mes "JOIN" with "<channel> <code page>", or a CTCP command for UserNick with its parameter.
    std::function<void(TWhoisForm* sender, const WideString& mes, const WideString& param)> OnCallCTCP;

    // A new server or nick empties every value; the same pair keeps what was collected.
    void SetTarget(int serverID, const WideString& serverName, const WideString& nick);
    // 311, 312, 317, 318 and the VERSION and PING replies; Text without the leading nick.
    void ShowReply(int code, const WideString& text);
    void ShowChannels(const TIRCWhoisChannelList& channels);

    QListWidget* Channels() const { return FChannels; }

private:
    void ShowUser(const WideString& text);
    void ShowIdle(const WideString& text);
    void JoinClick();

    int FServerID = -1;
    QLabel* FServerName;
    QLabel* FNick;
    QListWidget* FChannels;
    QLabel* FUserName;
    QLabel* FHost;
    QLabel* FRealName;
    QLabel* FServer;
    QLabel* FSignOn;
    QLabel* FIdle;
    QPushButton* FVersion;
    QPushButton* FLag;
};

} // namespace ombrel
