#pragma once
// The search bar under the conversation: finds text in the view on screen, forwards or backwards with
// wrap-around, selects the match it stands on and highlights every other one.
#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace ombrel {

class TViewSearch : public QWidget {
    Q_OBJECT
public:
    explicit TViewSearch(QWidget* parent = nullptr);

    // The view searched; the highlights leave the view searched before. Null: nothing to search.
    void SetView(QPlainTextEdit* view);
    QPlainTextEdit* View() const { return FView.data(); }
    // Shows the bar with its text selected for typing.
    void Open();
    // Hides the bar and takes the highlights off the view.
    void Close();
    // False when the text does not occur (the bar says so).
    bool FindNext();
    bool FindPrevious();

    QLineEdit* Text = nullptr;
    QPushButton* NextButton = nullptr;
    QPushButton* PreviousButton = nullptr;
    QLabel* Result = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool Find(bool backward);
    void Highlight();
    void ClearHighlights();
    void ShowLines();

    QPointer<QPlainTextEdit> FView; // a view goes when its channel or talk ends
};

} // namespace ombrel
