/*
 * Points the stderr descriptor at a file from construction until Text() or the destructor calls
 * Restore(), so C and C++ output are both caught.
 */
#pragma once
// What the code under test writes to stderr while it lives, kept in a file (Qt tests).
#include <QByteArray>
#include <QFile>
#include <QString>
#include <fcntl.h>
#include <iostream>
#include <unistd.h>

namespace ombrel::testing {

class TStderrCapture {
public:
    explicit TStderrCapture(const QString& fileName) : FFileName(fileName), FSaved(::dup(STDERR_FILENO))
    {
        const int file = ::open(fileName.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(file, STDERR_FILENO);
        ::close(file);
    }
    ~TStderrCapture() { Restore(); }
    TStderrCapture(const TStderrCapture&) = delete;
    TStderrCapture& operator=(const TStderrCapture&) = delete;

    QByteArray Text()
    {
        // Reading ends the capture; later output goes to the original stderr again.
        Restore();
        QFile file(FFileName);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    void Restore()
    {
        if (FSaved < 0)
            return;
        std::cerr.flush();
        ::dup2(FSaved, STDERR_FILENO);
        ::close(FSaved);
        // Marks the restore as done, so the destructor after Text() does not close the descriptor
        // twice.
        FSaved = -1;
    }

    QString FFileName;
    int FSaved;
};

} // namespace ombrel::testing
