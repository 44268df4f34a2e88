#include "emulator/gui/emulator_window.h"

#include "emulator/gui/response_view.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <iterator>
#include <atomic>
#include <deque>
#include <mutex>

namespace zuv::emu {

namespace {
constexpr int kCodecs = 2;
constexpr int kRegisters = 128;
constexpr int kUnitLinesKept = 300;
constexpr int kFrameIntervalMs = 16; // about one screen refresh
constexpr int kUnwritten = -1;
constexpr int kPayloadBytesShown = 4; // address, command, register address
constexpr int kCounterPairsPerRow = 3;
constexpr int kCounterPairGap = 18;
// The room of a counter's value: ten digits, more than ten days of bytes at the line's full
// rate (11520 bytes a second). A larger value is shown shortened to the same room (CounterText),
// its exact figure in the tooltip; so no value ever widens its column.
constexpr int kCounterDigits = 10;
constexpr std::uint64_t kCounterExactLimit = 9'999'999'999ULL;
// The size the window asks for, when the screen has room for it, and what is left around it
// for a window manager's frame and title bar.
constexpr QSize kPreferredSize{1100, 640};
constexpr int kFrameAllowance = 16;

// A counter's value as shown: exact up to ten digits, else in thousands, millions, ... with one
// decimal, which never takes more room than ten digits.
QString CounterText(std::uint64_t Value)
{
    if (Value <= kCounterExactLimit)
        return QString::number(Value);
    static constexpr const char* kUnits[] = {"k", "M", "G", "T", "P", "E"};
    double scaled = static_cast<double>(Value);
    int unit = -1;
    while (scaled >= 1000.0 && unit + 1 < static_cast<int>(std::size(kUnits))) {
        scaled /= 1000.0;
        ++unit;
    }
    return QString::number(scaled, 'f', 1) + QLatin1Char(' ') + QLatin1String(kUnits[unit]);
}

// A unit line as the window shows it: a frame's payload beyond its first bytes (address,
// command, register address) is left out, its length said instead, so that the effect after
// "=>" stays in sight. The full line is what --log prints.
QString CompactUnitLine(const QString& Line)
{
    static const QString kFrame = QStringLiteral("frame ");
    static const QString kArrow = QStringLiteral(" => ");
    const qsizetype arrow = Line.indexOf(kArrow);
    if (!Line.startsWith(kFrame) || arrow < 0)
        return Line;
    const QString payload = Line.mid(kFrame.size(), arrow - kFrame.size());
    const QStringList bytes = payload.section(QStringLiteral(" ..."), 0, 0).split(' ', Qt::SkipEmptyParts);
    if (bytes.size() <= kPayloadBytesShown && !payload.contains(QStringLiteral(" ...")))
        return Line;
    // The log's own form for long payloads ends in "... (<len> bytes)".
    QString length = QString::number(bytes.size());
    const qsizetype open = payload.lastIndexOf('(');
    if (payload.contains(QStringLiteral(" ...")) && open >= 0)
        length = payload.mid(open + 1).section(' ', 0, 0);
    return kFrame + bytes.mid(0, kPayloadBytesShown).join(' ') + QStringLiteral(" \u2026 (") + length +
           QStringLiteral(" bytes)") + Line.mid(arrow);
}

QTableWidget* MakeCodecTable(int Codec)
{
    auto* t = new QTableWidget(0, 2);
    t->setObjectName(QString("codec%1").arg(Codec));
    t->setHorizontalHeaderLabels({"Reg", "Value"});
    t->verticalHeader()->setVisible(false);
    t->horizontalHeader()->setStretchLastSection(true);
    t->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionMode(QAbstractItemView::NoSelection);
    t->verticalHeader()->setDefaultSectionSize(t->fontMetrics().height() + 4);
    return t;
}
} // namespace

// Everything a setter may touch, guarded by one lock; the widgets are touched only by Flush on
// the window's own thread.
struct EmulatorWindow::Impl {
    std::mutex Lock;
    QString PortText;
    Q24Coeffs Running;
    bool Muted = false;
    std::array<std::array<int, kRegisters>, kCodecs> Registers{};
    std::array<bool, kCodecs> RegistersDirty{};
    std::vector<std::pair<QString, std::uint64_t>> Counters;
    std::deque<QString> NewUnitLines;
    bool PortDirty = false, CountersDirty = false;
    std::atomic<bool> FlushScheduled{false};

