// What the user can trigger besides the input area: connecting and disconnecting, leaving, nickname,
// invite and kick, the context menus of the tree, the channel tabs and the member list, and the
// reactions to connection errors, invitations and the notification windows.
#include "irc/ZavAVEText.h"
#include "notify/CallNotify.h"
#include "sessions/CSpTalk.h"
#include "sessions/ErrorAdvice.h"
#include "sessions/TOmbrelChatServerList.h"
#include "settings/CConnect.h"
#include "settings/FSetuzokuRules.h"
#include "shell/FCertificate.h"
#include "shell/FError.h"
#include "shell/FMain.h"
#include "shell/FMainChannelTree.h"
#include "shell/FMainMemberList.h"
#include "text/CodePages.h"
#include "ui/FAutoOP.h"
#include "ui/FCalled.h"
#include "ui/FDCC.h"
#include "ui/FGetPrivMsg.h"
#include "ui/FInvite.h"
#include "ui/FInvited.h"
#include "ui/FJoin.h"
#include "ui/FKick.h"
#include "ui/FQuitMessage.h"
#include "ui/FWhois.h"
#include "ui/SessionQuestions.h"
#include "ui/UiHelpers.h"

#include <QAction>
#include <QMenu>
#include <QMouseEvent>
#include <QTabBar>
#include <QTreeView>
#include <algorithm>

