// What is on screen: switching servers and targets, the tree of servers and channels, the two tab bars,
// the member list, and the visibility options.
#include "irc/ZavAVEText.h"
#include "notify/CallNotify.h"
#include "sessions/CSpTalk.h"
#include "sessions/TOmbrelChatServerList.h"
#include "settings/CConnect.h"
#include "shell/FMain.h"
#include "shell/FMainChannelTree.h"
#include "shell/FMainMemberList.h"
#include "shell/RichView.h"
#include "shell/ViewSearch.h"
#include "ui/SessionQuestions.h"
#include "ui/UiHelpers.h"

#include <QLabel>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTabBar>
#include <QToolBar>
#include <QTreeView>
#include <climits>

namespace ombrel {

namespace {

// Joined channels without a setting sort after the saved ones.
constexpr int UnsavedChannelData = INT_MAX;

const QString ServerTab = QStringLiteral("サーバー");
const QString NewChannelTab = QStringLiteral("新しいチャンネル");
const WideString SwitchedText = u"このチャンネルには接続されていません。\r\n"
                                u"繋ぎたい時は、この画面の上に書かれている指示に従ってください。";

// Turns the setting found by name into its position by comparing addresses. BuildServerNode stores
// the same position as the Data of a saved channel's node. The result is -1 when the channel has
// no setting.
int ChannelSettingIndex(const TIRCConnectServer& setting, const WideString& name)
{
    const TIRCConnectChannel* channel = setting.FindChannel(ToHostBytes(name));
    for (int i = 0; channel != nullptr && i < setting.Count(); ++i) {
        if (setting.Items(i) == channel) {
            return i;
        }
    }
    return -1;
}

bool SameText(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

TOmbrelChatServer* TMainForm::ActiveSession() const
{
    return FSessions ? FSessions->Active() : nullptr;
}

// Gives an empty name for an index outside the settings, or before the settings exist.
AnsiString TMainForm::ServerName(int serverIndex) const
{
    if (!FServerSettings || serverIndex < 0 || serverIndex >= FServerSettings->Count()) {
        return {};
    }
    return FServerSettings->Items(serverIndex)->Name();
}

// A plain-text label takes no mnemonics, so an "&" in a topic shows as it is without doubling.
void TMainForm::SetStatus(const WideString& text)
{
    const QString shown = ToQString(text);
    Panel4->setText(shown);
    Panel4->setToolTip(shown);
}

// Tree, tab and channel events all end here. Both handler flags stay down while the tabs and the
// member list change, so these changes are not taken for choices of the user. The tree's selection
// is not touched; SelectTarget moves that first.
void TMainForm::SwitchTo(int serverIndex, const WideString& target)
{
    // Has to be read before SetActive, as it decides below whether the channel tabs belong to
    // another server and must be rebuilt.
    const int oldIndex = FSessions->ActiveIndex;
    FSessions->SetActive(serverIndex, target);
    SetStatus(FSessions->Caption());
    FChannelTabHandlerAttached = false;
    FMemberHandlerAttached = false;
    ListView1->clearSelection();
    FillMembers();
    Label1->setText(ToQString(SwitchedText));
    TOmbrelChatServer* session = FSessions->Active();
    if (serverIndex == oldIndex || session == nullptr) {
        SelectChannelTab(target);
    } else {
        {
            const QSignalBlocker blocker(TabControl2);
            // Cleared first, so that no tab stays selected when the server has none in the bar.
            TabControl2->setCurrentIndex(-1);
            for (int i = 0; i < TabControl2->count(); ++i) {
                // Positions in the bar are not server indexes, because only connected servers have
                // a tab. With servers 0 and 2 connected, tab 1 carries the data 2.
                if (TabControl2->tabData(i).toInt() == serverIndex) {
                    TabControl2->setCurrentIndex(i);
                }
            }
        }
        FillChannelTabs(*session);
        SelectChannelTab(target);
    }
    if (TabControl1->currentIndex() == 0 && ListView1->Count() > 0) {
        // The member handler is still off here, so highlighting the row does not set the target a
        // second time.
        SelectFirstMemberFor(target);
    }
    FChannelTabHandlerAttached = true;
    const bool channelTab = TabControl1->currentIndex() > 0;
    // On the server tab the selected row names the talk partner, so one row at most may be
    // selected there.
    ListView1->setSelectionMode(channelTab ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    FMemberHandlerAttached = true;
    ClearUnread(serverIndex, target);
    // The cast gives null when the active view is not a TRichView, and the search is then left
    // without a view.
    FSearch->SetView(dynamic_cast<TRichView*>(FSessions->ActiveView));
    UpdateActions();
}

// Lays the tabs out as server, joined channels in list order, then the new-channel tab once the
// session is ready. ChannelAdded and ChannelRemoved rely on this order: the channel at position 0
// is tab 1. Signals are blocked, so the caller has to select the right tab afterwards.
void TMainForm::FillChannelTabs(TOmbrelChatServer& session)
{
    const QSignalBlocker blocker(TabControl1);
    while (TabControl1->count() > 0) {
        TabControl1->removeTab(TabControl1->count() - 1);
    }
    TabControl1->addTab(ServerTab);
    std::vector<WideString> names;
    session.JoinedChannelNames(names);
    for (const WideString& name : names) {
        TabControl1->addTab(ToCaption(name));
    }
    if (session.IsReady()) {
        TabControl1->addTab(NewChannelTab);
    }
    ShowUnreadMarks();
}

// Keeps the server tab alone. No change signal goes out, so callers must switch the view
// themselves.
void TMainForm::ResetChannelTabs()
{
    const QSignalBlocker blocker(TabControl1);
    while (TabControl1->count() > 1) {
        TabControl1->removeTab(TabControl1->count() - 1);
    }
    TabControl1->setCurrentIndex(0);
}

// Moves the selection without a signal. A target that has no tab, such as a private talk, ends on
// the server tab.
void TMainForm::SelectChannelTab(const WideString& caption)
{
    const QSignalBlocker blocker(TabControl1);
    const QString wanted = ToCaption(caption);
    for (int i = 0; i < TabControl1->count(); ++i) {
        if (SameText(TabControl1->tabText(i), wanted)) {
            TabControl1->setCurrentIndex(i);
            return;
        }
    }
    TabControl1->setCurrentIndex(0);
}

// Highlights the partner of a private talk in the server view's list.
void TMainForm::SelectFirstMemberFor(const WideString& target)
{
    const QString prefix = ToQString(target);
    for (int i = 0; i < ListView1->Count(); ++i) {
        if (ListView1->RowCaption(i).startsWith(prefix)) {
            ListView1->SelectRow(i);
            return;
        }
    }
}

void TMainForm::SelectTarget(int serverIndex, const WideString& target)
{
    // With the handler on, moving the tree's selection would run SwitchTo through TreeChange, and
    // the call below would run it a second time.
    FTreeHandlerAttached = false;
    FTree->SetCurrent(FindNode(serverIndex, target));
    FTreeHandlerAttached = true;
    SwitchTo(serverIndex, target);
}

TTreeNode* TMainForm::ServerNode(int serverIndex) const
{
    return FTree->TopLevel(serverIndex);
}

// Falls back to the server's own node when no child has the name, and gives null only when the
// server has no node. Callers that need a real channel must therefore check that the result has a
// parent, or compare its text.
TTreeNode* TMainForm::FindNode(int serverIndex, const WideString& name) const
{
    TTreeNode* server = ServerNode(serverIndex);
    if (server == nullptr) {
        return nullptr;
    }
    const QString wanted = ToQString(name);
    for (int i = 0; i < server->ChildCount(); ++i) {
        if (SameText(server->Child(i)->Text, wanted)) {
            return server->Child(i);
        }
    }
    return server;
}

std::pair<int, WideString> TMainForm::NodeTarget(const TTreeNode* node) const
{
    if (node == nullptr) {
        return {-1, WideString()};
    }
    // Relies on the order of the image constants: both server images come before the channel ones.
    // Data is the server index on a server node but the setting's position on a channel node, so a
    // channel takes the server index from its parent.
    if (node->Image > tiServerConnected) {
        return {node->Parent()->Data, ToWide(node->Text)};
    }
    return {node->Data, WideString()};
}

TTreeNode* TMainForm::AddNode(TTreeNode* parent, const WideString& text, int nodeData, int image)
{
    return FTree->Add(parent, ToQString(text), nodeData, image);
}

// Adds the saved channels first and then lays the joined ones over them. With #a and #b saved and
// #b and #c joined, #b is found at index 1 and gets the joined image, while #c is added as a new
// node with UnsavedChannelData.
void TMainForm::BuildServerNode(int serverIndex)
{
    const TIRCConnectServer& setting = *FServerSettings->Items(serverIndex);
    TTreeNode* server = AddNode(nullptr, FromHostBytes(setting.Name()), serverIndex, tiServer);
    for (int c = 0; c < setting.Count(); ++c) {
        AddNode(server, FromHostBytes(setting.Items(c)->Name()), c, tiChannel);
    }
    // The settings may list more servers than there are sessions, so the index is checked before
    // use.
    TOmbrelChatServer* session = serverIndex < FSessions->Count() ? FSessions->Items(serverIndex) : nullptr;
    if (session == nullptr || !session->Connected()) {
        return;
    }
    FTree->SetImage(server, tiServerConnected);
    std::vector<WideString> names;
    session->JoinedChannelNames(names);
    for (const WideString& name : names) {
        const int index = ChannelSettingIndex(setting, name);
        if (index < 0) {
            AddNode(server, name, UnsavedChannelData, tiChannelJoined);
            continue;
        }
        for (int i = 0; i < server->ChildCount(); ++i) {
            if (server->Child(i)->Data == index) {
                FTree->SetImage(server->Child(i), tiChannelJoined);
            }
        }
    }
}

void TMainForm::ChannelAdded(int serverIndex, int position, const WideString& name)
{
    if (serverIndex == FSessions->ActiveIndex) {
        const QSignalBlocker blocker(TabControl1);
        // Tab 0 is the server, so the channel at position 0 goes in as tab 1.
        TabControl1->insertTab(position + 1, ToCaption(name));
    }
    TIRCConnectServer& setting = *FServerSettings->Items(serverIndex);
    TIRCConnectChannel* saved = setting.FindChannel(ToHostBytes(name));
    TTreeNode* kept = FindNode(serverIndex, name);
    // A child without a setting can still be there from an earlier kick, see ChannelRemoved. It is
    // marked as joined again instead of being added twice.
    if (saved == nullptr && kept != nullptr && kept->Parent() != nullptr) {
        FTree->SetImage(kept, tiChannelJoined);
    } else if (saved == nullptr) {
        AddNode(ServerNode(serverIndex), name, UnsavedChannelData, tiChannelJoined);
    } else {
        // A setting with no code page above 0 takes over the one the joined channel uses.
        if (saved->Codepage() < 1) {
            const TIRCChannelList* channels = FSessions->Items(serverIndex)->IRC().Channels();
            if (const TIRCChannel* joined = channels != nullptr ? channels->Find(name) : nullptr) {
                saved->LearnCodepage(joined->AsciiCode);
            }
        }
        TTreeNode* node = FindNode(serverIndex, name);
        FTree->SetImage(node, name.empty() ? tiServerConnected : tiChannelJoined);
        // The user may have selected the node before the channel was joined. Selecting it again
        // moves the view and the tabs to the channel now that it exists.
        if (node != nullptr && node == FTree->Current()) {
            SelectTarget(serverIndex, name);
        }
    }
    // SessionReady leaves the tree without a selection, so the first channel added after it is the
    // one that gets shown.
    if (FTree->Current() == nullptr) {
        SelectTarget(serverIndex, name);
    }
}

void TMainForm::ChannelRemoved(int serverIndex, int position, const WideString& name)
{
    ClearUnread(serverIndex, name);
    if (serverIndex != FSessions->ActiveIndex) {
        return;
    }
    // Read before the removal, because the tab bar moves its current index when a tab goes.
    const int selected = TabControl1->currentIndex();
    {
        const QSignalBlocker blocker(TabControl1);
        TabControl1->removeTab(position + 1);
    }
    // When the shown channel goes, its left neighbour takes over. Position 1 is tab 2, so tab 1 is
    // selected next; position 0 is tab 1, and the server view follows.
    if (position + 1 == selected) {
        if (selected < 2) {
            SelectTarget(serverIndex, WideString());
        } else {
            SelectTarget(serverIndex, FromCaption(TabControl1->tabText(selected - 1)));
        }
    }
    TTreeNode* node = FindNode(serverIndex, name);
    if (node == nullptr || node->Parent() == nullptr) {
        return;
    }
    // A channel without a setting leaves the tree, unless a code page is kept from a kick. Its
    // node then stays as not joined, so that TreeDoubleClick can join it again.
    if (FServerSettings->Items(serverIndex)->FindChannel(ToHostBytes(name)) == nullptr &&
        FSessions->Items(serverIndex)->KickedFromCodePage(name) < 0) {
        const bool wasCurrent = node == FTree->Current();
        // Removing the current node can move the selection to another one, which must not switch
        // the view. The node of the active target is selected instead.
        FTreeHandlerAttached = false;
        FTree->Remove(node);
        if (wasCurrent) {
            FTree->SetCurrent(FindNode(serverIndex, FSessions->Items(serverIndex)->ActiveTarget()));
        }
        FTreeHandlerAttached = true;
    } else {
        FTree->SetImage(node, tiChannel);
    }
}

void TMainForm::SessionConnect(int serverIndex)
{
    FTree->SetImage(ServerNode(serverIndex), tiServerConnected);
    RefreshServerTabs();
    UpdateActions();
}

void TMainForm::SessionDisconnect(int serverIndex)
{
    TTreeNode* server = ServerNode(serverIndex);
    FTree->SetImage(server, tiServer);
    FTreeHandlerAttached = false;
    // Runs from the end so that a removal does not shift the children still to be visited. Without
    // a server node it starts at -1 and does nothing. Saved channels stay as not joined, the
    // others go.
    for (int i = server != nullptr ? server->ChildCount() - 1 : -1; i >= 0; --i) {
        TTreeNode* child = server->Child(i);
        if (FServerSettings->Items(serverIndex)->FindChannel(ToHostBytes(ToWide(child->Text))) == nullptr) {
            FTree->Remove(child);
        } else {
            FTree->SetImage(child, tiChannel);
        }
    }
    if (serverIndex == FSessions->ActiveIndex) {
        ResetChannelTabs();
        // The server tab is on screen now, so is its view: the channel or talk shown before is gone.
        FSessions->SetActive(serverIndex, WideString());
    }
    FTreeHandlerAttached = true;
    RefreshServerTabs();
    UpdateActions();
}

void TMainForm::SessionReady()
{
    FTreeHandlerAttached = false;
    // An empty selection makes the next ChannelAdded select its channel.
    FTree->SetCurrent(nullptr);
    FTreeHandlerAttached = true;
    const QSignalBlocker blocker(TabControl1);
    TabControl1->addTab(NewChannelTab);
    UpdateActions();
}

void TMainForm::TreeChange(TTreeNode* node)
{
    if (!FTreeHandlerAttached || node == nullptr) {
        return;
    }
    const auto [serverIndex, target] = NodeTarget(node);
    if (serverIndex >= 0) {
        SwitchTo(serverIndex, target);
    }
}

void TMainForm::TreeDoubleClick(TTreeNode* node)
{
    // Only a channel that is not joined carries this image, so double-clicking a server or a
    // joined channel does nothing.
    if (node == nullptr || node->Image != tiChannel) {
        return;
    }
    const auto [serverIndex, channel] = NodeTarget(node);
    if (serverIndex < 0 || serverIndex >= FSessions->Count() || !FSessions->Items(serverIndex)->Connected()) {
        return;
    }
    // Zero or more means the user was kicked from this channel. Without a setting, this code page
    // is what the channel is joined with again; a saved channel goes by its setting instead.
    const int kickedCodePage = FSessions->Items(serverIndex)->KickedFromCodePage(channel);
    if (FServerSettings->Items(serverIndex)->FindChannel(ToHostBytes(channel)) != nullptr) {
        JoinSavedChannel(serverIndex, channel);
    } else if (kickedCodePage >= 0) {
        FSessions->Items(serverIndex)->Join(channel, kickedCodePage, WideString());
    }
}

void TMainForm::RefreshServerTabs()
{
    if (!FSessions) {
        return;
    }
    {
        const QSignalBlocker blocker(TabControl2);
        while (TabControl2->count() > 0) {
            TabControl2->removeTab(TabControl2->count() - 1);
        }
        TabControl2->setCurrentIndex(-1);
        for (int i = 0; i < FSessions->Count(); ++i) {
            if (!FSessions->Items(i)->Connected()) {
                continue;
            }
            const int tab = TabControl2->addTab(FromAnsiName(i));
            TabControl2->setTabData(tab, i);
            if (i == FSessions->ActiveIndex) {
                TabControl2->setCurrentIndex(tab);
            }
        }
        // A tab bar selects the first tab added to it by itself. That has to be undone when the
        // active server is not connected and so has no tab.
        if (FSessions->Active() == nullptr || !FSessions->Active()->Connected()) {
            TabControl2->setCurrentIndex(-1);
        }
    }
    // One tab offers no choice, so the bar appears from two connected servers on, if the option is
    // checked.
    TabControl2->setVisible(ServerPanel1->isChecked() && TabControl2->count() > 1);
}

QString TMainForm::FromAnsiName(int serverIndex) const
{
    return ToCaption(FromHostBytes(ServerName(serverIndex)));
}

void TMainForm::ServerTabChange(int index)
{
    if (index < 0) {
        return;
    }
    const int serverIndex = TabControl2->tabData(index).toInt();
    if (serverIndex < FSessions->Count() && FSessions->Items(serverIndex)->Connected()) {
        SelectTarget(serverIndex, FSessions->Items(serverIndex)->ActiveChannelName());
    }
}

// A click on a channel tab goes through SelectTarget, so the tree follows the tab bar. While
// SwitchTo has the flag down, changes are ignored.
void TMainForm::TabControl1Change(int index)
{
    if (!FChannelTabHandlerAttached || index < 0 || !FSessions) {
        return;
    }
    if (index == TabControl1->count() - 1 && TabControl1->tabText(index) == NewChannelTab) {
        // The tab before the change is the one the tree's selection names.
        const TTreeNode* before = FTree->Current();
        const WideString back = before != nullptr && before->Parent() != nullptr ? ToWide(before->Text) : WideString();
        if (!JoinChannelDialog()) {
            // A cancelled dialog puts the tab back. For a server node the name is empty, which
            // selects the server tab.
            SelectChannelTab(back);
        }
        return;
    }
    const int active = FSessions->ActiveIndex;
    if (FSessions->Active() == nullptr) {
        return;
    }
    if (index > 0) {
        const QString caption = ToQString(FromCaption(TabControl1->tabText(index)));
        const TTreeNode* node = FindNode(active, ToWide(caption));
        // FindNode answers with the server node when the channel is missing, so the text is
        // compared to keep such a click from opening the server view.
        if (node != nullptr && SameText(node->Text, caption)) {
            SelectTarget(active, ToWide(node->Text));
        }
    } else if (FindNode(active, WideString()) != nullptr) {
        SelectTarget(active, WideString());
    }
}

void TMainForm::FillMembers()
{
    FSessions->FillMemberList(*ListView1);
    ShowMemberCount();
    UpdateActions(); // a mode change may have given or taken the own operator status
}

void TMainForm::MemberSelectionChange()
{
    if (!FMemberHandlerAttached || TabControl1->currentIndex() != 0 || !FSessions || FSessions->Active() == nullptr) {
        return;
    }
    const std::vector<int> selected = ListView1->SelectedRows();
    // Calls SetActive directly, since SwitchTo would clear and refill the list and lose the
    // selection just made. With no row selected, the target is the server itself.
    FSessions->SetActive(FSessions->ActiveIndex, selected.empty() ? WideString() : ListView1->Caption(selected[0]));
    SetStatus(FSessions->Caption());
}

bool TMainForm::SeveralServers() const
{
    return FServerSettings && FServerSettings->Count() > 1;
}

// With voSeveral the part shows from two servers on; a value other than these two hides it.
bool TMainForm::IsVisible(TVisibleOption option, bool several)
{
    return option == TVisibleOption::voAlways || (option == TVisibleOption::voSeveral && several);
}

// The view is made at the first show: until then the nodes live in FTree alone.
void TMainForm::ShowTree(bool visible)
{
    // Hiding a tree that was never shown creates nothing.
    if (visible && TreeView1 == nullptr) {
        CreateTreeView();
    }
    if (TreeView1 != nullptr) {
        TreeView1->setVisible(visible);
    }
}

void TMainForm::ApplyVisibility()
{
    const bool several = SeveralServers();
    ToolBar1->setVisible(IsVisible(FToolBarOption, several));
    ShowTree(IsVisible(FServerTreeOption, several));
    RichEdit1->setVisible(IsVisible(FOtherChannelOption, several));
    RefreshServerTabs();
}

} // namespace ombrel
