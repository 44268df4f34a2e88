#include "emulator/gui/emulator_window.h"

#include "emulator/gui/response_view.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <array>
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
    Q24Coeffs Slot0;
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
    ResponseView* Response = nullptr;
    std::array<QTableWidget*, kCodecs> CodecTables{};
    QLabel* CountersLabel = nullptr;
    QPlainTextEdit* Units = nullptr;
};

EmulatorWindow::EmulatorWindow(QWidget* parent) : QWidget(parent), FImpl(std::make_unique<Impl>())
{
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
    headerFont.setPointSizeF(headerFont.pointSizeF() * 1.2);
    FImpl->Header->setFont(headerFont);

    FImpl->MuteLabel = new QLabel;
    FImpl->MuteLabel->setObjectName("mute");
    FImpl->MuteLabel->setAlignment(Qt::AlignCenter);
    FImpl->MuteLabel->setMinimumWidth(110);

    FImpl->Response = new ResponseView;

    auto* top = new QHBoxLayout;
    top->addWidget(FImpl->Header, 1);
    top->addWidget(FImpl->MuteLabel);

    auto* left = new QVBoxLayout;
    left->addLayout(top);
    left->addWidget(FImpl->Response, 1);

    FImpl->CountersLabel = new QLabel;
    FImpl->CountersLabel->setObjectName("counters");
    FImpl->CountersLabel->setTextFormat(Qt::RichText);
    FImpl->CountersLabel->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    left->addWidget(FImpl->CountersLabel);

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

    auto* outer = new QHBoxLayout(this);
    outer->addLayout(left, 1);
    outer->addLayout(right, 1);
    resize(1100, 640);
    ApplyMute(false);
}

EmulatorWindow::~EmulatorWindow() = default;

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

void EmulatorWindow::SetSlot0(const Q24Coeffs& Coeffs)
{
    {
        std::lock_guard lock(FImpl->Lock);
        FImpl->Slot0 = Coeffs;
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

void EmulatorWindow::ApplyMute(bool Muted)
{
    // The processor's mute state, nothing more: whether sound reaches a speaker is the audio
    // player's business (and there may be no audio device at all).
    FImpl->MuteLabel->setText(Muted ? "MUTED" : "not muted");
    FImpl->MuteLabel->setStyleSheet(Muted ? "QLabel { background: #c62828; color: white; font-weight: bold; padding: 4px; }"
                                          : "QLabel { background: #d8d8d8; color: black; padding: 4px; }");
}

void EmulatorWindow::Flush()
{
    Impl& d = *FImpl;
    QString port;
    Q24Coeffs slot0;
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
        slot0 = d.Slot0;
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
        d.Header->setText("ZUV audio processor emulator on " + port);
        setWindowTitle("ZUV emulator - " + port);
    }
    d.Response->SetCoeffs(slot0);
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
    if (countersDirty) {
        QString html = "<table cellspacing='0' cellpadding='1'><tr>";
        int i = 0;
        for (const auto& [name, value] : counters) {
            if (i > 0 && i % 4 == 0)
                html += "</tr><tr>";
            html += "<td>" + name.toHtmlEscaped() + ":</td><td align='right'><b>" + QString::number(value) +
                    "</b>&nbsp;&nbsp;&nbsp;</td>";
            ++i;
        }
        d.CountersLabel->setText(html + "</tr></table>");
    }
    if (!lines.empty()) {
        QStringList list;
        for (const QString& l : lines)
            list << l;
        d.Units->appendPlainText(list.join('\n'));
    }
}

} // namespace zuv::emu
