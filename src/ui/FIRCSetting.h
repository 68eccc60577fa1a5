#pragma once
// The IRC settings dialog: display, log and call settings and the channel-operator recovery switch. Every
// edit lands in the dialog's own copy (Data); only the caller copies it into the live settings, after OK.
#include "display/ZIVOFontSetting.h"
#include "sessions/SlashCommands.h"
#include "text/Strings.h"

#include <QDialog>
#include <QPushButton>
#include <functional>
#include <string>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QSpinBox;
class QStackedWidget;
class QTextEdit;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace ombrel {

// A colour chooser button: shows its colour, opens the colour dialog when clicked.
class TColorBox : public QPushButton {
    Q_OBJECT
public:
    explicit TColorBox(QWidget* parent = nullptr);

    TColor Selected() const { return FColor; }
    // Shows Color without taking it as an edit.
    void Load(TColor color);
    // The user's choice: shows it and says so.
    void Choose(TColor color);

signals:
    void Changed();

private:
    void Paint();

    TColor FColor = clWindowText;
};

// The default prefix and suffix of message list items 1-3 and 5-7, used when Edit1 holds no "name".
struct TFrameDefault {
    std::u16string_view Prefix;
    std::u16string_view Suffix;
};

// Splits a frame text at its first "name": the prefix before, the suffix after; Fallback without one.
TFrameDefault SplitFrameText(std::u16string_view text, TFrameDefault fallback);

class TIRCOptForm : public QDialog {
    Q_OBJECT
public:
    explicit TIRCOptForm(QWidget* parent = nullptr);

    const TOmbrelChatFontSetting& Data() const { return FData; }
    // Copies Settings into the dialog's copy and fills every control from it.
    void SetData(const TOmbrelChatFontSetting& settings);
    bool AutoNaruto() const;
    void SetAutoNaruto(bool value);
    // How typed lines that start with "/" are taken (a Settings.ini setting the main window keeps).
    TSlashMode SlashMode() const;
    void SetSlashMode(TSlashMode mode);

    // Runs modally; afterwards the test sound stops. On OK the remaining controls are taken into Data.
    bool Execute();

    // "テスト": the call sound player (UTF-8 file name), and its stop.
    std::function<void(const std::string& fileName)> OnPlaySound;
    std::function<void()> OnStopSound;

private:
    QWidget* NewCallPage();
    QWidget* NewEventPage();
    QWidget* NewMessagePage();
    QWidget* NewCommandPage();
    QWidget* NewLogFilePage();
    QWidget* NewLogFileBox(QGroupBox* box, QLineEdit* edit, QComboBox* extensions, bool html);
    void FillNavigation();

    void TakeControls();
    void ShowFont();
    void ShowTimePreview();
    void TestSound();

    void SelectColorSlot();
    void StoreColorSlot();
    void PaintColorSlots();
    void StoreFrame();
    void ChooseFont();

    void SelectEvent();
    void StoreEvent();
    void ShowEventPreview();
    void InsertPlaceholder(const QString& caption);
    int SelectedEvent() const;

    void FillTokens(int group);
    void InsertToken(QLineEdit* edit);
    void UseLogsFolder(QLineEdit* edit);
    void BrowseLogFolder(QLineEdit* edit);
    void UseDefaultTemplate(QLineEdit* edit, QComboBox* extensions, bool html);
    void ShowLogSample(QGroupBox* box, const QLineEdit* edit, const QComboBox* extensions);

    TOmbrelChatFontSetting FData;
    TChatFont FFont;
    bool FLoading = false;

    QTreeWidget* FNavigation;
    QStackedWidget* FPages;

    QComboBox* FSlashMode;
    QCheckBox* FIsCallSound;
    QLineEdit* FCallSound;
    QCheckBox* FIsCallFlush;
    QCheckBox* FIsCallDialog;
    QCheckBox* FIsCallDesktop;
    QPlainTextEdit* FCallKeyWord;
    QPlainTextEdit* FUnCallKeyWord;

    QCheckBox* FAutoNaruto;

    QSpinBox* FMaxLogCount;
    QPushButton* FFontPanel;
    QComboBox* FTimeInput;
    QLabel* FTimePreview;
    QListWidget* FColorSlots;
    TColorBox* FSlotColor;
    QCheckBox* FSlotStyles[4];
    QWidget* FFramePanel;
    QLineEdit* FFrameText;
    QLabel* FFramePreview;

    QTreeWidget* FEvents;
    TColorBox* FEventColor;
    QCheckBox* FEventItalic;
    QLineEdit* FEventText;
    QTextEdit* FEventPreview;

    QCheckBox* FSaveTextLog;
    QGroupBox* FTextLogBox;
    QLineEdit* FTextLogName;
    QComboBox* FTextLogExt;
    QCheckBox* FSaveHTMLLog;
    QGroupBox* FHTMLLogBox;
    QLineEdit* FHTMLLogName;
    QComboBox* FHTMLLogExt;
    QTreeWidget* FTokens;
};

} // namespace ombrel
