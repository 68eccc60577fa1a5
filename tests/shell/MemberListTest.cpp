// The member list: changes row by row keep the other rows' captions, icons and selection; a refill comes on
// screen in one go; a paint or a click that comes while its held-back layout waits finds the rows.
#include "shell/FMainMemberList.h"
#include "ui/UiHelpers.h"

#include <QHBoxLayout>
#include <QImage>
#include <QLineEdit>
#include <QPixmap>
#include <QSignalSpy>
#include <QTest>

using namespace ombrel;

namespace {

// Drives a TMemberListView through inserts, deletes, image changes, splices and bracketed updates,
// then checks what its model, selection and painted viewport show. For the table-driven test, Run
// plays a short script on the list and Describe reads the outcome back as one string, so a case is
// a pair of texts plus a count of model resets. The other tests call the list directly, with
// thousands of rows, mouse clicks, or a burst of changes painted without going back to the event
// loop. They share one icon set, which makes it possible to tell from an icon which image index it
// stands for.
const QColor OperatorColor(0xd0, 0x30, 0x30);

QIcon Solid(const QColor& color)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(color);
    return QIcon(pixmap);
}

// Built on the first call, because a QPixmap needs the application object that QTEST_MAIN creates.
// Being static, the icons also keep their cache keys for the whole run, which ShownImage relies
// on.
const TMemberIcons& Icons()
{
    static const TMemberIcons icons{Solid(OperatorColor), Solid(Qt::yellow), Solid(Qt::green), Solid(Qt::blue)};
    return icons;
}

// Whether the viewport, painted now, shows an operator's icon in its first row.
bool FirstRowShowsItsIcon(TMemberListView& list)
{
    // grab() renders at once instead of waiting for a paint event, so the list has no turn of the
    // event loop in which to catch up on a delayed layout.
    const QImage image = list.viewport()->grab().toImage();
    // Only a band one text line high is searched, so the operator colour further down does not
    // count. An empty image gives false.
    for (int y = 0; y < list.fontMetrics().height() && y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == OperatorColor)
                return true;
    return false;
}

// The image index the icon a row shows stands for: -1 for the blank, -2 for none.
int ShownImage(const TMemberListView& list, int row)
{
    const QIcon icon = list.model()->index(row, 0).data(Qt::DecorationRole).value<QIcon>();
    for (std::size_t i = 0; i < Icons().size(); ++i) {
        // Copies of a QIcon share their cache key, so a match means the row shows this very icon,
        // not just one that looks the same.
        if (icon.cacheKey() == Icons()[i].cacheKey()) {
            return static_cast<int>(i);
        }
    }
    // Any non-null icon outside the set counts as the blank.
    return icon.isNull() ? -2 : -1;
}

// The rows as "caption:image", a * after a selected one; "!" and the shown image where the icon differs,
// "!text=" and the shown text where that differs from the caption.
QString Describe(const TMemberListView& list)
{
    QStringList rows;
    std::vector<int> selected;
    for (int i = 0; i < list.Count(); ++i) {
        QString row = ToQString(list.Caption(i)) + ':' + QString::number(list.ImageIndex(i));
        // A row set to image 1 but showing the blank reads "b:1!-1", so a mismatch fails the
        // comparison and names both values.
        if (ShownImage(list, i) != list.ImageIndex(i)) {
            row += '!' + QString::number(ShownImage(list, i));
        }
        const QString shown = list.model()->index(i, 0).data(Qt::DisplayRole).toString();
        if (shown != ToQString(list.Caption(i)) || shown != list.RowCaption(i)) {
            row += "!text=" + shown;
        }
        if (list.Selected(i)) {
            row += '*';
            selected.push_back(i);
        }
        rows << row;
    }
    // The rows were gathered from the top down, so SelectedRows must return them in ascending
    // order as well.
    if (list.SelectedRows() != selected) {
        rows << QStringLiteral("(SelectedRows differs)");
    }
    return rows.join(' ');
}

