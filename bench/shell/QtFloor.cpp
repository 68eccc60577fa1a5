// qtfloor: the least a Qt 6 Widgets window needs to show the desktop bench's everyday session. One channel
// view (a QPlainTextEdit or a QListView holding 50 lines: time stamp, coloured nick, bold and colour codes), a member
// list, a tab bar, a menu bar and an input line, at the size and in the fonts of the desktop program's window. It
// speaks just enough IRC for the bench's scripted server: registers, joins the channel, answers PING, shows
// PRIVMSG lines (UTF-8 or ISO-2022-JP), lists the NAMES. Its resident set is the floor for any Qt 6 program.
//
// qtfloor --port N [--size WxH] [--no-bold] [--latin] [--list]
//   --no-bold  bold codes are drawn in the regular face
//   --latin    a Latin face for the view and ASCII texts around it; every non-ASCII character is shown as '?'
//   --list     the view is a QListView whose delegate draws each line's runs, in place of the QPlainTextEdit

#include <QApplication>
#include <QHBoxLayout>
#include <QIconEngine>
#include <QLabel>
#include <QListView>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProxyStyle>
#include <QScrollBar>
#include <QSocketNotifier>
#include <QStringListModel>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTime>
#include <QVBoxLayout>
#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <iconv.h>
#include <netinet/in.h>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

// Runs a minimal IRC client in one window, driven by the Qt event loop. After the window is shown,
// a socket notifier calls Receive, which cuts the incoming bytes into lines and gives them to
// HandleLine; that answers the server, collects names or formats a message. The messages of one
// read are then put into the view together by Show. Text styling travels inside the line as
// control codes until SplitRuns turns it into runs, which both kinds of view draw. The number here
// caps the lines kept in either view.
constexpr int LineLimit = 50;

// Port 0 means that no port was given, which ParseOptions refuses.
struct TOptions {
    int Port = 0;
    QSize Size{1120, 700};
    bool Bold = true;
    bool Latin = false;
    bool List = false;
};

bool ParseOptions(int argc, char** argv, TOptions& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // An option at the end of the command line gets an empty value: atoi then yields port 0
        // and sscanf matches nothing, so both end in a refusal.
        const char* value = i + 1 < argc ? argv[i + 1] : "";
        // A valid --size makes its own condition false, since sscanf has stored both numbers by
        // then; it falls through to the last test, which lets it pass and refuses unknown
        // arguments.
        if (arg == "--port")
            options.Port = std::atoi(value);
        else if (arg == "--size" && std::sscanf(value, "%dx%d", &options.Size.rwidth(), &options.Size.rheight()) != 2)
            return false;
        else if (arg == "--no-bold")
            options.Bold = false;
        else if (arg == "--latin")
            options.Latin = true;
        else if (arg == "--list")
            options.List = true;
        else if (arg != "--size")
            return false;
        // Steps over the value of the two options that have one.
        i += arg == "--port" || arg == "--size" ? 1 : 0;
    }
    // Covers a missing --port as well as a zero, negative or unreadable number.
    return options.Port > 0;
}

int ConnectLoopback(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        std::perror("qtfloor: connect");
        std::exit(1);
    }
    return fd;
}

void SendLine(int fd, const std::string& line)
{
    const std::string data = line + "\r\n";
    for (std::size_t sent = 0; sent < data.size();) {
        // A send may take part of the data, so the rest is offered again. With MSG_NOSIGNAL a
        // closed connection is reported as an error instead of a signal.
        const ssize_t n = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            std::exit(1);
        sent += static_cast<std::size_t>(n);
    }
}

