#pragma once
// The IRC protocol engine: one TIRCSend per server connection, with its receive thread, the dispatcher
// of received lines, the model of users, channels, members and modes, CTCP and the outgoing commands.
// Everything an application sees of it happens on the main thread.
#include "irc/CTCPAnswerLimit.h"
#include "irc/ZavAVEBaseClass.h"
#include "irc/ZavAVECaps.h"
#include "irc/ZavAVEConst.h"
#include "irc/ZavAVESendQueue.h"
#include "platform/MainThread.h"
#include "platform/Socket.h"
#include "platform/TlsSocket.h"
#include "records/ListClone.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ombrel {

class TIRCSend;
class TIRCUserList;
class TIRCChannelList;
class TIRCChannel;

class TIRCUser : public TIRCCustomDest {
public:
    // In this order the small fields fill the gaps between the pointers and strings: a channel of
    // thousands holds one user each.
    int ChannelCount = 0; // copied by Assign, not maintained by the engine
    TIRCUserList* Owner = nullptr;
    AnsiString UserName;
    bool IsUseableUnicode = false; // seen writing UTF-8 or UTF-7

    const AnsiString& Nick() const { return FNick; }
    // The host the server gave, empty while unknown.
    WideString Host() const;
    void SetHost(std::u16string_view host);
    bool HostIs(std::u16string_view host) const;
    // Moves the user to its new sorted place (see TIRCUserList::Rename), then stores the nick.
    void SetNick(const AnsiString& nick);
    // UserName + "@" + Host, or just UserName without a host.
    WideString Address() const;
    std::string_view SortKey() const { return FNick; }

    // In UTF-8 when the user writes Unicode, otherwise in its AsciiCode (0 = host default).
    void SendCommand(const WideString& command, const WideString& params) override;
    void CTCPQuery(const WideString& command, const WideString& params);
    void CTCPReply(const WideString& command, const WideString& params);
    void DCCSendOffer(const AnsiString& fileName, std::uint16_t port, std::int64_t fileSize);

    const char* ClassName() const override { return "TIRCUser"; }
    void Assign(const TIRCPersistent& source) override;

protected:
    WideString DestName() const override;
    // The learned code page when it carries the line, else the next of the server's that does.
    int CodePageOf(std::u16string_view line) const override;
    std::size_t RelayPrefixLength() const override;

private:
    friend class TIRCUserList;
    TIRCSend* Engine() const;
    void AppendHost(WideString& text) const;
    WideString CTCPText(const WideString& command, const WideString& params) const;
    AnsiString FNick;
    // An ASCII host (nearly every one) one byte a character, so that a short one fits inside the string: a
    // channel of thousands holds one for each member who spoke. Any other host is HostMarker and its UTF-16
    // units, to give back exactly what was set.
    AnsiString FHost;
};

class TIRCUserList : public TIRCPersistent, public TIRCSortedList<TIRCUser> {
public:
    explicit TIRCUserList(TIRCSend* owner = nullptr) : Owner(owner) {}
    TIRCSend* Owner;

    // Strips one leading "@" or "+"; an empty nick adds nothing; an existing user is returned unchanged.
    TIRCUser* Add(std::string_view nick, std::string_view userName, std::u16string_view host);
    // Adds the nicks of one NAMES reply (status prefixes stripped) with one merge; an entry written as
    // nick!user@host also gives the user's name and host.
    void AddNames(std::string_view names, const TIRCServerSupport& support = TIRCServerSupport::Defaults());
    // Called by TIRCUser::SetNick before the nick is stored: a different user listed under NewNick is
    // freed and User moves to NewNick's place; a change of letter case only moves nothing.
    void Rename(TIRCUser* user, const AnsiString& newNick);

    const char* ClassName() const override { return "TIRCUserList"; }
    void Assign(const TIRCPersistent& source) override;

private:
    std::unique_ptr<TIRCUser> NewUser(std::string_view nick) const;
};

// A list of masks kept sorted case-insensitively; adding a present mask does nothing.
class TIRCMaskList {
public:
    void Add(const WideString& mask);
    void Remove(const WideString& mask);
    int IndexOf(const WideString& mask) const;
    int Count() const { return static_cast<int>(FItems.size()); }
    const WideString& Items(int index) const { return FItems[static_cast<std::size_t>(index)]; }
    void Clear() { FItems.clear(); }

private:
    std::vector<WideString> FItems;
};

