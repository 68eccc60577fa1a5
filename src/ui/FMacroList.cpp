/*
 * Shows the macro files of one folder, ties them to server entries by check marks, and edits the
 * macros of the file selected. Nearly every change of selection goes through SelectFile, which
 * writes the shown file back, forgets it, and loads the one now current. FMacros holds the shown
 * file's macros and FRows mirrors them row for row, so a row's position serves as the macro's
 * index. Check marks on files change the server entry at once, while macro edits stay in memory
 * until the file is left. FFilling tells the change handlers that the code, not the user, is
 * altering items.
 */
#include "ui/FMacroList.h"

#include "platform/FileBytes.h"
#include "settings/CConnect.h"
#include "settings/DataFolders.h"
#include "ui/AnsiText.h"
#include "ui/FMacroOption.h"

#include <QDesktopServices>
#include <QDirIterator>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTabBar>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace ombrel {

namespace {

// The file list shows names without this ending; FilePath puts it back.
const QString MacroExtension = QStringLiteral(".tmf");

template <typename Widget> Widget* Named(Widget* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// A name typed for a new macro file names one file in the macro folder, nothing above or below it.
bool IsPlainFileName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

// A file the editor can show and write back: readable, and text (a record-stream file misnamed ".tmf"
// holds NUL bytes, and writing the list read from it would destroy it).
bool IsReadableMacroText(const std::string& path)
{
    // One NUL byte anywhere is enough to refuse the file, so the whole content is read and
    // searched. A file that cannot be read gives no value and is refused too.
    const std::optional<std::string> bytes = ReadFileBytes(path);
    return bytes && bytes->find('\0') == std::string::npos;
}

} // namespace

TMacroChooseForm::TMacroChooseForm(TMacroOptForm* macroDialog, QWidget* parent)
    : QDialog(parent), FMacroDialog(macroDialog)
{
    setWindowTitle(QStringLiteral("マクロの設定"));
    setAcceptDrops(true);
    auto* layout = new QVBoxLayout(this);
    FTabs = Named(new QTabBar, "TabControl1");
    FTabs->setExpanding(false);
    layout->addWidget(FTabs);
    // The check marks depend on the tab's server, so a change of tab lists the files again.
    connect(FTabs, &QTabBar::currentChanged, this, &TMacroChooseForm::FillFiles);

    auto* body = new QHBoxLayout;
    auto* filesBox = Named(new QGroupBox(QStringLiteral("マクロファイル")), "GroupBox1");
    auto* files = new QVBoxLayout(filesBox);
    FFiles = Named(new QListWidget, "CLB1");
    FFiles->setSortingEnabled(true);
    files->addWidget(FFiles);
    auto* fileButtons = new QHBoxLayout;
    auto* create = Named(new QPushButton(QStringLiteral("マクロの作成")), "Button3");
    auto* remove = Named(new QPushButton(QStringLiteral("マクロの削除")), "Button4");
    fileButtons->addWidget(create);
    fileButtons->addWidget(remove);
    files->addLayout(fileButtons);
    body->addWidget(filesBox);
    // By the time this signal arrives the current item is already the new one. SelectFile
    // therefore relies on FShownFile to know which file to write back.
    connect(FFiles, &QListWidget::currentItemChanged, this, &TMacroChooseForm::SelectFile);
    connect(FFiles, &QListWidget::itemChanged, this, &TMacroChooseForm::FileChecked);
    connect(create, &QPushButton::clicked, this, &TMacroChooseForm::CreateFile);
    connect(remove, &QPushButton::clicked, this, &TMacroChooseForm::DeleteFile);

    auto* rowsBox = Named(new QGroupBox(QStringLiteral("マクロデータ")), "GroupBox2");
    auto* rows = new QVBoxLayout(rowsBox);
    FRows = NewReportList({{QStringLiteral("ユーザ"), 80},
                           {QStringLiteral("コマンド"), 70},
                           {QStringLiteral("メッセージ"), 220},
                           {QStringLiteral("動作"), 36},
                           {QStringLiteral("動作情報"), 100},
                           {QStringLiteral("停止"), 36}},
                          nullptr);
    FRows->setMinimumWidth(580);
    rows->addWidget(FRows);
    FUnreadable = Named(new QLabel(QStringLiteral("このマクロファイルは読み込めません。ファイルは書き換えません。")),
                        "Unreadable");
    FUnreadable->setStyleSheet(QStringLiteral("color: red;"));
    FUnreadable->hide();
    rows->addWidget(FUnreadable);
    auto* rowButtons = new QHBoxLayout;
    FAddMacro = Named(new QPushButton(QStringLiteral("データの追加")), "Button5");
    FDeleteMacro = Named(new QPushButton(QStringLiteral("データの削除")), "Button6");
    rowButtons->addWidget(FAddMacro);
    rowButtons->addWidget(FDeleteMacro);
    rowButtons->addStretch(1);
    rows->addLayout(rowButtons);
    body->addWidget(rowsBox, 1);
    layout->addLayout(body, 1);
    connect(FRows, &QTreeWidget::itemChanged, this, &TMacroChooseForm::RowChecked);
    connect(FRows, &QTreeWidget::itemDoubleClicked, this, &TMacroChooseForm::EditMacro);
    connect(FAddMacro, &QPushButton::clicked, this, &TMacroChooseForm::AddMacro);
    connect(FDeleteMacro, &QPushButton::clicked, this, &TMacroChooseForm::DeleteMacro);

    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(Named(new QLabel(QStringLiteral("マクロのパス(クリックで開く): ")), "Label1"));
    FFolder = Named(new QPushButton, "Label3");
    FFolder->setFlat(true);
    pathRow->addWidget(FFolder);
    pathRow->addStretch(1);
    layout->addLayout(pathRow);
    connect(FFolder, &QPushButton::clicked, this, [this] {
        // The folder may not exist yet, as it is created only when a macro is created or
        // installed.
        if (DirectoryExists(FMacroPath))
            QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(FMacroPath)));
    });
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(Named(
        new QLabel(QStringLiteral("このウインドウにマクロをドラッグすると自動的にインストールできます。")), "Label2"));
    bottom->addStretch(1);
    auto* close = Named(new QPushButton(QStringLiteral("閉じる")), "Button2");
    bottom->addWidget(close);
    layout->addLayout(bottom);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // No file is shown yet, so this starts with the add and delete buttons disabled.
    SetShowState();
}

