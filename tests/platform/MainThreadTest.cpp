#include "platform/MainThread.h"

#include <atomic>
#include <gtest/gtest.h>

namespace ombrel {
namespace {

using namespace std::chrono_literals;

TEST(MainThreadTest, WorkRunsOnThePumpingThreadAndTheWorkerWaits)
{
    auto main = std::make_shared<TTestMainThread>();
    std::atomic<bool> ran{false};
    std::thread::id ranOn;
    bool ranBeforeReturn = false;
    std::thread worker([&] {
        main->RunAndWait([&] {
            ranOn = std::this_thread::get_id();
            ran = true;
        });
        ranBeforeReturn = ran;
    });
    // Done once the work has run: the worker's return itself wakes no pump.
    EXPECT_TRUE(main->PumpUntil([&] { return ran.load(); }, 5s));
    worker.join();
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_TRUE(ranBeforeReturn);
}

TEST(MainThreadTest, OnTheMainThreadWorkRunsDirectly)
{
    TTestMainThread main;
    int runs = 0;
    main.RunAndWait([&] { ++runs; });
    EXPECT_EQ(runs, 1);
}

TEST(MainThreadTest, ShutdownReleasesAWaitingWorkerWithoutRunningItsWork)
{
    auto main = std::make_shared<TTestMainThread>();
    std::atomic<bool> ran{false};
    std::thread worker([&] { main->RunAndWait([&] { ran = true; }); });
    // The worker is inside RunAndWait once its work is queued; only then does Shutdown have one to release.
    EXPECT_TRUE(main->WaitForWork(5s));
    main->Shutdown();
    worker.join();
    EXPECT_FALSE(ran);
    main->RunAndWait([&] { ran = true; }); // the main thread itself still runs directly
    EXPECT_TRUE(ran);
}

TEST(MainThreadTest, PumpForRunsWorkInArrivalOrder)
{
    auto main = std::make_shared<TTestMainThread>();
    std::vector<int> order;
    std::thread worker([&] {
        for (int i = 0; i < 3; ++i) {
            main->RunAndWait([&order, i] { order.push_back(i); });
        }
    });
    EXPECT_TRUE(main->PumpUntil([&] { return order.size() == 3; }, 5s));
    worker.join();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
}

} // namespace
} // namespace ombrel
