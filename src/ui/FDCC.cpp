/*
 * Runs DCC file transfers from one window, with a tab for each visible record whose tab data holds
 * the record's index. AddOffer and AddSend create records, the edit boxes write into the shown
 * one, and ActionClick starts a receiver or adds a sender to the one shared listener. Workers
 * report through Progress, Finished and Failed, which find their record by index and thread
 * pointer and redraw it if it is shown. Because tabs and workers hold indexes, records are deleted
 * only from the end, when the window hides.
 */
#include "ui/FDCC.h"

#include "settings/CConnect.h"
#include "text/CodePages.h"
#include "ui/AnsiText.h"
#include "ui/UiHelpers.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTabBar>
#include <QUrl>
#include <QVBoxLayout>
#include <climits>

namespace ombrel {

namespace {

// Counted in host code page bytes, so six one-byte characters or three two-byte ones fit.
constexpr int StemBytes = 6;

const QString SendingText = QStringLiteral("送信中です...");
const QString ReceivingText = QStringLiteral("受信中です...");
const QString ReceiveCaption = QStringLiteral("受信する");
const QString SendCaption = QStringLiteral("送信する");
const QString OpenFolderCaption = QStringLiteral("フォルダを開く");

int HostBytes(char16_t c)
{
    return static_cast<int>(EncodePlatform(std::u16string_view(&c, 1), cpHostDefault).size());
}

// Both numbers shifted right until the larger fits a progress bar's int, so 2 GiB and more show right.
std::pair<int, int> BarScale(std::int64_t position, std::int64_t size)
{
    // At least 1, because a progress bar with the range 0 to 0 shows a busy animation instead of
    // an empty bar.
    std::int64_t top = std::max<std::int64_t>(size, 1);
    int shift = 0;
    // 3 GiB is 3221225472, above the int limit of 2147483647; one shift gives 1610612736, which
    // fits.
    while ((top >> shift) > INT_MAX) {
        ++shift;
    }
    // Clamped before the shift, so a position of -1 counts as 0 and one past the end as a full
    // bar.
    return {static_cast<int>(std::clamp<std::int64_t>(position, 0, top) >> shift), static_cast<int>(top >> shift)};
}

// A "..." button as wide as its text, so that the box beside it takes the row.
void FitToText(QPushButton* button)
{
    button->setFixedWidth(button->fontMetrics().horizontalAdvance(button->text()) + 16);
}

QString Number(std::int64_t value)
{
    return QString::number(value);
}

} // namespace

// Shortens only the part before the last dot: "document.txt" has a stem of 8 bytes and becomes
// "docume….txt", while "readme.txt" with 6 stays whole. A name that starts with its only dot has
// an empty stem and is returned unchanged.
WideString DCCTabCaption(const WideString& fileName)
{
    const std::size_t dot = fileName.rfind(u'.');
    const WideString stem = dot == WideString::npos ? fileName : fileName.substr(0, dot);
    const WideString extension = dot == WideString::npos ? WideString() : fileName.substr(dot);
    int bytes = 0;
    for (char16_t c : stem) {
        bytes += HostBytes(c);
    }
    if (bytes <= StemBytes) {
        return fileName;
    }
    WideString cut;
    int used = 0;
    for (char16_t c : stem) {
        const int width = HostBytes(c);
        // Stops before the character that would cross the limit, so a two-byte character is left
        // out whole when only one byte remains.
        if (used + width > StemBytes) {
            break;
        }
        cut += c;
        used += width;
    }
    return cut + u"…" + extension;
}

TDCCForm::TDCCForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("DCCForm"));
    setWindowTitle(QStringLiteral("DCC"));
    BuildControls();
    // With no record yet this puts the controls into their empty state, so it has to follow
    // BuildControls.
    ShowRecord();
}

// The callbacks of the listener and the receivers capture this form and reach its records and
// widgets, so both are released first, while everything they touch still exists.
TDCCForm::~TDCCForm()
{
    FServer.reset();
    FReceivers.clear();
}

