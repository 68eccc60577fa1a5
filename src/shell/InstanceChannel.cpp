/*
 * Decides whether a start is the first instance for its data folder and carries frames to the
 * instance already running. The socket path and the lock path both derive from the private folder
 * and the data folder base, so the base must be set before a lock is taken or a frame is sent.
 * Hand-overs, requests and commands all go through SendFrame, which opens one connection for each
 * frame and spends one time limit on the whole exchange.
 */
#include "shell/InstanceChannel.h"

#include "platform/LocalSocket.h"
#include "sessions/ExternalRequest.h"
#include "settings/DataFolders.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ombrel {

namespace {

// A folder of this user (not a link) that group and others cannot enter.
bool IsPrivateFolder(const QString& path)
{
    struct stat info {};
    // lstat looks at a link itself, so a link to a private folder fails the S_ISDIR test. Mode
    // 0700 passes, while 0750 fails because 0750 & 077 leaves 050.
    if (path.isEmpty() || !QDir::isAbsolutePath(path) || lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == geteuid() && (info.st_mode & 077) == 0;
}

// Reads up to the terminator; nothing when the instance closes the connection first or time runs out.
std::optional<std::string> ReadReply(TLocalStream& stream, const QDeadlineTimer& deadline)
{
    std::string reply;
    while (reply.size() < MaxInstanceFrame) {
        const std::size_t scanned = reply.size();
        const int left = static_cast<int>(deadline.remainingTime());
        if (stream.Read(reply, MaxInstanceFrame - scanned, left) != TLocalRead::lrData)
            return std::nullopt;
        // Earlier rounds found no terminator in the first Scanned bytes, so the search starts at
        // what this read added. A reply that reaches MaxInstanceFrame without one counts as no
        // reply.
        const std::size_t end = reply.find(InstanceFrameEnd, scanned);
        if (end != std::string::npos)
            return reply.substr(0, end);
    }
    return std::nullopt;
}

TInstanceAnswer SendFrame(const QString& folder, const std::string& frame, bool waitForReply, int timeoutMs)
{
    TInstanceAnswer answer;
    if (folder.isEmpty())
        return answer;
    const QDeadlineTimer deadline(timeoutMs);
    const std::unique_ptr<TLocalStream> stream =
        TLocalStream::Connect(QFile::encodeName(InstanceSocketPath(folder)).toStdString(), timeoutMs);
    if (!stream)
        return answer;
    const auto written = stream->Write(frame, static_cast<int>(deadline.remainingTime()));
    // A short write or an error result counts as undelivered. Delivered tells that the whole frame
    // was written, not that the instance acted on it.
    answer.Delivered = written == static_cast<std::ptrdiff_t>(frame.size());
    if (answer.Delivered && waitForReply) {
        if (const std::optional<std::string> reply = ReadReply(*stream, deadline))
            answer.Reply = QString::fromStdString(*reply);
    }
    return answer;
}

// The reply to a reported send: "<code>" or "<code> <text>"; the text goes to Err.
int SendOutcome(const QString& reply, QTextStream& err)
{
    bool isNumber = false;
    // For "4 unknown server" the code is 4 and everything after the first space goes to Err. An
    // empty reply holds no number and ends as ieNoReply.
    const int code = reply.section(QLatin1Char(' '), 0, 0).toInt(&isNumber);
    if (!isNumber) {
        err << "OmbrelIRC の応答が読めません: " << reply << '\n';
        return ieNoReply;
    }
    if (const QString why = reply.section(QLatin1Char(' '), 1); !why.isEmpty())
        err << why << '\n';
    return code;
}

} // namespace

QString InstanceFolder(const QString& runtimeDir, const QString& tempRoot)
{
    if (IsPrivateFolder(runtimeDir))
        return runtimeDir;
    const QString own = tempRoot + QStringLiteral("/ombrelirc-") + QString::number(geteuid());
    // The result is ignored because the folder may exist already; the check after it turns down a
    // link, another user's folder or one with a wider mode.
    mkdir(QFile::encodeName(own).constData(), 0700);
    return IsPrivateFolder(own) ? own : QString();
}

QString InstanceFolder()
{
    return InstanceFolder(qEnvironmentVariable("XDG_RUNTIME_DIR"), QStringLiteral("/tmp"));
}

QString InstanceSocketPath(const QString& folder)
{
    const QString name = QLatin1String(InstanceMutexName);
    const std::string base = GetDataFolderBase();
    if (base.empty())
        return folder + QLatin1Char('/') + name;
    // FNV-1a: stable across runs and builds, short enough for a socket path.
    std::uint64_t hash = 14695981039346656037ULL;
    for (const char c : base) {
        // Char may be signed: without the cast a byte such as 0xE3 would be sign-extended and
        // change the upper bits of the hash too.
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ULL;
    }
    // Padding keeps the length fixed: a hash of 0xabc becomes "0000000000000abc".
    return folder + QLatin1Char('/') + name + QLatin1Char('-') + QString::number(hash, 16).rightJustified(16, u'0');
}

std::unique_ptr<TInstanceLock> TInstanceLock::TryAcquire(const QString& folder, bool* heldElsewhere)
{
    if (heldElsewhere != nullptr)
        *heldElsewhere = false;
    const QByteArray path = QFile::encodeName(InstanceSocketPath(folder) + QStringLiteral(".lock"));
    // Child processes inherit the open file and its flock with it; O_CLOEXEC keeps a program
    // started from here from holding the lock on. O_NOFOLLOW makes open fail on a link.
    const int fd = open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return nullptr;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // errno is read before close, which may change it. Other flock failures leave
        // HeldElsewhere false, so StartSingleInstance then runs alone.
        if (heldElsewhere != nullptr)
            *heldElsewhere = errno == EWOULDBLOCK;
        close(fd);
        return nullptr;
    }
    return std::unique_ptr<TInstanceLock>(new TInstanceLock(fd));
}

