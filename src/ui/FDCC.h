#pragma once
// The DCC window: one tab per transfer record; it prepares sends, answers incoming offers (never without
// the user's click) and shows each transfer's progress and result. It owns the records, the listener
// and the receive threads.
#include "dcc/CDCC.h"
#include "text/Strings.h"

#include <QDialog>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTabBar;
class QWidget;

namespace ombrel {

class IMainThread;
class TIRCConnectServerList;

// The tab caption of a received file: a stem longer than 6 bytes (host code page) cut to 6, or 5 where
// the sixth byte would split a two-byte character, then "…" and the extension.
WideString DCCTabCaption(const WideString& fileName);

class TDCCForm : public QDialog {
    Q_OBJECT
public:
    static inline const QString OverwriteText =
        QStringLiteral("ファイルは既に存在します。上書きされますがよろしいですか？");
    static inline const QString AskReceiveText = QStringLiteral("受信しますか？");
    static inline const QString AskSendText = QStringLiteral("送信しますか？");

    explicit TDCCForm(QWidget* parent = nullptr);
    ~TDCCForm() override;

    // The hand-off the transfer threads report through; once, before the first transfer.
    void SetMainThread(std::shared_ptr<IMainThread> mainThread) { FMainThread = std::move(mainThread); }

    const std::vector<WideString>& ServerNames() const { return FServerNames; }
    WideString DownloadDir() const;
    void SetDownloadDir(const WideString& dir);
    // Raised when the user starts a send: the main window sends the offer (FileName, DestPort, FileSize).
    std::function<void(TDCCForm* sender, TOmbrelIRCDCCData* record)> OnStartDCCSend;
    // Raised for an incoming offer: the window asks for the user's attention as a call does.
    std::function<void(TDCCForm* sender)> OnAttention;

    void AddOffer(int serverIndex, const WideString& nick, std::int64_t fileSize, std::uint16_t port,
                  const WideString& address, const WideString& fileName);
    void AddSend(int serverIndex, const WideString& nick);
    void SetServerList(const TIRCConnectServerList& servers);

    TOmbrelIRCDCCDataList& Records() { return FRecords; }
    // The record of the shown tab, or null.
    TOmbrelIRCDCCData* ShownRecord() const;
    int ShownIndex() const;

    QTabBar* Tabs() const { return FTabs; }
    QPushButton* ActionButton() const { return FAction; }
    QPushButton* StopButton() const { return FStop; }
    QLabel* StatusLabel() const { return FStatus; }
    QLineEdit* SaveNameEdit() const { return FSaveName; }
    QLineEdit* FileEdit() const { return FFileEdit; }
    QLineEdit* DestEdit() const { return FDestEdit; }
    QSpinBox* PortBox() const { return FPort; }
    QProgressBar* ProgressBar() const { return FProgress; }
    QLabel* ProgressText() const { return FProgressText; }

    void ActionClick();
    void StopClick();

protected:
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildControls();
    void Present();
    void RebuildTabs();
    void ShowRecord();
    void ShowProgress(const TOmbrelIRCDCCData& record);
    void ShowSaveNameStatus();
    void TrimFinished();
    void RefreshIfShown(int index);
    // False when the file is not there: nothing is offered.
    bool StartSend(int index, TOmbrelIRCDCCData& record);
    void StartReceive(int index, TOmbrelIRCDCCData& record);
    void OpenFolder();
    TDCCServer& Server();
    int ProgressIntervalMs() const;
    // The record a thread's report is for, while that thread still runs it.
    TOmbrelIRCDCCData* RecordOf(TDCCWorker* thread);
    void Progress(TDCCWorker* thread, std::int64_t count);
    void Finished(TDCCWorker* thread);
    void Failed(TDCCWorker* thread);
    void ChooseFile();
    void ChooseFolder();

    std::shared_ptr<IMainThread> FMainThread;
    std::vector<WideString> FServerNames;
    TOmbrelIRCDCCDataList FRecords;
    std::vector<std::unique_ptr<TDCCReciever>> FReceivers;
    bool FFilling = false; // controls being filled from a record, not edited

    QTabBar* FTabs;
    QLabel* FServerLabel;
    QComboBox* FServerBox;
    QLabel* FDestLabel;
    QLineEdit* FDestEdit;
    QLabel* FFileLabel;
    QLineEdit* FFileEdit;
    QPushButton* FFileButton;
    QWidget* FReceiveRows;
    QLineEdit* FFolder;
    QLineEdit* FSaveName;
    QWidget* FSendRows;
    QSpinBox* FPort;
    QLabel* FProgressText;
    QProgressBar* FProgress;
    QLabel* FStatus;
    QPushButton* FAction;
    QPushButton* FStop;
    QCheckBox* FStayOnTop;
    std::unique_ptr<TDCCServer> FServer; // declared last: its threads report into the members above
};

} // namespace ombrel
