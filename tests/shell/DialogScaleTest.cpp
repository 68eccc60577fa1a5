// Every dialog and window, on each of its pages, drawn at the scale the test runs with (QT_SCALE_FACTOR):
// no caption is cut short by the space it gets, and every image it shows has pixels for the device, not
// a small pixmap stretched. The offscreen screen is small (800x600), so a window larger than two thirds of
// it is squeezed towards its minimum size, as on a small or scaled laptop screen. With
// OMBREL_DIALOG_SHOTS=FOLDER each page is also written there as a PNG, to look at.
#include "irc/ZavAVE.h"
#include "shell/FCertificate.h"
#include "shell/FError.h"
#include "shell/SlashQuestion.h"
#include "ui/AppIcons.h"
#include "ui/FAutoOP.h"
#include "ui/FCalled.h"
#include "ui/FColor.h"
#include "ui/FDCC.h"
#include "ui/FGetPrivMsg.h"
#include "ui/FIRCSetting.h"
#include "ui/FInvite.h"
#include "ui/FInvited.h"
#include "ui/FJoin.h"
#include "ui/FKick.h"
#include "ui/FMacroList.h"
#include "ui/FMacroOption.h"
#include "ui/FNickChange.h"
#include "ui/FQuitMessage.h"
#include "ui/FServerConfirm.h"
#include "ui/FServerOpts.h"
#include "ui/FSetuzoku.h"
#include "ui/FTopicMode.h"
#include "ui/FUpdate.h"
#include "ui/FWhois.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <functional>
#include <memory>

using namespace ombrel;

namespace {

using TMakeDialog = std::function<std::unique_ptr<QWidget>()>;

// The wizard takes its server list as text, so both places that build one, its own row and the
// server list's helper, start from the same list.
std::string TestServers()
{
    return OMBREL_SHIPPED_SERVERS;
}

// A helper window the dialog refers to lives as long as the dialog.
template <typename Helper> Helper* KeptBy(QWidget* dialog, Helper* helper)
{
    // Passing the helper's own flags keeps it a separate top-level window; setParent without flags
    // would clear them and embed it in the dialog. The checks below rely on this: they leave out
    // widgets whose window() is not the dialog.
    helper->setParent(dialog, helper->windowFlags());
    return helper;
}

std::unique_ptr<QWidget> ServerSetting()
{
    // The form's constructor wants the channel dialog, so the helper has to exist first and can
    // only be given its owner once the form is there.
    auto* channel = new TTopicModeDialog;
    auto form = std::make_unique<TServerSetupForm>(channel);
    KeptBy(form.get(), channel);
    return form;
}

std::unique_ptr<QWidget> ServerList()
{
    // Helpers become children of the list, so they are deleted by the base class destructor, after
    // the list's own destructor has run.
    auto* channel = new TTopicModeDialog;
    auto* setup = new TServerSetupForm(channel);
    auto* wizard = new TStartConnectForm(nullptr, TestServers());
    auto list = std::make_unique<TServerOptForm>(wizard, setup);
    KeptBy(list.get(), channel);
    KeptBy(list.get(), setup);
    KeptBy(list.get(), wizard);
    TIRCConnectServerList servers;
    // Two entries, of which only IRCnet is named as connected, so the list is drawn with a server
    // in each state.
    servers.Add()->SetName("IRCnet");
    servers.Add()->SetName("freenode");
    list->SetConnectedSettings({"IRCnet"});
    list->SetSetting(servers);
    return list;
}

std::unique_ptr<QWidget> MacroList()
{
    auto* editor = new TMacroOptForm;
    auto list = std::make_unique<TMacroChooseForm>(editor);
    KeptBy(list.get(), editor);
    return list;
}

std::unique_ptr<QWidget> ErrorDialog()
{
    auto dialog = std::make_unique<TErrorDialog>();
    // ShowError fills the labels and already makes the dialog visible. The texts matter:
    // CutCaptions skips a label with no text, so an unfilled dialog would pass unmeasured.
    dialog->ShowError(0, u"IRCnet", 10061, u"Connection refused");
    return dialog;
}

std::unique_ptr<QWidget> CertificateDialog()
{
    auto dialog = std::make_unique<TCertificateDialog>();
    // Filled with values of realistic length, since an empty label is not measured.
    dialog->ShowCertificate(0, u"IRCnet",
                            {"/O=Example/CN=irc.example.org", "/CN=Example Authority", "2026-01-01 00:00:00 UTC",
                             "2027-01-01 00:00:00 UTC", "AB:CD:EF:01:23:45:67:89", "self-signed certificate"});
    return dialog;
}

// For dialogs that need no helper and no data. The result converts to a QWidget pointer, so
// dialogs of every class fit the one TMakeDialog type.
template <typename Dialog> std::unique_ptr<QWidget> Plain()
{
    return std::make_unique<Dialog>();
}

// The pages a dialog shows one at a time: every index of every stack in it.
std::vector<std::function<void()>> Pages(QWidget* dialog)
{
    // The first entry does nothing and stands for the dialog as it opens. Each stack then adds its
    // indexes from 1 on, so stacks of 3 and 2 pages give 1 + 2 + 1 = 4 entries. Stacks are not
    // combined: an earlier one stays on its last page while a later one is turned.
    std::vector<std::function<void()>> pages{[] {}};
    for (QStackedWidget* stack : dialog->findChildren<QStackedWidget*>()) {
        // findChildren also goes into the helper windows that KeptBy attached; their stacks are
        // not part of this dialog.
        if (stack->window() != dialog)
            continue;
        // A QTabWidget keeps its pages in an inner stack. Turning that stack directly would leave
        // the tab bar on the old tab, so the tab widget is asked instead.
        auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget());
        for (int index = 1; index < stack->count(); ++index) {
            // The widgets are captured as plain pointers, so these functions may only be run while
            // the dialog is alive.
            pages.emplace_back([stack, tabs, index] {
                if (tabs)
                    tabs->setCurrentIndex(index);
                else
                    stack->setCurrentIndex(index);
            });
        }
    }
    return pages;
}

