#pragma once
// The macro list window: one tab per server entry, the macro files of the macro folder with check marks
// for those the tab's server uses, and the macros of the file selected. Macro files and libraries dropped
// onto it are copied into the folder.
#include "macros/CTarvoMacro.h"

#include <QDialog>
#include <string>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTabBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace ombrel {

class TIRCConnectServerList;
class TMacroOptForm;

class TMacroChooseForm : public QDialog {
    Q_OBJECT
public:
    // MacroDialog edits single macros; not owned.
    explicit TMacroChooseForm(TMacroOptForm* macroDialog, QWidget* parent = nullptr);

    // The server entries whose UseMacros the tabs edit (not owned); their names title the tabs.
    void SetServers(TIRCConnectServerList* servers);
    // The macro folder (UTF-8, with its trailing "/").
    const std::string& MacroPath() const { return FMacroPath; }
    void SetMacroPath(const std::string& folder);

    // Lists the folder's macro files and runs modally; closing writes the file shown back.
    void Execute();

    // Copies each ".tmf" (into the folder) and library (into its "Files/" subfolder) among Paths, searching
    // folders with all their subfolders, then lists the folder again.
    void InstallFiles(const QStringList& paths);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void done(int result) override;

private:
    void FillTabs();
    void FillFiles();
    void SelectFile();
    void ShowFile(const QString& name);
    void ForgetShownFile();
    void SaveShownFile();
    void FillRow(QTreeWidgetItem* row, const TTarvoMacro& macro);
    void FileChecked(QListWidgetItem* item);
    void RowChecked(QTreeWidgetItem* row, int column);
    void CreateFile();
    void DeleteFile();
    void AddMacro();
    void DeleteMacro();
    void EditMacro(QTreeWidgetItem* row);
    void SetShowState();
    bool CopyInto(const QString& source, const QString& folder);
    std::string FilePath(const QString& name) const;

    TMacroOptForm* FMacroDialog;
    TIRCConnectServerList* FServers = nullptr;
    std::string FMacroPath;
    QString FShownFile; // empty when none
    bool FShownUnreadable = false;
    TTarvoMacros FMacros; // the shown file's macros
    bool FFilling = false;

    QTabBar* FTabs;
    QListWidget* FFiles;
    QTreeWidget* FRows;
    QLabel* FUnreadable;
    QPushButton* FAddMacro;
    QPushButton* FDeleteMacro;
    QPushButton* FFolder;
};

} // namespace ombrel
