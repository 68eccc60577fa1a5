#pragma once
// Edits the automatic-operator masks of the saved servers (server-wide) and of their saved channels. Edited
// lists are kept per scope while the dialog is open and handed to OnSetMasks only on "OK".
#include "text/Strings.h"

#include <QDialog>
#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace ombrel {

class TIRCConnectServerList;

// A server or channel offered in the scope boxes, with its index in the saved lists.
struct TAutoOPChoice {
    WideString Name;
    int Index = -1;
};

class TAutoOPForm : public QDialog {
    Q_OBJECT
public:
    explicit TAutoOPForm(QWidget* parent = nullptr);

    // Channel index -1 stands for the server-wide list. Masks are in the host code page, as stored.
    std::function<void(TAutoOPForm* sender, int serverIndex, std::vector<TAutoOPChoice>& servers)> OnGetServers;
    std::function<void(TAutoOPForm* sender, int serverIndex, std::vector<TAutoOPChoice>& channels)> OnGetChannels;
    std::function<void(TAutoOPForm* sender, int serverIndex, std::vector<AnsiString>& masks, int channelIndex)>
        OnGetMasks;
    std::function<void(TAutoOPForm* sender, int serverIndex, const std::vector<AnsiString>& masks, int channelIndex)>
        OnSetMasks;

    // Shows the scope of (ServerIndex, ChannelIndex) with the member's address in the edit boxes, without
    // waiting: on "OK" every edited scope goes to OnSetMasks in the order it was first edited. While the
    // dialog is open a new call only puts the new address into the edit boxes and keeps the edits.
    void Execute(int serverIndex, int channelIndex, const WideString& nick, const WideString& userName,
                 const WideString& host);
    void done(int result) override;

protected:
    // The Delete key in the mask list removes the selected entry.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct TScopeMasks {
        int Server;
        int Channel;
        std::vector<AnsiString> Masks;
    };

    void ShowAddress(const WideString& nick, const WideString& userName, const WideString& host);
    void ServerChanged();
    void ChannelChanged();
    void SelectServer(int serverIndex);
    void ShowScope(int channelIndex);
    void StoreIfDirty();
    TScopeMasks* CachedScope(int server, int channel);
    std::vector<AnsiString> ShownMasks() const;
    void ShowMasks(const std::vector<AnsiString>& masks);
    void MaskSelected();
    void AddClick();
    void DeleteSelected();

    int FServerIndex = -1;
    int FChannelIndex = -1;
    bool FDirty = false;
    std::vector<TScopeMasks> FCache;

    QComboBox* FServers;
    QComboBox* FChannels;
    QListWidget* FMasks;
    QLineEdit* FNick;
    QCheckBox* FUseNick;
    QLineEdit* FUserName;
    QLineEdit* FHost;
    QPushButton* FAdd;
};

// The four events on the saved servers: the servers whose session IsConnected, every saved channel of a
// server, and the AutoOP lists of a server or of one of its channels.
void AttachServerSettings(TAutoOPForm& form, TIRCConnectServerList& settings,
                          std::function<bool(int serverIndex)> isConnected);

// A member whose host is not known yet is first sent a CTCP PING with "0"; its reply (this test on the
// session list's OnServerReply) opens the dialog with the address the reply's prefix filled in.
inline constexpr char16_t AutoOPProbeCommand[] = u"PING";
inline constexpr char16_t AutoOPProbeParam[] = u"0";
bool IsAutoOPProbeReply(int code, const WideString& text);

} // namespace ombrel