void TDCCForm::BuildControls()
{
    auto* layout = new QVBoxLayout(this);
    FTabs = new QTabBar(this);
    FTabs->setObjectName(QStringLiteral("TabControl1"));
    FTabs->setExpanding(false);
    layout->addWidget(FTabs);
    // There are no tabs yet, so this cannot fire before the controls that ShowRecord uses have
    // been created.
    connect(FTabs, &QTabBar::currentChanged, this, [this] { ShowRecord(); });

    auto* form = new QFormLayout;
    layout->addLayout(form);
    // Puts the read-only label and the editable box into the same row; ShowRecord makes one of the
    // two visible. The optional third widget gets no stretch and so keeps its own width.
    auto pair = [&](const QString& caption, QWidget* first, QWidget* second, QWidget* third = nullptr) {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        for (QWidget* widget : {first, second, third}) {
            if (widget != nullptr) {
                row->addWidget(widget, widget == third ? 0 : 1);
            }
        }
        form->addRow(caption, row);
    };
    FServerLabel = NewPlainLabel(QString(), this);
    FServerBox = new QComboBox(this);
    FServerBox->setObjectName(QStringLiteral("ServerBox"));
    pair(QStringLiteral("サーバー"), FServerLabel, FServerBox);
    FDestLabel = NewPlainLabel(QString(), this);
    FDestEdit = new QLineEdit(this);
    FDestEdit->setObjectName(QStringLiteral("DestEdit"));
    pair(QStringLiteral("相手"), FDestLabel, FDestEdit);
    FFileLabel = NewPlainLabel(QString(), this);
    FFileEdit = new QLineEdit(this);
    FFileEdit->setObjectName(QStringLiteral("FileEdit"));
    FFileButton = new QPushButton(QStringLiteral("..."), this);
    FFileButton->setObjectName(QStringLiteral("FileButton"));
    FitToText(FFileButton);
    pair(QStringLiteral("ファイル"), FFileLabel, FFileEdit, FFileButton);

    FReceiveRows = new QWidget(this);
    auto* receive = new QFormLayout(FReceiveRows);
    receive->setContentsMargins(0, 0, 0, 0);
    auto* folderRow = new QHBoxLayout;
    FFolder = new QLineEdit(FReceiveRows);
    FFolder->setObjectName(QStringLiteral("FolderEdit"));
    auto* folderButton = new QPushButton(QStringLiteral("..."), FReceiveRows);
    folderButton->setObjectName(QStringLiteral("FolderButton"));
    FitToText(folderButton);
    folderRow->addWidget(FFolder, 1);
    folderRow->addWidget(folderButton);
    receive->addRow(QStringLiteral("ダウンロード先（共通）"), folderRow);
    FSaveName = new QLineEdit(FReceiveRows);
    FSaveName->setObjectName(QStringLiteral("SaveNameEdit"));
    receive->addRow(QStringLiteral("保存ファイル名"), FSaveName);
    layout->addWidget(FReceiveRows);

    FSendRows = new QWidget(this);
    auto* send = new QFormLayout(FSendRows);
    send->setContentsMargins(0, 0, 0, 0);
    FPort = new QSpinBox(FSendRows);
    FPort->setObjectName(QStringLiteral("PortBox"));
    FPort->setRange(1, 65535);
    FPort->setValue(DCCDefaultPort);
    send->addRow(QStringLiteral("ポート"), FPort);
    layout->addWidget(FSendRows);

    auto* progressRow = new QHBoxLayout;
    progressRow->addWidget(new QLabel(QStringLiteral("現在"), this));
    FProgressText = NewPlainLabel(QString(), this);
    progressRow->addWidget(FProgressText, 1);
    layout->addLayout(progressRow);
    FProgress = new QProgressBar(this);
    FProgress->setTextVisible(false);
    layout->addWidget(FProgress);
    FStatus = NewPlainLabel(AskReceiveText, this);
    FStatus->setObjectName(QStringLiteral("StatusLabel"));
    FStatus->setWordWrap(true);
    layout->addWidget(FStatus);

    auto* buttons = new QHBoxLayout;
    FStayOnTop = new QCheckBox(QStringLiteral("最前面に置く"), this);
    FStayOnTop->setChecked(true);
    buttons->addWidget(FStayOnTop);
    buttons->addStretch(1);
    FAction = AddButton(buttons, ReceiveCaption, "ActionButton");
    FStop = AddButton(buttons, QStringLiteral("やめる"), "StopButton");
    QPushButton* close = AddButton(buttons, QStringLiteral("閉じる"), "CloseButton");
    layout->addLayout(buttons);
    // Set by hand to match the check box, which was checked before its toggled signal was
    // connected.
    setWindowFlag(Qt::WindowStaysOnTopHint, true);

    connect(FAction, &QPushButton::clicked, this, [this] { ActionClick(); });
    connect(FStop, &QPushButton::clicked, this, [this] { StopClick(); });
    connect(close, &QPushButton::clicked, this, [this] { hide(); });
    connect(FFileButton, &QPushButton::clicked, this, [this] { ChooseFile(); });
    connect(folderButton, &QPushButton::clicked, this, [this] { ChooseFolder(); });
    connect(FStayOnTop, &QCheckBox::toggled, this, [this](bool on) {
        // Qt hides a window when its flags change, so a visible one has to be shown again; a
        // hidden one stays hidden.
        const bool shown = isVisible();
        setWindowFlag(Qt::WindowStaysOnTopHint, on);
        if (shown) {
            show();
        }
    });
    connect(FServerBox, &QComboBox::currentTextChanged, this, [this](const QString& text) {
        // The signal also fires while the box is being filled by code. FFilling keeps those
        // changes from overwriting the record's server name.
        if (TOmbrelIRCDCCData* record = ShownRecord(); record != nullptr && !FFilling) {
            record->ServerName = ToWide(text);
        }
    });
    // textEdited fires for user input only, so no FFilling test is needed here. The tab of a send
    // carries the nick, which is why the tabs are rebuilt with each edit.
    connect(FDestEdit, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (TOmbrelIRCDCCData* record = ShownRecord(); record != nullptr) {
            record->DestName = ToWide(text);
            RebuildTabs();
        }
    });
    // textChanged rather than textEdited, so that a path set by ChooseFile reaches the record too.
    // DestFile is the source path of a send but the save name of a receive, hence the test of the
    // direction.
    connect(FFileEdit, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (TOmbrelIRCDCCData* record = ShownRecord(); record != nullptr && !FFilling && record->IsSend) {
            record->DestFile = ToWide(text);
        }
    });
    connect(FSaveName, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (TOmbrelIRCDCCData* record = ShownRecord(); record != nullptr && !FFilling && !record->IsSend) {
            record->DestFile = ToWide(text);
        }
        ShowSaveNameStatus();
    });
    // The folder is shared by all receives and stored in no record; a change only affects whether
    // the target already exists.
    connect(FFolder, &QLineEdit::textChanged, this, [this] { ShowSaveNameStatus(); });
}

