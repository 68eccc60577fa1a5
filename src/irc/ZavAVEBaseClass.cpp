/*
 * Implements copying between model objects, sending text to a user or channel, and the member list
 * of a channel. Outgoing text is cut into pieces measured with the same frame that is later sent
 * around them. A member keeps operator and voice as flags and its other status prefixes as a
 * ranked string, from which two summary flags are derived. The member list stays sorted by name
 * while each member's Index records arrival, so additions and renames must keep both orders
 * intact.
 */
#include "irc/ZavAVEBaseClass.h"

#include "irc/ZavAVESplit.h"
#include "irc/ZavAVEText.h"
#include "records/CSongList.h"

#include <algorithm>

namespace ombrel {

// --- TIRCPersistent ------------------------------------------------------------------------------

void TIRCPersistent::Assign(const TIRCPersistent& source)
{
    // Double dispatch: a class that does not recognise the source ends up here, and the source
    // gets a chance to write itself into the target. Unless the source overrides AssignTo, this
    // ends in EConvertError.
    source.AssignTo(*this);
}

void TIRCPersistent::AssignTo(TIRCPersistent& dest) const
{
    RaiseAssignError(*this, dest);
}

void TIRCPersistent::RaiseAssignError(const TIRCPersistent& source, const TIRCPersistent& dest)
{
    throw EConvertError(std::string(source.ClassName()) + " を " + dest.ClassName() + " に代入することはできません");
}

// --- TIRCCustomDest ------------------------------------------------------------------------------

namespace {

// What surrounds the text on the wire. Measuring and sending both take it from FrameOf, so a
// change there alters the room left for text as well.
struct TMessageFrame {
    std::u16string_view Command;
    std::u16string_view Open;  // before the text, after " :"
    std::u16string_view Close; // after the text
};

TMessageFrame FrameOf(TIRCMessageKind kind)
{
    switch (kind) {
    case TIRCMessageKind::Notice:
        return {u"Notice", u"", u""};
    case TIRCMessageKind::Action:
        // The literal is broken after \x01 because A and C are hex digits and would otherwise be
        // read as part of the escape.
        return {u"Privmsg",
                u"\x01"
                u"ACTION ",
                u"\x01"};
    case TIRCMessageKind::PrivMsg:
        break;
    }
    return {u"Privmsg", u"", u""};
}

} // namespace

void TIRCCustomDest::PrivMsg(const WideString& text)
{
    for (const WideString& piece : MessagePieces(TIRCMessageKind::PrivMsg, text))
        SendMessage(TIRCMessageKind::PrivMsg, piece);
}

void TIRCCustomDest::Notice(const WideString& text)
{
    for (const WideString& piece : MessagePieces(TIRCMessageKind::Notice, text))
        SendMessage(TIRCMessageKind::Notice, piece);
}

void TIRCCustomDest::Action(const WideString& text)
{
    for (const WideString& piece : MessagePieces(TIRCMessageKind::Action, text))
        SendMessage(TIRCMessageKind::Action, piece);
}

void TIRCCustomDest::SendMessage(TIRCMessageKind kind, const WideString& piece)
{
    const TMessageFrame frame = FrameOf(kind);
    // An action "waves" gives the parameters ":", U+0001, "ACTION waves", U+0001. The destination
    // name is not added here, though MessagePieces counts it through DestName.
    SendCommand(WideString(frame.Command), u":" + WideString(frame.Open) + piece + WideString(frame.Close));
}

std::vector<WideString> TIRCCustomDest::MessagePieces(TIRCMessageKind kind, const WideString& text) const
{
    const TMessageFrame frame = FrameOf(kind);
    if (kind != TIRCMessageKind::Action && text.starts_with(u'\x01'))
        return {text};
    // Rebuilds the start of the line as it will be sent, since the command, name and opening take
    // bytes away from the text.
    const WideString head = WideString(frame.Command) + u" " + DestName() + u" :" + WideString(frame.Open);
    const auto split = [&](std::u16string_view part, int codePage) {
        return SplitToFit(part, codePage, MessageRoom(head, frame.Close, codePage, RelayPrefixLength()));
    };
    // The whole framed line decides the first code page, because the name and the text can both
    // influence it. The room is worked out per code page.
    const int codePage = CodePageOf(head + text + WideString(frame.Close));
    std::vector<WideString> pieces;
    // A piece may go out in another code page than the whole text would (a private talk falls back only
    // for the text that needs it); it is then measured again in that one.
    for (const WideString& piece : split(text, codePage)) {
        const int own = CodePageOf(head + piece + WideString(frame.Close));
        if (own == codePage) {
            pieces.push_back(piece);
        } else {
            for (WideString& part : split(piece, own))
                pieces.push_back(std::move(part));
        }
    }
    return pieces;
}

// --- TIRCChannelMember ---------------------------------------------------------------------------

void TIRCChannelMember::SetPrefix(const TIRCServerSupport& support, char prefix, bool on)
{
    if (prefix == support.OpPrefix()) {
        Op = on;
        return;
    }
    if (prefix == support.VoicePrefix()) {
        Voice = on;
        return;
    }
    // Operator and voice have returned above, so only other prefixes reach this string. Granting
    // one already held, or taking one not held, leaves it unchanged.
    std::size_t held = OtherPrefixes.find(prefix);
    if (on && held == std::string::npos) {
        int rank = support.RankOf(prefix);
        // A lower rank number is a higher status. The new prefix goes before the first one ranked
        // below it, which keeps the string highest first.
        auto place = std::find_if(OtherPrefixes.begin(), OtherPrefixes.end(),
                                  [&](char other) { return support.RankOf(other) > rank; });
        OtherPrefixes.insert(place, prefix);
    } else if (!on && held != std::string::npos) {
        OtherPrefixes.erase(held, 1);
    }
    int opRank = support.RankOf(support.OpPrefix());
    int voiceRank = support.RankOf(support.VoicePrefix());
    // Both flags are rebuilt from the remaining prefixes, since losing one does not mean losing
    // the status. With ranks 0 and 1 above an operator at 2, dropping the 0 still leaves AboveOp
    // set by the 1. With voice at 4, a prefix ranked 3 sets HalfOp.
    AboveOp = false;
    HalfOp = false;
    for (char other : OtherPrefixes) {
        int rank = support.RankOf(other);
        AboveOp = AboveOp || (opRank >= 0 && rank < opRank);
        HalfOp = HalfOp || (opRank >= 0 && rank > opRank && (voiceRank < 0 || rank < voiceRank));
    }
}

int TIRCChannelMember::State() const
{
    // Operator status hides half-op, and half-op hides voice: a half-op with voice gives 3, while
    // an owner with voice gives 2.
    if (IsOperator()) {
        return Voice ? 2 : 0;
    }
    if (HalfOp) {
        return 3;
    }
    return Voice ? 1 : -1;
}

void TIRCChannelMember::Assign(const TIRCPersistent& source)
{
    const auto* member = dynamic_cast<const TIRCChannelMember*>(&source);
    if (member == nullptr) {
        TIRCPersistent::Assign(source);
        return;
    }
    // Name is not copied: it is the key the owning list is sorted by, and changing it in place
    // would break the bisection search.
    Op = member->Op;
    Voice = member->Voice;
    Index = member->Index;
    OtherPrefixes = member->OtherPrefixes;
    AboveOp = member->AboveOp;
    HalfOp = member->HalfOp;
}

// --- TIRCChannelMemberList -----------------------------------------------------------------------

std::unique_ptr<TIRCChannelMember> TIRCChannelMemberList::NewMember(std::string_view nameWithPrefix,
                                                                    const TIRCServerSupport& support)
{
    auto member = std::make_unique<TIRCChannelMember>();
    TNamesEntry entry = support.SplitNamesEntry(nameWithPrefix);
    for (char prefix : entry.Prefixes) {
        member->SetPrefix(support, prefix, true);
    }
    member->Name = entry.Nick;
    return member;
}

TIRCChannelMember* TIRCChannelMemberList::Add(std::string_view nameWithPrefix, const TIRCServerSupport& support)
{
    if (nameWithPrefix.empty()) {
        return nullptr;
    }
    std::unique_ptr<TIRCChannelMember> member = NewMember(nameWithPrefix, support);
    if (member->Name.empty()) {
        return nullptr;
    }
    int index;
    // On a miss, index is the insertion position used below. On a hit the new member is discarded,
    // along with the prefixes it was given, and no arrival number is used up.
    if (Find(member->Name, index)) {
        return Items(index);
    }
    member->Index = NextIndex++;
    return InsertAt(index, std::move(member));
}

void TIRCChannelMemberList::AddNames(std::string_view names, const TIRCServerSupport& support)
{
    std::vector<std::unique_ptr<TIRCChannelMember>> fresh;
    // Numbers given in the loop are provisional. Names repeated within the reply are not noticed
    // there, because Find sees only the list and not the fresh members.
    int firstIndex = NextIndex;
    ForEachWord(names, [&](std::string_view word) {
        std::unique_ptr<TIRCChannelMember> member = NewMember(word, support);
        int index;
        if (!member->Name.empty() && !Find(member->Name, index)) {
            member->Index = NextIndex++;
            fresh.push_back(std::move(member));
        }
    });
    SortUnique(fresh);
    // A name twice in one reply counts once, with its first arrival.
    std::vector<TIRCChannelMember*> byArrival;
    for (const auto& member : fresh) {
        byArrival.push_back(member.get());
    }
    // Renumbering closes the gaps left by dropped duplicates. With NextIndex 5, "bob al bob" first
    // gets 5, 6 and 7; the second bob goes, bob keeps 5, al keeps 6, and NextIndex ends at 7.
    // Sorting separate pointers leaves fresh in key order, which MergeSorted requires.
    std::sort(byArrival.begin(), byArrival.end(), [](auto* a, auto* b) { return a->Index < b->Index; });
    NextIndex = firstIndex;
    for (TIRCChannelMember* member : byArrival) {
        member->Index = NextIndex++;
    }
    MergeSorted(fresh);
}

void TIRCChannelMemberList::Rename(int index, const AnsiString& newName)
{
    int existing;
    if (Find(newName, existing)) {
        Delete(index);
        return;
    }
    // The member leaves the list before its name changes, so the list is never out of order during
    // a search.
    std::unique_ptr<TIRCChannelMember> member = Extract(index);
    member->Name = newName;
    // The position must be looked up again because the removal may have shifted it. Renaming a to
    // c in a, b, d first finds 2, but 1 once a is out.
    Find(newName, existing);
    InsertAt(existing, std::move(member));
}

bool TIRCChannelMemberList::IsOp(std::string_view name) const
{
    const TIRCChannelMember* member = FindItem(name);
    // An unknown name counts as no operator; a status above operator counts as one.
    return member != nullptr && member->IsOperator();
}

void TIRCChannelMemberList::Assign(const TIRCPersistent& source)
{
    const auto* list = dynamic_cast<const TIRCChannelMemberList*>(&source);
    // The type is checked before Clear, so a source of another class leaves the present members
    // untouched when the error is raised.
    if (list == nullptr) {
        TIRCPersistent::Assign(source);
        return;
    }
    Clear();
    for (int i = 0; i < list->Count(); ++i) {
        const TIRCChannelMember* member = list->Items(i);
        TIRCChannelMember* copy = Add(member->Name);
        if (copy != nullptr) {
            // The member's Assign also overwrites Index, so the number given by Add is saved and
            // put back.
            int index = copy->Index;
            copy->Assign(*member);
            copy->Index = index;
        }
    }
    NextIndex = list->NextIndex;
}

} // namespace ombrel
