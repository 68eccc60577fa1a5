#pragma once
// The program's windows and modules in their fixed order (the members' order; the numbers are their
// places in that order). The data folder must be set before this is made: the formatter reads Styles.ini
// when it is created.
#include "display/ZIVOFontSetting.h"
#include "macros/MTarvoMacro.h"
#include "shell/FMain.h"
#include "shell/FOmbrelIRCInst.h"
#include "ui/FAutoOP.h"
#include "ui/FCalled.h"
#include "ui/FColor.h"
#include "ui/FDCC.h"
#include "ui/FGetPrivMsg.h"
#include "ui/FIRCSetting.h"
#include "ui/FInvite.h"
#include "ui/FInvited.h"
#include "ui/FJoin.h"
#include "ui/FKick.h"
#include "ui/FMacroList.h"
#include "ui/FMacroOption.h"
#include "ui/FNickChange.h"
#include "ui/FQuitMessage.h"
#include "ui/FServerConfirm.h"
#include "ui/FServerOpts.h"
#include "ui/FSetuzoku.h"
#include "ui/FTopicMode.h"
#include "ui/FUpdate.h"
#include "ui/FWhois.h"
#include "ui/OnFirstUse.h"

#include <memory>
#include <vector>

namespace ombrel {

class ICredentials;
class IMainThread;

class TProgramWindows {
public:
    TProgramWindows();

    // Hands every module to the main window; once, before its Initialize.
    void Wire(std::shared_ptr<IMainThread> mainThread, ICredentials* credentials, const WideString& title);

    // The version the update check compares with; set before Wire.
    TVersionTriple OwnVersion;

    // Only the main window, the modules and the instance channel are made at start; the windows not on
    // screen are made on first use, and what they read when made is read here at start.
    TMainForm Form; // 1
    std::vector<TServerGroup> WizardGroups = LoadServerGroups(GetServerListFolder());
    TOnFirstUse<TStartConnectForm> Wizard{[this] { // 2
        return std::make_unique<TStartConnectForm>(&Form, std::move(WizardGroups));
    }};
    TIRCFontModule Fonts;                                                  // 3
    TOnFirstUse<TIRCOptForm> IRCOpt{MadeOn<TIRCOptForm>()};                // 4
    TOnFirstUse<TQuitMessageForm> QuitMessage{MadeOn<TQuitMessageForm>()}; // 5
    TTarvoMacroModule Macros;                                              // 6
    TOnFirstUse<TGetPrivForm> GetPriv{MadeOn<TGetPrivForm>()};             // 7
    TOnFirstUse<TJoinDialog> Join{MadeOn<TJoinDialog>()};                  // 8
    TOnFirstUse<TMacroOptForm> MacroOpt{MadeOn<TMacroOptForm>()};          // 9
    TOnFirstUse<TTopicModeDialog> TopicMode{MadeOn<TTopicModeDialog>()};   // 10
    TOnFirstUse<TMacroChooseForm> MacroChoose{[this] {                     // 11
        return std::make_unique<TMacroChooseForm>(&*MacroOpt, &Form);
    }};
    TOnFirstUse<TNickChangeDialog> NickChange{MadeOn<TNickChangeDialog>()}; // 12
    TOnFirstUse<TServerSetupForm> ServerSetup{[this] {                      // 14, made by 13 before itself
        return std::make_unique<TServerSetupForm>(&*TopicMode, &Form);
    }};
    TOnFirstUse<TServerOptForm> ServerOpt{[this] { // 13
        // One after the other: a call's arguments are made in no fixed order.
        TStartConnectForm& wizard = *Wizard;
        TServerSetupForm& setup = *ServerSetup;
        return std::make_unique<TServerOptForm>(&wizard, &setup, &Form);
    }};
    TOnFirstUse<TInviteForm> Invite{MadeOn<TInviteForm>()};     // 15
    TOnFirstUse<TInvitedForm> Invited{MadeOn<TInvitedForm>()};  // 16
    TOnFirstUse<TKickDialog> Kick{MadeOn<TKickDialog>()};       // 17
    TOnFirstUse<TColorForm> Color{MadeOn<TColorForm>()};        // 18
    TOnFirstUse<TCalledForm> Called{MadeOn<TCalledForm>()};     // 19
    TOnFirstUse<TUpdateDialog> Update{MadeOn<TUpdateDialog>()}; // 20
    TOmbrelIRCInstForm InstForm;                                // 21
    TOnFirstUse<TWhoisForm> Whois{MadeOn<TWhoisForm>()};        // 22
    TOnFirstUse<TDCCForm> DCC{MadeOn<TDCCForm>()};              // 23
    TOnFirstUse<TAutoOPForm> AutoOP{MadeOn<TAutoOPForm>()};     // 24

private:
    // A window of the main window's.
    template <typename T> typename TOnFirstUse<T>::TMake MadeOn()
    {
        return [this] { return std::make_unique<T>(&Form); };
    }
};

} // namespace ombrel