QString Describe(const QWidget* widget)
{
    QString text;
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        text = label->text();
    else if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        text = button->text();
    // One arg call with three strings fills them in a single pass, so a caption that itself
    // contains %1 is left as it is.
    return QStringLiteral("%1 %2 \"%3\"")
        .arg(QString::fromLatin1(widget->metaObject()->className()), widget->objectName(), text.left(40));
}

// Captions that get less room than they need are cut off on screen.
QStringList CutCaptions(const QWidget* dialog)
{
    QStringList cut;
    for (const QWidget* widget : dialog->findChildren<QWidget*>()) {
        // Widgets on a page that is not current count as hidden and are skipped, which is why the
        // test has to turn to every page and measure again.
        if (!widget->isVisibleTo(dialog) || widget->window() != dialog)
            continue;
        const auto* label = qobject_cast<const QLabel*>(widget);
        const auto* button = qobject_cast<const QAbstractButton*>(widget);
        // A label that wraps may be narrower than its text, so it is left out, as are buttons that
        // belong to a tab bar.
        const bool caption = (label && !label->wordWrap() && !label->text().isEmpty()) ||
                             (button && !button->text().isEmpty() && !qobject_cast<const QTabBar*>(widget->parent()));
        if (!caption)
            continue;
        const QSize needed = widget->minimumSizeHint();
        // One short side is enough: a label that needs 80x16 and gets 75x16 is reported.
        if (widget->width() < needed.width() || widget->height() < needed.height())
            cut << QStringLiteral("%1 is %2x%3, needs %4x%5")
                       .arg(Describe(widget))
                       .arg(widget->width())
                       .arg(widget->height())
                       .arg(needed.width())
                       .arg(needed.height());
    }
    return cut;
}