// Runs Script on the list, steps separated by blanks:
// "+2=x:1*" inserts x with image 1 at row 2, selected; "-2" deletes row 2; "2=0" gives row 2 image 0;
// "C" clears; "[" and "]" begin and end an update; "S:-1,+0=x:2" splices: removes row 1 and inserts x with
// image 2 before row 0, both rows as they stood before.
void Run(TMemberListView& list, const QString& script)
{
    // Blanks separate the steps, so a caption cannot contain one. Empty parts are skipped, which
    // allows the blank at the end of the shared start script.
    for (const QString& step : script.split(' ', Qt::SkipEmptyParts)) {
        if (step == "C") {
            list.Clear();
        } else if (step == "[") {
            list.BeginUpdate();
        } else if (step == "]") {
            list.EndUpdate();
        } else if (step.startsWith(QStringLiteral("S:"))) {
            std::vector<int> removed;
            std::vector<TMemberRowInsert> added;
            for (const QString& part : step.mid(2).split(',')) {
                // "+0=x:2" becomes "0" and "x:2", and the second part then splits into caption and
                // image. A removal such as "-1" has only the row.
                const QStringList index = part.mid(1).split('=');
                if (part.startsWith('-')) {
                    removed.push_back(index[0].toInt());
                } else {
                    const QStringList item = index[1].split(':');
                    added.push_back({index[0].toInt(), {ToWide(item[0]), item[1].toInt()}});
                }
            }
            // Everything goes over in one call, because the row numbers all refer to the list
            // before the splice.
            list.Splice(removed, added);
        } else if (step.startsWith('+')) {
            const QStringList parts = step.mid(1).split('=');
            const QStringList item = parts[1].split(':');
            // The star is read first and then removed, since toInt would turn "1*" into 0.
            const bool selected = item[1].endsWith('*');
            list.Insert(parts[0].toInt(), ToWide(item[0]), QString(item[1]).remove('*').toInt(), selected);
        } else if (step.startsWith('-')) {
            list.Delete(step.mid(1).toInt());
        } else {
            // What is left has no leading sign: "3=-1" gives row 3 the image -1.
            const QStringList parts = step.split('=');
            list.SetImageIndex(parts[0].toInt(), parts[1].toInt());
        }
    }
}

} // namespace

class MemberListTest : public QObject {
    Q_OBJECT
private slots:
    void ChangesKeepTheOtherRows_data();
    void ChangesKeepTheOtherRows();
    void RefillOfThousandsComesInOneReset();
    void ClicksRightAfterJoinsSelectAndAreReported();
    void PaintAfterBurstShowsRows_data();
    void PaintAfterBurstShowsRows();
};

