// Channels with messages the user has not seen: their tab and tree node are marked until shown.
#include "sessions/TOmbrelChatServerList.h"
#include "shell/FMain.h"
#include "shell/FMainChannelTree.h"
#include "shell/TrayIcon.h"
#include "ui/UiHelpers.h"

#include <QApplication>
#include <QColor>
#include <QTabBar>
#include <algorithm>

namespace ombrel {

namespace {

bool SameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

bool TMainForm::IsUnread(int serverIndex, const QString& channel) const
{
    return std::any_of(FUnread.begin(), FUnread.end(), [&](const std::pair<int, QString>& entry) {
        return entry.first == serverIndex && SameName(entry.second, channel);
    });
}

void TMainForm::MarkUnread(int serverIndex, const WideString& channel)
{
    if (!IsUnread(serverIndex, ToQString(channel))) {
        FUnread.emplace_back(serverIndex, ToQString(channel));
        ShowUnreadMarks();
    }
}

void TMainForm::ClearUnread(int serverIndex, const WideString& channel)
{
    const QString name = ToQString(channel);
    const auto removed = std::remove_if(FUnread.begin(), FUnread.end(), [&](const std::pair<int, QString>& entry) {
        return entry.first == serverIndex && SameName(entry.second, name);
    });
    if (removed != FUnread.end()) {
        FUnread.erase(removed, FUnread.end());
        ShowUnreadMarks();
    }
}

// Tabs show the active server's channels; the tree shows every server's.
void TMainForm::ShowUnreadMarks()
{
    if (FTray != nullptr) {
        FTray->SetUnread(!FUnread.empty());
    }
    for (int i = 1; i < TabControl1->count(); ++i) {
        const bool unread = IsUnread(FSessions->ActiveIndex, ToQString(FromCaption(TabControl1->tabText(i))));
        TabControl1->setTabTextColor(i, unread ? UnreadColor : QColor()); // no colour: the palette's, as it changes
    }
    for (int s = 0; s < FTree->TopLevelCount(); ++s) {
        TTreeNode* server = FTree->TopLevel(s);
        for (int c = 0; c < server->ChildCount(); ++c) {
            TTreeNode* node = server->Child(c);
            FTree->SetUnread(node, IsUnread(s, node->Text));
        }
    }
}

bool TMainForm::ShowsUnread(int serverIndex, const WideString& channel) const
{
    const TTreeNode* node = FindNode(serverIndex, channel);
    const bool nodeMarked = node != nullptr && node->Unread;
    bool tabMarked = false;
    for (int i = 1; i < TabControl1->count(); ++i) {
        if (SameName(ToQString(FromCaption(TabControl1->tabText(i))), ToQString(channel))) {
            tabMarked = TabControl1->tabTextColor(i) == UnreadColor;
        }
    }
    return nodeMarked && (serverIndex != FSessions->ActiveIndex || tabMarked);
}

} // namespace ombrel