WideString TDCCForm::DownloadDir() const
{
    return ToWide(FFolder->text());
}

void TDCCForm::SetDownloadDir(const WideString& dir)
{
    FFolder->setText(ToQString(dir));
}

// Replaces the server names that AddOffer and AddSend look up by index, so it has to run before
// them for their names to be found. The box keeps its choice by name, not by position; if the name
// is gone, findText gives -1 and the first entry is taken.
void TDCCForm::SetServerList(const TIRCConnectServerList& servers)
{
    const QString chosen = FServerBox->currentText();
    FServerNames.clear();
    for (int i = 0; i < servers.Count(); ++i) {
        FServerNames.push_back(FromHostBytes(servers.Items(i)->Name()));
    }
    // Clearing and refilling the box changes its text, which would otherwise be written into the
    // shown record.
    FFilling = true;
    FServerBox->clear();
    for (const WideString& name : FServerNames) {
        FServerBox->addItem(ToQString(name));
    }
    FServerBox->setCurrentIndex(std::max(0, FServerBox->findText(chosen)));
    FFilling = false;
}

void TDCCForm::AddOffer(int serverIndex, const WideString& nick, std::int64_t fileSize, std::uint16_t port,
                        const WideString& address, const WideString& fileName)
{
    TOmbrelIRCDCCData* record = FRecords.Add();
    record->IsSend = false;
    // An index outside the known servers leaves the name empty instead of reading past the list.
    record->ServerName = serverIndex >= 0 && serverIndex < static_cast<int>(FServerNames.size())
                             ? FServerNames[static_cast<std::size_t>(serverIndex)]
                             : WideString();
    record->DestName = nick;
    record->DestHost = address;
    record->DestPort = port;
    // The offered name is kept only as DCCSafeFileName returns it, and that result is also the
    // first proposal for the save name, which the user can edit.
    record->FileName = DCCSafeFileName(fileName);
    record->DestFile = record->FileName;
    record->FileSize = fileSize;
    // Stays -1 until StartReceive sets it to 0.
    record->Position = -1;
    record->Visible = true;
    Present();
    if (OnAttention) {
        OnAttention(this);
    }
}

