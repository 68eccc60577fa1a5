// The member list during a flood: a paint that comes while its held-back layout waits shows the rows.
#include "shell/FMainMemberList.h"

#include <QHBoxLayout>
#include <QImage>
#include <QLineEdit>
#include <QPixmap>
#include <QTest>

using namespace ombrel;

namespace {

const QColor OperatorColor(0xd0, 0x30, 0x30);

QIcon Solid(const QColor& color)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(color);
    return QIcon(pixmap);
}

// Whether the viewport, painted now, shows an operator's icon in its first row.
bool FirstRowShowsItsIcon(TMemberListView& list)
{
    const QImage image = list.viewport()->grab().toImage();
    for (int y = 0; y < list.fontMetrics().height() && y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == OperatorColor)
                return true;
    return false;
}

} // namespace

class MemberListTest : public QObject {
    Q_OBJECT
private slots:
    void PaintAfterBurstShowsRows_data();
    void PaintAfterBurstShowsRows();
};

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
    auto* list = new TMemberListView({Solid(OperatorColor), Solid(Qt::yellow), Solid(Qt::green)}, nullptr);
    layout->addWidget(list);
    window.resize(400, 300);
    window.show();
    input->setFocus();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    for (int i = 0; i < 50; ++i) {
        list->Insert(i, u"member" + std::u16string(1, static_cast<char16_t>(u'a' + i % 26)), 0, false);
    }
    QTest::qWait(150);
    list->doItemsLayout(); // the layout a flood's first line gets; the next ones wait for it
    for (int i = 0; i < parts; ++i) {
        list->Delete(0);
    }
    for (int i = 0; i < joins; ++i) {
        list->Insert(0, u"joined" + std::u16string(1, static_cast<char16_t>(u'a' + i % 26)), 0, false);
    }
    QVERIFY(FirstRowShowsItsIcon(*list));
    QVERIFY(!list->visualItemRect(list->item(0)).isEmpty());
}

QTEST_MAIN(MemberListTest)
#include "MemberListTest.moc"
