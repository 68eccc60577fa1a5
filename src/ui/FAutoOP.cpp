/*
 * Edits lists of nick!user@host masks, one list per scope, where a scope is a server plus one of
 * its channels or -1 for the whole server. The list widget holds the scope being edited; when the
 * user moves to another scope, changed masks go into FCache under FServerIndex and FChannelIndex.
 * Accepting the dialog hands the cached lists to OnSetMasks, while rejecting drops them.
 * AttachServerSettings connects the form's callbacks to the stored server list, which the form
 * itself never touches.
 */
#include "ui/FAutoOP.h"

#include "irc/ZavAVEText.h"
#include "settings/CConnect.h"
#include "text/TextHelpers.h"
#include "ui/NamedWidget.h"
#include "ui/ServerReplyCodes.h"
#include "ui/UiHelpers.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>

namespace ombrel {

namespace {

// The button reads AddCaption while no row is selected and ReplaceCaption while one is, matching
// what AddClick will do.
const QString AddCaption = QStringLiteral("追加");
const QString ReplaceCaption = QStringLiteral("置き換え");

// Signals stay blocked because clearing and filling change the current index, which would run
// ServerChanged or ChannelChanged in the middle of the refill.
void FillScopeBox(QComboBox* box, const std::vector<TAutoOPChoice>& choices)
{
    const QSignalBlocker blocker(box);
    box->clear();
    for (const TAutoOPChoice& choice : choices)
        box->addItem(ToQString(choice.Name), choice.Index);
}

struct TMaskParts {
    WideString Nick;
    WideString User;
    WideString Host;
};

// Split at the first "!" and the first "@" after it.
TMaskParts SplitMask(const WideString& mask)
{
    TMaskParts parts;
    const std::size_t bang = mask.find(u'!');
    // Without "!" bang is npos, so the whole text becomes the nick and the other parts stay empty.
    parts.Nick = mask.substr(0, bang);
    if (bang == WideString::npos)
        return parts;
    const std::size_t at = mask.find(u'@', bang + 1);
    // For "nick!user@host" bang is 4 and at is 9, so 9 - 4 - 1 = 4 characters give "user". Without
    // "@" the rest is all user name.
    parts.User = mask.substr(bang + 1, at == WideString::npos ? WideString::npos : at - bang - 1);
    if (at != WideString::npos)
        parts.Host = mask.substr(at + 1);
    return parts;
}

} // namespace

TAutoOPForm::TAutoOPForm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("自動オペレータ権限の設定"));
    auto* layout = new QVBoxLayout(this);
    auto* scope = new QGridLayout;
    scope->addWidget(new QLabel(QStringLiteral("サーバー")), 0, 0);
    FServers = NewNamed<QComboBox>("ComboBox1");
    scope->addWidget(FServers, 0, 1);
    scope->addWidget(new QLabel(QStringLiteral("チャンネル")), 1, 0);
    FChannels = NewNamed<QComboBox>("ComboBox2");
    scope->addWidget(FChannels, 1, 1);
    scope->setColumnStretch(1, 1);
    layout->addLayout(scope);

    FMasks = NewNamed<QListWidget>("ListBox1");
    FMasks->setSelectionMode(QAbstractItemView::SingleSelection);
    FMasks->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* remove = NewNamed<QAction>("Delete1", QStringLiteral("削除(&D)"), FMasks);
    FMasks->addAction(remove);
    // Key presses in the list pass through eventFilter, which handles the Delete key there.
    FMasks->installEventFilter(this);
    layout->addWidget(FMasks, 1);

    auto* address = new QGridLayout;
    address->addWidget(new QLabel(QStringLiteral("ニックネーム")), 0, 0);
    FNick = NewNamed<QLineEdit>("Edit1");
    address->addWidget(FNick, 0, 1);
    FUseNick = NewNamed<QCheckBox>("CheckBox1", QStringLiteral("ニックネームも使う"));
    address->addWidget(FUseNick, 0, 2);
    address->addWidget(new QLabel(QStringLiteral("ユーザー名")), 1, 0);
    FUserName = NewNamed<QLineEdit>("Edit2");
    address->addWidget(FUserName, 1, 1, 1, 2);
    address->addWidget(new QLabel(QStringLiteral("ホスト名")), 2, 0);
    FHost = NewNamed<QLineEdit>("Edit3");
    address->addWidget(FHost, 2, 1, 1, 2);
    address->setColumnStretch(1, 1);
    layout->addLayout(address);
    auto* addRow = new QHBoxLayout;
    addRow->addStretch();
    FAdd = AddButton(addRow, AddCaption, "Button3");
    layout->addLayout(addRow);

    const TDialogButtons buttons =
        AddDialogButtons(layout, QStringLiteral("OK"), "Button1", QStringLiteral("キャンセル"), "Button2");

    connect(FServers, &QComboBox::currentIndexChanged, this, &TAutoOPForm::ServerChanged);
    connect(FChannels, &QComboBox::currentIndexChanged, this, &TAutoOPForm::ChannelChanged);
    connect(FMasks, &QListWidget::itemSelectionChanged, this, &TAutoOPForm::MaskSelected);
    connect(FAdd, &QPushButton::clicked, this, &TAutoOPForm::AddClick);
    connect(remove, &QAction::triggered, this, &TAutoOPForm::DeleteSelected);
    connect(buttons.Confirm, &QPushButton::clicked, this, &QDialog::accept);
    connect(buttons.Cancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(420, 420);
}