namespace ombrel {

// Connects one server and ignores an index outside the session list. The channel tabs are reset
// first, but only if this server is the one on show and there is more than the first tab.
void TMainForm::ConnectServer(int serverIndex)
{
    if (serverIndex < 0 || serverIndex >= FSessions->Count()) {
        return;
    }
    if (serverIndex == FSessions->ActiveIndex && TabControl1->count() > 1) {
        ResetChannelTabs();
    }
    FSessions->Items(serverIndex)->Connect();
}

void TMainForm::DisconnectServer(int serverIndex)
{
    if (serverIndex < 0 || serverIndex >= FSessions->Count()) {
        return;
    }
    // PartChannelAsk uses the same dialog, so destination and message are both set anew each time
    // before it is shown. Here the message starts as the one from the server's settings.
    TQuitMessageForm& dialog = FModules.QuitMessageForm->Get();
    dialog.SetQuitDest(FromHostBytes(ServerName(serverIndex)));
    dialog.SetQuitMessage(FromHostBytes(FServerSettings->Items(serverIndex)->OutMessage()));
    if (!dialog.Execute()) {
        return;
    }
    // Nothing changes until the user has confirmed. The tabs on show belong to the active server,
    // so for that one they are reset and the first tab is chosen before the session quits; another
    // server leaves them alone.
    if (serverIndex == FSessions->ActiveIndex) {
        ResetChannelTabs();
        TabControl1Change(0);
    }
    FSessions->Items(serverIndex)->Quit(dialog.QuitMessage());
}

void TMainForm::PartChannelAsk(int serverIndex, const WideString& channel)
{
    // The index is tested before the session is asked, since the tests stop at the first that
    // holds. A channel not joined has nothing to leave and brings up no dialog.
    if (serverIndex < 0 || serverIndex >= FSessions->Count() || !FSessions->Items(serverIndex)->IsJoined(channel)) {
        return;
    }
    TQuitMessageForm& dialog = FModules.QuitMessageForm->Get();
    dialog.SetQuitDest(channel + u" チャンネル");
    dialog.SetQuitMessage(WideString());
    if (dialog.Execute()) {
        FSessions->Items(serverIndex)->PartChannel(channel, dialog.QuitMessage());
    }
}

void TMainForm::JoinSavedChannel(int serverIndex, const WideString& channel)
{
    if (serverIndex < 0 || serverIndex >= FSessions->Count()) {
        return;
    }
    // The code page and password come from the saved channel, so a channel that is not in the
    // server's settings is not joined from here.
    if (const TIRCConnectChannel* saved = FServerSettings->Items(serverIndex)->FindChannel(ToHostBytes(channel))) {
        FSessions->Items(serverIndex)->Join(channel, saved->Codepage(), FromHostBytes(saved->PassWord()));
    }
}

// Returns false only when the dialog is cancelled. True means it was confirmed, even if the chosen
// server index is out of range and no join was sent.
bool TMainForm::JoinChannelDialog()
{
    TJoinDialog& dialog = FModules.JoinDialog->Get();
    dialog.Prepare(*FServerSettings, *FSessions);
    dialog.SetChannel(WideString());
    dialog.SetPassword(WideString());
    dialog.SetServerID(FSessions->ActiveIndex);
    dialog.SetDefaultCode(true);
    if (!dialog.Execute()) {
        return false;
    }
    const int server = dialog.ServerID();
    if (server < 0 || server >= FSessions->Count()) {
        return true;
    }
    // The flag is down just for this SetCurrent. The selection model signals a change before the
    // call returns, so the flag can go up again right after it. The accept handler for invitations
    // does the same.
    FTreeHandlerAttached = false;
    FTree->SetCurrent(nullptr);
    FTreeHandlerAttached = true;
    // The dialog's own code page counts only when its default setting is off. Otherwise the server
    // decides: UTF-8 if it is set to use it, else JIS.
    const int codePage = !dialog.DefaultCode()                       ? dialog.Code()
                         : FServerSettings->Items(server)->UseUTF8() ? cpUTF8
                                                                     : cpJIS;
    FSessions->Items(server)->Join(dialog.Channel(), codePage, dialog.Password());
    return true;
}

void TMainForm::ChangeNick()
{
    TOmbrelChatServer* session = ActiveSession();
    if (session == nullptr || !session->Connected() || !FQuestions) {
        return;
    }
    const WideString own = session->OwnNick();
    const WideString nick =
        FQuestions->InputBox(u"ニックネーム変更の確認", u"変更するニックネームを決めてください。", own);
    // An answer equal to the present nickname, or one that is not valid, sends nothing to the
    // server.
    if (nick != own && IsValidNick(nick)) {
        session->SetNick(nick);
    }
}

void TMainForm::InviteMember()
{
    TOmbrelChatServer* session = ActiveSession();
    if (session == nullptr) {
        return;
    }
    TInviteForm& dialog = FModules.InviteForm->Get();
    // The channel list starts from what the dialog already holds and passes through
    // JoinedChannelNames before it goes back, while the nicknames below start from an empty list.
    std::vector<WideString> channels = dialog.Channels();
    session->JoinedChannelNames(channels);
    dialog.SetChannels(channels);
    std::vector<WideString> nicks;
    session->KnownNicks(nicks);
    dialog.SetNames(nicks);
    if (dialog.Execute()) {
        session->Invite(dialog.InviteName(), dialog.InviteChannel());
    }
}

void TMainForm::KickMember()
{
    TOmbrelChatServer* session = ActiveSession();
    if (session == nullptr) {
        return;
    }
    TKickDialog& dialog = FModules.KickDialog->Get();
    dialog.SetServerName(FromHostBytes(ServerName(FSessions->ActiveIndex)));
    dialog.SetChannel(session->ActiveChannelName());
    std::vector<WideString> members;
    TIRCChannel* channel = session->ActiveChannel();
    // Without an active channel the loop does not run and the dialog is not shown, because the
    // test before Execute fails too.
    for (int i = 0; channel != nullptr && i < channel->Members.Count(); ++i) {
        members.push_back(FromHostBytes(channel->Members.Items(i)->Name));
    }
    dialog.SetKickableUsers(members);
    if (channel != nullptr && dialog.Execute()) {
        session->Kick(channel->Name(), dialog.KickUser(), dialog.Reason());
    }
}

// Operator status to the selected members without it, or away from those with it.
void TMainForm::GiveOperator(bool give)
{
    TOmbrelChatServer* session = ActiveSession();
    TIRCChannel* channel = session != nullptr ? session->ActiveChannel() : nullptr;
    if (channel == nullptr) {
        return;
    }
    std::vector<AnsiString> nicks;
    for (int row : ListView1->SelectedRows()) {
        const int image = ListView1->ImageIndex(row);
        // Images 0 and 2 are the two that include operator status; voice, half-op and no status do
        // not count. Giving to rows with images 0, 1 and -1 therefore picks the last two, and
        // taking picks only the first.
        const bool hasOp = image == 0 || image == 2;
        if (hasOp != give) {
            nicks.push_back(ToHostBytes(ListView1->Caption(row)));
        }
    }
    if (nicks.empty()) {
        return; // a bare "MODE #channel +" would ask for the modes instead
    }
    if (give) {
        channel->Op(nicks);
    } else {
        channel->Deop(nicks);
    }
}

void TMainForm::MemberDoubleClick()
{
    TOmbrelChatServer* session = ActiveSession();
    const std::vector<int> rows = ListView1->SelectedRows();
    if (session == nullptr || rows.size() != 1) {
        return;
    }
    const WideString nick = ListView1->Caption(rows[0]);
    // Our own row does nothing. For another member the private view is ensured first, so that
    // SelectTarget has something to select.
    if (nick != session->OwnNick()) {
        session->EnsurePrivateView(nick);
        SelectTarget(FSessions->ActiveIndex, nick);
    }
}

// A left click in the icon column of the one selected member gives or takes operator status.
void TMainForm::MemberIconClick(const QPoint& pos)
{
    TOmbrelChatServer* session = ActiveSession();
    const std::vector<int> rows = ListView1->SelectedRows();
    // The x position is compared with the icon's width, so a click at 16 still counts and one at
    // 17 falls on the name. Our own operator status is needed, as the server would refuse the
    // change otherwise.
    if (pos.x() > ListView1->iconSize().width() || rows.size() != 1 || session == nullptr || !session->IsOperator()) {
        return;
    }
    // A member without an icon gets the status; with an icon it is taken away. For a voiced
    // member, image 1, this asks for a removal, but GiveOperator finds no operator status to take
    // and sends nothing.
    GiveOperator(ListView1->ImageIndex(rows[0]) < 0);
}

void TMainForm::ConnectActive()
{
    ConnectServer(FSessions->ActiveIndex);
}

void TMainForm::DisconnectActive()
{
    DisconnectServer(FSessions->ActiveIndex);
}

// The menu target is a server index with a channel name, set by TreePopup or TabPopup before the
// menu opens. The handlers below act on that pair, whatever is active by then.
void TMainForm::JoinMenuTarget()
{
    JoinSavedChannel(FMenuTarget.first, FMenuTarget.second);
}

void TMainForm::PartMenuTarget()
{
    PartChannelAsk(FMenuTarget.first, FMenuTarget.second);
}

void TMainForm::OpenMenuTargetLog()
{
    OpenTextLog(FMenuTarget.first, FMenuTarget.second);
}

void TMainForm::EditMenuTarget()
{
    EditChannelSettings(FMenuTarget.first, FMenuTarget.second);
}

void TMainForm::ConnectMenuTarget()
{
    // An empty channel name means the target is the server itself; on a channel this does nothing.
    if (FMenuTarget.second.empty()) {
        ConnectServer(FMenuTarget.first);
    }
}

void TMainForm::DisconnectMenuTarget()
{
    if (FMenuTarget.second.empty()) {
        DisconnectServer(FMenuTarget.first);
    }
}

void TMainForm::GiveOperatorToSelected()
{
    GiveOperator(true);
}

void TMainForm::TakeOperatorFromSelected()
{
    GiveOperator(false);
}

// Gives an empty name when no row or more than one is selected. The callers take that as nothing
// to do.
WideString TMainForm::SelectedMember() const
{
    const std::vector<int> rows = ListView1->SelectedRows();
    return rows.size() == 1 ? ListView1->Caption(rows[0]) : WideString();
}

void TMainForm::EditAutoOPOfSelected()
{
    const WideString nick = SelectedMember();
    if (!nick.empty()) {
        EditAutoOP(nick);
    }
}

void TMainForm::WhoisSelected()
{
    TOmbrelChatServer* session = ActiveSession();
    const WideString nick = SelectedMember();
    if (session != nullptr && !nick.empty()) {
        session->Whois(nick);
    }
}

void TMainForm::SendFileToSelected()
{
    TOmbrelChatServer* session = ActiveSession();
    const WideString nick = SelectedMember();
    // The file transfer window is optional, so its pointer is tested before use. It gets the
    // current server list before the transfer is added.
    if (session != nullptr && !nick.empty() && FModules.DCCForm != nullptr) {
        FModules.DCCForm->Get().SetServerList(*FServerSettings);
        FModules.DCCForm->Get().AddSend(session->Index(), nick);
    }
}

bool TMainForm::AnyVisible(const QMenu* menu)
{
    const QList<QAction*> items = menu->actions();
    // Separators do not count, so a menu with nothing but separators left is not opened.
    return std::any_of(items.begin(), items.end(),
                       [](const QAction* item) { return item->isVisible() && !item->isSeparator(); });
}

void TMainForm::MemberPopup(const QPoint& pos)
{
    TOmbrelChatServer* session = ActiveSession();
    const std::vector<int> rows = ListView1->SelectedRows();
    // The operator items work on several rows at once, while the other items need exactly one.
    const bool operatorItems = session != nullptr && session->IsOperator() && !rows.empty();
    const bool inChannel = session != nullptr && session->ActiveChannel() != nullptr;
    const bool one = session != nullptr && rows.size() == 1;
    // The name is read only once a single row is certain, so rows[0] exists. Items meant for other
    // people stay hidden on our own nickname.
    const bool other = one && ListView1->Caption(rows[0]) != session->OwnNick();
    o2->setVisible(operatorItems);
    N01->setVisible(operatorItems);
    MemberSeparator->setVisible(operatorItems);
    A5->setVisible(inChannel && other);
    W1->setVisible(inChannel && one);
    F1->setVisible(other);
    if (AnyVisible(PopupMenu1)) {
        PopupMenu1->popup(ListView1->viewport()->mapToGlobal(pos));
    }
}

bool TMainForm::IsLogged(int serverIndex, const WideString& channel) const
{
    if (serverIndex < 0 || serverIndex >= FServerSettings->Count()) {
        return false;
    }
    // A channel without saved settings counts as not logged.
    const TIRCConnectChannel* saved = FServerSettings->Items(serverIndex)->FindChannel(ToHostBytes(channel));
    return saved != nullptr && saved->Logged();
}

// Right click selects; the menu then refers to the selected node.
void TMainForm::TreePopup(const QPoint& pos)
{
    const TTreeNode* node = TChannelTreeModel::NodeAt(TreeView1->indexAt(pos));
    // A right click on empty space keeps the current node, and the menu then refers to that one.
    if (node != nullptr) {
        FTree->SetCurrent(node);
    }
    FMenuTarget = NodeTarget(FTree->Current());
    // Everything is hidden first and the cases below show only what applies. A target without a
    // valid server returns before the popup, so no menu opens.
    for (QAction* item : PopupMenu3->actions()) {
        item->setVisible(false);
    }
    const auto& [server, channel] = FMenuTarget;
    if (server < 0 || server >= FSessions->Count()) {
        return;
    }
    const bool connected = FSessions->Items(server)->Connected();
    const QString name = ToCaption(channel);
    M7->setVisible(!channel.empty());
    M7->setText(name + QStringLiteral("の設定を変える(&M)"));
    // For a channel on a connected server either joining or leaving is offered, never both. For a
    // channel on a server that is not connected only the settings item remains. For a server node
    // the connection state picks one of two items.
    if (!channel.empty() && connected) {
        const bool joined = FSessions->Items(server)->IsJoined(channel);
        J1->setVisible(!joined);
        J1->setText(name + QStringLiteral("に入る(&J)"));
        L2->setVisible(joined);
        L2->setText(name + QStringLiteral("から抜ける(&L)"));
        O4->setVisible(!joined && IsLogged(server, channel));
    } else if (channel.empty()) {
        J2->setVisible(!connected);
        Q1->setVisible(connected);
    }
    if (AnyVisible(PopupMenu3)) {
        PopupMenu3->popup(TreeView1->viewport()->mapToGlobal(pos));
    }
}

void TMainForm::TabPopup(const QPoint& pos)
{
    const int tab = TabControl1->tabAt(pos);
    const QString caption = tab >= 0 ? TabControl1->tabText(tab) : QString();
    // The first tab is not a channel, nor is a last tab with the new-channel caption. With three
    // tabs, tab 2 under that caption is left out, while the same caption on tab 1 counts as a
    // channel. A click beside the tabs gives -1 and is left out as well.
    const bool channelTab =
        tab > 0 && !(tab == TabControl1->count() - 1 && caption == QStringLiteral("新しいチャンネル"));
    MenuItem2->setVisible(channelTab);
    M6->setVisible(channelTab);
    // Hidden up front, because without a session the block below is skipped and would leave them
    // as the previous popup set them.
    L3->setVisible(false);
    C7->setVisible(false);
    L1->setVisible(false);
    TOmbrelChatServer* session = ActiveSession();
    if (session != nullptr) {
        const int server = FSessions->ActiveIndex;
        L3->setVisible(channelTab && IsLogged(server, FromCaption(caption)));
        // Brings the connect and disconnect actions up to date, since their enabled state is read
        // just below.
        UpdateActions();
        const bool connect = tab == 0 && Connect1->isEnabled();
        const bool disconnect = tab == 0 && End1->isEnabled();
        // If both actions are enabled, the connection state decides: connected shows only the
        // disconnect item, otherwise only the connect item. If just one is enabled, that one is
        // shown.
        C7->setVisible(connect && !(disconnect && session->Connected()));
        L1->setVisible(disconnect && !(connect && !session->Connected()));
    }
    if (channelTab) {
        MenuItem2->setText(caption + QStringLiteral("から抜ける(&L)"));
        M6->setText(caption + QStringLiteral("の設定を変える(&M)"));
        L3->setText(caption + QStringLiteral("のログを見る(&O)"));
        FMenuTarget = NodeTarget(FindNode(FSessions->ActiveIndex, FromCaption(caption)));
    }
    if (AnyVisible(PopupMenu4)) {
        PopupMenu4->popup(TabControl1->mapToGlobal(pos));
    }
}

void TMainForm::ConnectionError(int serverIndex, int code, const WideString& reason)
{
    // Code 0 opens no dialog, nor does an index outside the server settings.
    if (code == 0 || serverIndex < 0 || serverIndex >= FServerSettings->Count()) {
        return;
    }
    // While the server is retried by itself, its one dialog shows the latest failure.
    const auto open = std::find_if(FErrorDialogs.begin(), FErrorDialogs.end(), [serverIndex](TErrorDialog* shown) {
        return shown->ServerIndex() == serverIndex && shown->isVisible();
    });
    // An open dialog is reused only while a reconnect is pending. In other cases a failure gets a
    // new dialog, even if one for this server is still visible.
    if (open != FErrorDialogs.end() && serverIndex < FSessions->Count() &&
        FSessions->Items(serverIndex)->ReconnectPending()) {
        (*open)->ShowError(serverIndex, FromHostBytes(ServerName(serverIndex)), code, reason);
        return;
    }
    auto* dialog = new TErrorDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    FErrorDialogs.push_back(dialog);
    // The list holds plain pointers and the dialogs delete themselves on close, so each takes its
    // own entry out as it goes. The captured pointer serves only as the value to look for.
    connect(dialog, &QObject::destroyed, this, [this, dialog] { std::erase(FErrorDialogs, dialog); });
    dialog->OnReConnect = [this](int server, bool wantChangeServer) { ReConnect(server, wantChangeServer); };
    dialog->OnGiveUp = [this](int server) {
        // Checked at the time of the click, because the dialog can stay open for long and the
        // session list may be shorter by then.
        if (server >= 0 && server < FSessions->Count()) {
            FSessions->Items(server)->CancelReconnect();
        }
    };
    dialog->SetTerminalData(FServerSettings->Items(serverIndex));
    dialog->ShowError(serverIndex, FromHostBytes(ServerName(serverIndex)), code, reason);
}

void TMainForm::CloseErrorDialogs(int serverIndex)
{
    for (TErrorDialog* dialog : FErrorDialogs) {
        if (dialog->ServerIndex() == serverIndex && dialog->isVisible()) {
            // Hiding comes first so that ConnectionError, which looks for visible dialogs, no
            // longer finds this one. The deletion must wait until later: deleting here would erase
            // the entry from FErrorDialogs while this loop is still running over it.
            dialog->hide();
            dialog->deleteLater();
        }
    }
}

void TMainForm::CertificateRejected(int serverIndex, const TCertificateInfo& certificate)
{
    if (serverIndex < 0 || serverIndex >= FServerSettings->Count()) {
        return;
    }
    auto* dialog = new TCertificateDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->OnTrust = [this](int server, const std::string& fingerprint) {
        if (server >= FServerSettings->Count() || server >= FSessions->Count()) {
            return;
        }
        // The fingerprint is stored and the server list saved before connecting, so the new
        // attempt already finds it in the settings.
        FServerSettings->Items(server)->SetTrustedFingerprint(fingerprint);
        SaveServerList();
        FSessions->Items(server)->Connect();
    };
    dialog->ShowCertificate(serverIndex, FromHostBytes(ServerName(serverIndex)), certificate);
}

void TMainForm::ReConnect(int serverIndex, bool wantChangeServer)
{
    // A null result from PrepareReconnect means there is nothing to connect to. The session list
    // is checked separately because it may be shorter than the settings.
    if (FServerSettings && PrepareReconnect(*FServerSettings, serverIndex, wantChangeServer) != nullptr &&
        serverIndex < FSessions->Count()) {
        FSessions->Items(serverIndex)->Connect();
    }
}

void TMainForm::PrivateMessage(int serverIndex, const WideString& nick, const WideString& text)
{
    // The message goes to the private message window in any case. The desktop notification comes
    // on top, and only if alerts exist and the font settings have it switched on.
    FModules.GetPrivForm->Get().AddPrivate(serverIndex, FromHostBytes(ServerName(serverIndex)), nick, text);
    if (FCallAlerts && FModules.FontModule != nullptr && FModules.FontModule->FontData().IsCallDesktop())
        FCallAlerts->ShowNotification(serverIndex, nick, text);
}

void TMainForm::Invited(int serverIndex, const WideString& channel, const WideString& nick, int codePage)
{
    FModules.InvitedForm->Get().AddInvitation(FromHostBytes(ServerName(serverIndex)), nick, codePage, channel);
}

void TMainForm::AssignDCCEvents(TDCCForm& form)
{
    form.SetMainThread(FModules.MainThread);
    form.OnStartDCCSend = [this](TDCCForm*, TOmbrelIRCDCCData* record) {
        // The record names its server, so the index is looked up when the transfer starts. If the
        // name is no longer in the settings, or has no session, no file is offered.
        const int index = FServerSettings->IndexOfName(ToHostBytes(record->ServerName));
        if (index >= 0 && index < FSessions->Count()) {
            // What OfferFile returns becomes the record's destination host.
            record->DestHost = FSessions->Items(index)->OfferFile(record->DestName, record->FileName, record->DestPort,
                                                                  record->FileSize);
        }
    };
    form.OnAttention = [this](TDCCForm*) {
        if (FCallAlerts) {
            FCallAlerts->FlashWindow(0, 0);
        }
    };
}

// Hands the handlers to WhenBuilt instead of fetching the windows here. The handlers run long
// after this method has returned, so they read servers and sessions as they are at that moment.
// They capture the main form, which must outlive their use.
void TMainForm::AssignWindowEvents()
{
    FModules.GetPrivForm->WhenBuilt([this](TGetPrivForm& form) {
        form.OnPushActive = [this](TGetPrivForm* sender) {
            ComeForward();
            SelectTarget(sender->ServerID(), sender->UserName());
        };
    });
    FModules.CalledForm->WhenBuilt([this](TCalledForm& form) {
        form.OnPushActive = [this](TCalledForm* sender) {
            // This window knows its server by name, and the index is looked up at the click. A
            // name no longer in the settings is ignored.
            const int index = FServerSettings->IndexOfName(ToHostBytes(sender->ServerName()));
            if (index >= 0) {
                SelectTarget(index, sender->Channel());
            }
        };
    });
    FModules.WhoisForm->WhenBuilt([this](TWhoisForm& form) {
        form.OnCallCTCP = [this](TWhoisForm*, const WideString& mes, const WideString& param) {
            WhoisCTCP(mes, param);
        };
    });
    if (FModules.DCCForm != nullptr) {
        FModules.DCCForm->WhenBuilt([this](TDCCForm& form) {
            form.SetDownloadDir(FDCCDir);
            AssignDCCEvents(form);
        });
    }
    FModules.InvitedForm->WhenBuilt([this](TInvitedForm& form) {
        form.OnAcceptInvite = [this](TInvitedForm* sender) {
            // An empty server name is turned into -1 without a lookup, so it cannot match an
            // entry. An unknown name or one without a session ends here too.
            const int index =
                sender->ServerName().empty() ? -1 : FServerSettings->IndexOfName(ToHostBytes(sender->ServerName()));
            if (index < 0 || index >= FSessions->Count()) {
                return;
            }
            FTreeHandlerAttached = false;
            FTree->SetCurrent(nullptr);
            FTreeHandlerAttached = true;
            // The code page is the one stored with the invitation, and the password is left empty.
            FSessions->Items(index)->Join(sender->Channel(), sender->Code(), WideString());
        };
    });
    FModules.AutoOPForm->WhenBuilt([this](TAutoOPForm& form) {
        // Has to run before OnSetMasks is replaced below: the new handler keeps a copy of the one
        // in place at that point and calls it. The copy is taken before the assignment, so the new
        // handler does not call itself.
        AttachServerSettings(form, *FServerSettings, [this](int serverIndex) {
            return serverIndex < FSessions->Count() && FSessions->Items(serverIndex)->Connected();
        });
        // The masks confirmed in the dialog are on disk at once.
        form.OnSetMasks = [this, setMasks = form.OnSetMasks](TAutoOPForm* sender, int serverIndex,
                                                             const std::vector<AnsiString>& masks, int channelIndex) {
            // The earlier handler goes first, so that the save which follows already includes the
            // new masks.
            setMasks(sender, serverIndex, masks, channelIndex);
            SaveServerSettingsNow();
        };
    });
}

} // namespace ombrel
