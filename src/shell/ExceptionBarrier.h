#pragma once
// Where our code meets the event loop: an exception that leaves an event handler or a receive thread's
// work is logged with its text, shown to the user, and the program goes on.
#include <QApplication>
#include <string_view>

namespace ombrel {

// Called inside a catch block: logs the exception being handled on stderr, prefixed with Where, and shows
// it in a message box unless one is already open (further ones are only logged meanwhile).
void ReportCaughtException(std::string_view where) noexcept;

class TOmbrelApplication : public QApplication {
    Q_OBJECT
public:
    TOmbrelApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace ombrel