void TAutoOPForm::Execute(int serverIndex, int channelIndex, const WideString& nick, const WideString& userName,
                          const WideString& host)
{
    // An open dialog keeps its scope and unsaved edits; only the address fields take the new
    // values.
    if (isVisible()) {
        ShowAddress(nick, userName, host);
        raise();
        activateWindow();
        return;
    }
    std::vector<TAutoOPChoice> servers;
    if (OnGetServers)
        OnGetServers(this, serverIndex, servers);
    FillScopeBox(FServers, servers);
    {
        const QSignalBlocker blocker(FServers);
        // findData gives -1 for a server that is not offered, which leaves the box without a
        // choice and makes the next call select no server.
        FServers->setCurrentIndex(FServers->findData(serverIndex));
    }
    SelectServer(FServers->currentIndex() < 0 ? -1 : serverIndex);
    const int entry = FChannels->findData(channelIndex);
    {
        const QSignalBlocker blocker(FChannels);
        // A channel that is not listed falls back to row 0, the whole-server entry, and ShowScope
        // then gets -1 to match. Passing -1 as channelIndex finds that same row.
        FChannels->setCurrentIndex(entry < 0 ? 0 : entry);
    }
    ShowScope(entry < 0 ? -1 : channelIndex);
    ShowAddress(nick, userName, host);
    // show() returns at once and leaves the result of an earlier run in place, so it is reset
    // here.
    setResult(QDialog::Rejected);
    show();
}

// Accepting and rejecting both end here. The list on screen must be stored first, as its latest
// edits are not yet in FCache. Emptying the cache afterwards makes the next Execute read the masks
// afresh through OnGetMasks.
void TAutoOPForm::done(int result)
{
    if (result == QDialog::Accepted) {
        StoreIfDirty();
        for (const TScopeMasks& scope : FCache) {
            if (OnSetMasks)
                OnSetMasks(this, scope.Server, scope.Masks, scope.Channel);
        }
    }
    FCache.clear();
    FDirty = false;
    QDialog::done(result);
}

void TAutoOPForm::ShowAddress(const WideString& nick, const WideString& userName, const WideString& host)
{
    FNick->setText(ToQString(nick));
    FUserName->setText(ToQString(userName));
    FHost->setText(ToQString(host));
}

void TAutoOPForm::ServerChanged()
{
    // Must come before SelectServer, which overwrites FServerIndex; otherwise the old server's
    // masks would be filed under the new one.
    StoreIfDirty();
    SelectServer(FServers->currentIndex() < 0 ? -1 : FServers->currentData().toInt());
    ShowScope(-1);
}

