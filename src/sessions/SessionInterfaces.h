#pragma once
// What the sessions need of the desktop: a place that makes views, the questions they ask the user, the
// member list they fill, and the program-wide modules. The desktop application implements these; tests
// implement them with recorders.
#include "display/IRichView.h"
#include "display/ZIVOFontSetting.h"
#include "irc/ZavAVE.h"
#include "settings/ZIRIRove.h"
#include "text/Strings.h"

#include <functional>
#include <memory>
#include <vector>

namespace ombrel {

class ICallAlerts;
class TIRCConnectServer;
class TTarvoMacroModule;

// Where sessions place their views (the list's ViewParent).
class ISessionViewHost {
public:
    virtual ~ISessionViewHost() = default;
    // A new view filling the host's area: empty, hidden, read-only, vertical scroll bar only, in Font.
    virtual std::unique_ptr<IRichView> CreateView(const TChatFont& font) = 0;
    // Gives a view that is being shown the list's context menu.
    virtual void AttachPopupMenu(IRichView& view) = 0;
};

// The user's answer to a nickname question: whether it was confirmed, the renaming rule chosen (for the
// rule dialog) and the new nickname.
struct TNickAnswer {
    bool Confirmed = false;
    TSameNameType Rule = TSameNameType::sntUnderBar;
    WideString Nick;
};
using TNickContinuation = std::function<void(const TNickAnswer& answer)>;

// The questions a session asks while connected. None of them waits: the link goes on while the user
// thinks, and Then runs later on the same thread, once, confirmed or not (possibly at once when the
// question cannot be asked now). Then must itself check that what it acts on still exists.
class ISessionQuestions {
public:
    virtual ~ISessionQuestions() = default;
    // The nick-collision rule dialog for RejectedNick.
    virtual void AskNickChange(const WideString& rejectedNick, TNickContinuation then) = 0;
    // A text-input box pre-filled with DefaultText.
    virtual void AskText(const WideString& caption, const WideString& prompt, const WideString& defaultText,
                         TNickContinuation then) = 0;
};

// The member list view. It is changed only through FillMemberList, which keeps the items in step with
// the channel shown by inserting, deleting and updating single items.
// A row of the member list: ImageIndex -1 shows no icon.
struct TMemberRow {
    WideString Caption;
    int ImageIndex = -1;
};

// A row inserted by a splice, before the row that stood at Index (Index == Count(): at the end).
struct TMemberRowInsert {
    int Index;
    TMemberRow Row;
};

class IMemberListView {
public:
    virtual ~IMemberListView() = default;
    virtual int Count() const = 0;
    virtual WideString Caption(int index) const = 0;
    virtual bool Selected(int index) const = 0;
    // ImageIndex -1 shows no icon.
    virtual void Insert(int index, const WideString& caption, int imageIndex, bool selected) = 0;
    virtual void Delete(int index) = 0;
    virtual void SetImageIndex(int index, int imageIndex) = 0;
    // Removes the rows at Removed and inserts Added, unselected, as one change of the list. Both name rows
    // as they stood before the change, in ascending order; inserts at one index keep their order.
    virtual void Splice(const std::vector<int>& removed, const std::vector<TMemberRowInsert>& added) = 0;
    virtual void Clear() = 0;
    virtual void BeginUpdate() = 0;
    virtual void EndUpdate() = 0;

    // The main window's selection-change handler.
    std::function<void(IMemberListView* sender)> OnSelectionChange;
};

// One-shot timers on the main thread; the core has no clock of its own.
class ISessionTimers {
public:
    virtual ~ISessionTimers() = default;
    // Runs Then once after DelayMs on the main thread; the id is never 0.
    virtual int StartTimer(int delayMs, std::function<void()> then) = 0;
    // A cancelled timer never runs; an id that already ran or was cancelled is ignored.
    virtual void CancelTimer(int id) = 0;
};

// The program-wide parts every session uses.
struct TSessionEnvironment {
    std::shared_ptr<IMainThread> MainThread;
    // Empty for plain TCP; tests give fake links.
    TIRCSend::TTransportFactory TransportFactory;
    TIRCFontModule* FontModule = nullptr;
    TTarvoMacroModule* MacroModule = nullptr; // null: no macros run
    ICallAlerts* CallAlerts = nullptr;        // null: calls alert nothing
    ISessionQuestions* Questions = nullptr;   // null: a question keeps the proposed nickname
    WideString ApplicationTitle;              // the CTCP VERSION answer
    TSendPace SendPace;                       // how fast each connection's lines leave
    ISessionTimers* Timers = nullptr;         // null: a dropped link is not retried by itself
    std::function<double()> Jitter;           // in [0, 1) for the retry delays; empty: 0.5
};

} // namespace ombrel