void TMacroChooseForm::SetServers(TIRCConnectServerList* servers)
{
    // Only the pointer is kept, so the list must outlive its use here. Tabs are built from the
    // names at this moment; entries added or renamed later need another call.
    FServers = servers;
    FillTabs();
}

void TMacroChooseForm::SetMacroPath(const std::string& folder)
{
    // FilePath and InstallFiles append names directly, so the slash must be there:
    // "/home/u/macros" becomes "/home/u/macros/". An empty folder stays empty, since adding a
    // slash would turn it into the root directory.
    FMacroPath = folder.empty() || folder.ends_with('/') ? folder : folder + "/";
    FFolder->setText(QString::fromStdString(FMacroPath));
}

void TMacroChooseForm::FillTabs()
{
    // Removing and adding tabs changes the current one, and each change would otherwise run
    // FillFiles against a half-built tab bar.
    const QSignalBlocker quiet(FTabs);
    while (FTabs->count() > 0)
        FTabs->removeTab(0);
    // Tab i stands for server i. FillFiles and FileChecked use the tab index directly on the
    // server list.
    for (int i = 0; FServers != nullptr && i < FServers->Count(); ++i)
        FTabs->addTab(ToCaption(FromHostBytes(FServers->Items(i)->Name())));
}

void TMacroChooseForm::Execute()
{
    // Clears the selection so that FillFiles has no name to keep and the files are read afresh
    // from the folder.
    FFiles->setCurrentItem(nullptr);
    FillFiles();
    exec();
}

void TMacroChooseForm::done(int result)
{
    // The close button, Escape and the window's own close control all end here. Clearing the
    // current item triggers SelectFile, which saves the shown file before the dialog closes.
    FFiles->setCurrentItem(nullptr);
    QDialog::done(result);
}

std::string TMacroChooseForm::FilePath(const QString& name) const
{
    return FMacroPath + (name + MacroExtension).toStdString();
}

