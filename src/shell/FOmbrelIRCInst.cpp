#include "shell/FOmbrelIRCInst.h"

#include "sessions/ExternalRequest.h"
#include "shell/InstanceChannel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <algorithm>
#include <functional>

namespace ombrel {

namespace {

QString FolderOf(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absolutePath()) + QLatin1Char('/');
}

using TServeFrame = std::function<std::optional<std::string>(std::string_view frame)>;

// One accepted connection: its frame is taken in whatever pieces the peer sends, served once complete,
// its reply written as the socket takes it, and the connection closed. All of it must be done within
// FrameTimeoutMs of the accept; the serving itself is not counted, as it may open a dialog.
class TInstanceConnection : public QObject {
public:
    // OnClosed runs once, when the connection is done (possibly before the constructor returns).
    TInstanceConnection(std::unique_ptr<TLocalStream> stream, TServeFrame serve, std::function<void()> onClosed,
                        QObject* parent)
        : QObject(parent), FStream(std::move(stream)), FServe(std::move(serve)), FOnClosed(std::move(onClosed)),
          FReadable(FStream->Handle(), QSocketNotifier::Read), FWritable(FStream->Handle(), QSocketNotifier::Write)
    {
        FWritable.setEnabled(false);
        connect(&FReadable, &QSocketNotifier::activated, this, &TInstanceConnection::ReadFrame);
        connect(&FWritable, &QSocketNotifier::activated, this, &TInstanceConnection::WriteReply);
        FDeadline.setSingleShot(true);
        connect(&FDeadline, &QTimer::timeout, this, &TInstanceConnection::Close);
        FDeadline.start(TOmbrelIRCInstForm::FrameTimeoutMs);
        // A short frame is mostly there by the accept; taking it now saves the peer a turn of the loop.
        ReadFrame();
    }

private:
    void ReadFrame()
    {
        while (true) {
            const std::size_t scanned = FFrame.size();
            const TLocalRead read = FStream->Read(FFrame, MaxInstanceFrame - scanned, 0);
            if (read == TLocalRead::lrTimeout)
                return;
            // A frame cut short by its peer is not acted on.
            if (read == TLocalRead::lrEnded)
                return Close();
            const std::size_t end = FFrame.find(InstanceFrameEnd, scanned);
            if (end != std::string::npos)
                return Serve(end);
            // The limit counts the terminator, so a full buffer without one is too long.
            if (FFrame.size() == MaxInstanceFrame)
                return Close();
        }
    }

    void Serve(std::size_t end)
    {
        FReadable.setEnabled(false);
        // A dialog's event loop must not let the deadline close this connection under our feet.
        const int left = FDeadline.remainingTime();
        FDeadline.stop();
        FFrame.resize(end);
        const std::optional<std::string> reply = FServe(FFrame);
        if (!reply)
            return Close();
        FReply = *reply;
        FDeadline.start(std::max(left, 0));
        WriteReply();
    }

    void WriteReply()
    {
        const std::ptrdiff_t written = FStream->Write(FReply, 0);
        if (written < 0)
            return Close();
        FReply.erase(0, static_cast<std::size_t>(written));
        if (FReply.empty())
            return Close();
        FWritable.setEnabled(true);
    }

    void Close()
    {
        if (!FStream)
            return;
        FReadable.setEnabled(false);
        FWritable.setEnabled(false);
        FDeadline.stop();
        FStream.reset();
        FOnClosed();
        deleteLater();
    }

    std::unique_ptr<TLocalStream> FStream;
    TServeFrame FServe;
    std::function<void()> FOnClosed;
    QSocketNotifier FReadable;
    QSocketNotifier FWritable;
    QTimer FDeadline;
    std::string FFrame;
    std::string FReply;
};

} // namespace

TOmbrelIRCInstForm::TOmbrelIRCInstForm(const QString& executableFolder, QObject* parent)
    : QObject(parent), FExecutableFolder(QDir::cleanPath(executableFolder) + QLatin1Char('/'))
{
}

bool TOmbrelIRCInstForm::Listen(const QString& folder)
{
    FAcceptNotifier.reset();
    if (!FListener.Listen(QFile::encodeName(InstanceSocketPath(folder)).toStdString()))
        return false;
    FAcceptNotifier = std::make_unique<QSocketNotifier>(FListener.Handle(), QSocketNotifier::Read);
    connect(FAcceptNotifier.get(), &QSocketNotifier::activated, this, &TOmbrelIRCInstForm::Accept);
    return true;
}

void TOmbrelIRCInstForm::Accept()
{
    while (std::unique_ptr<TLocalStream> stream = FListener.Accept()) {
        // Another user's connection is closed before a byte of it is read.
        if (!stream->PeerIsSameUser())
            continue;
        if (FConnections >= MaxConnections)
            continue;
        // Owned by this form as its Qt child; it deletes itself when done.
        const auto serve = [this](std::string_view frame) { return ServeFrame(frame); };
        // A frame that came with the connection is served at once, and its place is free again before
        // the next connection is taken.
        ++FConnections;
        new TInstanceConnection(
            std::move(stream), serve, [this] { --FConnections; }, this);
    }
}

std::optional<std::string> TOmbrelIRCInstForm::ServeFrame(std::string_view frame)
{
    const TInstanceFrame decoded = DecodeInstanceFrame(frame);
    if (decoded.Kind == TInstanceFrameKind::ifHandOver) {
        HandleHandOver(QFile::decodeName(QByteArray::fromStdString(decoded.Text)));
        return std::nullopt;
    }
    const WideString text = Utf8ToWide(decoded.Text);
    const std::optional<WideString> reply =
        decoded.Kind == TInstanceFrameKind::ifReportedRequest ? HandleReportedRequest(text) : HandleRequest(text);
    if (!reply)
        return std::nullopt;
    return WideToUtf8(*reply) + InstanceFrameEnd;
}

void TOmbrelIRCInstForm::HandleHandOver(const QString& executablePath)
{
    if (FHost == nullptr)
        return;
    FHost->ComeForward();
    if (executablePath.isEmpty())
        return;
    const QString folder = FolderOf(executablePath);
    if (folder != FExecutableFolder)
        FHost->ScanChannelLists(folder);
}

std::optional<WideString> TOmbrelIRCInstForm::HandleRequest(const WideString& text)
{
    if (FHost == nullptr)
        return std::nullopt;
    const TExternalRequest request = ParseExternalRequest(text);
    switch (request.Command) {
    case TExternalCommand::ecGetServer:
    case TExternalCommand::ecGetActiveServer:
        return FHost->ServerNameList(request.Command == TExternalCommand::ecGetActiveServer);
    case TExternalCommand::ecUnknown:
        return std::nullopt;
    default:
        FHost->SendExternal(request.Server, request.Target, request.Message, SayKind(request.Command));
        return std::nullopt;
    }
}

std::optional<WideString> TOmbrelIRCInstForm::HandleReportedRequest(const WideString& text)
{
    const TExternalRequest request = ParseExternalRequest(text);
    if (FHost == nullptr || !IsSendCommand(request.Command))
        return HandleRequest(text);
    const TExternalSendResult result =
        FHost->SendExternal(request.Server, request.Target, request.Message, SayKind(request.Command));
    return ExternalSendReply(result, request.Server, request.Target);
}

} // namespace ombrel