void TDCCForm::AddSend(int serverIndex, const WideString& nick)
{
    TOmbrelIRCDCCData* record = FRecords.Add();
    record->IsSend = true;
    record->ServerName = serverIndex >= 0 && serverIndex < static_cast<int>(FServerNames.size())
                             ? FServerNames[static_cast<std::size_t>(serverIndex)]
                             : WideString();
    record->DestName = nick;
    record->DestPort = static_cast<std::uint16_t>(FPort->value());
    // The real size is read from the file in StartSend, once a path has been chosen.
    record->FileSize = 0;
    record->Position = -1;
    record->Visible = true;
    Present();
}

// Shows the tabs after a record was appended. If the user is already working in this window the
// current tab stays, so a new offer does not take it away; otherwise the new record's tab, which
// is the last, is selected and the window brought to the front.
void TDCCForm::Present()
{
    const bool focused = isVisible() && isActiveWindow();
    RebuildTabs();
    if (!focused) {
        FTabs->setCurrentIndex(FTabs->count() - 1);
        show();
        raise();
        activateWindow();
    }
}

// Hidden records have no tab, so tab and record numbers can differ: with record 0 hidden, tab 0
// holds index 1. Without tabs the result is -1.
int TDCCForm::ShownIndex() const
{
    const int tab = FTabs->currentIndex();
    return tab < 0 ? -1 : FTabs->tabData(tab).toInt();
}

TOmbrelIRCDCCData* TDCCForm::ShownRecord() const
{
    const int index = ShownIndex();
    return index < 0 ? nullptr : FRecords.Items(index);
}

void TDCCForm::RebuildTabs()
{
    // Read before the tabs go, since the index is stored in them. If that record has no tab
    // afterwards, the first tab is selected.
    const int shown = ShownIndex();
    // Removing and adding tabs changes the current one, and ShowRecord would run on a half-built
    // bar, even before a new tab has its index. With the signals blocked, it is called once at the
    // end instead.
    const QSignalBlocker blocker(FTabs);
    while (FTabs->count() > 0) {
        FTabs->removeTab(0);
    }
    int select = 0;
    for (int i = 0; i < FRecords.Count(); ++i) {
        const TOmbrelIRCDCCData& record = *FRecords.Items(i);
        if (!record.Visible) {
            continue;
        }
        const int tab = FTabs->addTab(ToCaption(record.IsSend ? record.DestName : DCCTabCaption(record.FileName)));
        FTabs->setTabData(tab, i);
        if (i == shown) {
            select = tab;
        }
    }
    FTabs->setCurrentIndex(FTabs->count() > 0 ? select : -1);
    ShowRecord();
}

