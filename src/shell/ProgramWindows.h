#pragma once
// The program's windows and modules, made in their fixed order (the members' order; the numbers are
// their places in that order). The data folder must be set before this is made: the formatter reads Styles.ini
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

#include <memory>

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

    TMainForm Form;                                         // 1
    TStartConnectForm Wizard{&Form};                        // 2
    TIRCFontModule Fonts;                                   // 3
    TIRCOptForm IRCOpt{&Form};                              // 4
    TQuitMessageForm QuitMessage{&Form};                    // 5
    TTarvoMacroModule Macros;                               // 6
    TGetPrivForm GetPriv{&Form};                            // 7
    TJoinDialog Join{&Form};                                // 8
    TMacroOptForm MacroOpt{&Form};                          // 9
    TTopicModeDialog TopicMode{&Form};                      // 10
    TMacroChooseForm MacroChoose{&MacroOpt, &Form};         // 11
    TNickChangeDialog NickChange{&Form};                    // 12
    TServerSetupForm ServerSetup{&TopicMode, &Form};        // 14, made first: 13 uses it
    TServerOptForm ServerOpt{&Wizard, &ServerSetup, &Form}; // 13
    TInviteForm Invite{&Form};                              // 15
    TInvitedForm Invited{&Form};                            // 16
    TKickDialog Kick{&Form};                                // 17
    TColorForm Color{&Form};                                // 18
    TCalledForm Called{&Form};                              // 19
    TUpdateDialog Update{&Form};                            // 20
    TOmbrelIRCInstForm InstForm;                            // 21
    TWhoisForm Whois{&Form};                                // 22
    TDCCForm DCC{&Form};                                    // 23
    TAutoOPForm AutoOP{&Form};                              // 24
};

} // namespace ombrel