void TAutoOPForm::ChannelChanged()
{
    StoreIfDirty();
    ShowScope(FChannels->currentIndex() < 0 ? -1 : FChannels->currentData().toInt());
}

// Refills the channel box and moves FServerIndex, but leaves FChannelIndex and the shown masks as
// they were, so callers follow it with ShowScope.
void TAutoOPForm::SelectServer(int serverIndex)
{
    std::vector<TAutoOPChoice> channels;
    if (serverIndex >= 0 && OnGetChannels)
        OnGetChannels(this, serverIndex, channels);
    // The whole-server entry carries -1, which no channel index uses, and always sits in row 0.
    channels.insert(channels.begin(), TAutoOPChoice{u"全部", -1});
    FillScopeBox(FChannels, channels);
    const QSignalBlocker blocker(FChannels);
    FChannels->setCurrentIndex(0);
    FServerIndex = serverIndex;
}

// Edits cached earlier in this session win over the stored masks, so returning to a scope shows
// them again. Callers store pending changes first, because the list is replaced and FDirty
// cleared.
void TAutoOPForm::ShowScope(int channelIndex)
{
    FChannelIndex = channelIndex;
    if (const TScopeMasks* cached = CachedScope(FServerIndex, channelIndex)) {
        ShowMasks(cached->Masks);
    } else {
        std::vector<AnsiString> masks;
        if (FServerIndex >= 0 && OnGetMasks)
            OnGetMasks(this, FServerIndex, masks, channelIndex);
        ShowMasks(masks);
    }
    FDirty = false;
}

void TAutoOPForm::StoreIfDirty()
{
    if (!FDirty)
        return;
    FDirty = false;
    // Without a server the list belongs to no scope, so nothing is cached.
    if (FServerIndex < 0)
        return;
    // Overwriting an existing entry keeps one per scope, so done sends each scope's masks once.
    if (TScopeMasks* cached = CachedScope(FServerIndex, FChannelIndex))
        cached->Masks = ShownMasks();
    else
        FCache.push_back({FServerIndex, FChannelIndex, ShownMasks()});
}

// The pointer leads into FCache and is valid only until the vector grows or is cleared; callers
// use it at once.
TAutoOPForm::TScopeMasks* TAutoOPForm::CachedScope(int server, int channel)
{
    const auto found = std::find_if(FCache.begin(), FCache.end(), [server, channel](const TScopeMasks& scope) {
        return scope.Server == server && scope.Channel == channel;
    });
    return found == FCache.end() ? nullptr : &*found;
}

std::vector<AnsiString> TAutoOPForm::ShownMasks() const
{
    std::vector<AnsiString> masks;
    for (int i = 0; i < FMasks->count(); ++i)
        masks.push_back(ToHostBytes(ToWide(FMasks->item(i)->text())));
    return masks;
}

void TAutoOPForm::ShowMasks(const std::vector<AnsiString>& masks)
{
    FMasks->clear();
    for (const AnsiString& mask : masks)
        FMasks->addItem(ToQString(FromHostBytes(mask)));
    // Clearing the list resets its selection without a selection signal, so MaskSelected does not
    // restore the caption.
    FAdd->setText(AddCaption);
}

void TAutoOPForm::MaskSelected()
{
    const QList<QListWidgetItem*> selected = FMasks->selectedItems();
    if (selected.isEmpty()) {
        FAdd->setText(AddCaption);
        return;
    }
    const TMaskParts parts = SplitMask(ToWide(selected.front()->text()));
    FNick->setText(ToQString(parts.Nick));
    FUserName->setText(ToQString(parts.User));
    FHost->setText(ToQString(parts.Host));
    // "*" stands for an unused nick: "*!user@host" clears the box, and AddClick then writes "*"
    // again whatever the nick field holds.
    FUseNick->setChecked(parts.Nick != u"*");
    FAdd->setText(ReplaceCaption);
}

