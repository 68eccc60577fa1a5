#pragma once
// The main window's tests share these: the program's modules around one main window in a data folder of
// its own, Servers.ini sections, and a check that runs once a dialog runs modally.
#include "platform/Credentials.h"
#include "settings/DataFolders.h"
#include "shell/FMainChannelTree.h"
#include "shell/ProgramWindows.h"
#include "shell/QtMainThread.h"
#include "ui/UiHelpers.h"
#include "update/ProgramVersion.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <functional>
#include <memory>

namespace {

using namespace ombrel;

constexpr int WaitMs = 5000;

inline QStringList TabTexts(const QTabBar* bar)
{
    QStringList texts;
    for (int i = 0; i < bar->count(); ++i) {
        texts << bar->tabText(i);
    }
    return texts;
}

// The image index a tree node shows.
inline int ImageOf(const TTreeNode* node)
{
    return node->Image;
}

// The tree is on screen; its view is made when it is first shown.
inline bool TreeShown(const TMainForm& form)
{
    return form.TreeView() != nullptr && form.TreeView()->isVisible();
}

inline void WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

inline QByteArray ServerSection(int n, const char* name, std::uint16_t port, bool autoConnect, const char* channels)
{
    return "[Servers<" + QByteArray::number(n) + ">]\r\nName=" + name +
           "\r\nServer=127.0.0.1\r\nPort=" + QByteArray::number(port) +
           "\r\nHandle=me\r\nUserName=user\r\nAutoConnect=" + (autoConnect ? "1" : "0") + "\r\n" + channels;
}

inline void SelectTabOf(TMainForm& form, const WideString& caption)
{
    for (int i = 0; i < form.ChannelTabs()->count(); ++i) {
        if (form.ChannelTabs()->tabText(i) == ToCaption(caption)) {
            form.ChannelTabs()->setCurrentIndex(i);
        }
    }
}

// Runs Act once Dialog runs modally (its own event loop serves the check); the timer goes with it.
inline void WhenModal(QDialog& dialog, std::function<void()> act)
{
    auto* timer = new QTimer(&dialog);
    QObject::connect(timer, &QTimer::timeout, timer, [&dialog, timer, act = std::move(act)] {
        if (QApplication::activeModalWidget() == &dialog) {
            timer->stop();
            timer->deleteLater();
            act();
        }
    });
    timer->start(5);
}

// The data folder and the services the program's windows use; made before them, gone after them.
struct TProgramServices {
    explicit TProgramServices(const QString& dataDir) { SetDataFolderBase(dataDir.toStdString() + "/"); }
    ~TProgramServices() { SetDataFolderBase(std::string()); }

    std::shared_ptr<TQtMainThread> MainThread = std::make_shared<TQtMainThread>();
    TMemoryCredentials Credentials;
};

// The program's windows and modules around one main window, in a data folder of its own, with a memory
// keyring in place of the desktop's.
class TProgram : public TProgramServices, public TProgramWindows {
public:
    explicit TProgram(const QString& dataDir) : TProgramServices(dataDir)
    {
        Fonts.FontData().SetSaveTextLog(false);
        Wire(MainThread, &Credentials, ApplicationTitle(0, 1, 0));
    }
    ~TProgram()
    {
        Form.CloseWithoutQuestion();
        MainThread->Shutdown();
    }
};

} // namespace
