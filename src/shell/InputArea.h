#pragma once
// The input area under the conversation: the multi-line box (RichEdit2), the one-line box (Edit1), the
// three input modes with their Enter rules, the history of sent text, the text-style actions that insert
// IRC control codes, and the multi-line box's edit menu. What is typed goes to SayToActive as it stands;
// the main window decides what a line beginning with a slash means.
#include "records/InputHistory.h"
#include "text/Strings.h"

#include <QObject>
#include <QString>
#include <functional>
#include <vector>

class QAction;
class QActionGroup;
class QKeyEvent;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QWidget;

namespace ombrel {

class TColorForm;
template <typename T> class TOnFirstUse;

// The saved values of Main/TalkMode.
enum class TTalkMode { tmMultiLine = 0, tmOneLine = 1, tmPollek = 2 };

class TInputArea : public QObject {
    Q_OBJECT
public:
    // Parent owns both boxes; the caller places them.
    explicit TInputArea(QWidget* parent);

    QPlainTextEdit* RichEdit2 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QMenu* PopupMenu2 = nullptr;

    // The mode actions (one group, category "メッセージ入力方法").
    QAction* Brisel1 = nullptr;
    QAction* OneLine = nullptr;
    QAction* Pollek1 = nullptr;
    // The text-style actions (category "文字入力補助").
    QAction* AscBold1 = nullptr;
    QAction* AscUnderLine = nullptr;
    QAction* AscItalic = nullptr;
    QAction* AscColor = nullptr;

    // The nicknames Tab completes: the members of the channel on screen, or the partner of a talk.
    std::function<std::vector<QString>()> CompletionNicks;
    // Kind 0 PRIVMSG, 1 NOTICE, 2 ACTION.
    std::function<void(int kind, const WideString& text)> SayToActive;
    // Called after a mode change has shown or hidden the boxes (the main window hides Splitter4 with
    // RichEdit2).
    std::function<void()> OnModeChange;
    // The colour picker of AscColor, made at its first use; without it AscColor does nothing.
    TOnFirstUse<TColorForm>* ColorForm = nullptr;

    TTalkMode Mode() const;
    // Chooses the mode's action and applies it.
    void SetMode(TTalkMode mode);
    // Any value other than one-line and Pollek-compatible chooses the multi-line mode.
    static TTalkMode ModeFromSetting(int value);

    const TInputHistory& History() const { return FHistory; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAction* NewModeAction(QActionGroup* group, const QString& caption, const char* name);
    QAction* NewStyleAction(const QString& caption, const QKeySequence& shortcut, const char* name);
    void BuildEditMenu();
    void chgChatInputter();
    void AscBold1Execute(QAction* action);
    // True when the key was handled and must not reach the box.
    bool RichEdit2KeyPress(QWidget* box, QKeyEvent* event);
    // The text stays; the caret line alone is said and the caret goes to the next line.
    void PollekEnter(int kind);
    bool HistoryKey(QWidget* box, QKeyEvent* event);
    // Tab: the word before the caret becomes the first nickname it starts; Tab again takes the next.
    void CompleteNick(QWidget* box);
    // The caret's line of Box and the caret's place in it.
    std::pair<QString, int> CaretLine(QWidget* box) const;
    void ReplaceInCaretLine(QWidget* box, int start, int length, const QString& text);
    bool RichEdit2KeyDown(QKeyEvent* event);
    void ReplaceText(QWidget* box, const WideString& text);
    WideString BoxText(QWidget* box) const;
    // Into Focused when it is one of the boxes, replacing its selection.
    void InsertText(const QString& text, QWidget* focused);

    TInputHistory FHistory;
    // The completion Tab is cycling through; any other key ends it.
    struct TCompletion {
        bool Active = false;
        QString Prefix;
        int Start = 0;  // where the completed word starts in the caret line
        int Length = 0; // what the last completion inserted
        int Index = 0;
    } FCompletion;
    bool FRichCleared = false;
    bool FEditCleared = false;
    bool FComposing = false; // an input method's preedit is open: Enter belongs to it
};

} // namespace ombrel