void TMacroChooseForm::FillFiles()
{
    // Clearing the list destroys its items, so the name of the current one is copied first and
    // looked up again afterwards.
    const QString kept = FFiles->currentItem() != nullptr ? FFiles->currentItem()->text() : QString();
    const int tab = FTabs->currentIndex();
    // Null when there are no servers or no tab is current (index -1); the files are then listed
    // with no check marks.
    const TIRCConnectServer* server =
        FServers != nullptr && tab >= 0 && tab < FServers->Count() ? FServers->Items(tab) : nullptr;
    FFilling = true;
    {
        // Without this, clearing the list would reach SelectFile halfway through, and setting a
        // check mark would reach FileChecked and write it back to the server.
        const QSignalBlocker quiet(FFiles);
        FFiles->clear();
        QDirIterator found(QString::fromStdString(FMacroPath), {QStringLiteral("*") + MacroExtension}, QDir::Files);
        while (found.hasNext()) {
            // Only the last ending is cut: "a.b.tmf" is listed as "a.b", from which FilePath
            // builds "a.b.tmf" again.
            const QString name = QFileInfo(found.next()).completeBaseName();
            auto* item = new QListWidgetItem(name, FFiles);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            const bool used =
                server != nullptr && std::ranges::find(server->UseMacros(), ToAnsi(name)) != server->UseMacros().end();
            item->setCheckState(used ? Qt::Checked : Qt::Unchecked);
        }
    }
    FFilling = false;
    const QList<QListWidgetItem*> same =
        kept.isEmpty() ? QList<QListWidgetItem*>() : FFiles->findItems(kept, Qt::MatchExactly);
    if (!same.isEmpty()) {
        // SelectFile is called below in either case; letting this signal through would save and
        // load the file twice.
        const QSignalBlocker quiet(FFiles);
        FFiles->setCurrentItem(same.first());
    }
    // The rows shown belong to the file kept, or to none.
    SelectFile();
}

void TMacroChooseForm::SelectFile()
{
    // Saving comes first because ForgetShownFile clears both the name and the macros that are to
    // be written.
    SaveShownFile();
    ForgetShownFile();
    if (QListWidgetItem* item = FFiles->currentItem())
        ShowFile(item->text());
    SetShowState();
}

void TMacroChooseForm::ForgetShownFile()
{
    // Drops the shown file without writing it. Callers that want its edits kept must call
    // SaveShownFile beforehand; DeleteFile relies on nothing being written.
    FShownFile.clear();
    FShownUnreadable = false;
    FMacros.Clear();
    FFilling = true;
    FRows->clear();
    FFilling = false;
}

void TMacroChooseForm::ShowFile(const QString& name)
{
    // The name is set even if reading fails. FShownUnreadable then keeps SaveShownFile and the
    // buttons from touching the file.
    FShownFile = name;
    const std::string path = FilePath(name);
    FShownUnreadable = !IsReadableMacroText(path);
    if (!FShownUnreadable) {
        try {
            FMacros.LoadFromFile(path);
        } catch (const EFileError&) {
            // Passing the text check does not promise that the content loads, so a failed load is
            // treated like an unreadable file.
            FShownUnreadable = true;
        }
    }
    if (FShownUnreadable) {
        // A load that failed partway may have left some macros behind; the list must be empty, as
        // the rows are.
        FMacros.Clear();
        return;
    }
    FFilling = true;
    // Rows are added in the order of FMacros, because RowChecked, EditMacro and DeleteMacro take a
    // row's position as the macro's index.
    for (int i = 0; i < FMacros.Count(); ++i)
        FillRow(new QTreeWidgetItem(FRows), *FMacros.Items(i));
    FFilling = false;
}

void TMacroChooseForm::SaveShownFile()
{
    // For an unreadable file FMacros is empty, and saving it would wipe the content on disk.
    if (FShownFile.isEmpty() || FShownUnreadable)
        return;
    try {
        FMacros.SaveToFile(FilePath(FShownFile));
    } catch (const EFileError& error) {
        QMessageBox::warning(this, QStringLiteral("保存エラー"), QString::fromStdString(error.what()));
    }
}

void TMacroChooseForm::SetShowState()
{
    const bool editable = !FShownFile.isEmpty() && !FShownUnreadable;
    FUnreadable->setVisible(FShownUnreadable);
    FAddMacro->setEnabled(editable);
    FDeleteMacro->setEnabled(editable);
}

