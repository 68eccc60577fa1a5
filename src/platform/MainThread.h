#pragma once
// The synchronous hand-off from worker threads (IRC receive threads, DCC threads) to the main thread,
// which runs all engine state and events. The desktop implementation posts a blocking call to the GUI
// thread; TTestMainThread is a queue that a test thread pumps.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace ombrel {

class IMainThread {
public:
    virtual ~IMainThread() = default;
    // Runs Work on the main thread and returns once it has run. When the main thread has stopped taking
    // work (shutdown), returns at once without running it. Called on the main thread, Work runs directly.
    virtual void RunAndWait(const std::function<void()>& work) = 0;
};

// The main thread is the thread that created the object; it runs queued work whenever it pumps.
class TTestMainThread : public IMainThread {
public:
    TTestMainThread();
    ~TTestMainThread() override;

    void RunAndWait(const std::function<void()>& work) override;

    // Runs queued work until Done() holds or Timeout has passed; returns Done(). Main thread only.
    bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);
    // Runs the work that arrives within Timeout (at least the already queued work); returns the count.
    int PumpFor(std::chrono::milliseconds timeout);
    // True as soon as work is queued, false when none arrives within Timeout.
    bool WaitForWork(std::chrono::milliseconds timeout);
    // Stops taking work: waiting workers return without their work having run.
    void Shutdown();

private:
    struct TItem {
        const std::function<void()>* Work;
        bool Finished = false;
    };
    bool RunOne(std::unique_lock<std::mutex>& lock);

    std::thread::id FMainId;
    std::mutex FLock;
    std::condition_variable FQueued;
    std::condition_variable FFinished;
    std::deque<TItem*> FQueue;
    bool FShutdown = false;
};

} // namespace ombrel