// A tree without a header (a navigation or a choice of items) that is narrower than its rows hides part
// of their captions, and the user has no column to widen. Lists with columns may scroll sideways.
QStringList CutRows(const QWidget* dialog)
{
    QStringList cut;
    for (const QTreeView* tree : dialog->findChildren<QTreeView*>()) {
        if (!tree->isVisibleTo(dialog) || tree->window() != dialog || !tree->isHeaderHidden())
            continue;
        // QTreeView makes sizeHintForColumn protected while its base class has it public, hence
        // the cast; the call is virtual and still runs the tree's version. Rows that need 180 in a
        // viewport of 160 are reported.
        const int needed = static_cast<const QAbstractItemView*>(tree)->sizeHintForColumn(0);
        if (needed > tree->viewport()->width())
            cut << QStringLiteral("%1 is %2 wide, its rows need %3")
                       .arg(Describe(tree))
                       .arg(tree->viewport()->width())
                       .arg(needed);
    }
    return cut;
}

// Size is in logical pixels, before the device ratio is applied; Where is the text that names the
// icon in a failure message.
struct TShownIcon {
    QIcon Icon;
    QSize Size;
    QString Where;
};

// Collects without judging: a button or row that has no icon is added too, and StretchedImages
// drops the null ones.
std::vector<TShownIcon> ShownIcons(const QWidget* dialog)
{
    std::vector<TShownIcon> icons;
    for (const QWidget* widget : dialog->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(dialog) || widget->window() != dialog)
            continue;
        const QString where = Describe(widget);
        if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
            icons.push_back({button->icon(), button->iconSize(), where});
        if (const auto* combo = qobject_cast<const QComboBox*>(widget)) {
            // All rows are taken, not just the current one, because the opened list shows their
            // icons as well.
            for (int row = 0; row < combo->count(); ++row)
                icons.push_back({combo->itemIcon(row), combo->iconSize(), where + combo->itemText(row)});
        }
        if (const auto* tree = qobject_cast<const QTreeWidget*>(widget)) {
            // The iterator accepts only a non-const tree; the items are just read. It also reaches
            // rows under collapsed parents.
            for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(tree)); *it; ++it) {
                // A view whose icon size was never set returns an invalid size, so 16x16 is
                // measured in its place.
                const QSize size = tree->iconSize().isValid() ? tree->iconSize() : QSize(16, 16);
                icons.push_back({(*it)->icon(0), size, where + (*it)->text(0)});
            }
        }
        if (const auto* list = qobject_cast<const QListWidget*>(widget)) {
            for (int row = 0; row < list->count(); ++row) {
                const QSize size = list->iconSize().isValid() ? list->iconSize() : QSize(16, 16);
                icons.push_back({list->item(row)->icon(), size, where + list->item(row)->text()});
            }
        }
    }
    return icons;
}

// Images drawn from fewer pixels than the screen has for them, so they are stretched and blurred.
QStringList StretchedImages(const QWidget* dialog)
{
    const qreal ratio = dialog->devicePixelRatioF();
    QStringList stretched;
    for (const TShownIcon& shown : ShownIcons(dialog)) {
        if (shown.Icon.isNull())
            continue;
        // QIcon shrinks an image to the requested size but does not enlarge one. For 16x16 at
        // ratio 1.5 the device has 24x24 pixels; an icon that holds only a 16x16 image returns
        // 16x16 and is reported.
        const QPixmap pixmap = shown.Icon.pixmap(shown.Size, ratio);
        const QSize device = (QSizeF(shown.Size) * ratio).toSize();
        // Both sides must fall short. An image that is not square keeps its proportions, so 24x12
        // for a 24x24 space fills the width and is sharp.
        if (pixmap.width() < device.width() && pixmap.height() < device.height())
            stretched << QStringLiteral("%1: %2x%3 pixels for %4x%5")
                             .arg(shown.Where)
                             .arg(pixmap.width())
                             .arg(pixmap.height())
                             .arg(device.width())
                             .arg(device.height());
    }
    for (const QLabel* label : dialog->findChildren<QLabel*>()) {
        const QPixmap pixmap = label->pixmap();
        // A label's pixmap carries its own ratio: one marked 1.0 on a 1.5 screen gets stretched.
        // The 0.01 allows for rounding of fractional ratios.
        if (label->isVisibleTo(dialog) && !pixmap.isNull() && pixmap.devicePixelRatio() < ratio - 0.01)
            stretched << QStringLiteral("%1: image at ratio %2").arg(Describe(label)).arg(pixmap.devicePixelRatio());
    }
    return stretched;
}

