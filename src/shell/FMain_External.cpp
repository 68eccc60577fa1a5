// The main window's part of the instance channel (other programs' requests, a second start's
// hand-over), the channel-list files offered through the setup wizard, and opening URLs and files.
#include "irc/ZavAVEText.h"
#include "sessions/CSpTalk.h"
#include "sessions/TOmbrelChatServerList.h"
#include "settings/CConnect.h"
#include "settings/ChannelLists.h"
#include "shell/FMain.h"
#include "shell/RichView.h"
#include "ui/FSetuzoku.h"
#include "ui/UiHelpers.h"

namespace ombrel {

void TMainForm::ComeForward()
{
    if (isMinimized()) {
        showNormal();
    }
    raise();
    activateWindow();
}

bool TMainForm::ScanChannelLists(const std::string& folder, std::vector<WideString>* skipList)
{
    auto offer = [this](const std::string& fileName) {
        // Nothing more is offered once the window is closing.
        if (FCloseRequested) {
            return false;
        }
        TStartConnectForm& wizard = FModules.StartConnectForm->Get();
        wizard.SetSource(FServerSettings.get());
        wizard.LoadChannelFile(fileName, true);
        if (!wizard.Execute() || FCloseRequested) {
            return false;
        }
        SaveServerSettingsNow();
        if (FStartMessages) {
            TDexMessage* message = FStartMessages->Add();
            message->SetID(wizard.SettingIndex());
            message->SetDest(wizard.MessageCh());
            message->SetMessage(wizard.Messages());
        } else {
            AdoptWizardResult(wizard.SettingIndex(), wizard.MessageCh(), wizard.Messages());
        }
        return true;
    };
    return ombrel::ScanChannelLists(folder, skipList, offer, [this] { return FServerSettings->Count() > 0; });
}

// After the first show a confirmed file may have added a server: it gets its session and node, and the
// file's message waits in that session until the channel is joined.
void TMainForm::AdoptWizardResult(int settingIndex, const AnsiString& channel, const AnsiString& message)
{
    for (int i = FSessions->Count(); i < FServerSettings->Count(); ++i) {
        FSessions->Add()->SetSetting(FServerSettings->Items(i));
        BuildServerNode(i);
    }
    if (settingIndex >= 0 && settingIndex < FSessions->Count() && !channel.empty()) {
        FSessions->Items(settingIndex)->QueueMessage(FromHostBytes(channel), FromHostBytes(message));
    }
}

bool TMainForm::ScanChannelLists(const QString& folder)
{
    if (!FSessions) {
        return false;
    }
    return ScanChannelLists(folder.toStdString(), nullptr);
}

WideString TMainForm::ServerNameList(bool connectedOnly)
{
    WideString names;
    if (!FSessions || !FServerSettings) {
        return names;
    }
    for (int i = 0; i < FServerSettings->Count(); ++i) {
        const bool connected = i < FSessions->Count() && FSessions->Items(i)->Connected();
        if (connectedOnly && !connected) {
            continue;
        }
        if (!names.empty()) {
            names += u"\r\n";
        }
        names += FromHostBytes(FServerSettings->Items(i)->Name());
    }
    return names;
}

TExternalSendResult TMainForm::SendExternal(const WideString& serverName, const WideString& target,
                                            const WideString& message, int kind)
{
    if (!FSessions || !FServerSettings) {
        return TExternalSendResult::esNoServer;
    }
    TOmbrelChatServer* session = FSessions->Active();
    if (!serverName.empty()) {
        const int index = FServerSettings->IndexOfName(ToHostBytes(serverName));
        session = index >= 0 && index < FSessions->Count() ? FSessions->Items(index) : nullptr;
    }
    if (session == nullptr || !session->Connected()) {
        return TExternalSendResult::esNoServer;
    }
    const WideString& dest = target.empty() ? session->ActiveTarget() : target;
    if (!session->CanSayTo(dest)) {
        return TExternalSendResult::esNoTarget;
    }
    session->Say(kind, dest, message);
    return TExternalSendResult::esSent;
}

void TMainForm::RichEdit2DblClick(const QString& url)
{
    OpenWebURL(url); // anything but a web address is ignored
}

} // namespace ombrel