class TIRCChannelMode : public TIRCPersistent {
public:
    explicit TIRCChannelMode(TIRCChannel* owner = nullptr) : Owner(owner) {}
    TIRCChannel* Owner;

    bool PrivateChannel = false;         // p
    bool Secret = false;                 // s
    bool InviteOnly = false;             // i
    bool ChangeTopicOperateOnly = false; // t
    bool NoOthersMessage = false;        // n
    bool Moderate = false;               // m
    int UserLimit = 0;                   // l, 0 = none
    TIRCMaskList BanMask;                // b
    TIRCMaskList BanMaskExcept;          // e
    WideString Key;                      // k, empty = none

    // An active mode object (one with an owner) turns assignments into MODE commands.
    bool Active() const { return Owner != nullptr && FActive; }
    void SetActive(bool active) { FActive = active; }

    // "+" + letters (p s i t n m, then l and k) + " " + limit + " " + key, the last two when present.
    WideString Text() const;
    // Reads the letters of the first word (k and l take the following words) and assigns the result.
    void SetText(const WideString& text);

    const char* ClassName() const override { return "TIRCChannelMode"; }
    // Into an active mode of a connected channel the differences are sent; otherwise copied.
    void Assign(const TIRCPersistent& source) override;

private:
    void CopyFrom(const TIRCChannelMode& source);
    void SendDifferences(const TIRCChannelMode& wanted) const;
    bool FActive = false;
};

class TIRCChannel : public TIRCCustomDest {
public:
    TIRCChannel(TIRCChannelList* owner, const WideString& name);
    TIRCChannelList* Owner;

    TIRCChannelMemberList Members;
    std::uint8_t RejoinState = rjNone; // rjCycleForOps while leaving to rejoin, rjProbeCodePage while probing
    std::function<void(TIRCChannel* sender, TIRCMemberChangeType changeType)> OnMembersUpdate;
    std::function<void(TIRCChannel* sender, const AnsiString& oldName, const AnsiString& newName)> OnChangeNick;
    std::function<void(TIRCChannel* sender, TIRCUser* user, const WideString& text)> OnQuitUser;

    const WideString& Name() const { return FName; }
    const WideString& Topic() const { return FTopic; }
    // Sends TOPIC while connected when the value changes (or while rejoining), then stores it.
    void SetTopic(const WideString& topic);
    // Stores a topic the server reported, sending nothing.
    void StoreTopic(const WideString& topic) { FTopic = topic; }
    // Present exactly while connected.
    TIRCChannelMode* Mode() const { return FMode.get(); }
    void SetMode(const TIRCChannelMode& mode);
    bool Connected() const { return FMode != nullptr; }
    void SetConnected(bool connected);

    void Part(const WideString& reason);
    void Kick(const WideString& nick, const WideString& reason);
    void RenameMember(const AnsiString& oldName, const AnsiString& newName);
    bool IsOwnOp() const;
    void Op(const std::vector<AnsiString>& nicks);
    void Deop(const std::vector<AnsiString>& nicks);
    // Applies a received channel MODE change; see the letters handled in the .cpp.
    void ApplyModeChange(std::u16string_view modes, std::u16string_view arguments);
    // Encoded with AsciiCode when set and not US-ASCII, otherwise the connection's DefaultCodePage.
    void SendCommand(const WideString& command, const WideString& params) override;

    // The connection this channel belongs to, or null for a free-standing channel.
    TIRCSend* Engine() const;
    std::string_view SortKey() const { return FKey; }
    const char* ClassName() const override { return "TIRCChannel"; }

protected:
    WideString DestName() const override;
    int CodePageOf(std::u16string_view line) const override;
    std::size_t RelayPrefixLength() const override;

private:
    void SendModeBatches(char16_t sign, const std::vector<AnsiString>& nicks);

    WideString FName;
    AnsiString FKey; // the name in the host code page, the sort key
    WideString FTopic;
    std::unique_ptr<TIRCChannelMode> FMode;
};

class TIRCChannelList : public TIRCPersistent, public TIRCSortedList<TIRCChannel> {
public:
    explicit TIRCChannelList(TIRCSend* owner = nullptr) : Owner(owner) {}
    TIRCSend* Owner;

