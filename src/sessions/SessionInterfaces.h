#pragma once
// What the sessions need of the desktop: a place that makes views, the questions they ask the user, the
// member list they fill, and the program-wide modules. The desktop application implements these; tests
// implement them with recorders.
#include "display/IRichView.h"
#include "display/ZIVOFontSetting.h"
#include "irc/ZavAVE.h"
#include "text/Strings.h"

#include <functional>
#include <memory>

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

// The questions a session asks while connecting.
class ISessionQuestions {
public:
    virtual ~ISessionQuestions() = default;
    // The nick-collision rule dialog: may store the chosen rule into Setting; returns the new nickname
    // (the rejected one when the user closes the dialog).
    virtual WideString AskNickChange(TIRCConnectServer& setting, const WideString& rejectedNick) = 0;
    // A modal text-input box; cancelling returns DefaultText.
    virtual WideString InputBox(const WideString& caption, const WideString& prompt, const WideString& defaultText) = 0;
};

// The member list view. It is changed only through FillMemberList, which keeps the items in step with
// the channel shown by inserting, deleting and updating single items.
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
    virtual void Clear() = 0;
    virtual void BeginUpdate() = 0;
    virtual void EndUpdate() = 0;

    // The main window's selection-change handler.
    std::function<void(IMemberListView* sender)> OnSelectionChange;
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
};

} // namespace ombrel
