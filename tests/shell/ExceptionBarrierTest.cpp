// The barrier where our code meets the event loop: an exception thrown by an event handler or by a receive
// thread's work is logged and shown, and the program goes on; the worker that handed the work over is
// released.
#include "shell/ExceptionBarrier.h"

#include "shell/QtMainThread.h"
#include "support/StderrCapture.h"

#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <stdexcept>
#include <thread>
#include <unistd.h>

using namespace ombrel;
using testing::TStderrCapture;

namespace {

constexpr int WaitMs = 5000;

// An object whose every posted event throws.
class TThrowingObject : public QObject {
public:
    int Seen = 0;

protected:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::User) {
            ++Seen;
            throw std::runtime_error("handler failed " + std::to_string(Seen));
        }
        return QObject::event(event);
    }
};

QList<QMessageBox*> ShownBoxes()
{
    QList<QMessageBox*> shown;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(window); box != nullptr && box->isVisible())
            shown << box;
    }
    return shown;
}

} // namespace

class ExceptionBarrierTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup()
    {
        for (QMessageBox* box : ShownBoxes())
            box->close();
        QTRY_VERIFY_WITH_TIMEOUT(ShownBoxes().isEmpty(), WaitMs);
    }

    void handlerExceptionIsLoggedShownOnceAndTheLoopGoesOn()
    {
        QTemporaryDir folder;
        TThrowingObject target;
        TStderrCapture stderrText(folder.filePath(QStringLiteral("stderr.txt")));
        QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
        QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
        QTRY_COMPARE_WITH_TIMEOUT(target.Seen, 2, WaitMs);
        const QByteArray said = stderrText.Text();
        QVERIFY2(said.contains("handler failed 1") && said.contains("handler failed 2"), said.constData());
        const QList<QMessageBox*> shown = ShownBoxes();
        QCOMPARE(shown.size(), 1); // the second one only logged while the first box is open
        QVERIFY(shown[0]->text().contains(QStringLiteral("handler failed 1")));
        QVERIFY(!shown[0]->isModal());
    }

    void workThatThrowsReleasesItsWorker()
    {
        QTemporaryDir folder;
        TQtMainThread mainThread;
        TStderrCapture stderrText(folder.filePath(QStringLiteral("stderr.txt")));
        std::atomic<bool> returned = false;
        std::thread worker([&] {
            mainThread.RunAndWait([] { throw std::runtime_error("work failed"); });
            returned = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(returned.load(), WaitMs);
        worker.join();
        QVERIFY(stderrText.Text().contains("work failed"));
        QCOMPARE(ShownBoxes().size(), 1);
    }
};

int main(int argc, char** argv)
{
    TOmbrelApplication app(argc, argv);
    ExceptionBarrierTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ExceptionBarrierTest.moc"