// ISO-2022-JP when the text switches character sets (an ESC), UTF-8 otherwise.
QString DecodeText(iconv_t jis, std::string_view bytes)
{
    if (bytes.find('\x1b') == std::string_view::npos)
        return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    std::string in(bytes);
    // Two bytes of a Japanese character become three in UTF-8, so twice the input is enough: ten
    // such characters with their two three-byte escapes are 26 bytes, which gives room for 68
    // where 30 are needed.
    std::string out(in.size() * 2 + 16, '\0');
    char* from = in.data();
    char* to = out.data();
    std::size_t fromLeft = in.size();
    std::size_t toLeft = out.size();
    // The descriptor is shared by all messages. This call puts it back to its initial state, so a
    // message that ended in a Japanese character set does not affect the next one.
    iconv(jis, nullptr, nullptr, nullptr, nullptr);
    // Conversion stops at a byte sequence it can't convert; what was written up to there is kept
    // and shown.
    iconv(jis, &from, &fromLeft, &to, &toLeft);
    return QString::fromUtf8(out.data(), static_cast<qsizetype>(to - out.data()));
}

// An index into CodeColours, where 12 is the blue (0, 0, 252).
constexpr int NickColour = 12;
const std::array<QColor, 16> CodeColours = {
    QColor(255, 255, 255), QColor(0, 0, 0),     QColor(0, 0, 127),     QColor(0, 147, 0),
    QColor(255, 0, 0),     QColor(127, 0, 0),   QColor(156, 0, 156),   QColor(252, 127, 0),
    QColor(255, 255, 0),   QColor(0, 252, 0),   QColor(0, 147, 147),   QColor(0, 255, 255),
    QColor(0, 0, 252),     QColor(255, 0, 255), QColor(127, 127, 127), QColor(210, 210, 210)};

// A stretch of text in one style. Colour -1 stands for the view's own text colour.
struct TRun {
    QString Text;
    bool Bold = false;
    int Colour = -1;
};

// Bold (^B), colour (^C with a foreground number), reset (^O); other codes are dropped.
std::vector<TRun> SplitRuns(const QString& line, bool bold)
{
    // There is one empty run from the start, so back() is valid even when the line is empty or
    // begins with a code.
    std::vector<TRun> runs(1);
    for (qsizetype i = 0; i < line.size(); ++i) {
        const char16_t c = line[i].unicode();
        if (c >= 0x20) {
            runs.back().Text.append(line[i]);
            continue;
        }
        // The new run inherits the current style and the code then changes part of it. Codes in a
        // row leave runs with empty text, which draw nothing.
        TRun next{{}, runs.back().Bold, runs.back().Colour};
        // With bold switched off the code falls through the other cases and is dropped from the
        // text without effect.
        if (c == 0x02 && bold) {
            next.Bold = !next.Bold;
        } else if (c == 0x0f) {
            next = {};
        } else if (c == 0x03) {
            // A colour code without a number returns to the default colour.
            next.Colour = -1;
            // At most two digits are taken, and max lifts the starting -1 to 0: "12" gives 1, then
            // 1 * 10 + 2 = 12. A third digit stays in the text.
            for (int digits = 0; digits < 2 && i + 1 < line.size() && line[i + 1].isDigit(); ++digits)
                next.Colour = std::max(next.Colour, 0) * 10 + line[++i].digitValue();
        }
        runs.push_back(std::move(next));
    }
    return runs;
}

QColor RunColour(const TRun& run, const QColor& plain)
{
    // Two digits reach up to 99, so the number is wrapped into the 16 entries: 99 becomes 3.
    return run.Colour < 0 ? plain : CodeColours[static_cast<std::size_t>(run.Colour % 16)];
}

// The list view's lines: each row's runs drawn one after the other on one line.
class TLineDelegate : public QStyledItemDelegate {
public:
    TLineDelegate(bool bold, QObject* parent) : QStyledItemDelegate(parent), FBold(bold) {}
    // Draws the text alone and does not call the base class, so a selected row looks like the
    // others.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QFont font = option.font;
        int x = option.rect.left() + 2;
        for (const TRun& run : SplitRuns(index.data().toString(), FBold)) {
            font.setBold(run.Bold);
            // Measured after the weight is set, because bold text is wider and the next run starts
            // where this one ends.
            const QFontMetrics metrics(font);
            painter->setFont(font);
            painter->setPen(RunColour(run, option.palette.text().color()));
            // drawText takes the baseline, hence the ascent. The extra pixel is the upper half of
            // the two that sizeHint adds to the row.
            painter->drawText(x, option.rect.top() + metrics.ascent() + 1, run.Text);
            x += metrics.horizontalAdvance(run.Text);
        }
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        return {option.rect.width(), option.fontMetrics.height() + 2};
    }

