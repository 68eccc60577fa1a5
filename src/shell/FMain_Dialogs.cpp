// The main window's larger dialogs: the channel settings (topic and mode), the server list, and the
// whois window fed with the sessions' replies.
#include "display/ZIVOFontSetting.h"
#include "irc/ZavAVEText.h"
#include "macros/MTarvoMacro.h"
#include "notify/CallNotify.h"
#include "sessions/TOmbrelChatServerList.h"
#include "settings/CConnect.h"
#include "settings/ServerSettingRules.h"
#include "shell/FError.h"
#include "shell/FMain.h"
#include "shell/FMainChannelTree.h"
#include "ui/FAutoOP.h"
#include "ui/FIRCSetting.h"
#include "ui/FMacroList.h"
#include "ui/FServerOpts.h"
#include "ui/FTopicMode.h"
#include "ui/FWhois.h"
#include "ui/ServerReplyCodes.h"
#include "ui/UiHelpers.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace ombrel {

// Runs the main window's larger dialogs and carries their results back into the saved server
// settings and the running sessions, two lists read by the same server index. The editing methods
// fill a dialog, run it and store what it holds; for the channel, server list and message settings
// a refused dialog returns before the stores. Replies from a server enter through ServerReply,
// which either opens the auto-op form or feeds the whois window. The whois window remembers its
// target, and WhoisCTCP reads that target back to send a request.
void TMainForm::EditIRCSettings()
{
    if (FModules.IRCOptForm == nullptr || FModules.FontModule == nullptr)
        return;
    TIRCOptForm& dialog = FModules.IRCOptForm->Get();
    dialog.SetData(FModules.FontModule->FontData());
    dialog.SetAutoNaruto(FSessions->CycleWhenAlone());
    dialog.SetSlashMode(FSlashMode);
    // Both sound handlers test FCallAlerts when they are called, because Initialize creates it
    // only if the CalledForm module was supplied.
    dialog.OnPlaySound = [this](const std::string& fileName) {
        if (FCallAlerts)
            FCallAlerts->PlaySound(fileName);
    };
    dialog.OnStopSound = [this] {
        if (FCallAlerts)
            FCallAlerts->StopSound();
    };
    if (!dialog.Execute())
        return;
    FModules.FontModule->SetFontData(&dialog.Data());
    FSessions->SetCycleWhenAlone(dialog.AutoNaruto());
    FSlashMode = dialog.SlashMode();
    // The values are set before the two saves because WriteSettings reads them back from FSessions
    // and FSlashMode. The styles go to a separate file through the font module.
    SaveStylesNow();
    SaveSettingsNow();
}

void TMainForm::EditMacros()
{
    if (FModules.MacroChooseForm == nullptr || FModules.MacroModule == nullptr || !FServerSettings)
        return;
    TMacroChooseForm& form = FModules.MacroChooseForm->Get();
    form.SetServers(FServerSettings.get());
    form.SetMacroPath(FModules.MacroModule->MacroDir());
    form.Execute();
    // The path and the server list are stored however the form was closed, since the result of
    // Execute is not used.
    FModules.MacroModule->SetMacroDir(form.MacroPath());
    SaveServerList();
}

// Picks the live channel if it is joined, otherwise the saved entry of the same name; a channel
// that is neither opens nothing. The index must be valid in both lists, because the helpers use it
// on each without checking again.
void TMainForm::EditChannelSettings(int serverIndex, const WideString& channel)
{
    if (!FServerSettings || serverIndex < 0 || serverIndex >= FServerSettings->Count() ||
        serverIndex >= FSessions->Count()) {
        return;
    }
    const TIRCChannelList* channels = FSessions->Items(serverIndex)->IRC().Channels();
    TIRCChannel* joined = channels != nullptr ? channels->Find(channel) : nullptr;
    if (joined != nullptr && joined->Connected()) {
        EditJoinedChannel(serverIndex, *joined);
    } else if (TIRCConnectChannel* saved = FServerSettings->Items(serverIndex)->FindChannel(ToHostBytes(channel))) {
        EditSavedChannel(serverIndex, *saved);
    }
}

