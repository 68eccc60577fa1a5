#include "shell/QtMainThread.h"

#include "shell/ExceptionBarrier.h"

#include <QThread>
#include <algorithm>

namespace ombrel {

struct TQtMainThread::TItem {
    const std::function<void()>* Work;
    bool Running = false;
    bool Finished = false;
    bool Cancelled = false;
};

TQtMainThread::TQtMainThread() : FReceiver(std::make_unique<QObject>()), FThread(QThread::currentThread()) {}

TQtMainThread::~TQtMainThread()
{
    Shutdown();
}

void TQtMainThread::RunAndWait(const std::function<void()>& work)
{
    if (QThread::currentThread() == FThread) {
        work();
        return;
    }
    auto item = std::make_shared<TItem>(TItem{&work});
    std::unique_lock<std::mutex> lock(FLock);
    if (FShutdown) {
        return;
    }
    FPending.push_back(item);
    // Posted under the lock: once Shutdown has returned nothing more reaches the event queue.
    QMetaObject::invokeMethod(
        FReceiver.get(), [this, item] { Run(item); }, Qt::QueuedConnection);
    FFinished.wait(lock, [&] { return item->Finished || item->Cancelled; });
}

void TQtMainThread::Run(const std::shared_ptr<TItem>& item)
{
    {
        std::lock_guard<std::mutex> lock(FLock);
        if (item->Cancelled) {
            return;
        }
        item->Running = true;
    }
    // Work that is running is never cancelled (a shutdown from a dialog it opened waits for it), so the
    // worker and its work outlive this call. Work that throws still releases its worker.
    try {
        (*item->Work)();
    } catch (...) {
        ReportCaughtException("receive thread's work");
    }
    std::lock_guard<std::mutex> lock(FLock);
    item->Finished = true;
    std::erase(FPending, item);
    FFinished.notify_all();
}

void TQtMainThread::Shutdown()
{
    std::lock_guard<std::mutex> lock(FLock);
    FShutdown = true;
    std::erase_if(FPending, [](const std::shared_ptr<TItem>& item) {
        item->Cancelled = !item->Running;
        return item->Cancelled;
    });
    FFinished.notify_all();
    // Gone here, on its own thread, rather than with the last worker that holds this object; its pending
    // calls go with it. Not while a call of its own is running (a shutdown from inside that work).
    if (QThread::currentThread() == FThread && FPending.empty()) {
        FReceiver.reset();
    }
}

} // namespace ombrel