void MemberListTest::ChangesKeepTheOtherRows_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("expected");
    // Counts the resets over the whole script, the five starting inserts included, so 0 also shows
    // that those went in row by row.
    QTest::addColumn<int>("resets");
    const QString start = "+0=a:0 +1=b:1* +2=c:-1 +3=d:2* +4=e:-1 ";
    QTest::newRow("nothing") << start << "a:0 b:1* c:-1 d:2* e:-1" << 0;
    QTest::newRow("insert first") << start + "+0=x:1"
                                  << "x:1 a:0 b:1* c:-1 d:2* e:-1" << 0;
    QTest::newRow("insert selected between selected") << start + "+2=x:-1*"
                                                      << "a:0 b:1* x:-1* c:-1 d:2* e:-1" << 0;
    QTest::newRow("insert last") << start + "+5=x:2"
                                 << "a:0 b:1* c:-1 d:2* e:-1 x:2" << 0;
    QTest::newRow("delete selected") << start + "-1"
                                     << "a:0 c:-1 d:2* e:-1" << 0;
    QTest::newRow("delete first") << start + "-0"
                                  << "b:1* c:-1 d:2* e:-1" << 0;
    QTest::newRow("delete last") << start + "-4"
                                 << "a:0 b:1* c:-1 d:2*" << 0;
    QTest::newRow("image of selected") << start + "3=-1"
                                       << "a:0 b:1* c:-1 d:-1* e:-1" << 0;
    QTest::newRow("image to operator") << start + "2=0"
                                       << "a:0 b:1* c:0 d:2* e:-1" << 0;
    // An update without a clear must not reset. Row numbers follow each step: after -0 and +0 the
    // rows are y b c d e, so -2 removes c and 3=0 then reaches e.
    QTest::newRow("joins and parts in an update") << start + "[ -0 +0=y:0 -2 3=0 +4=z:-1* ]"
                                                  << "y:0 b:1* d:2* e:0 z:-1*" << 0;
    // Counted in the old rows a b c d e, x goes before a, y before d (row 3), and z at 5, which is
    // the end.
    QTest::newRow("splice moves the selection with its rows") << start + "S:-1,+0=x:1,+3=y:-1,+5=z:0"
                                                              << "x:1 a:0 c:-1 y:-1 d:2* e:-1 z:0" << 0;
    // Row 2 is both removed and used as the insert position, so p and q take the place of c.
    QTest::newRow("splice of inserts at one row keeps their order") << start + "S:-2,+2=p:0,+2=q:1"
                                                                    << "a:0 b:1* p:0 q:1 d:2* e:-1" << 0;
    QTest::newRow("splice of one insert") << start + "S:+2=x:3"
                                          << "a:0 b:1* x:3 c:-1 d:2* e:-1" << 0;
    QTest::newRow("captions of any length and script")
        << start + "S:+1=太郎:0,+3=a_nick_longer_than_fifteen:1 +0=ﾊﾅｺ:-1"
        << "ﾊﾅｺ:-1 a:0 太郎:0 b:1* c:-1 a_nick_longer_than_fifteen:1 d:2* e:-1" << 0;
    QTest::newRow("splice of removals only") << start + "S:-0,-3,-4"
                                             << "b:1* c:-1" << 0;
    // The splice falls between the clear and the end of the update, so it must work on the
    // refilled rows and add no reset of its own.
    QTest::newRow("splice during a refill") << start + "[ C +0=a:0 +1=b:1* +2=c:2* S:-0,+2=z:-1 ]"
                                            << "b:1* z:-1 c:2*" << 1;
    QTest::newRow("clear") << start + "C"
                           << "" << 1;
    QTest::newRow("refill") << start + "[ C +0=b:1 +1=d:2* +2=f:-1* ]"
                            << "b:1 d:2* f:-1*" << 1;
    QTest::newRow("refill changed on the way") << start + "[ C +0=a:0* +1=b:1 +2=c:2* -1 +0=z:-1* 1=1 +3=e:-1* -3 ]"
                                               << "z:-1* a:1* c:2*" << 1;
    // Changes made once the update has ended go row by row again, so the count stays at the
    // refill's one reset.
    QTest::newRow("changes after a refill") << start + "[ C +0=a:0 +1=b:1* ] +0=x:2* -2 1=2"
                                            << "x:2* a:2" << 1;
}

void MemberListTest::ChangesKeepTheOtherRows()
{
    QFETCH(QString, script);
    QFETCH(QString, expected);
    QFETCH(int, resets);
    TMemberListView list(Icons(), nullptr);
    list.show();
    QSignalSpy reset(list.model(), &QAbstractItemModel::modelReset);
    Run(list, script);
    QCOMPARE(Describe(list), expected);
    QCOMPARE(reset.count(), resets);
}

void MemberListTest::RefillOfThousandsComesInOneReset()
{
    TMemberListView list(Icons(), nullptr);
    list.resize(200, 300);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    Run(list, "+0=old:0* +1=older:1");
    // The spies start after the two old rows are in, so they see only the refill.
    QSignalSpy reset(list.model(), &QAbstractItemModel::modelReset);
    QSignalSpy inserted(list.model(), &QAbstractItemModel::rowsInserted);
    constexpr int Members = 5000;
    std::vector<int> wanted;
    list.BeginUpdate();
    list.Clear();
    for (int i = 0; i < Members; ++i) {
        // Selects rows 7, 1007, 2007, 3007 and 4007 and the run 20 to 22, so both single rows and
        // a block must survive.
        const bool selected = i % 1000 == 7 || (i >= 20 && i < 23);
        // The image runs 0, 1, 2, -1 and repeats: row 0 gets the operator icon that the last check
        // looks for, row 4998 gets 2 and row 4999 gets -1.
        list.Insert(i, u"m" + ToWide(QString::number(i)), (i + 1) % 4 - 1, selected);
        if (selected) {
            wanted.push_back(i);
        }
    }
    // Count and Selected must already answer for the new rows while the update is still open.
    QCOMPARE(list.Count(), Members);
    QVERIFY(list.Selected(1007));
    QVERIFY(!list.Selected(1008));
    list.EndUpdate();
    QCOMPARE(reset.count(), 1);
    QCOMPARE(inserted.count(), 0);
    QCOMPARE(list.SelectedRows(), wanted);
    QCOMPARE(list.RowCaption(4999), QStringLiteral("m4999"));
    QCOMPARE(list.ImageIndex(4999), -1);
    QCOMPARE(ShownImage(list, 4999), -1);
    QCOMPARE(ShownImage(list, 4998), 2);
    QVERIFY(FirstRowShowsItsIcon(list));
}