private:
    bool FBold;
};

// A menu bar makes its overflow button at once and asks the style for its image, which is a file in Qt's
// resources: reading it loads every image-format plug-in. The image is asked for when first drawn instead.
class TFirstDrawIcon : public QIconEngine {
public:
    TFirstDrawIcon(QStyle* style, QStyle::StandardPixmap kind) : FStyle(style), FKind(kind) {}
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        // The icon may outlive the style; FStyle is null then and nothing is drawn.
        if (FStyle)
            FStyle->standardIcon(FKind).paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QIconEngine* clone() const override { return new TFirstDrawIcon(*this); }

private:
    QPointer<QStyle> FStyle;
    QStyle::StandardPixmap FKind;
};

class TFloorStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    QIcon standardIcon(StandardPixmap kind, const QStyleOption* option, const QWidget* widget) const override
    {
        // The engine gets the base style, not this one. Asking this style again while painting
        // would return another deferred icon, whose painting would ask again without end.
        if (kind == SP_ToolBarHorizontalExtensionButton || kind == SP_ToolBarVerticalExtensionButton)
            return QIcon(new TFirstDrawIcon(baseStyle(), kind));
        return QProxyStyle::standardIcon(kind, option, widget);
    }
};

class TFloorWindow {
public:
    explicit TFloorWindow(const TOptions& options);
    void Connect(int port);

private:
    QString Text(const char* japanese, const char* latin) const
    {
        return FOptions.Latin ? QString::fromLatin1(latin) : QString::fromUtf8(japanese);
    }
    void Receive();
    void HandleLine(std::string_view line);
    void Show(const QStringList& lines);

    TOptions FOptions;
    QWidget FWindow;
    // The view is either FText or FList and the other stays null, which is what Show tests. The
    // widgets behind these pointers are children of FWindow, which deletes them.
    QPlainTextEdit* FText = nullptr;
    QListView* FList = nullptr;
    QStringListModel FLines;
    // Messages of the current read, filled by HandleLine and emptied by Receive once they are
    // shown.
    QStringList FReceived;
    QListView* FMembers = nullptr;
    QStringListModel FMemberModel;
    // Names gathered over several 353 replies until 366 ends the list.
    QStringList FNames;
    QLabel* FMemberCount = nullptr;
    QSocketNotifier* FNotifier = nullptr;
    // Opened once and used for every message that contains an escape.
    iconv_t FJis = iconv_open("UTF-8", "ISO-2022-JP-2");
    int FSocket = -1;
    // Bytes received but not yet handled; between reads this is at most the start of an unfinished
    // line.
    std::string FBuffer;
};

TFloorWindow::TFloorWindow(const TOptions& options) : FOptions(options)
{
    auto* menus = new QMenuBar(&FWindow);
    for (const auto& [japanese, latin] : {std::pair{"接続(&C)", "&Connect"},
                                          {"チャンネル(&H)", "C&hannel"},
                                          {"表示(&V)", "&View"},
                                          {"設定(&O)", "&Options"},
                                          {"ヘルプ", "Help"}})
        menus->addMenu(Text(japanese, latin));
    auto* tabs = new QTabBar(&FWindow);
    tabs->addTab(Text("サーバー", "Server"));
    tabs->addTab(QStringLiteral("#flood"));
    tabs->addTab(Text("新しいチャンネル", "New channel"));
    tabs->setCurrentIndex(1);
    tabs->setExpanding(false);

    QAbstractScrollArea* view = nullptr;
    if (FOptions.List) {
        view = FList = new QListView(&FWindow);
        FList->setModel(&FLines);
        FList->setItemDelegate(new TLineDelegate(FOptions.Bold, FList));
        // Lets the view take one row's size for all rows instead of asking the delegate for each.
        FList->setUniformItemSizes(true);
    } else {
        view = FText = new QPlainTextEdit(&FWindow);
        FText->setReadOnly(true);
        // Without this the editor would keep an undo history of the inserted lines.
        FText->setUndoRedoEnabled(false);
        // The editor drops its oldest lines by itself; for the list view Show has to do it.
        FText->setMaximumBlockCount(LineLimit);
    }
    // A bar that is there from the start does not change the text width when the view fills up.
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    view->setFont(QFont(FOptions.Latin ? QStringLiteral("DejaVu Sans") : QStringLiteral("Noto Sans CJK JP"), 10));
    auto* input = new QPlainTextEdit(&FWindow);
    input->setPlaceholderText(Text("発言はここに入力してEnterを押してください。", "Type here and press Enter."));
    // One line of text plus ten pixels for frame and margins.
    input->setFixedHeight(input->fontMetrics().height() + 10);
    input->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FMemberCount = new QLabel(&FWindow);
    FMembers = new QListView(&FWindow);
    FMembers->setModel(&FMemberModel);
    FMembers->setFixedWidth(160);

    auto* talk = new QVBoxLayout;
    talk->addWidget(view);
    talk->addWidget(input);
    auto* side = new QVBoxLayout;
    side->addWidget(FMemberCount);
    side->addWidget(FMembers);
    auto* panes = new QHBoxLayout;
    panes->addLayout(talk);
    panes->addLayout(side);
    auto* window = new QVBoxLayout(&FWindow);
    window->setContentsMargins(0, 0, 0, 0);
    window->setMenuBar(menus);
    window->addWidget(tabs);
    window->addLayout(panes);
    FWindow.resize(FOptions.Size);
    FWindow.show();
}