// The dot of a fractional scale becomes an underscore: page 0 of "join" at 1.5 is
// "join-0-x1_5.png".
QString ShotName(const QString& dialog, int page)
{
    const QString scale = QString::number(qApp->devicePixelRatio()).replace(QLatin1Char('.'), QLatin1Char('_'));
    return QStringLiteral("%1-%2-x%3.png").arg(dialog).arg(page).arg(scale);
}

} // namespace

// Lets a function be a column of the test table and be read back by QFETCH. The macro has to stand
// at global scope, so it follows the closed namespace.
Q_DECLARE_METATYPE(TMakeDialog)

class DialogScaleTest : public QObject {
    Q_OBJECT
private slots:
    // The style the program draws with.
    void initTestCase() { UseProgramStyle(); }
    void PagesFitAndImagesAreSharp_data();
    void PagesFitAndImagesAreSharp();
};

// Rows hold functions, not widgets, so each dialog is built when its row runs and is gone before
// the next. Row names also go into the screenshot names and must stay unique.
void DialogScaleTest::PagesFitAndImagesAreSharp_data()
{
    QTest::addColumn<TMakeDialog>("make");
    const std::vector<std::pair<const char*, TMakeDialog>> dialogs{
        {"server-list", ServerList},
        {"server-setting", ServerSetting},
        {"wizard", [] { return std::make_unique<TStartConnectForm>(nullptr, TestServers()); }},
        {"irc-setting", Plain<TIRCOptForm>},
        {"channel", Plain<TTopicModeDialog>},
        {"join", Plain<TJoinDialog>},
        {"kick", Plain<TKickDialog>},
        {"invite", Plain<TInviteForm>},
        {"invited", Plain<TInvitedForm>},
        {"nick-change", Plain<TNickChangeDialog>},
        {"quit-message", Plain<TQuitMessageForm>},
        {"private-message", Plain<TGetPrivForm>},
        {"called", Plain<TCalledForm>},
        {"dcc", Plain<TDCCForm>},
        {"macro-list", MacroList},
        {"macro-editor", Plain<TMacroOptForm>},
        {"auto-op", Plain<TAutoOPForm>},
        {"whois", Plain<TWhoisForm>},
        {"colours", Plain<TColorForm>},
        {"update", Plain<TUpdateDialog>},
        {"error", ErrorDialog},
        {"certificate", CertificateDialog},
        {"slash-question", [] { return std::make_unique<TSlashQuestion>(nullptr); }},
    };
    for (const auto& [name, make] : dialogs)
        QTest::newRow(name) << make;
}

void DialogScaleTest::PagesFitAndImagesAreSharp()
{
    QFETCH(TMakeDialog, make);
    const std::unique_ptr<QWidget> dialog = make();
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    const QString shots = qEnvironmentVariable("OMBREL_DIALOG_SHOTS");
    const std::vector<std::function<void()>> pages = Pages(dialog.get());
    for (std::size_t page = 0; page < pages.size(); ++page) {
        pages[page]();
        // A page change only posts the layout request; without handling it here the sizes measured
        // next would be those from before.
        QCoreApplication::processEvents();
        // Saved before the checks, because QVERIFY2 leaves the function on failure and the failing
        // page is the one worth looking at.
        if (!shots.isEmpty())
            dialog->grab().save(
                QDir(shots).filePath(ShotName(QString::fromLatin1(QTest::currentDataTag()), int(page))));
        const QString at = QStringLiteral("page %1: ").arg(page);
        const QStringList cut = CutCaptions(dialog.get()) + CutRows(dialog.get());
        // All cut captions of a page are joined into one message. A failure ends the row, so its
        // images and later pages are not checked.
        QVERIFY2(cut.isEmpty(), qPrintable(at + cut.join(QStringLiteral("; "))));
        const QStringList stretched = StretchedImages(dialog.get());
        QVERIFY2(stretched.isEmpty(), qPrintable(at + stretched.join(QStringLiteral("; "))));
    }
}

QTEST_MAIN(DialogScaleTest)
#include "DialogScaleTest.moc"
