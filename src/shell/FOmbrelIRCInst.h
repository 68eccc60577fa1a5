#pragma once
// The hidden instance window's part on this platform: the server of the instance channel. It takes a
// second start's hand-over and the requests of other local programs, one frame per connection, and
// answers them through the main window.
#include "platform/LocalSocket.h"
#include "sessions/ExternalRequest.h"
#include "text/Strings.h"

#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ombrel {

// What the instance channel needs of the main window.
class IInstanceHost {
public:
    virtual ~IInstanceHost() = default;
    // Restores the minimised application or brings the main window to the front.
    virtual void ComeForward() = 0;
    // Offers the channel-list files in Folder (with its trailing separator); true when one was offered.
    virtual bool ScanChannelLists(const QString& folder) = 0;
    // The configured server names (or the connected ones) joined by CR LF.
    virtual WideString ServerNameList(bool connectedOnly) = 0;
    // Kind 0 PRIVMSG, 1 NOTICE, 2 ACTION; empty Server means the active session, empty Target its target
    // on screen. What cannot go is dropped, and the result says why.
    virtual TExternalSendResult SendExternal(const WideString& serverName, const WideString& target,
                                             const WideString& message, int kind) = 0;
};

class TOmbrelIRCInstForm : public QObject {
    Q_OBJECT
public:
    // A frame must be complete this long after its connection was accepted.
    static constexpr int FrameTimeoutMs = 2000;
    // Connections served at once; more are closed as soon as they are accepted, so that a program
    // holding connections open cannot use up our descriptors.
    static constexpr int MaxConnections = 16;

    // ExecutableFolder is this program's folder: a second start from the same folder scans nothing.
    explicit TOmbrelIRCInstForm(const QString& executableFolder, QObject* parent = nullptr);

    // Listens in Folder; the caller holds the single-instance lock, so a socket file left there is stale.
    bool Listen(const QString& folder);
    QString ErrorString() const { return QString::fromStdString(FListener.ErrorText()); }

    // The connections being served now.
    int ConnectionCount() const { return FConnections; }

    // Until the main window is set, every frame is dropped.
    void SetHost(IInstanceHost* host) { FHost = host; }

private:
    void Accept();
    // The reply to a frame (the bytes before its terminator), terminator included, when it has one.
    std::optional<std::string> ServeFrame(std::string_view frame);
    void HandleHandOver(const QString& executablePath);
    // The reply text, when the request has one.
    std::optional<WideString> HandleRequest(const WideString& text);
    // A send whose sender waits for its outcome; any other request is answered as usual.
    std::optional<WideString> HandleReportedRequest(const WideString& text);

    QString FExecutableFolder;
    TLocalListener FListener;
    std::unique_ptr<QSocketNotifier> FAcceptNotifier;
    IInstanceHost* FHost = nullptr;
    int FConnections = 0;
};

} // namespace ombrel