// The selection decides between adding and replacing. A replaced row stays selected, so another
// click rewrites the same row. Equal masks are not merged.
void TAutoOPForm::AddClick()
{
    const QString nick = FUseNick->isChecked() ? FNick->text() : QStringLiteral("*");
    const QString mask = nick + u'!' + FUserName->text() + u'@' + FHost->text();
    const QList<QListWidgetItem*> selected = FMasks->selectedItems();
    if (selected.isEmpty())
        FMasks->addItem(mask);
    else
        selected.front()->setText(mask);
    FDirty = true;
}

bool TAutoOPForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == FMasks && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        // Returning true consumes the key. The test on FMasks leaves Delete in the text fields to
        // edit text.
        DeleteSelected();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TAutoOPForm::DeleteSelected()
{
    const QList<QListWidgetItem*> selected = FMasks->selectedItems();
    if (selected.isEmpty())
        return;
    // Deleting an item also takes it out of its list widget. The view may then select a
    // neighbouring row, so the selection is cleared to keep the next AddClick from replacing that
    // one.
    delete selected.front();
    FMasks->clearSelection();
    FDirty = true;
}

// The callbacks hold settings by reference, so it must outlive their use. isConnected is called
// without a check and must be set.
void AttachServerSettings(TAutoOPForm& form, TIRCConnectServerList& settings,
                          std::function<bool(int serverIndex)> isConnected)
{
    // The range check turns an index that no longer fits the list into null, and the callbacks
    // below then do nothing.
    const auto server = [&settings](int index) {
        return index >= 0 && index < settings.Count() ? settings.Items(index) : nullptr;
    };
    const auto channel = [server](int serverIndex, int channelIndex) -> TIRCConnectChannel* {
        TIRCConnectServer* owner = server(serverIndex);
        return owner && channelIndex >= 0 && channelIndex < owner->Count() ? owner->Items(channelIndex) : nullptr;
    };
    form.OnGetServers = [&settings, isConnected](TAutoOPForm*, int, std::vector<TAutoOPChoice>& servers) {
        for (int i = 0; i < settings.Count(); ++i) {
            if (isConnected(i))
                servers.push_back({FromHostBytes(settings.Items(i)->Name()), i});
        }
    };
    form.OnGetChannels = [server](TAutoOPForm*, int serverIndex, std::vector<TAutoOPChoice>& channels) {
        if (const TIRCConnectServer* owner = server(serverIndex)) {
            for (int i = 0; i < owner->Count(); ++i)
                channels.push_back({FromHostBytes(owner->Items(i)->Name()), i});
        }
    };
    form.OnGetMasks = [server, channel](TAutoOPForm*, int serverIndex, std::vector<AnsiString>& masks,
                                        int channelIndex) {
        // A negative channel index means the server's own list; OnSetMasks below splits the same
        // way, so masks return to where they were read.
        if (channelIndex < 0) {
            if (const TIRCConnectServer* owner = server(serverIndex))
                masks = owner->AutoOP();
        } else if (const TIRCConnectChannel* saved = channel(serverIndex, channelIndex)) {
            masks = saved->AutoOP();
        }
    };
    form.OnSetMasks = [server, channel](TAutoOPForm*, int serverIndex, const std::vector<AnsiString>& masks,
                                        int channelIndex) {
        if (channelIndex < 0) {
            if (TIRCConnectServer* owner = server(serverIndex))
                owner->SetAutoOP(masks);
        } else if (TIRCConnectChannel* saved = channel(serverIndex, channelIndex)) {
            saved->SetAutoOP(masks);
        }
    };
}

bool IsAutoOPProbeReply(int code, const WideString& text)
{
    // Both the code and the text must match, as the code alone would also accept replies to other
    // pings. Trim drops blanks around the parameter.
    return code == PingReplyCode && Trim(text) == AutoOPProbeParam;
}

} // namespace ombrel
