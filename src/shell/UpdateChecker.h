#pragma once
// The update check on the desktop: the page is fetched in the background through the HTTP module
// (shell/http/PageFetcher.h), loaded at the first check, and the update dialog asks once the answer is in.
#include "platform/DynamicLibrary.h"
#include "text/Strings.h"
#include "ui/OnFirstUse.h"
#include "update/UpdateCheck.h"

#include <functional>
#include <memory>
#include <string>

namespace ombrel {

class IPageFetcher;
class TUpdateDialog;

class TUpdateChecker {
public:
    // The HTTP module is the one installed with the program.
    TUpdateChecker(TOnFirstUse<TUpdateDialog>& dialog, TVersionTriple ownVersion);
    // HttpModule: the path of the HTTP module to load in its place.
    TUpdateChecker(TOnFirstUse<TUpdateDialog>& dialog, TVersionTriple ownVersion, std::string httpModule);
    ~TUpdateChecker();
    TUpdateChecker(const TUpdateChecker&) = delete;
    TUpdateChecker& operator=(const TUpdateChecker&) = delete;

    // Starts fetching the page at Url and returns at once. When it names a newer version the dialog asks,
    // and "はい" opens the page in the web browser. Without the module nothing is checked (said on stderr).
    void CheckForUpdate(const std::string& url);

    // Raised when a check has ended: whether the user chose to download.
    std::function<void(bool download)> OnChecked;
    // Opens the page; the desktop's browser unless replaced.
    std::function<void(const std::string& url)> OpenPage;

private:
    std::string OpenFetcher();
    void Received(const std::string& url, bool received, const std::string& body);
    void Ended(bool download);

    TOnFirstUse<TUpdateDialog>& FDialog; // made once a newer version is found
    TVersionTriple FOwnVersion;
    std::string FHttpModule;
    // Declared before the fetcher, which must be freed while its code is still loaded.
    DynamicLibrary FHttpLibrary;
    std::unique_ptr<IPageFetcher> FFetcher;
};

} // namespace ombrel