    TIRCChannel* Find(std::u16string_view name) const;
    using TIRCSortedList<TIRCChannel>::Find;
    // An existing channel is returned unchanged; a new one gets AsciiCode := CodePage, not connected.
    TIRCChannel* FindOrAdd(const WideString& name, int codePage);
    // Deletes the entry with Channel's name only when it is this very object.
    void Remove(TIRCChannel* channel);

    const char* ClassName() const override { return "TIRCChannelList"; }
};

struct TIRCWhoisChannel {
    WideString Name;
    int Code = 0; // the code page the name was decoded with
};

class TIRCWhoisChannelList {
public:
    void Add(const WideString& name, int code);
    // Detects the code page of the bytes and decodes them with it.
    void AddRaw(std::string_view bytes);
    int Count() const { return static_cast<int>(FItems.size()); }
    const TIRCWhoisChannel& Items(int index) const { return FItems[static_cast<std::size_t>(index)]; }

private:
    std::vector<TIRCWhoisChannel> FItems;
};

// The receive thread of one connection: it connects, reads lines and hands each line, each error and
// its own end to the main thread, waiting each time until the main thread is done. It also owns the
// writing side of the socket: the lines the link did not take at once wait in Outgoing, and the thread
// writes them whenever the link takes more. It lives as long as its thread; an engine that goes away only
// detaches itself (Owner := null).
class TIRCSockReciever {
public:
    TIRCSockReciever(TIRCSend* owner, std::unique_ptr<ILineTransport> socket, std::shared_ptr<IMainThread> mainThread,
                     std::string host, std::uint16_t port);

    TIRCSend* Owner; // main thread only
    std::unique_ptr<ILineTransport> Socket;
    TIRCSendQueue Outgoing;
    std::atomic<int> TimeoutCount{RegistrationTimeouts};
    std::atomic<int> Timeout{DefaultReadTimeout};     // milliseconds per read attempt
    std::atomic<int> SendTimeout{DefaultSendTimeout}; // milliseconds waiting lines may go without progress
    std::atomic<int> IdlePing{DefaultIdlePing};
    std::atomic<int> PingTimeout{DefaultPingTimeout};
    int LagMs = -1; // the last round trip, handed over in the lag step
    std::string LastLine;
    std::atomic<bool> Terminated{false};
    // Why the link ended, for the error step: set by the thread before it hands the step over.
    TSocketError LinkError;
    // Lines still waiting for their turn when the link ended, dropped; set before the end is handed over.
    std::size_t UnsentLines = 0;

    // Main-thread state of the link: lines may be written once the registration has started.
    bool Writable = false;
    std::string LocalAddress = "0.0.0.0";

    static void Start(const std::shared_ptr<TIRCSockReciever>& receiver);
    // Tells the thread to leave its loop; a thread waiting on the link wakes at once.
    void Stop();

private:
    void Execute();
    void Synchronize(void (TIRCSend::*step)());
    void DispatchReceived();
    // Waits for the next line, room on the link or a wake-up, and acts on what came; false once the link
    // has ended.
    bool Step();
    void EndWithError(const TSocketError& error);
    // The idle PING of a registered link and the end of one that stays silent after it: false once the
    // link has ended. LivenessWaitMs: how long the thread may wait before the next check.
    bool CheckLiveness();
    std::chrono::steady_clock::time_point PingDeadline() const;
    int LivenessWaitMs() const;
    void Heard(const std::string& line);

    std::shared_ptr<IMainThread> FMainThread;
    std::vector<std::string> FReceived; // the lines of one hand-off
    std::string FHost;
    std::uint16_t FPort;
    std::chrono::steady_clock::time_point FLastHeard = std::chrono::steady_clock::now();
    std::optional<std::chrono::steady_clock::time_point> FPingSent;
    bool FHeardAny = false; // liveness is checked once the server said something
    bool FLagMeasured = false;
};

class TIRCSend {
public:
    using TTransportFactory = std::function<std::unique_ptr<ILineTransport>()>;

