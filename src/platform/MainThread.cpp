/*
 * Lets worker threads have work run on one particular thread. RunAndWait puts a pointer to an item
 * on its own stack into FQueue, signals FQueued and sleeps on FFinished; the main thread's pump
 * takes items from the front through RunOne and marks them finished. FLock guards the queue, the
 * Finished flags and FShutdown, and is released while work runs.
 */
#include "platform/MainThread.h"

namespace ombrel {

TTestMainThread::TTestMainThread() : FMainId(std::this_thread::get_id()) {}

TTestMainThread::~TTestMainThread()
{
    Shutdown();
}

void TTestMainThread::RunAndWait(const std::function<void()>& work)
{
    // The main thread cannot wait for its own pump, so its work bypasses the queue.
    if (std::this_thread::get_id() == FMainId) {
        work();
        return;
    }
    TItem item{&work};
    std::unique_lock<std::mutex> lock(FLock);
    if (FShutdown) {
        return;
    }
    FQueue.push_back(&item);
    FQueued.notify_all();
    FFinished.wait(lock, [&] { return item.Finished || FShutdown; });
    if (!item.Finished) {
        std::erase(FQueue, &item);
    }
}

bool TTestMainThread::RunOne(std::unique_lock<std::mutex>& lock)
{
    if (FQueue.empty() || FShutdown) {
        return false;
    }
    TItem* item = FQueue.front();
    FQueue.pop_front();
    lock.unlock();
    (*item->Work)();
    lock.lock();
    item->Finished = true;
    FFinished.notify_all();
    return true;
}

bool TTestMainThread::PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock<std::mutex> lock(FLock);
    for (;;) {
        // FLock is not recursive, so done() is called without it and may itself use methods that
        // take it.
        lock.unlock();
        bool reached = done();
        lock.lock();
        if (reached) {
            return true;
        }
        if (!RunOne(lock)) {
            if (!FQueued.wait_until(lock, deadline, [&] { return !FQueue.empty() || FShutdown; })) {
                lock.unlock();
                return done();
            }
        }
    }
}

int TTestMainThread::PumpFor(std::chrono::milliseconds timeout)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    int count = 0;
    std::unique_lock<std::mutex> lock(FLock);
    for (;;) {
        // Queued work is run before the deadline is looked at, so a timeout of 0 still empties the
        // queue.
        if (RunOne(lock)) {
            ++count;
        } else if (!FQueued.wait_until(lock, deadline, [&] { return !FQueue.empty() || FShutdown; }) || FShutdown) {
            return count;
        }
    }
}

bool TTestMainThread::WaitForWork(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(FLock);
    return FQueued.wait_for(lock, timeout, [&] { return !FQueue.empty(); });
}

void TTestMainThread::Shutdown()
{
    std::lock_guard<std::mutex> guard(FLock);
    FShutdown = true;
    FQueued.notify_all();
    FFinished.notify_all();
}

} // namespace ombrel
