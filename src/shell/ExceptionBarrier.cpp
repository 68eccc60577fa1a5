/*
 * Turns an exception caught at the edge of the event loop into a line on stderr and at most one
 * open message box. TOmbrelApplication::notify wraps event delivery and hands what it catches to
 * ReportCaughtException, which reads the text, logs it first and only then tries the window, so
 * the log line does not depend on the GUI.
 */
#include "shell/ExceptionBarrier.h"

#include "platform/FileBytes.h"

#include <QMessageBox>
#include <QPointer>
#include <exception>
#include <string>

namespace ombrel {
namespace {

std::string CurrentExceptionText()
{
    try {
        // Rethrows the exception being handled to learn its type; with none in flight this would
        // end the program.
        throw;
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "unknown exception";
    }
}

void ShowOnce(const QString& text)
{
    // QPointer becomes null when the closed box deletes itself, so a later error can open a new
    // one.
    static QPointer<QMessageBox> shown;
    if (shown || QApplication::instance() == nullptr) {
        return;
    }
    shown =
        new QMessageBox(QMessageBox::Critical, QStringLiteral("エラー"),
                        QStringLiteral("内部エラーが起きましたが、動作を続けます。\n%1").arg(text), QMessageBox::Ok);
    shown->setAttribute(Qt::WA_DeleteOnClose);
    shown->setModal(false);
    shown->show();
}

} // namespace

void ReportCaughtException(std::string_view where) noexcept
{
    try {
        const std::string text = CurrentExceptionText();
        WriteErrorLine("[error] " + std::string(where) + ": " + text);
        ShowOnce(QString::fromStdString(text));
    } catch (...) {
        WriteErrorLine("[error] " + std::string(where) + ": the error could not be reported");
    }
}

TOmbrelApplication::TOmbrelApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TOmbrelApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ReportCaughtException("event handler");
        // The event counts as not handled, and the loop goes on.
        return false;
    }
}

} // namespace ombrel
