/*
 * Carries out the alerts for a call: sound, window attention, a row in the call window and a
 * desktop notification. The sound module, the player and the notifier are each created on first
 * need and then reused. OnAttention fires for a flash and for a new row, but not for sounds or
 * notifications.
 */
#include "shell/CallAlerts.h"

#include "platform/FileBytes.h"
#include "settings/DataFolders.h"
#include "shell/DesktopNotifier.h"
#include "shell/sound/SoundPlayer.h"
#include "ui/FCalled.h"
#include "ui/UiHelpers.h"

#include <QApplication>
#include <QWidget>
#include <utility>

namespace ombrel {
namespace {

// Empty when the program's folder is not known: the current folder is no place to load code from.
std::string ModuleBesideProgram()
{
    const std::string program = GetProgramFolder();
    return program.starts_with('/') ? program + OMBREL_SOUND_MODULE : std::string();
}

} // namespace

TCallAlerts::TCallAlerts(TOnFirstUse<TCalledForm>& calledForm, QWidget* mainWindow)
    : TCallAlerts(calledForm, mainWindow, ModuleBesideProgram())
{
}

TCallAlerts::TCallAlerts(TOnFirstUse<TCalledForm>& calledForm, QWidget* mainWindow, std::string soundModule)
    : FCalledForm(calledForm), FMainWindow(mainWindow), FSoundModule(std::move(soundModule))
{
}

// Defined here because the unique_ptr members need the complete player and notifier types to
// delete them.
TCallAlerts::~TCallAlerts() = default;

void TCallAlerts::PlaySound(const std::string& fileName)
{
    if (!FSoundTried) {
        // Set before the attempt, so a failed load is neither retried nor reported again at the
        // next call.
        FSoundTried = true;
        if (const std::string why = OpenSoundPlayer(); !why.empty())
            WriteErrorLine("[sound] calls have no sound in this run: " + why);
    }
    if (!FPlayer)
        return;
    // A new sound cuts off the one before it.
    FPlayer->Stop();
    FPlayer->Play(fileName);
}

void TCallAlerts::StopSound()
{
    if (FPlayer)
        FPlayer->Stop();
}

std::string TCallAlerts::OpenSoundPlayer()
{
    if (FSoundModule.empty())
        return "the program's folder is unknown";
    if (!FSoundLibrary.Open(FSoundModule))
        return FSoundLibrary.Error();
    const auto create = reinterpret_cast<TCreateSoundPlayer>(FSoundLibrary.Symbol(kCreateSoundPlayer));
    std::string why;
    if (create != nullptr)
        FPlayer.reset(create(&why));
    if (FPlayer)
        return std::string();
    // Reached only without a player, so no object still depends on the code being unloaded.
    FSoundLibrary.Close();
    return why.empty() ? FSoundModule + ": no player from " + kCreateSoundPlayer : why;
}

// The count and interval go unused; a duration of 0 leaves the mark in place until the window
// becomes active.
void TCallAlerts::FlashWindow(int, int)
{
    if (FMainWindow != nullptr)
        QApplication::alert(FMainWindow, 0);
    if (OnAttention)
        OnAttention();
}

void TCallAlerts::AddCall(int serverIndex, const WideString& serverName, const WideString& channel,
                          const WideString& nick)
{
    FCalledForm->AddCall(serverIndex, serverName, channel, nick);
    if (OnAttention)
        OnAttention();
}

void TCallAlerts::ShowNotification(int serverIndex, const WideString& target, const WideString& text)
{
    if (FMainWindow != nullptr && FMainWindow->isActiveWindow())
        return;
    if (!FNotifier) {
        FNotifier = std::make_unique<TDesktopNotifier>();
        FNotifier->OnActivated = [this](const QString& key) {
            // Splits at the first bar, which follows the number, so a target may hold bars itself:
            // "3|#a|b" gives 3 and "#a|b".
            const qsizetype bar = key.indexOf(u'|');
            if (OnNotificationClicked)
                OnNotificationClicked(key.left(bar).toInt(), key.mid(bar + 1).toStdU16String());
        };
    }
    const QString name = QString::fromStdU16String(target);
    // The key joins server and target, so equal channel names on two servers get separate
    // notifications.
    FNotifier->Show(QString::number(serverIndex) + u'|' + name, name, PlainLineText(QString::fromStdU16String(text)));
}

} // namespace ombrel
