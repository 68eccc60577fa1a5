#include "shell/FOmbrelIRCInst.h"
#include "sessions/ExternalRequest.h"
#include "shell/InstanceChannel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QTimer>

namespace ombrel {

namespace {

// The bytes read so far on a connection, kept on the socket itself.
constexpr char BufferProperty[] = "ombrelFrame";

QString FolderOf(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absolutePath()) + QLatin1Char('/');
}

} // namespace

TOmbrelIRCInstForm::TOmbrelIRCInstForm(const QString& executableFolder, QObject* parent)
    : QObject(parent), FExecutableFolder(QDir::cleanPath(executableFolder) + QLatin1Char('/'))
{
    FServer.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&FServer, &QLocalServer::newConnection, this, &TOmbrelIRCInstForm::Accept);
}

bool TOmbrelIRCInstForm::Listen(const QString& folder)
{
    const QString path = InstanceSocketPath(folder);
    QLocalServer::removeServer(path);
    return FServer.listen(path);
}

void TOmbrelIRCInstForm::Accept()
{
    while (QLocalSocket* socket = FServer.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!PeerIsSameUser(socket->socketDescriptor())) {
            socket->abort();
            continue;
        }
        socket->setReadBufferSize(static_cast<qint64>(MaxInstanceFrame));
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { ReadFrame(socket); });
        QTimer::singleShot(FrameTimeoutMs, socket, [socket] { socket->abort(); });
        ReadFrame(socket);
    }
}

void TOmbrelIRCInstForm::ReadFrame(QLocalSocket* socket)
{
    if (socket->state() != QLocalSocket::ConnectedState)
        return;
    QByteArray frame = socket->property(BufferProperty).toByteArray() + socket->readAll();
    const qsizetype end = frame.indexOf(InstanceFrameEnd);
    constexpr auto longest = static_cast<qsizetype>(MaxInstanceFrame) - 1; // bytes before the terminator
    if (end > longest || (end < 0 && frame.size() > longest)) {
        socket->abort();
        return;
    }
    if (end < 0) {
        socket->setProperty(BufferProperty, frame);
        return;
    }
    // One frame per connection; anything after it is ignored.
    disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
    frame.truncate(end);
    const TInstanceFrame decoded = DecodeInstanceFrame(std::string_view(frame.constData(), frame.size()));
    if (decoded.Kind == TInstanceFrameKind::ifHandOver) {
        HandleHandOver(QFile::decodeName(QByteArray::fromStdString(decoded.Text)));
    } else if (const std::optional<WideString> reply = HandleRequest(Utf8ToWide(decoded.Text))) {
        const std::string bytes = WideToUtf8(*reply) + InstanceFrameEnd;
        socket->write(bytes.data(), static_cast<qint64>(bytes.size()));
    }
    socket->disconnectFromServer();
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

} // namespace ombrel