    // The transport factory is for tests and other transports; the default is plain TCP, or TLS with UseTLS.
    explicit TIRCSend(std::shared_ptr<IMainThread> mainThread, TTransportFactory transportFactory = {});
    ~TIRCSend();
    TIRCSend(const TIRCSend&) = delete;
    TIRCSend& operator=(const TIRCSend&) = delete;

    std::uint16_t Port = DefaultIRCPort;
    WideString Host;
    AnsiString Nick; // host code page; the current own nick once registered
    WideString Password;
    WideString RealName;
    AnsiString UserName;
    bool StopOnNickFailure = false;
    bool UseTLS = false;
    TTlsOptions TlsOptions;
    // Set when the last connect failed on the server's certificate: the certificate the user may trust.
    std::optional<TCertificateInfo> RejectedCertificate;
    // "CAP LS 302" before NICK and USER; a server that does not know CAP registers as before.
    bool NegotiateCaps = true;
    // SASL login during the registration: Mechanism "PLAIN" (Account, Password) or "EXTERNAL" (the
    // client certificate); empty = none. FailDisconnect: a refused login ends the connection.
    struct TSaslLogin {
        std::string Mechanism;
        WideString Account;
        WideString Password;
        bool FailDisconnect = false;
    } Sasl;
    // The outcome of the SASL login with the server's text.
    std::function<void(TIRCSend* sender, bool success, const WideString& text)> OnSaslResult;
    const TCapNegotiation& Caps() const { return FCaps; }
    // The server-time stamp of the line being dispatched (seconds since the epoch), when it carries one.
    std::optional<long long> LineTime() const { return FLineTime; }
    TNumericList& CodePages();
    TIRCSockReciever* Receiver() const { return FReceiver.get(); }
    TIRCUserList* Users() const { return FUsers.get(); }
    TIRCChannelList* Channels() const { return FChannels.get(); }

    std::function<void(TIRCSend* sender, const WideString& line)> OnReceive;
    // The lines read in one go are handled together; this follows the last of them.
    std::function<void(TIRCSend* sender)> OnLinesHandled;
    bool HandlingLines() const { return FHandlingLines; }
    // The round trip of the last idle PING, in milliseconds.
    std::function<void(TIRCSend* sender, int lagMs)> OnLag;
    std::function<void(TIRCSend* sender)> OnConnect;
    int DisconnectCode = dcNone;
    WideString DisconnectReason;
    // How fast lines leave on the next connection.
    TSendPace SendPace;
    // When the next connection asks a silent server, and how long it waits for an answer.
    int IdlePingMs = DefaultIdlePing;
    int PingTimeoutMs = DefaultPingTimeout;
    // Lines dropped unsent when the last connection ended; set before OnDisconnect.
    std::size_t UnsentLines = 0;
    int MaxModes = 0;
    int NickLen = 0;
    int TopicLen = 0;
    // What the server announced of its prefixes, channel modes and channel types (defaults until then).
    const TIRCServerSupport& Support() const { return FSupport; }
    std::function<void(TIRCSend* sender, int code, const WideString& text)> OnServerMessage;
    std::function<void(TIRCSend* sender, WideString& newNick)> OnNickNameInUse;
    std::function<void(TIRCSend* sender, int code, const WideString& text)> OnErrorReply;
    std::function<void(TIRCSend* sender, int errorCode, const WideString& errorText)> OnSocketError;
    std::function<void(TIRCSend* sender, TIRCChannel* channel)> OnJoinChannel;
    std::function<void(TIRCSend* sender, TIRCUser* user, TIRCChannel* channel)> OnJoin;
    bool CycleWhenAlone = false;
    std::function<void(TIRCSend* sender, TIRCUser* user, TIRCChannel* channel, const WideString& reason)> OnPart;
    std::function<void(TIRCSend* sender, TIRCChannel* channel, const WideString& reason)> OnPartChannel;
    std::function<void(TIRCSend* sender, TIRCUser* user, TIRCChannel* channel, const WideString& reason)> OnKicked;
    std::function<void(TIRCSend* sender, TIRCUser* user, TIRCUser* kickedUser, TIRCChannel* channel,
                       const WideString& reason)>
        OnKick;
    std::function<void(TIRCSend* sender, TIRCUser* user, TIRCChannel* channel, const WideString& modeText)> OnMode;
    std::function<void(TIRCSend* sender, const AnsiString& oldName, const AnsiString& newName)> OnSelfNickChange;
    std::function<void(TIRCSend* sender, TIRCUser* user, const AnsiString& oldName, const AnsiString& newName)>
        OnNickChange;
    std::function<void(TIRCSend* sender, TIRCUser* user, const WideString& reason)> OnQuit;
    std::function<void(TIRCSend* sender, TIRCUser* user, const WideString& channel, int codePage)> OnInvite;
    std::function<void(TIRCSend* sender, TIRCUser* user, TIRCChannel* channel, const WideString& topic)> OnTopic;
    std::function<void(TIRCSend* sender, TIRCUser* user, TIRCChannel* channel, const WideString& text)> OnPrivMsg;
    std::function<void(TIRCSend* sender, TIRCUser* user, TIRCChannel* channel, const WideString& text)> OnNotice;
    WideString FingerInfo;
    WideString VersionInfo;
    WideString UserInfo;
    WideString ClientInfo = u"Ping,Version,Time,ClientInfo,Finger,UserInfo";
    std::function<void(TIRCSend* sender, TIRCUser* user, TIRCChannel* channel, const WideString& text)> OnAction;
    std::function<void(TIRCSend* sender, TIRCUser* user, const WideString& command, const WideString& params)>
        OnCTCPReply;
    std::function<void(TIRCSend* sender)> OnDisconnect;
    std::function<void(TIRCSend* sender, const WideString& channel, const WideString& nick, int codePage)> OnInviting;
    // Queries beyond CTCPLimit go unanswered; the first one dropped in a burst is reported with its sender.
    TCTCPAnswerLimit CTCPLimit;
    std::function<void(TIRCSend* sender, const WideString& nick)> OnCTCPFlood;
    std::function<void(TIRCSend* sender, TIRCWhoisChannelList* channels)> OnWhoisChannels;
    std::function<void(TIRCSend* sender, TIRCUser* user, const WideString& fileName, const WideString& address,
                       std::uint16_t port, std::int64_t fileSize)>
        OnDCCSend;