// Edits a channel that is joined now. Mode and topic go to the live channel, while logging, auto
// connect and the call check go to the saved entry, which may not exist.
void TMainForm::EditJoinedChannel(int serverIndex, TIRCChannel& channel)
{
    TIRCConnectServer& server = *FServerSettings->Items(serverIndex);
    TTopicModeDialog& dialog = FModules.TopicModeDialog->Get();
    dialog.SetServerName(FromHostBytes(server.Name()));
    dialog.SetChannel(channel.Name());
    dialog.SetMode(channel.Mode()->Text());
    dialog.SetAsciiCode(channel.AsciiCode);
    dialog.SetUseUTF8(server.UseUTF8());
    dialog.SetTopic(channel.Topic());
    dialog.SetHasOp(channel.IsOwnOp());
    dialog.SetTopicLimit(FSessions->Items(serverIndex)->IRC().TopicLen);
    dialog.SetConnecting(true);
    dialog.SetChannelNameEditable(false);
    TIRCConnectChannel* saved = server.FindChannel(ToHostBytes(channel.Name()));
    if (saved != nullptr) {
        dialog.SetSaveLog(saved->Logged());
        dialog.SetAutoConnect(saved->AutoConnect());
        dialog.SetGetCallInfo(saved->CheckCall());
    }
    // Resisted goes in as "has a saved entry" and comes out as the user's wish. True to true
    // updates the entry, true to false deletes it, false to true adds one, and false to false
    // leaves the settings alone.
    dialog.SetResisted(saved != nullptr);
    dialog.SetCanDelete(true);
    if (!dialog.Execute()) {
        return;
    }
    channel.SetMode(dialog.Modes());
    if (saved != nullptr) {
        saved->SetCheckCall(dialog.GetCallInfo());
        saved->SetLogged(dialog.SaveLog());
        saved->SetAutoConnect(dialog.AutoConnect());
        if (!dialog.Resisted()) {
            const TIRCConnectChannel* removed = server.FindChannel(ToHostBytes(dialog.Channel()));
            // FindChannel gives an entry but Delete wants a position, so the entry is found by its
            // address. Counting down keeps the positions still to be visited unchanged after a
            // deletion.
            for (int i = server.Count() - 1; i >= 0; --i) {
                if (server.Items(i) == removed) {
                    server.Delete(i);
                }
            }
        }
    } else if (dialog.Resisted()) {
        dialog.SaveTo(*server.Add());
    }
    SaveServerSettingsNow();
    channel.SetTopic(dialog.Topic());
}

// Edits a channel that is only in the settings. No live channel is involved, so the operator flag
// is simply set to true and the result goes to the saved entry and to disk.
void TMainForm::EditSavedChannel(int serverIndex, TIRCConnectChannel& saved)
{
    const TIRCConnectServer& server = *FServerSettings->Items(serverIndex);
    TTopicModeDialog& dialog = FModules.TopicModeDialog->Get();
    dialog.SetServerName(FromHostBytes(server.Name()));
    dialog.LoadFrom(saved);
    dialog.SetHasOp(true);
    dialog.SetCanDelete(false);
    dialog.SetUseUTF8(server.UseUTF8());
    dialog.SetConnecting(false);
    dialog.SetChannelNameEditable(false);
    // Taken before Execute, so that the merge can tell a code the user chose from the one the
    // dialog showed at first.
    const int shownCode = dialog.AsciiCode();
    if (!dialog.Execute()) {
        return;
    }
    TIRCConnectChannel edited;
    dialog.SaveTo(edited);
    // The dialog offers only automatic, JIS and UTF-8: a learned code page stays unless another was chosen.
    CopyChannelSetting(saved, MergedChannel(saved, edited, shownCode));
    SaveServerSettingsNow();
}

// Edits a copy of the server list and then rebuilds sessions and tree from it. Servers may be
// moved, added or removed, so whatever must survive is remembered by name instead of by index.
void TMainForm::EditServerList()
{
    TServerOptForm& dialog = FModules.ServerOptForm->Get();
    std::vector<AnsiString> connected;
    for (int i = 0; i < FSessions->Count(); ++i) {
        if (FSessions->Items(i)->Connected()) {
            connected.push_back(ServerName(i));
        }
    }
    dialog.SetConnectedSettings(std::move(connected));
    dialog.SetSetting(*FServerSettings);
    if (!dialog.Execute()) {
        return;
    }
    // The selection and the servers of the open error dialogs have to be read before Rebuild,
    // while the old indexes still hold. A selected server that moves from index 2 to 0 is found
    // again at 0 by its name.
    const auto [server, channel] = NodeTarget(FTree->Current());
    const AnsiString name = server >= 0 ? ServerName(server) : AnsiString();
    std::vector<std::pair<TErrorDialog*, AnsiString>> errorServers;
    for (TErrorDialog* error : FErrorDialogs) {
        errorServers.emplace_back(error, ServerName(error->ServerIndex()));
    }
    // The flag stays false until the tree has been refilled and the old selection restored.
    FTreeHandlerAttached = false;
    FSessions->Rebuild(*FServerSettings, dialog.Setting());
    // Rebuild's copy leaves the channels' learned code pages behind; the servers stay the objects the
    // sessions hold.
    for (int i = 0; i < FServerSettings->Count(); ++i) {
        CopyServerSetting(*FServerSettings->Items(i), *dialog.Setting().Items(i));
    }
    FTree->Clear();
    for (int i = 0; i < FServerSettings->Count(); ++i) {
        BuildServerNode(i);
    }
    FSessions->SetActive(-1, WideString());
    // IndexOfName is negative if the selected server was removed; the first server is then
    // selected.
    const int index = std::max(0, FServerSettings->IndexOfName(name));
    SelectTarget(index, channel);
    FTreeHandlerAttached = true;
    RefreshServerTabs();
    RetargetErrorDialogs(errorServers);
    SaveServerSettingsNow();
}