    QTimer* Frame = nullptr;
    QLabel* Header = nullptr;
    QLabel* MuteLabel = nullptr;
    QCheckBox* Sound = nullptr;
    QLabel* SoundState = nullptr;
    ResponseView* Response = nullptr;
    std::array<QTableWidget*, kCodecs> CodecTables{};
    QWidget* Page = nullptr;
    QWidget* CountersBox = nullptr;
    int CounterPairWidth = 0;  // one name and its value, the gap before it included
    int CounterColumns = 0;    // pairs a row as the grid is laid out now
    QGridLayout* CountersGrid = nullptr;
    std::vector<QString> CounterNames;   // the names the grid holds, in order
    std::vector<QLabel*> CounterLabels;  // one per name
    std::vector<QLabel*> CounterValues;  // one per name
    QPlainTextEdit* Units = nullptr;
};

QIcon EmulatorIcon()
{
    QIcon builtIn;
    for (const int size : {16, 32, 64, 128})
        builtIn.addFile(QStringLiteral(":/zuv-emulator/%1x%1/zuv-emulator.png").arg(size), QSize(size, size));
    return QIcon::fromTheme(QString::fromLatin1(kEmulatorAppId), builtIn);
}

EmulatorWindow::EmulatorWindow(QWidget* parent) : QWidget(parent), FImpl(std::make_unique<Impl>())
{
    setWindowIcon(EmulatorIcon());
    for (auto& regs : FImpl->Registers)
        regs.fill(kUnwritten);
    setWindowTitle("ZUV emulator");

    FImpl->Frame = new QTimer(this);
    FImpl->Frame->setSingleShot(true);
    FImpl->Frame->setInterval(kFrameIntervalMs);
    connect(FImpl->Frame, &QTimer::timeout, this, [this] { Flush(); });

    FImpl->Header = new QLabel("ZUV audio processor emulator");
    FImpl->Header->setObjectName("header");
    QFont headerFont = FImpl->Header->font();
    headerFont.setBold(true);
    FImpl->Header->setFont(headerFont);

    FImpl->MuteLabel = new QLabel;
    FImpl->MuteLabel->setObjectName("mute");
    FImpl->MuteLabel->setAlignment(Qt::AlignCenter);
    FImpl->MuteLabel->setMinimumWidth(90);

    FImpl->Response = new ResponseView;

    // The sound on a row of its own beside the mute state, so that its text moves nothing else:
    // the switch (Alt+S), then what came of it.
    FImpl->Sound = new QCheckBox(QStringLiteral("&Sound"));
    FImpl->Sound->setObjectName("sound");
    connect(FImpl->Sound, &QCheckBox::clicked, this, [this](bool On) { emit SoundSwitched(On); });
    FImpl->SoundState = new QLabel;
    FImpl->SoundState->setObjectName("soundState");
    FImpl->SoundState->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* soundRow = new QHBoxLayout;
    soundRow->addWidget(FImpl->Sound);
    soundRow->addWidget(FImpl->SoundState, 1);
    soundRow->addWidget(FImpl->MuteLabel);


    auto* left = new QVBoxLayout;
    left->addWidget(FImpl->Header);
    left->addLayout(soundRow);
    left->addWidget(FImpl->Response, 1);

    // The counters under both halves: names and values in columns of fixed width, so that a
    // growing count moves nothing.
    FImpl->CountersBox = new QWidget;
    FImpl->CountersBox->setObjectName("counters");
    FImpl->CountersGrid = new QGridLayout(FImpl->CountersBox);
    FImpl->CountersGrid->setContentsMargins(0, 0, 0, 0);
    FImpl->CountersGrid->setHorizontalSpacing(6);
    FImpl->CountersGrid->setVerticalSpacing(1);

    auto* right = new QGridLayout;
    for (int c = 0; c < kCodecs; ++c) {
        right->addWidget(new QLabel(QString("Codec %1").arg(c)), 0, c);
        FImpl->CodecTables[c] = MakeCodecTable(c);
        right->addWidget(FImpl->CodecTables[c], 1, c);
    }
    right->addWidget(new QLabel("Decoded units"), 2, 0, 1, kCodecs);
    FImpl->Units = new QPlainTextEdit;
    FImpl->Units->setObjectName("units");
    FImpl->Units->setReadOnly(true);
    FImpl->Units->setMaximumBlockCount(kUnitLinesKept);
    // Long effects (a slot's five coefficients) wrap rather than run out of sight.
    FImpl->Units->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    FImpl->Units->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    QFont unitFont("monospace");
    unitFont.setStyleHint(QFont::Monospace);
    unitFont.setPointSizeF(FImpl->Units->font().pointSizeF() * 0.9);
    FImpl->Units->setFont(unitFont);
    right->addWidget(FImpl->Units, 3, 0, 1, kCodecs);
    right->setRowStretch(1, 3);
    right->setRowStretch(3, 2);

    // The halves share the width evenly whatever their contents ask for.
    auto* halves = new QHBoxLayout;
    halves->addLayout(left, 1);
    halves->addLayout(right, 1);
    // Everything on one page inside a scroll area: on a screen too small for even the least the
    // contents need, the window still fits the screen and the rest is a scroll away.
    FImpl->Page = new QWidget;
    FImpl->Page->setObjectName("page");
    auto* page = new QVBoxLayout(FImpl->Page);
    page->addLayout(halves, 1);
    page->addWidget(FImpl->CountersBox, 0, Qt::AlignLeft);
    FImpl->Page->installEventFilter(this);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(FImpl->Page);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    // The header may wrap rather than hold the window wide.
    // The header never holds the window wide (a narrow window cuts it; the title bar and its
    // tooltip say it whole) and never wraps, which would make the page's height depend on
    // its width.
    FImpl->Header->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    resize(kPreferredSize);
    ApplyMute(false);
    SetSound(false, QStringLiteral("default"));
}

EmulatorWindow::~EmulatorWindow() = default;

void EmulatorWindow::showEvent(QShowEvent* Event)
{
    if (!FFitted) {
        FFitted = true;
        FitToScreen();
    }
    QWidget::showEvent(Event);
}

// The preferred size where the screen has room for it, else as much as the screen's free area
// holds (its frame included), never below what the contents need; placed inside that area.
// Nothing is remembered from one run to the next.
void EmulatorWindow::FitToScreen()
{
    const QScreen* where = screen();
    if (!where)
        return;
    const QRect area = where->availableGeometry();
    // The frame is not known before the window manager has framed the window: a margin for it.
    const QSize frame = frameGeometry().size() - geometry().size();
    const QSize room = (area.size() - frame.expandedTo(QSize(kFrameAllowance, 2 * kFrameAllowance))).expandedTo({1, 1});
    const QSize size = kPreferredSize.boundedTo(room).expandedTo(minimumSizeHint());
    resize(size);
    QRect placed(QPoint(), size);
    placed.moveCenter(area.center());
    move(std::max(placed.left(), area.left()), std::max(placed.top(), area.top()));
}

void EmulatorWindow::ScheduleFlush()
{
    // Callable from any thread: the timer is started on the window's thread.
    if (!FImpl->FlushScheduled.exchange(true))
        QMetaObject::invokeMethod(this, [this] { FImpl->Frame->start(); }, Qt::QueuedConnection);
}

void EmulatorWindow::SetPortText(const QString& Text)
{
    {
        std::lock_guard lock(FImpl->Lock);
        FImpl->PortText = Text;
        FImpl->PortDirty = true;
    }
    ScheduleFlush();
}

void EmulatorWindow::SetRunningSlot(const Q24Coeffs& Coeffs)
{
    {
        std::lock_guard lock(FImpl->Lock);
        FImpl->Running = Coeffs;
    }
    ScheduleFlush();
}

void EmulatorWindow::SetMuted(bool Muted)
{
    {
        std::lock_guard lock(FImpl->Lock);
        FImpl->Muted = Muted;
    }
    ScheduleFlush();
}

void EmulatorWindow::SetCodecRegister(int Codec, int Reg, int Value)
{
    if (Codec < 0 || Codec >= kCodecs || Reg < 0 || Reg >= kRegisters)
        return;
    {
        std::lock_guard lock(FImpl->Lock);
        FImpl->Registers[Codec][Reg] = Value & 0x1FF;
        FImpl->RegistersDirty[Codec] = true;
    }
    ScheduleFlush();
}

void EmulatorWindow::SetCounters(const std::vector<std::pair<QString, std::uint64_t>>& Counters)
{
    {
        std::lock_guard lock(FImpl->Lock);
        FImpl->Counters = Counters;
        FImpl->CountersDirty = true;
    }
    ScheduleFlush();
}

void EmulatorWindow::AddUnitLine(const QString& Line)
{
    {
        std::lock_guard lock(FImpl->Lock);
        FImpl->NewUnitLines.push_back(CompactUnitLine(Line));
        if (FImpl->NewUnitLines.size() > kUnitLinesKept)
            FImpl->NewUnitLines.pop_front();
    }
    ScheduleFlush();
}

void EmulatorWindow::SetSound(bool Playing, const QString& Output, const QString& Problem)
{
    FImpl->Sound->setChecked(Playing);
    QString state, tip;
    if (Playing) {
        state = QStringLiteral("playing on \"%1\"").arg(Output);
        tip = QStringLiteral("The filter is heard on the sound output \"%1\". Clear Sound to stop it.").arg(Output);
    } else if (!Problem.isEmpty()) {
        state = QStringLiteral("cannot play: ") + Problem;
        tip = Problem + QStringLiteral(". Tick Sound to try again.");
    } else {
        state = QStringLiteral("off (output \"%1\")").arg(Output);
        tip = QStringLiteral("Tick Sound to hear the filter on the sound output \"%1\".").arg(Output);
    }
    FImpl->SoundState->setText(state);
    FImpl->SoundState->setToolTip(tip);
    FImpl->Sound->setToolTip(tip);
}

void EmulatorWindow::ApplyMute(bool Muted)
{
    // The processor's mute state, nothing more: whether sound reaches a speaker is the audio
    // player's business (and there may be no audio device at all).
    FImpl->MuteLabel->setText(Muted ? "MUTED" : "not muted");
    FImpl->MuteLabel->setStyleSheet(Muted ? "QLabel { background: #c62828; color: white; font-weight: bold; padding: 4px; }"
                                          : "QLabel { background: #d8d8d8; color: black; padding: 4px; }");
}

void EmulatorWindow::ShowCounters(const std::vector<std::pair<QString, std::uint64_t>>& Counters)
{
    Impl& d = *FImpl;
    std::vector<QString> names;
    for (const auto& [name, value] : Counters)
        names.push_back(name);
    if (names != d.CounterNames) {
        // A new set of counters (the first call): the grid is laid out once for it.
        while (QLayoutItem* item = d.CountersGrid->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        d.CounterValues.clear();
        d.CounterLabels.clear();
        QFont bold = font();
        bold.setBold(true);
        const int valueWidth = QFontMetrics(bold).horizontalAdvance(QString(kCounterDigits, QLatin1Char('8')));
        int nameWidth = 0;
        for (const QString& name : names)
            nameWidth = std::max(nameWidth, fontMetrics().horizontalAdvance(name + QLatin1Char(':')));
        for (std::size_t i = 0; i < names.size(); ++i) {
            auto* name = new QLabel(names[i] + QLatin1Char(':'), d.CountersBox);
            name->setFixedWidth(nameWidth + kCounterPairGap);
            name->setContentsMargins(kCounterPairGap, 0, 0, 0);
            auto* value = new QLabel(d.CountersBox);
            value->setObjectName(QStringLiteral("counter ") + names[i]);
            value->setFont(bold);
            value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            value->setFixedWidth(valueWidth);
            d.CounterLabels.push_back(name);
            d.CounterValues.push_back(value);
        }
        d.CounterPairWidth = nameWidth + kCounterPairGap + valueWidth + d.CountersGrid->horizontalSpacing() * 2;
        d.CounterColumns = 0;
        d.CounterNames = std::move(names);
        PlaceCounters();
    }
    for (std::size_t i = 0; i < Counters.size(); ++i) {
        const std::uint64_t value = Counters[i].second;
        d.CounterValues[i]->setText(CounterText(value));
        d.CounterValues[i]->setToolTip(value > kCounterExactLimit ? QString::number(value) : QString());
    }
}

// As many pairs a row as the page's width holds (at least one): the grid changes only when the
// window is resized, never while the counts grow.
void EmulatorWindow::PlaceCounters()
{
    Impl& d = *FImpl;
    if (d.CounterValues.empty() || d.CounterPairWidth <= 0)
        return;
    const int room = d.Page->width() - d.Page->layout()->contentsMargins().left() - d.Page->layout()->contentsMargins().right();
    const int columns = std::clamp(room / d.CounterPairWidth, 1, static_cast<int>(d.CounterValues.size()));
    if (columns == d.CounterColumns)
        return;
    d.CounterColumns = columns;
    for (std::size_t i = 0; i < d.CounterValues.size(); ++i) {
        d.CountersGrid->removeWidget(d.CounterLabels[i]);
        d.CountersGrid->removeWidget(d.CounterValues[i]);
    }
    for (std::size_t i = 0; i < d.CounterValues.size(); ++i) {
        const int row = static_cast<int>(i) / columns;
        const int col = static_cast<int>(i) % columns * 2;
        d.CountersGrid->addWidget(d.CounterLabels[i], row, col);
        d.CountersGrid->addWidget(d.CounterValues[i], row, col + 1);
    }
}

bool EmulatorWindow::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == FImpl->Page && Event->type() == QEvent::Resize)
        PlaceCounters();
    return QWidget::eventFilter(Watched, Event);
}