TInstanceLock::~TInstanceLock()
{
    // Closing the descriptor releases the flock. The file itself stays, since removing it could
    // let two processes lock different files under one name.
    close(FFd);
}

TInstanceAnswer SendInstanceRequest(const QString& folder, const QString& request, bool waitForReply, int timeoutMs)
{
    return SendFrame(folder, EncodeRequestFrame(request.toStdU16String()), waitForReply, timeoutMs);
}

bool HandOverToRunningInstance(const QString& folder, const QString& executablePath, int timeoutMs)
{
    const QByteArray path = QFile::encodeName(executablePath);
    return SendFrame(folder, EncodeHandOverFrame(path.toStdString()), false, timeoutMs).Delivered;
}

TInstanceStart StartSingleInstance(const QString& folder, const QString& executablePath,
                                   std::unique_ptr<TInstanceLock>& lock, int handOverWaitMs)
{
    if (folder.isEmpty())
        return TInstanceStart::isFirst;
    bool heldElsewhere = false;
    lock = TInstanceLock::TryAcquire(folder, &heldElsewhere);
    // Without a lock file of our own this start runs alone, as it does without a private folder.
    if (lock || !heldElsewhere)
        return TInstanceStart::isFirst;
    const QDeadlineTimer deadline(handOverWaitMs);
    while (true) {
        // Tried before the time is checked, so even a wait of 0 makes one attempt. Each attempt
        // gets what is left of the wait.
        if (HandOverToRunningInstance(folder, executablePath, static_cast<int>(deadline.remainingTime())))
            return TInstanceStart::isHandedOver;
        if (deadline.hasExpired())
            return TInstanceStart::isUnreachable;
        QThread::msleep(50);
    }
}

int RunInstanceCommand(const QString& folder, TInstanceCommand command, const QString& text, QTextStream& out,
                       QTextStream& err)
{
    const bool isSend = command == TInstanceCommand::icSend;
    // Parsed here first, so that a malformed text is turned down without contacting an instance.
    const TExternalCommand parsed = ParseExternalRequest(text.toStdU16String()).Command;
    const bool fits = isSend ? IsSendCommand(parsed)
                             : parsed == TExternalCommand::ecGetServer || parsed == TExternalCommand::ecGetActiveServer;
    if (!fits) {
        err << (isSend
                    ? "送信の要求として読めません (SendPrivMessage、SendNotice、SendAction のどれかで始めてください): "
                    : "問い合わせとして読めません (GetServer か GetActiveServer を指定してください): ")
            << text << '\n';
        return ieMalformed;
    }
    const std::string frame =
        isSend ? EncodeReportedRequestFrame(text.toStdU16String()) : EncodeRequestFrame(text.toStdU16String());
    const TInstanceAnswer answer = SendFrame(folder, frame, true, 5000);
    if (!answer.Delivered) {
        err << "OmbrelIRC は起動していません。\n";
        return ieNotRunning;
    }
    if (!answer.Reply) {
        err << "OmbrelIRC から応答がありませんでした。\n";
        return ieNoReply;
    }
    if (isSend) {
        return SendOutcome(*answer.Reply, err);
    }
    QString lines = *answer.Reply;
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out << lines;
    // An empty reply prints nothing, not even a blank line, and still counts as done.
    if (!lines.isEmpty())
        out << '\n';
    out.flush();
    return ieDone;
}

} // namespace ombrel