// An open error dialog follows its server to its new place in the list, or closes when the server is gone.
void TMainForm::RetargetErrorDialogs(const std::vector<std::pair<TErrorDialog*, AnsiString>>& errorServers)
{
    // The loop runs over the caller's pairs and not over FErrorDialogs, so closing a dialog cannot
    // disturb it.
    for (const auto& [dialog, serverName] : errorServers) {
        const int index = serverName.empty() ? -1 : FServerSettings->IndexOfName(serverName);
        if (index < 0) {
            dialog->close();
        } else {
            dialog->SetServer(index, FServerSettings->Items(index));
        }
    }
}

void TMainForm::ServerReply(int code, int serverIndex, const WideString& nick, const WideString& text)
{
    // The answer to a probe sent by EditAutoOP is caught first; otherwise it would appear in the
    // whois window as an ordinary reply.
    if (IsAutoOPProbeReply(code, text)) {
        OpenAutoOPFor(serverIndex, nick);
        return;
    }
    TWhoisForm& whois = FModules.WhoisForm->Get();
    whois.SetTarget(serverIndex, FromHostBytes(ServerName(serverIndex)), nick);
    whois.ShowReply(code, text);
}

// The auto-op form needs the user's host. If it is known the form opens at once; if not, a CTCP
// probe is sent and the form opens later, when ServerReply recognises the answer.
void TMainForm::EditAutoOP(const WideString& nick)
{
    TOmbrelChatServer* session = ActiveSession();
    const TIRCUser* user = session != nullptr ? session->FindUser(nick) : nullptr;
    if (user == nullptr) {
        return;
    }
    if (user->Host().empty()) {
        session->SendCTCP(nick, AutoOPProbeCommand, AutoOPProbeParam);
        return;
    }
    OpenAutoOPFor(FSessions->ActiveIndex, nick);
}

void TMainForm::OpenAutoOPFor(int serverIndex, const WideString& nick)
{
    if (serverIndex < 0 || serverIndex >= FSessions->Count()) {
        return;
    }
    // The user is looked up again because a probe's answer arrives later, when the user may have
    // left.
    const TIRCUser* user = FSessions->Items(serverIndex)->FindUser(nick);
    if (user == nullptr) {
        return;
    }
    int channelIndex = -1;
    if (TOmbrelChatServer* active = ActiveSession()) {
        const TIRCConnectServer& setting = *FServerSettings->Items(FSessions->ActiveIndex);
        const TIRCConnectChannel* saved = setting.FindChannel(ToHostBytes(active->ActiveChannelName()));
        // The form takes a position, so the entry is searched for by address: the third entry
        // gives 2, and no saved entry leaves -1.
        for (int i = 0; saved != nullptr && i < setting.Count(); ++i) {
            if (setting.Items(i) == saved) {
                channelIndex = i;
            }
        }
    }
    FModules.AutoOPForm->Get().Execute(std::max(0, FSessions->ActiveIndex), channelIndex, nick,
                                       FromHostBytes(user->UserName), user->Host());
}

void TMainForm::OpenTextLog(int serverIndex, const WideString& channel)
{
    if (FModules.FontModule == nullptr) {
        return;
    }
    FModules.FontModule->WaitForLogs(); // the file shown holds every line so far
    const QString file = QString::fromStdString(
        FModules.FontModule->GetTextLogFileName(FromHostBytes(ServerName(serverIndex)), channel));
    if (QFileInfo::exists(file)) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(file));
    }
}

void TMainForm::WhoisCTCP(const WideString& mes, const WideString& param)
{
    // The index was stored by an earlier ServerReply, and the server list may have been rebuilt
    // since, so it is checked against the present count.
    const int server = FModules.WhoisForm->Get().ServerID();
    if (server < 0 || server >= FSessions->Count()) {
        return;
    }
    TOmbrelChatServer& session = *FSessions->Items(server);
    if (mes != u"JOIN") {
        session.SendCTCP(FModules.WhoisForm->Get().UserNick(), mes, param);
        return;
    }
    // JOIN is not sent as a CTCP but joins a channel here. "#room 932" joins #room with code page
    // 932, "#room" alone passes 0, and a blank parameter does nothing.
    const QStringList words = ToQString(param).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty()) {
        return;
    }
    const int codePage = words.size() > 1 ? words[1].toInt() : 0; // 0 when it is not a number
    session.Join(ToWide(words[0]), codePage, WideString());
}

} // namespace ombrel