void EmulatorWindow::Flush()
{
    Impl& d = *FImpl;
    QString port;
    Q24Coeffs running;
    bool muted = false, portDirty = false, countersDirty = false;
    std::array<std::array<int, kRegisters>, kCodecs> regs{};
    std::array<bool, kCodecs> regsDirty{};
    std::vector<std::pair<QString, std::uint64_t>> counters;
    std::deque<QString> lines;
    {
        std::lock_guard lock(d.Lock);
        d.FlushScheduled = false; // setters from here on schedule the next frame
        port = d.PortText;
        portDirty = std::exchange(d.PortDirty, false);
        running = d.Running;
        muted = d.Muted;
        regsDirty = std::exchange(d.RegistersDirty, {});
        if (regsDirty[0] || regsDirty[1])
            regs = d.Registers;
        countersDirty = std::exchange(d.CountersDirty, false);
        if (countersDirty)
            counters = d.Counters;
        lines.swap(d.NewUnitLines);
    }

    if (portDirty) {
        d.Header->setText("ZUV emulator on " + port);
        d.Header->setToolTip("ZUV audio processor emulator on " + port);
        setWindowTitle("ZUV emulator - " + port);
    }
    d.Response->SetCoeffs(running);
    ApplyMute(muted);
    for (int c = 0; c < kCodecs; ++c) {
        if (!regsDirty[c])
            continue;
        QTableWidget* t = d.CodecTables[c];
        int row = 0;
        for (int r = 0; r < kRegisters; ++r) {
            if (regs[c][r] == kUnwritten)
                continue;
            if (row >= t->rowCount())
                t->insertRow(row);
            const QString reg = QString("%1  (0x%2)").arg(r).arg(r, 2, 16, QLatin1Char('0'));
            const QString value = QString("0x%1  %2").arg(regs[c][r], 3, 16, QLatin1Char('0')).arg(regs[c][r], 9, 2, QLatin1Char('0'));
            for (const auto& [col, text] : {std::pair{0, reg}, std::pair{1, value}}) {
                if (QTableWidgetItem* item = t->item(row, col))
                    item->setText(text);
                else
                    t->setItem(row, col, new QTableWidgetItem(text));
            }
            ++row;
        }
        t->setRowCount(row);
    }
    if (countersDirty)
        ShowCounters(counters);
    if (!lines.empty()) {
        QStringList list;
        for (const QString& l : lines)
            list << l;
        d.Units->appendPlainText(list.join('\n'));
    }
}

} // namespace zuv::emu
