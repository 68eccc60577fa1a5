// What the user can trigger besides the input area: connecting and disconnecting, leaving, nickname,
// invite and kick, the context menus of the tree, the channel tabs and the member list, and the
// reactions to connection errors, invitations and the notification windows.
#include "irc/ZavAVEText.h"
#include "text/CodePages.h"
#include "notify/CallNotify.h"
#include "sessions/CSpTalk.h"
#include "sessions/TOmbrelChatServerList.h"
#include "ui/SessionQuestions.h"
#include "settings/CConnect.h"
#include "shell/ErrorAdvice.h"
#include "shell/FError.h"
#include "shell/FMain.h"
#include "shell/FMainMemberList.h"
#include "ui/FCalled.h"
#include "ui/FGetPrivMsg.h"
#include "ui/FInvite.h"
#include "ui/FJoin.h"
#include "ui/FInvited.h"
#include "ui/FKick.h"
#include "ui/FQuitMessage.h"
#include "ui/FSetuzokuRules.h"
#include "ui/FWhois.h"
#include "ui/SessionQuestions.h"
#include "ui/UiHelpers.h"

#include <QMenu>
#include <QMouseEvent>
#include <QTabBar>
#include <QTreeWidget>

namespace ombrel {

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
    TQuitMessageForm& dialog = *FModules.QuitMessageForm;
    dialog.SetQuitDest(FromHostBytes(ServerName(serverIndex)));
    dialog.SetQuitMessage(FromHostBytes(FServerSettings->Items(serverIndex)->OutMessage()));
    if (!dialog.Execute()) {
        return;
    }
    if (serverIndex == FSessions->ActiveIndex) {
        ResetChannelTabs();
        TabControl1Change(0);
    }
    FSessions->Items(serverIndex)->Quit(dialog.QuitMessage());
}

void TMainForm::PartChannelAsk(int serverIndex, const WideString& channel)
{
    if (serverIndex < 0 || serverIndex >= FSessions->Count() || !FSessions->Items(serverIndex)->IsJoined(channel)) {
        return;
    }
    TQuitMessageForm& dialog = *FModules.QuitMessageForm;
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
    if (const TIRCConnectChannel* saved = FServerSettings->Items(serverIndex)->FindChannel(ToHostBytes(channel))) {
        FSessions->Items(serverIndex)->Join(channel, saved->Codepage(), FromHostBytes(saved->PassWord()));
    }
}

bool TMainForm::JoinChannelDialog()
{
    TJoinDialog& dialog = *FModules.JoinDialog;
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
    FTreeHandlerAttached = false;
    TreeView1->setCurrentItem(nullptr);
    TreeView1->clearSelection();
    FTreeHandlerAttached = true;
    const int codePage = !dialog.DefaultCode()                   ? dialog.Code()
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
    const WideString nick = FQuestions->InputBox(u"ニックネーム変更の確認", u"変更するニックネームを決めてください。", own);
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
    TInviteForm& dialog = *FModules.InviteForm;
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
    TKickDialog& dialog = *FModules.KickDialog;
    dialog.SetServerName(FromHostBytes(ServerName(FSessions->ActiveIndex)));
    dialog.SetChannel(session->ActiveChannelName());
    std::vector<WideString> members;
    TIRCChannel* channel = session->ActiveChannel();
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
        const bool hasOp = image == 0 || image == 2;
        if (hasOp != give) {
            nicks.push_back(ToHostBytes(ListView1->Caption(row)));
        }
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
    if (pos.x() > ListView1->iconSize().width() || rows.size() != 1 || session == nullptr ||
        !session->IsOperator()) {
        return;
    }
    GiveOperator(ListView1->ImageIndex(rows[0]) < 0);
}

void TMainForm::MemberPopup(const QPoint& pos)
{
    TOmbrelChatServer* session = ActiveSession();
    if (session == nullptr) {
        return;
    }
    const std::vector<int> rows = ListView1->SelectedRows();
    PopupMenu1->clear();
    if (session->IsOperator() && !rows.empty()) {
        PopupMenu1->addAction(QStringLiteral("(+&o)オペレータ権限を与える"), this, [this] { GiveOperator(true); });
        PopupMenu1->addAction(QStringLiteral("(-o)オペレータ権限を奪う(&d)"), this, [this] { GiveOperator(false); });
        PopupMenu1->addSeparator();
    }
    if (rows.size() == 1 && session->ActiveChannel() != nullptr) {
        const WideString nick = ListView1->Caption(rows[0]);
        if (nick != session->OwnNick()) {
            PopupMenu1->addAction(QStringLiteral("自動オペレータ権限の設定(&A)"), this, [this, nick] { EditAutoOP(nick); });
        }
        PopupMenu1->addAction(QStringLiteral("情報を取得する(&W)"), this, [session, nick] { session->Whois(nick); });
    }
    if (!PopupMenu1->isEmpty()) {
        PopupMenu1->popup(ListView1->mapToGlobal(pos));
    }
}

// "ログを見る" for a saved channel that is logged.
void TMainForm::AddLogItem(QMenu* menu, int serverIndex, const WideString& channel)
{
    const TIRCConnectChannel* saved = FServerSettings->Items(serverIndex)->FindChannel(ToHostBytes(channel));
    if (saved != nullptr && saved->Logged()) {
        menu->addAction(ToQString(channel) + QStringLiteral("のログを見る(&O)"), this,
                        [this, serverIndex, channel] { OpenTextLog(serverIndex, channel); });
    }
}

