#pragma once
// The desktop's hand-off to the GUI thread: a worker's work is posted to an object living on the GUI
// thread and the worker waits until it has run. Shutdown releases every waiting worker without running
// its work, so that closing the window never waits for a receive thread that waits for the window.
#include "platform/MainThread.h"

#include <QObject>

class QThread;

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace ombrel {

class TQtMainThread : public IMainThread {
public:
    // Created on the GUI thread.
    TQtMainThread();
    ~TQtMainThread() override;
    TQtMainThread(const TQtMainThread&) = delete;
    TQtMainThread& operator=(const TQtMainThread&) = delete;

    void RunAndWait(const std::function<void()>& work) override;
    // Stops taking work; waiting workers return without their work having run. Called on the GUI thread
    // before the application ends.
    void Shutdown();

private:
    struct TItem;
    void Run(const std::shared_ptr<TItem>& item);

    std::unique_ptr<QObject> FReceiver; // posted calls run in its thread
    QThread* FThread;
    std::mutex FLock;
    std::condition_variable FFinished;
    std::vector<std::shared_ptr<TItem>> FPending;
    bool FShutdown = false;
};

} // namespace ombrel