void TFloorWindow::Connect(int port)
{
    // Connecting blocks, and a failure ends the program, so the lines below have a working socket.
    FSocket = ConnectLoopback(port);
    SendLine(FSocket, "NICK taro");
    SendLine(FSocket, "USER taro 0 * :Taro");
    FNotifier = new QSocketNotifier(FSocket, QSocketNotifier::Read, &FWindow);
    QObject::connect(FNotifier, &QSocketNotifier::activated, [this] { Receive(); });
}

void TFloorWindow::Receive()
{
    char data[65536];
    // One read per notification. If more than the buffer holds is waiting, the notifier fires
    // again.
    const ssize_t n = recv(FSocket, data, sizeof data, 0);
    // Zero means the server closed the connection, a negative value is an error; both end the
    // program normally.
    if (n <= 0) {
        QApplication::quit();
        return;
    }
    FBuffer.append(data, static_cast<std::size_t>(n));
    std::size_t from = 0;
    for (std::size_t at = FBuffer.find("\r\n"); at != std::string::npos; at = FBuffer.find("\r\n", from)) {
        // The line is a view into FBuffer and is valid until the erase below, so HandleLine has to
        // copy what it keeps.
        HandleLine(std::string_view(FBuffer).substr(from, at - from));
        from = at + 2;
    }
    // An unfinished line waits for the next read: of "PING :a\r\nPRI" the first 9 bytes go and
    // "PRI" stays.
    FBuffer.erase(0, from);
    Show(FReceived);
    FReceived.clear();
}