// A click that comes while the layout is held back, as during a flood of joins, selects the row it is on.
void MemberListTest::ClicksRightAfterJoinsSelectAndAreReported()
{
    TMemberListView list(Icons(), nullptr);
    list.resize(200, 300);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    list.doItemsLayout(); // a layout just now holds the next ones back
    Run(list, "+0=a:0 +1=b:1 +2=c:-1");
    int reports = 0;
    list.OnSelectionChange = [&reports, &list](IMemberListView* sender) {
        QVERIFY(sender == &list);
        ++reports;
    };
    const int rowHeight = list.sizeHintForRow(0);
    auto click = [&list, rowHeight](int row, Qt::KeyboardModifiers modifiers) {
        // Aims at the middle of the row, taking all rows to be as high as row 0 and the list to be
        // unscrolled: with a height of 20, row 2 is clicked at y = 50.
        QTest::mouseClick(list.viewport(), Qt::LeftButton, modifiers, QPoint(40, row * rowHeight + rowHeight / 2));
    };
    click(0, {});
    click(2, Qt::ControlModifier);
    QCOMPARE(list.SelectedRows(), std::vector<int>({0, 2}));
    // A lower bound, as one click may report more than once.
    QVERIFY(reports >= 2);
    const int before = reports;
    list.Delete(0); // a selected row that goes takes its selection with it
    // The second selected row moves up from 2 to 1 and stays selected.
    QCOMPARE(list.SelectedRows(), std::vector<int>({1}));
    QVERIFY(reports > before);
}

void MemberListTest::PaintAfterBurstShowsRows_data()
{
    QTest::addColumn<int>("parts");
    QTest::addColumn<int>("joins");
    QTest::newRow("joins") << 0 << 200;
    QTest::newRow("parts") << 20 << 0;
}

void MemberListTest::PaintAfterBurstShowsRows()
{
    QFETCH(int, parts);
    QFETCH(int, joins);
    QWidget window; // the focus stays in the input, as in the main window
    auto* layout = new QHBoxLayout(&window);
    auto* input = new QLineEdit;
    layout->addWidget(input);
    // Created without a parent; adding it to the layout makes the window its owner, so it is not
    // deleted here.
    auto* list = new TMemberListView(Icons(), nullptr);
    layout->addWidget(list);
    window.resize(400, 300);
    window.show();
    input->setFocus();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    for (int i = 0; i < 50; ++i) {
        // Each row has the operator image, so the colour is found whichever row ends up first.
        list->Insert(i, u"member" + std::u16string(1, static_cast<char16_t>(u'a' + i % 26)), 0, false);
    }
    // Runs the event loop so that work pending from these inserts can finish before the burst
    // starts.
    QTest::qWait(150);
    list->doItemsLayout(); // the layout a flood's first line gets; the next ones wait for it
    // No events are processed from here to the paint, so the list gets no timer or paint event in
    // between.
    for (int i = 0; i < parts; ++i) {
        list->Delete(0);
    }
    for (int i = 0; i < joins; ++i) {
        list->Insert(0, u"joined" + std::u16string(1, static_cast<char16_t>(u'a' + i % 26)), 0, false);
    }
    QVERIFY(FirstRowShowsItsIcon(*list));
    QVERIFY(!list->visualRect(list->model()->index(0, 0)).isEmpty());
}

QTEST_MAIN(MemberListTest)
#include "MemberListTest.moc"
