/*
 * Wires the program's main window to its modules: the constructor makes the members in their
 * declared order, and Wire then hands Form their addresses in one struct.
 */
#include "shell/ProgramWindows.h"

#include "shell/PaletteFollower.h"

#include <QApplication>

namespace ombrel {

// The folder comes from Qt's application object, so a QApplication must exist before this is made.
TProgramWindows::TProgramWindows() : InstForm(QApplication::applicationDirPath()) {}

void TProgramWindows::Wire(std::shared_ptr<IMainThread> mainThread, ICredentials* credentials, const WideString& title)
{
    // The views draw on the desktop's palette: the default colours must read on it, also after a theme switch.
    FollowPaletteChanges(Form, Fonts.FontData());
    TMainFormModules modules;
    modules.MainThread = std::move(mainThread);
    // These addresses point into this object, so it must stay in place for as long as Form uses
    // them.
    modules.FontModule = &Fonts;
    modules.MacroModule = &Macros;
    modules.QuitMessageForm = &QuitMessage;
    modules.GetPrivForm = &GetPriv;
    modules.NickChangeDialog = &NickChange;
    modules.InviteForm = &Invite;
    modules.InvitedForm = &Invited;
    modules.KickDialog = &Kick;
    modules.ColorForm = &Color;
    modules.CalledForm = &Called;
    modules.StartConnectForm = &Wizard;
    modules.JoinDialog = &Join;
    modules.TopicModeDialog = &TopicMode;
    modules.ServerOptForm = &ServerOpt;
    modules.WhoisForm = &Whois;
    modules.AutoOPForm = &AutoOP;
    modules.IRCOptForm = &IRCOpt;
    modules.UpdateDialog = &Update;
    // MacroOpt isn't handed over: MacroChoose's maker reaches it, as ServerOpt's does ServerSetup.
    modules.MacroChooseForm = &MacroChoose;
    modules.OwnVersion = OwnVersion;
    modules.DCCForm = &DCC;
    modules.Credentials = credentials;
    modules.ApplicationTitle = title;
    Form.SetModules(std::move(modules));
}

} // namespace ombrel