void TFloorWindow::HandleLine(std::string_view line)
{
    std::string_view nick;
    if (line.starts_with(':')) {
        const std::size_t space = line.find(' ');
        // For ":nick1!user@host PRIVMSG" the '!' is at 6, so 5 characters after the colon are the
        // nick. A server prefix has no '!' before the space and is taken whole.
        nick = line.substr(1, std::min(line.find('!'), space) - 1);
        // Without a space, npos + 1 wraps to 0 and nothing is removed; the line still begins with
        // ':' and matches no command below.
        line.remove_prefix(std::min(space + 1, line.size()));
    }
    const std::size_t space = line.find(' ');
    const std::string_view command = line.substr(0, space);
    const std::string_view params = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
    // The last parameter begins at the first " :", or right at the start when it is the sole one.
    // Without either it is empty.
    const std::size_t colon = params.find(" :");
    const std::string_view trailing = params.starts_with(':')           ? params.substr(1)
                                      : colon == std::string_view::npos ? ""
                                                                        : params.substr(colon + 2);
    if (command == "PING") {
        // The parameters go back unchanged, their colon included.
        SendLine(FSocket, "PONG " + std::string(params));
    } else if (command == "376" || command == "422") {
        // 376 ends the message of the day and 422 says there is none. Either one means
        // registration is complete, so joining is possible.
        SendLine(FSocket, "JOIN #flood");
    } else if (command == "353") {
        for (const QString& name : QString::fromUtf8(trailing.data(), trailing.size()).split(QLatin1Char(' ')))
            FNames.append(name);
    } else if (command == "366") {
        // Compares without a leading character that is not a letter, so "@bob" sorts as "bob",
        // after "alice".
        std::sort(FNames.begin(), FNames.end(), [](const QString& a, const QString& b) {
            return QStringView(a).mid(a.front().isLetter() ? 0 : 1) < QStringView(b).mid(b.front().isLetter() ? 0 : 1);
        });
        FMemberModel.setStringList(FNames);
        FMemberCount->setText(Text("メンバー %1人", "Members: %1").arg(FNames.size()));
    } else if (command == "PRIVMSG") {
        QString text = DecodeText(FJis, trailing);
        if (FOptions.Latin)
            std::replace_if(
                text.begin(), text.end(), [](QChar c) { return c.unicode() > 0x7e; }, QLatin1Char('?'));
        // Two digits after the first ^C colour the nick and a bare ^C ends the colour. The space
        // behind it is needed: a message beginning with "42" would otherwise be read as a colour
        // number.
        FReceived.append(QTime::currentTime().toString(QStringLiteral("HH:mm")) + QChar(3) +
                         QString::number(NickColour) + QLatin1Char('<') + QString::fromUtf8(nick.data(), nick.size()) +
                         QLatin1Char('>') + QChar(3) + QLatin1Char(' ') + text);
    }
}

// What one read brings goes into the view as one change.
void TFloorWindow::Show(const QStringList& lines)
{
    // A read with no messages leaves the view and its scroll position alone.
    if (lines.isEmpty())
        return;
    if (FList != nullptr) {
        const int row = FLines.rowCount();
        FLines.insertRows(row, static_cast<int>(lines.size()));
        for (int i = 0; i < lines.size(); ++i)
            FLines.setData(FLines.index(row + i), lines[i]);
        // With 50 lines shown and 3 added, the 3 oldest go; at 20 rows the difference is negative
        // and max makes it 0.
        FLines.removeRows(0, std::max(0, FLines.rowCount() - LineLimit));
        FList->scrollToBottom();
        return;
    }
    QTextCursor end(FText->document());
    // Groups the insertions, so the document is laid out once per read and not once per run.
    end.beginEditBlock();
    end.movePosition(QTextCursor::End);
    for (const QString& line : lines) {
        // A new document already has one empty block, which takes the first line. Later lines need
        // a block of their own.
        if (!FText->document()->firstBlock().text().isEmpty())
            end.insertBlock();
        for (const TRun& run : SplitRuns(line, FOptions.Bold)) {
            QTextCharFormat format;
            format.setFontWeight(run.Bold ? QFont::Bold : QFont::Normal);
            // Left unset for the default colour, so the editor's own text colour applies; the
            // empty fallback is therefore not used.
            if (run.Colour >= 0)
                format.setForeground(RunColour(run, {}));
            end.insertText(run.Text, format);
        }
    }
    end.endEditBlock();
    FText->verticalScrollBar()->setValue(FText->verticalScrollBar()->maximum());
}

} // namespace

int main(int argc, char** argv)
{
    // Comes before ParseOptions because it removes the arguments Qt itself understands from argc
    // and argv.
    QApplication app(argc, argv);
    // Has to be in place before the window is built, since the menu bar asks for its icon on
    // creation. The proxy wraps a style of the same name as the one Qt chose.
    QApplication::setStyle(new TFloorStyle(QApplication::style()->name()));
    TOptions options;
    if (!ParseOptions(argc, argv, options)) {
        std::fputs("usage: qtfloor --port N [--size WxH] [--no-bold] [--latin] [--list]\n", stderr);
        // Status 2 marks wrong usage; a failed connection or send exits with 1.
        return 2;
    }
    TFloorWindow window(options);
    window.Connect(options.Port);
    return app.exec();
}
