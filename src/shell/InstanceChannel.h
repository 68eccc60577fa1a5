#pragma once
// The instance channel's place and its client side. The running instance listens on a local socket named
// after the single-instance mutex text in a folder only this user can enter, and holds a lock file beside
// it for as long as it runs. docs/instance-channel.md describes what travels on it.
#include <QString>
#include <QTextStream>
#include <memory>
#include <optional>

namespace ombrel {

inline constexpr char InstanceMutexName[] = "XumndgHSJ_wfiYYCEqViv";

// $XDG_RUNTIME_DIR when it is a folder of this user that nobody else may enter; otherwise the folder
// "ombrelirc-<uid>" under TempRoot, created with mode 0700 when missing. Empty when neither is safe.
QString InstanceFolder(const QString& runtimeDir, const QString& tempRoot);
// The same for this process's environment and /tmp.
QString InstanceFolder();
// The socket in Folder: named after the mutex text for the usual data folder, and after the mutex text and
// the data folder when --data-dir names another, so that each data folder has an instance of its own.
QString InstanceSocketPath(const QString& folder);

// The single-instance lock (flock on "<name>.lock" in the folder), released when the object goes.
class TInstanceLock {
public:
    // Null when another process holds the lock (HeldElsewhere then says so) or the file cannot be opened.
    static std::unique_ptr<TInstanceLock> TryAcquire(const QString& folder, bool* heldElsewhere = nullptr);
    ~TInstanceLock();
    TInstanceLock(const TInstanceLock&) = delete;
    TInstanceLock& operator=(const TInstanceLock&) = delete;

private:
    explicit TInstanceLock(int fd) : FFd(fd) {}
    int FFd;
};

// Outcome of one frame sent to the running instance. The client calls block, so they must not run on
// the thread of the instance they talk to.
struct TInstanceAnswer {
    bool Delivered = false;       // false: no instance listens in the folder
    std::optional<QString> Reply; // the reply, when the instance gave one
};

TInstanceAnswer SendInstanceRequest(const QString& folder, const QString& request, bool waitForReply,
                                    int timeoutMs = 5000);
// A second start handing its executable path to the running instance; false when none listens.
bool HandOverToRunningInstance(const QString& folder, const QString& executablePath, int timeoutMs = 5000);

// What a start found: it is the first instance (holding Lock; without a private folder or a lock file of
// its own it runs without a channel), or another instance runs and took the hand-over, or another
// instance holds the lock but could not be reached.
enum class TInstanceStart { isFirst, isHandedOver, isUnreachable };

inline constexpr char16_t DoubleStartMessage[] = u"不正な二重起動を検出しました。強制終了します。";
inline constexpr char16_t DoubleStartCaption[] = u"メッセージ";

// An instance that has just taken the lock may not listen yet, so the hand-over is tried for up to
// HandOverWaitMs.
TInstanceStart StartSingleInstance(const QString& folder, const QString& executablePath,
                                   std::unique_ptr<TInstanceLock>& lock, int handOverWaitMs = 3000);

enum class TInstanceCommand { icSend, icRequest };

// "ombrelirc --send TEXT" and "ombrelirc --request TEXT": the exit status. --request prints the reply's
// lines to Out; every failure is told on Err. 0 done, 1 no instance runs, 2 the instance gave no reply,
// 3 the text is no request of that kind (a send for --send, GetServer or GetActiveServer for --request),
// 4 the server is unknown or not connected, 5 the target is neither a joined channel nor a known user.
enum TInstanceExit { ieDone = 0, ieNotRunning = 1, ieNoReply = 2, ieMalformed = 3 };
int RunInstanceCommand(const QString& folder, TInstanceCommand command, const QString& text, QTextStream& out,
                       QTextStream& err);

} // namespace ombrel