void TMainForm::TreePopup(const QPoint& pos)
{
    FMenuNode = TreeView1->itemAt(pos);
    if (FMenuNode == nullptr) {
        return;
    }
    TreeView1->setCurrentItem(FMenuNode); // right click selects
    const auto [server, channel] = NodeTarget(FMenuNode);
    if (server < 0 || server >= FSessions->Count()) {
        return;
    }
    TOmbrelChatServer* session = FSessions->Items(server);
    const QString name = ToQString(channel);
    PopupMenu3->clear();
    if (!channel.empty()) {
        PopupMenu3->addAction(name + QStringLiteral("の設定を変える(&M)"), this,
                              [this, server, channel] { EditChannelSettings(server, channel); });
    }
    if (!channel.empty() && session->Connected()) {
        if (session->IsJoined(channel)) {
            PopupMenu3->addAction(name + QStringLiteral("から抜ける(&L)"), this,
                                  [this, server, channel] { PartChannelAsk(server, channel); });
        } else {
            PopupMenu3->addAction(name + QStringLiteral("に入る(&J)"), this,
                                  [this, server, channel] { JoinSavedChannel(server, channel); });
            AddLogItem(PopupMenu3, server, channel);
        }
    } else if (channel.empty()) {
        if (session->Connected()) {
            PopupMenu3->addAction(QStringLiteral("サーバーから抜ける(&Q)"), this,
                                  [this, server] { DisconnectServer(server); });
        } else {
            PopupMenu3->addAction(QStringLiteral("サーバーに入る(&J)"), this, [this, server] { ConnectServer(server); });
        }
    }
    if (!PopupMenu3->isEmpty()) {
        PopupMenu3->popup(TreeView1->viewport()->mapToGlobal(pos));
    }
}

void TMainForm::TabPopup(const QPoint& pos)
{
    TOmbrelChatServer* session = ActiveSession();
    const int tab = TabControl1->tabAt(pos);
    if (session == nullptr || tab < 0) {
        return;
    }
    const int server = FSessions->ActiveIndex;
    const QString caption = TabControl1->tabText(tab);
    PopupMenu4->clear();
    if (tab == 0) {
        UpdateActions();
        if (Connect1->isEnabled()) {
            PopupMenu4->addAction(QStringLiteral("サーバーに接続する(&C)"), this, [this, server] { ConnectServer(server); });
        } else if (End1->isEnabled()) {
            PopupMenu4->addAction(QStringLiteral("サーバーから抜ける(&L)"), this,
                                  [this, server] { DisconnectServer(server); });
        }
    } else if (!(tab == TabControl1->count() - 1 && caption == QStringLiteral("新しいチャンネル"))) {
        const WideString channel = ToWide(caption);
        PopupMenu4->addAction(caption + QStringLiteral("から抜ける(&L)"), this,
                              [this, server, channel] { PartChannelAsk(server, channel); });
        AddLogItem(PopupMenu4, server, channel);
        PopupMenu4->addAction(caption + QStringLiteral("の設定を変える(&M)"), this,
                              [this, server, channel] { EditChannelSettings(server, channel); });
    }
    if (!PopupMenu4->isEmpty()) {
        PopupMenu4->popup(TabControl1->mapToGlobal(pos));
    }
}

void TMainForm::ConnectionError(int serverIndex, int code, const WideString& reason)
{
    if (code == 0 || serverIndex < 0 || serverIndex >= FServerSettings->Count()) {
        return;
    }
    auto* dialog = new TErrorDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    FErrorDialogs.push_back(dialog);
    connect(dialog, &QObject::destroyed, this, [this, dialog] { std::erase(FErrorDialogs, dialog); });
    dialog->OnReConnect = [this](int server, bool wantChangeServer) { ReConnect(server, wantChangeServer); };
    dialog->SetTerminalData(FServerSettings->Items(serverIndex));
    dialog->ShowError(serverIndex, FromHostBytes(ServerName(serverIndex)), code, reason);
}

void TMainForm::ReConnect(int serverIndex, bool wantChangeServer)
{
    if (FServerSettings && PrepareReconnect(*FServerSettings, serverIndex, wantChangeServer) != nullptr &&
        serverIndex < FSessions->Count()) {
        FSessions->Items(serverIndex)->Connect();
    }
}

void TMainForm::PrivateMessage(int serverIndex, const WideString& nick)
{
    FModules.GetPrivForm->AddPrivate(serverIndex, FromHostBytes(ServerName(serverIndex)), nick);
}

void TMainForm::Invited(int serverIndex, const WideString& channel, const WideString& nick, int codePage)
{
    FModules.InvitedForm->AddInvitation(FromHostBytes(ServerName(serverIndex)), nick, codePage, channel);
}

void TMainForm::AssignWindowEvents()
{
    FModules.GetPrivForm->OnPushActive = [this](TGetPrivForm* sender) {
        ComeForward();
        SelectTarget(sender->ServerID(), sender->UserName());
    };
    FModules.CalledForm->OnPushActive = [this](TCalledForm* sender) {
        const int index = FServerSettings->IndexOfName(ToHostBytes(sender->ServerName()));
        if (index >= 0) {
            SelectTarget(index, sender->Channel());
        }
    };
    FModules.WhoisForm->OnCallCTCP = [this](TWhoisForm*, const WideString& mes, const WideString& param) {
        WhoisCTCP(mes, param);
    };
    FModules.InvitedForm->OnAcceptInvite = [this](TInvitedForm* sender) {
        const int index = sender->ServerName().empty() ? -1 : FServerSettings->IndexOfName(ToHostBytes(sender->ServerName()));
        if (index < 0 || index >= FSessions->Count()) {
            return;
        }
        FTreeHandlerAttached = false;
        TreeView1->setCurrentItem(nullptr);
        TreeView1->clearSelection();
        FTreeHandlerAttached = true;
        FSessions->Items(index)->Join(sender->Channel(), sender->Code(), WideString());
    };
}

} // namespace ombrel