// Redraws all controls from the shown record. It handles three cases: no record, a transfer that
// has started, which ShowProgress finishes, and one still waiting for the user.
void TDCCForm::ShowRecord()
{
    const TOmbrelIRCDCCData* record = ShownRecord();
    // The boxes still hold the previous record's values, and their change handlers would write
    // into the new record while it is being loaded.
    FFilling = true;
    // Only a send that has not started can be edited; in the other cases the labels take the place
    // of the boxes.
    const bool editable = record != nullptr && record->IsSend && !record->Started();
    FServerBox->setVisible(editable);
    FDestEdit->setVisible(editable);
    FFileEdit->setVisible(editable);
    FFileButton->setVisible(editable);
    FServerLabel->setVisible(!editable);
    FDestLabel->setVisible(!editable);
    FFileLabel->setVisible(!editable);
    const bool receive = record != nullptr && !record->IsSend;
    FReceiveRows->setVisible(receive);
    FSendRows->setVisible(record != nullptr && record->IsSend);
    if (record != nullptr) {
        FServerLabel->setText(ToQString(record->ServerName));
        FDestLabel->setText(ToQString(record->DestName));
        FFileLabel->setText(ToQString(record->IsSend ? record->DestFile : record->FileName));
        FServerBox->setCurrentIndex(std::max(0, FServerBox->findText(ToQString(record->ServerName))));
        FDestEdit->setText(ToQString(record->DestName));
        FFileEdit->setText(ToQString(record->DestFile));
        if (receive) {
            FSaveName->setText(ToQString(record->DestFile));
        }
        // All sends share one listener, so while it listens the port is fixed and its actual port
        // is shown, not the record's.
        const bool listening = FServer && FServer->Listening();
        FPort->setEnabled(!listening);
        FPort->setValue(listening ? FServer->Port() : record->DestPort);
    }
    FFilling = false;
    // The button serves to start a waiting transfer and, after a receive without error, to open
    // the folder. It is hidden while a transfer runs, after a finished send and after a failure.
    FAction->setVisible(record != nullptr &&
                        (!record->Started() || (!record->IsSend && record->Finished && record->ErrorCode == 0)));
    if (record == nullptr) {
        FStop->hide();
        return;
    }
    if (record->Started()) {
        ShowProgress(*record);
        return;
    }
    FProgress->setRange(0, BarScale(0, record->FileSize).second);
    FProgress->setValue(0);
    FProgressText->setText(Number(record->FileSize) + QStringLiteral("バイト"));
    FStop->hide();
    if (record->IsSend) {
        FStatus->setText(AskSendText);
        FAction->setText(SendCaption);
    } else {
        FAction->setText(ReceiveCaption);
        // Called directly because the save name box sends no signal when its text is the same as
        // before.
        ShowSaveNameStatus();
    }
}

// Expects a started record. A running transfer offers the stop button; a finished one shows its
// result text, and a successful receive turns the action button into the folder button, which
// ActionClick handles in its Finished branch.
void TDCCForm::ShowProgress(const TOmbrelIRCDCCData& record)
{
    const auto [value, top] = BarScale(record.Position, record.FileSize);
    FProgress->setRange(0, top);
    FProgress->setValue(value);
    FProgressText->setText(Number(record.Position) + QStringLiteral(" / ") + Number(record.FileSize));
    if (record.Finished) {
        FStatus->setText(ToQString(record.ErrorDesc));
        FStop->hide();
        if (!record.IsSend && record.ErrorCode == 0) {
            FAction->setText(OpenFolderCaption);
            FAction->show();
        }
    } else {
        FStatus->setText(record.IsSend ? SendingText : ReceivingText);
        FStop->show();
    }
}

void TDCCForm::ShowSaveNameStatus()
{
    const TOmbrelIRCDCCData* record = ShownRecord();
    if (record == nullptr || record->IsSend || record->Started()) {
        return;
    }
    const QFileInfo target(QDir(FFolder->text()).filePath(FSaveName->text()));
    // Only a regular file counts as existing, so a folder of that name does not bring up the
    // overwrite text. The text informs the user but does not block the start.
    FStatus->setText(!FSaveName->text().isEmpty() && target.isFile() ? OverwriteText : AskReceiveText);
}

void TDCCForm::ActionClick()
{
    const int index = ShownIndex();
    TOmbrelIRCDCCData* record = ShownRecord();
    if (record == nullptr) {
        return;
    }
    if (record->IsSend) {
        // When StartSend fails it has already put its reason into the status line; returning here
        // keeps ShowRecord from replacing it with the usual question.
        if (record->Started() || !StartSend(index, *record)) {
            return;
        }
    } else if (record->Finished) {
        OpenFolder();
    } else if (!record->Started()) {
        StartReceive(index, *record);
    }
    ShowRecord();
}