    // Starts connecting and registering; the outcome of a failure arrives through OnDisconnect. Does
    // nothing while already connected.
    void Connect();
    bool Connected() const { return FReceiver != nullptr; }
    int DefaultCodePage() const;
    // The one gate to the socket: Line plus CR LF. A CR, LF or NUL inside Line ends it there. Returns at
    // once: what the link does not take now waits, in order, for the receive thread to write.
    void SendLine(std::string_view line);
    void SendText(std::u16string_view text, int codePage);
    // Preferred when it carries the text (CarriesText), else the next of CodePages after it that does,
    // else UTF-8.
    int CodePageCarrying(std::u16string_view text, int preferred) const;
    // What the server puts before a line it relays from us: ":nick!user@host " as our own prefix was
    // last seen, or UnknownRelayPrefixLength while it is unknown.
    std::size_t RelayPrefixLength() const;
    // The local address of the link as dotted IPv4 text.
    std::string LocalAddress() const;

    // Handles one received line (the receive thread calls it on the main thread).
    void DispatchLine(std::string_view raw);
    void HandleMessage(bool isPrivMsg, TIRCUser* user, const WideString& senderNick, const WideString& target,
                       const WideString& text, int codePage);
    void HandleCTCPRequest(TIRCUser* user, TIRCChannel* channel, const WideString& senderNick, const WideString& target,
                           const WideString& text);
    void HandleCTCPReply(TIRCUser* user, TIRCChannel* channel, const WideString& senderNick, const WideString& target,
                         const WideString& text);

    // Outgoing commands.
    void SetNick(const AnsiString& nick);
    void Join(const WideString& channel, int codePage, const WideString& key);
    // A channel joined in a chosen code page keeps it through the JOIN echo, which for a plain ASCII name
    // tells no code page (0 or less and 20127 choose nothing).
    void KeepJoinCodePage(const WideString& channel, int codePage);
    void PrivMsg(const WideString& dest, const WideString& text);
    void Notice(const WideString& dest, const WideString& text);
    void Quit(const WideString& message);
    void CTCPRequest(const WideString& nick, const WideString& command, const WideString& params);
    // A command line a macro produced; PRIVMSG and NOTICE go to their destination's code page.
    void SendCommand(const WideString& line, bool echo);

private:
    friend class TIRCSockReciever;
    friend class TIRCChannel;
    struct TIRCLine;
    using THandler = void (TIRCSend::*)(TIRCLine& line);
    struct TCommandEntry;
    struct TNumericEntry;

