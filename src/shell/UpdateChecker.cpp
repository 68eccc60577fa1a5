/*
 * Fetches a page, reads a version from it and asks the user about it when it is newer than the
 * program's own. The first check loads the HTTP module and keeps its fetcher for later ones. The
 * answer comes back through Received, which either ends the check or queues the dialog. A module
 * that does not load, a failed fetch, an older version and the user's answer all finish in Ended,
 * which raises OnChecked.
 */
#include "shell/UpdateChecker.h"

#include "platform/FileBytes.h"
#include "settings/DataFolders.h"
#include "shell/http/PageFetcher.h"
#include "ui/FUpdate.h"
#include "update/ProgramVersion.h"

#include <QDesktopServices>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <utility>

namespace ombrel {
namespace {

constexpr int FetchTimeoutMs = 90000;

// Empty when the program's folder is not an absolute path; OpenFetcher then reports that instead
// of loading a module from a relative path.
std::string ModuleBesideProgram()
{
    const std::string program = GetProgramFolder();
    return program.starts_with('/') ? program + OMBREL_HTTP_MODULE : std::string();
}

} // namespace

TUpdateChecker::TUpdateChecker(TOnFirstUse<TUpdateDialog>& dialog, TVersionTriple ownVersion)
    : TUpdateChecker(dialog, ownVersion, ModuleBesideProgram())
{
}

TUpdateChecker::TUpdateChecker(TOnFirstUse<TUpdateDialog>& dialog, TVersionTriple ownVersion, std::string httpModule)
    : FDialog(dialog), FOwnVersion(ownVersion), FHttpModule(std::move(httpModule))
{
    OpenPage = [](const std::string& url) { QDesktopServices::openUrl(QUrl(QString::fromStdString(url))); };
}

TUpdateChecker::~TUpdateChecker() = default;

void TUpdateChecker::CheckForUpdate(const std::string& url)
{
    // A failed load leaves FFetcher null, so the next check tries the module again.
    if (!FFetcher) {
        if (const std::string why = OpenFetcher(); !why.empty()) {
            WriteErrorLine("[update] no update check: " + why);
            Ended(false);
            return;
        }
    }
    FFetcher->Fetch(url, MaxUpdatePageBytes, FetchTimeoutMs,
                    [this, url](bool received, const std::string& body) { Received(url, received, body); });
}

std::string TUpdateChecker::OpenFetcher()
{
    if (FHttpModule.empty())
        return "the program's folder is unknown";
    // Qt Network leaves deletions and timers queued after its objects are gone: it is never unloaded.
    if (!FHttpLibrary.Open(FHttpModule, true))
        return FHttpLibrary.Error();
    const auto create = reinterpret_cast<TCreatePageFetcher>(FHttpLibrary.Symbol(kCreatePageFetcher));
    if (create != nullptr)
        FFetcher.reset(create());
    if (FFetcher)
        return std::string();
    FHttpLibrary.Close();
    return FHttpModule + ": no fetcher from " + kCreatePageFetcher;
}

// Called from the reply's own signal: the dialog's loop runs after it has returned.
void TUpdateChecker::Received(const std::string& url, bool received, const std::string& body)
{
    const WideString published = received ? PublishedVersionText(body) : WideString();
    // Negated so that an equal version ends the check too: 2.1.0 published against an own 2.1.0
    // asks nothing.
    if (!(ParseVersionText(published) > FOwnVersion)) {
        Ended(false);
        return;
    }
    TUpdateDialog& dialog = FDialog.Get();
    // The dialog is the timer's context object, so the queued call is dropped if the dialog is
    // destroyed first.
    QTimer::singleShot(0, &dialog, [this, &dialog, url, published] {
        dialog.SetVersions(VersionText(FOwnVersion.Major, FOwnVersion.Minor, FOwnVersion.Release), published);
        const bool download = dialog.Execute();
        if (download)
            OpenPage(url);
        Ended(download);
    });
}

void TUpdateChecker::Ended(bool download)
{
    if (OnChecked)
        OnChecked(download);
}

} // namespace ombrel