void TMacroChooseForm::FillRow(QTreeWidgetItem* row, const TTarvoMacro& macro)
{
    // The old value is restored rather than set to false, since ShowFile calls this in a loop with
    // the flag already raised. Without the flag, setting the text of column 0 would trigger
    // RowChecked while the box is still unset. That would make macro.Active false before it is
    // read below, and an active macro would appear unchecked.
    const bool filling = FFilling;
    FFilling = true;
    row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
    row->setText(0, ToQString(macro.User));
    row->setText(1, ToQString(macro.Command));
    row->setText(2, ToQString(macro.MSG));
    row->setText(3, ToQString(macro.Action));
    row->setText(4, ToQString(macro.ActVal));
    row->setText(5, macro.StopAction ? QStringLiteral("○") : QString());
    row->setCheckState(0, macro.Active ? Qt::Checked : Qt::Unchecked);
    FFilling = filling;
}

void TMacroChooseForm::FileChecked(QListWidgetItem* item)
{
    const int tab = FTabs->currentIndex();
    // Ignores marks set by FillFiles, and marks made when no server stands behind the tab.
    if (FFilling || FServers == nullptr || tab < 0 || tab >= FServers->Count())
        return;
    TIRCConnectServer& server = *FServers->Items(tab);
    const AnsiString name = ToAnsi(item->text());
    if (item->checkState() == Qt::Checked) {
        server.AddUseMacro(name);
        return;
    }
    // Works on a copy and hands the whole list back. Each entry equal to the name goes, so
    // removing "a" from "a", "b", "a" leaves just "b".
    std::vector<AnsiString> used = server.UseMacros();
    std::erase(used, name);
    server.SetUseMacros(used);
}

void TMacroChooseForm::RowChecked(QTreeWidgetItem* row, int column)
{
    const int index = FRows->indexOfTopLevelItem(row);
    // Only column 0 carries a check box; changes of text in other columns are of no interest. The
    // index is -1 for an item that is not a top-level row.
    if (FFilling || column != 0 || index < 0 || index >= FMacros.Count())
        return;
    // Changes the macro in memory only; the file follows when SaveShownFile runs.
    FMacros.Items(index)->Active = row->checkState(0) == Qt::Checked;
}

void TMacroChooseForm::CreateFile()
{
    bool ok = false;
    const QString name =
        QInputDialog::getText(this, QStringLiteral("マクロ名の決定"),
                              QStringLiteral("作るマクロの名前を決めてください。"), QLineEdit::Normal, QString(), &ok);
    if (!ok)
        return;
    // Refuses an empty name as well as one such as "../x", which would lead out of the macro
    // folder.
    if (!IsPlainFileName(name)) {
        QMessageBox::warning(this, QStringLiteral("マクロ名の決定"),
                             QStringLiteral("マクロの名前に「/」「\\」は使えません。"));
        return;
    }
    // The name of an existing file is no error: the file is left as it is and merely selected
    // below.
    if (!FileExists(FilePath(name))) {
        // Leaves the shown file first, which saves it, and makes FillFiles keep no selection
        // before the new file is chosen.
        FFiles->setCurrentItem(nullptr);
        if (!ForceDirectories(FMacroPath))
            return;
        try {
            // Saving an empty list is what creates the file.
            TTarvoMacros().SaveToFile(FilePath(name));
        } catch (const EFileError& error) {
            QMessageBox::warning(this, QStringLiteral("保存エラー"), QString::fromStdString(error.what()));
            return;
        }
        FillFiles();
    }
    const QList<QListWidgetItem*> found = FFiles->findItems(name, Qt::MatchExactly);
    if (!found.isEmpty())
        FFiles->setCurrentItem(found.first());
}

void TMacroChooseForm::DeleteFile()
{
    QListWidgetItem* item = FFiles->currentItem();
    if (item == nullptr)
        return;
    std::error_code ignored;
    std::filesystem::remove(FilePath(item->text()), ignored);
    // Must come before the item is deleted. Deleting it moves the current item and so runs
    // SelectFile, which would save the shown macros and bring the removed file back.
    if (item->text() == FShownFile)
        ForgetShownFile();
    delete item;
    // Shows the file that is current now, or none if the list has become empty.
    SelectFile();
}

void TMacroChooseForm::AddMacro()
{
    if (FShownFile.isEmpty() || FShownUnreadable || FMacroDialog == nullptr)
        return;
    // Null gives the dialog an empty macro instead of the one edited last.
    FMacroDialog->SetResult(nullptr);
    FMacroDialog->SetMacroPath(FMacroPath);
    if (!FMacroDialog->Execute())
        return;
    // Added only after OK, so cancelling leaves the list unchanged. The new row goes to the end of
    // FRows, and its position has to match that of the added macro.
    TTarvoMacro* added = FMacros.Add();
    FMacroDialog->Result().AssignTo(added);
    FillRow(new QTreeWidgetItem(FRows), *added);
}