    // Steps the receive thread runs on the main thread.
    void Register();
    std::unique_ptr<ILineTransport> NewTransport() const;
    void ConnectFailed();
    void DispatchLastLine();
    void BeginLines() { FHandlingLines = true; }
    void EndLines();
    void SocketErrorStep();
    void LagStep();
    void Ending();
    void StopReceiver();

    void Dispatch(TIRCLine& line);
    void TakePrefix(TIRCLine& line);
    void HandlePing(TIRCLine& line);
    void HandlePrivMsg(TIRCLine& line);
    void HandleNotice(TIRCLine& line);
    void HandleJoin(TIRCLine& line);
    void HandleInvite(TIRCLine& line);
    void HandlePart(TIRCLine& line);
    void HandleQuit(TIRCLine& line);
    void HandleKick(TIRCLine& line);
    void HandleTopic(TIRCLine& line);
    void HandleNick(TIRCLine& line);
    void HandleMode(TIRCLine& line);
    void HandleError(TIRCLine& line);
    void HandleKill(TIRCLine& line);
    void BeginCaps();
    void SendCapLines(const std::vector<std::string>& lines);
    void HandleCap(TIRCLine& line);
    void HandleAuthenticate(TIRCLine& line);
    void HandleChgHost(TIRCLine& line);
    void NumericSasl(TIRCLine& line);
    void HandleIncomingMessage(TIRCLine& line, bool isPrivMsg);
    void OwnJoin(TIRCLine& line, const WideString& channelName, TIRCChannel* channel);
    void OwnPart(TIRCLine& line, TIRCChannel* channel, const WideString& reason);
    bool RemoveMember(TIRCLine& line, const AnsiString& nick, TIRCMemberChangeType changeType, TIRCChannel* channel);
    bool IsOwnPrefix(const TIRCLine& line) const;

    void HandleNumeric(TIRCLine& line, int numeric);
    void NumericWelcome(TIRCLine& line);
    void NumericInfo(TIRCLine& line);
    void NumericISupport(TIRCLine& line);
    void NumericWhoisUser(TIRCLine& line);
    void NumericWhoisServer(TIRCLine& line);
    void NumericWhoisOperator(TIRCLine& line);
    void NumericWhoisEnd(TIRCLine& line);
    void NumericWhoisIdle(TIRCLine& line);
    void NumericWhoisChannels(TIRCLine& line);
    void NumericChannelMode(TIRCLine& line);
    void NumericNoTopic(TIRCLine& line);
    void NumericTopic(TIRCLine& line);
    void NumericInviting(TIRCLine& line);
    void NumericNames(TIRCLine& line);
    void NumericEndOfNames(TIRCLine& line);
    void NumericMotd(TIRCLine& line);
    void NumericErrorReply(TIRCLine& line);
    void NumericNickCollision(TIRCLine& line);
    void NumericNickMissing(TIRCLine& line);
    void NickFailure(const TIRCLine& line);

    void CTCPDCCOffer(TIRCUser* user, std::u16string_view rest);
    bool MayAnswerCTCP(const TIRCUser& user);
    // Our own user and host as the server shows them (our JOIN echo, a WHOIS of us), for RelayPrefixLength.
    void RememberOwnAddress(std::u16string_view user, std::u16string_view host);
    // The pieces of a message to a destination the model does not know, in DefaultCodePage.
    std::vector<WideString> MessagePieces(std::u16string_view command, const WideString& dest,
                                          const WideString& text) const;

    std::shared_ptr<IMainThread> FMainThread;
    TTransportFactory FTransportFactory;
    std::unique_ptr<TNumericList> FCodePages;
    std::shared_ptr<TIRCSockReciever> FReceiver;
    TCapNegotiation FCaps;
    bool FSaslStarted = false;
    std::optional<long long> FLineTime;
    bool FHandlingLines = false;
    std::unique_ptr<TIRCUserList> FUsers;
    std::unique_ptr<TIRCChannelList> FChannels;
    TIRCServerSupport FSupport;
};

} // namespace ombrel
