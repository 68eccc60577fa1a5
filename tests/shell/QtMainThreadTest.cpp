// The hand-off to the GUI thread: work runs there and the worker waits for it; a shutdown releases
// waiting workers without running their work, so closing never waits on a receive thread.
#include "shell/QtMainThread.h"

#include <QTest>
#include <QThread>
#include <atomic>
#include <thread>

using namespace ombrel;

namespace {

// Holds back every queued call, as a GUI thread busy closing the window would: the call is seen, so the
// worker is known to be waiting, but it never runs.
class THoldCalls : public QObject {
public:
    std::atomic<int> Held = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MetaCall) {
            ++Held;
            return true;
        }
        return false;
    }
};

} // namespace

class QtMainThreadTest : public QObject {
    Q_OBJECT

private slots:
    void workRunsOnTheGuiThreadWhileTheWorkerWaits()
    {
        TQtMainThread mainThread;
        QThread* gui = QThread::currentThread();
        std::atomic<bool> ranOnGui = false;
        std::atomic<bool> returned = false;
        std::thread worker([&] {
            mainThread.RunAndWait([&] { ranOnGui = QThread::currentThread() == gui; });
            returned = true;
        });
        QVERIFY(QTest::qWaitFor([&] { return returned.load(); }, 5000));
        worker.join();
        QVERIFY(ranOnGui);

        bool direct = false;
        mainThread.RunAndWait([&] { direct = true; }); // on the GUI thread itself: at once
        QVERIFY(direct);
    }

    void shutdownReleasesAWaitingWorkerWithoutRunningItsWork()
    {
        TQtMainThread mainThread;
        std::atomic<bool> ran = false;
        std::atomic<bool> returned = false;
        std::thread worker([&] {
            mainThread.RunAndWait([&] { ran = true; });
            returned = true;
        });
        THoldCalls hold;
        QCoreApplication::instance()->installEventFilter(&hold);
        QVERIFY(QTest::qWaitFor([&] { return hold.Held > 0; }, 5000));
        QVERIFY(!returned);
        mainThread.Shutdown();
        worker.join();
        QVERIFY(returned);
        QCoreApplication::instance()->removeEventFilter(&hold);
        QVERIFY(!ran);

        std::thread late([&] { mainThread.RunAndWait([&] { ran = true; }); });
        late.join();
        QVERIFY(!ran);
    }
};

QTEST_GUILESS_MAIN(QtMainThreadTest)
#include "QtMainThreadTest.moc"