void TMacroChooseForm::DeleteMacro()
{
    QTreeWidgetItem* row = FRows->currentItem();
    const int index = row != nullptr ? FRows->indexOfTopLevelItem(row) : -1;
    if (index < 0 || index >= FMacros.Count())
        return;
    // Macro and row are removed together to keep the positions in step: after index 1 of three
    // goes, the former third is index 1 in both.
    FMacros.Delete(index);
    delete row;
}

void TMacroChooseForm::EditMacro(QTreeWidgetItem* row)
{
    const int index = FRows->indexOfTopLevelItem(row);
    if (index < 0 || index >= FMacros.Count() || FMacroDialog == nullptr)
        return;
    TTarvoMacro* macro = FMacros.Items(index);
    // The dialog works on its own copy, so the macro and its row change only once the user
    // confirms.
    FMacroDialog->SetResult(macro);
    FMacroDialog->SetMacroPath(FMacroPath);
    if (!FMacroDialog->Execute())
        return;
    FMacroDialog->Result().AssignTo(macro);
    FillRow(row, *macro);
}

void TMacroChooseForm::dragEnterEvent(QDragEnterEvent* event)
{
    // Accepts links of any kind while dragging; dropEvent sorts out those that are not local
    // files.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TMacroChooseForm::dropEvent(QDropEvent* event)
{
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            paths << url.toLocalFile();
    event->acceptProposedAction();
    InstallFiles(paths);
}

void TMacroChooseForm::InstallFiles(const QStringList& paths)
{
    if (!ForceDirectories(FMacroPath))
        return;
    const QString folder = QString::fromStdString(FMacroPath);
    // Sorts by file name ending and silently skips other files. The "Files/" subfolder is created
    // only when a library turns up.
    const auto install = [&](const QString& file) {
        if (file.endsWith(MacroExtension, Qt::CaseInsensitive)) {
            CopyInto(file, folder);
        } else if (IsMacroLibraryName(file) && ForceDirectories(FMacroPath + "Files/")) {
            CopyInto(file, folder + QStringLiteral("Files/"));
        }
    };
    for (const QString& path : paths) {
        if (!QFileInfo(path).isDir()) {
            install(path);
            continue;
        }
        // The folder structure is not kept: "set/a/x.tmf" arrives as "x.tmf", because CopyInto
        // uses the bare file name. Two files of the same name in different subfolders therefore
        // lead to the replace question.
        QDirIterator found(path, QDir::Files, QDirIterator::Subdirectories);
        while (found.hasNext())
            install(found.next());
    }
    FFiles->setCurrentItem(nullptr);
    FillFiles();
}

// A copy under the source's name; a file already there is replaced only when the user says so, and the
// copy replaces it whole or not at all.
bool TMacroChooseForm::CopyInto(const QString& source, const QString& folder)
{
    const QFileInfo from(source);
    const QString target = folder + from.fileName();
    if (QFileInfo(target).exists()) {
        // The source is the target itself, for instance when dropped from the macro folder.
        // Canonical paths also recognize it through symbolic links, and the user is not asked.
        if (QFileInfo(target).canonicalFilePath() == from.canonicalFilePath())
            return false;
        const auto answer = QMessageBox::question(this, QStringLiteral("ファイルの置き換え"),
                                                  QStringLiteral("%1 は既にあります。置き換えますか？").arg(target),
                                                  QMessageBox::Yes | QMessageBox::No);
        if (answer != QMessageBox::Yes)
            return false;
    }
    // Lies beside the target so that the rename stays within one file system. The added ending
    // also keeps a partial copy out of the list, since "x.tmf.part" does not match "*.tmf".
    const QString part = target + QStringLiteral(".part");
    // QFile::copy does not overwrite, so a part file left from an earlier attempt would make it
    // fail.
    QFile::remove(part);
    if (!QFile::copy(source, part))
        return false;
    // On POSIX systems std::rename replaces an existing target in one step, whereas QFile::rename
    // would refuse to.
    if (std::rename(part.toStdString().c_str(), target.toStdString().c_str()) != 0) {
        QFile::remove(part);
        return false;
    }
    return true;
}

} // namespace ombrel