// Returns false only when the file is missing. A port failure returns true, because the record
// then already holds the error for ShowRecord to display.
bool TDCCForm::StartSend(int index, TOmbrelIRCDCCData& record)
{
    const QFileInfo file(ToQString(record.DestFile));
    if (!file.isFile()) {
        // Offering a file that is not there would keep the peer waiting for nothing.
        FStatus->setText(QStringLiteral("送るファイルが見つかりません。"));
        return false;
    }
    // Size and name are read at the start of the transfer, so they describe the file as it is now
    // and not as it was when chosen.
    record.FileSize = file.size();
    record.FileName = ToWide(file.fileName());
    record.Position = 0;
    TDCCServer& server = Server();
    TDCCServerThread* thread = server.AddSendThread();
    thread->FileName = file.absoluteFilePath().toStdString();
    thread->Index = index;
    thread->ProgressIntervalMs = ProgressIntervalMs();
    // Set before Start, because a failure may be reported during that call and RecordOf accepts
    // only the thread the record points to.
    record.Thread = thread;
    server.Start(static_cast<std::uint16_t>(FPort->value()));
    if (record.Finished) {
        return true; // the port could not be had: the record says why, and no offer goes out
    }
    // Offered once the listener holds the port, with the port it holds.
    record.DestPort = server.Port();
    if (OnStartDCCSend) {
        OnStartDCCSend(this, &record);
    }
    return true;
}

void TDCCForm::StartReceive(int index, TOmbrelIRCDCCData& record)
{
    QString folder = FFolder->text();
    if (!folder.endsWith(QLatin1Char('/'))) {
        folder += QLatin1Char('/');
    }
    const QString target = folder + ToQString(record.DestFile);
    // Creates the folder of the full target, so a subfolder typed into the save name is created as
    // well.
    if (!QDir().mkpath(QFileInfo(target).absolutePath())) {
        FStatus->setText(QStringLiteral("フォルダを作れません: ") + QFileInfo(target).absolutePath());
        return;
    }
    // Receivers are not destroyed in their own callbacks; those that have ended are freed here,
    // when the next one starts.
    std::erase_if(FReceivers, [](const std::unique_ptr<TDCCReciever>& receiver) { return receiver->Ended(); });
    auto receiver = std::make_unique<TDCCReciever>(FMainThread);
    receiver->TargetFile = target.toStdString();
    receiver->FileSize = record.FileSize;
    receiver->PeerHost = WideToUtf8(record.DestHost);
    receiver->PeerPort = record.DestPort;
    receiver->Index = index;
    receiver->ProgressIntervalMs = ProgressIntervalMs();
    receiver->OnRecvProgress = [this](TDCCReciever* thread, std::int64_t count) { Progress(thread, count); };
    receiver->OnRecvFinished = [this](TDCCReciever* thread) { Finished(thread); };
    receiver->OnRecvError = [this](TDCCReciever* thread) { Failed(thread); };
    // Linked before Start, so that even the first report finds its record.
    record.Thread = receiver.get();
    record.Position = 0;
    receiver->Start();
    // Moving the unique_ptr leaves the receiver at its address, so the pointer in the record stays
    // valid.
    FReceivers.push_back(std::move(receiver));
}

// Creates the listener on the first send and reuses it for later ones, so its callbacks are set
// once and serve all senders.
TDCCServer& TDCCForm::Server()
{
    if (!FServer) {
        FServer = std::make_unique<TDCCServer>(FMainThread);
        FServer->OnSendProgress = [this](TDCCServerThread* thread, std::int64_t count) { Progress(thread, count); };
        FServer->OnSendFinished = [this](TDCCServerThread* thread) { Finished(thread); };
        FServer->OnSendError = [this](TDCCServerThread* thread) { Failed(thread); };
    }
    return *FServer;
}

// Aims at one report per screen frame: 60 Hz gives 17 ms, 144 Hz gives 7 ms. A missing screen or a
// rate below 1 counts as 60 Hz, and the result is at least 1 ms.
int TDCCForm::ProgressIntervalMs() const
{
    const QScreen* display = screen();
    const qreal rate = display != nullptr && display->refreshRate() >= 1 ? display->refreshRate() : 60;
    return std::max(1, qRound(1000 / rate));
}

void TDCCForm::OpenFolder()
{
    const QString folder = FFolder->text();
    if (QDir(folder).exists()) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
    }
}

void TDCCForm::StopClick()
{
    TOmbrelIRCDCCData* record = ShownRecord();
    if (record == nullptr) {
        return;
    }
    if (record->Thread != nullptr && record->Started() && !record->Finished) {
        record->Thread->Terminate();
    }
    // From here on RecordOf no longer matches the old worker, so reports that still arrive from it
    // are ignored.
    record->Thread = nullptr;
    ShowRecord();
}

// The index alone is not enough: the record may have been stopped, or deleted and its place taken
// by a newer one. Comparing the thread pointer makes late reports from such workers return null.
TOmbrelIRCDCCData* TDCCForm::RecordOf(TDCCWorker* thread)
{
    TOmbrelIRCDCCData* record = FRecords.Items(thread->Index);
    return record != nullptr && record->Thread == thread ? record : nullptr;
}

void TDCCForm::Progress(TDCCWorker* thread, std::int64_t count)
{
    if (TOmbrelIRCDCCData* record = RecordOf(thread)) {
        record->Position = count;
        RefreshIfShown(thread->Index);
    }
}

void TDCCForm::Finished(TDCCWorker* thread)
{
    if (TOmbrelIRCDCCData* record = RecordOf(thread)) {
        record->Finished = true;
        record->ErrorCode = 0;
        record->ErrorDesc = DCCSuccessText;
        // Progress reports come at intervals, so the last one may fall short; this fills the bar
        // to the end.
        record->Position = record->FileSize;
        record->Thread = nullptr;
        RefreshIfShown(thread->Index);
    }
}

void TDCCForm::Failed(TDCCWorker* thread)
{
    if (TOmbrelIRCDCCData* record = RecordOf(thread)) {
        record->Finished = true;
        // Code and text are taken from the worker before the record lets go of it. Position keeps
        // the last reported count.
        record->ErrorCode = thread->ErrorCode();
        record->ErrorDesc = thread->ErrorDesc();
        record->Thread = nullptr;
        RefreshIfShown(thread->Index);
    }
}

// Records behind other tabs are only updated in memory; switching to their tab runs ShowRecord and
// shows the current state.
void TDCCForm::RefreshIfShown(int index)
{
    if (index == ShownIndex()) {
        ShowRecord();
    }
}

void TDCCForm::ChooseFile()
{
    const QString file = QFileDialog::getOpenFileName(this, QString(), FFileEdit->text());
    // A cancelled dialog returns an empty string and leaves the path as it was.
    if (!file.isEmpty()) {
        FFileEdit->setText(file);
    }
}

void TDCCForm::ChooseFolder()
{
    const QString folder = QFileDialog::getExistingDirectory(this, QString(), FFolder->text());
    if (!folder.isEmpty()) {
        FFolder->setText(folder + QLatin1Char('/'));
    }
}

// Deletes from the end until it meets a visible record that is unfinished, waiting or running.
// With finished, running, finished only the last goes; the first stays, because removing it would
// shift the index held by the running worker.
void TDCCForm::TrimFinished()
{
    while (FRecords.Count() > 0) {
        const TOmbrelIRCDCCData& last = *FRecords.Items(FRecords.Count() - 1);
        if (last.Visible && !last.Finished) {
            break;
        }
        FRecords.Delete(FRecords.Count() - 1);
    }
}

void TDCCForm::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    TrimFinished();
    // Must follow the trimming, since the tabs may still hold indexes of deleted records.
    RebuildTabs();
}

void TDCCForm::closeEvent(QCloseEvent* event)
{
    // The close is refused and turned into a hide, so the form stays alive and running transfers
    // continue.
    event->ignore();
    hide();
}

} // namespace ombrel
