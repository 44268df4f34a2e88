/*
 * Lets the user pick a serial port and a baud rate in a small modal form. Building the form probes
 * the ports once and fills both boxes; ports that cannot be opened show up only as reasons in a
 * tooltip, and only when the list is empty. A run then presets the boxes from the caller's values,
 * shows the form and reads the boxes back into the same variables. Fixed defaults stand in where a
 * box has no selection.
 */
#include "ui/comselect.h"

#include "serial/port_probe.h"
#include "serial/simple232.h"
#include "ui/strfuncs.h"

#include <QFileInfo>
#include <QKeyEvent>

#include <array>
#include <charconv>

namespace zuv {

namespace {

constexpr std::array BaudItems{"110",  "300",   "600",   "1200",  "2400",  "4800",
                               "9600", "19200", "38400", "57600", "115200"};
// Counts from 0 in BaudItems, so a rate inserted before 38400 shifts it; DefaultBaud holds the
// same rate as a number.
constexpr int DefaultBaudItem = 8; // "38400"
constexpr int DefaultPort = 1;
constexpr int DefaultBaud = 38400;

// With nothing to offer, the port box says so: a placeholder short enough for the box's fixed
// width, and the whole sentence in its tooltip.
constexpr const char* NoPortPlaceholder = "none found";
constexpr const char* NoPortText = "no serial port found";
// With nothing to offer although ports exist: the first line, then one line per port.
constexpr const char* NoFreePortText = "no serial port can be opened now:";
// When serial devices exist that this user may not open.
constexpr const char* DialoutHint =
    "There are serial ports that you may not open.\n"
    "Join the dialout group (sudo usermod -aG dialout $USER), then log in again.";

// The tooltip of a port item: the device behind the number and, where known, the adapter; for
// a program's virtual port, the program and the terminal ("zuv-emulator, pid 5940, /dev/pts/3").
QString PortToolTip(const std::vector<PortProbe>& Probes, int Number)
{
    for (const PortProbe& Info : Probes) {
        if (Info.number != Number)
            continue;
        // A known provider replaces the device path in the tip; otherwise the path comes first and
        // any description goes on a second line.
        if (const std::string Provider = PortProvider(Info.device); !Provider.empty())
            return QString::fromStdString(Provider + (Info.description.empty() ? "" : ", " + Info.description));
        QString Tip = QString::fromStdString(Info.device);
        if (!Info.description.empty())
            Tip += QLatin1Char('\n') + QString::fromStdString(Info.description);
        return Tip;
    }
    return {};
}

// Why a probed port is not offered, in one line naming it (COMn, or the device for one that
// has no number); empty for a port that can be opened. Every reason the probe knows has its
// wording here.
QString UnusableReason(const PortProbe& Info)
{
    // Built before the state is known, so it may hold a number that means nothing; the console
    // case therefore leaves it out when the number is not above 0.
    const QString Name = QStringLiteral("COM%1").arg(Info.number);
    const QString Device = QString::fromStdString(Info.device);
    switch (Info.state) {
    case PortState::Ok:
        return {};
    case PortState::Busy:
        return Name + QStringLiteral(" is in use by another program");
    case PortState::LockFile:
        return Name + QStringLiteral(" is locked by a running program (lock file)");
    case PortState::PermissionDenied:
        return Name + QStringLiteral(": permission denied");
    case PortState::StaleLink:
        // A pin whose target is there still was left by a program that has ended (its lock file
        // is held by nobody); otherwise the target itself has gone.
        if (!Device.isEmpty() && QFileInfo::exists(Device))
            return Name + QStringLiteral(": left behind by a program that has ended");
        return Name + QStringLiteral(": its target %1 is gone").arg(Device);
    case PortState::Missing:
        if (Device.isEmpty())
            return Name + QStringLiteral(": no device stands behind it");
        return Name + QStringLiteral(": %1 is gone").arg(Device);
    case PortState::NotATerminal:
        return Name + QStringLiteral(": %1 is not a serial line").arg(Device);
    case PortState::Console:
        return (Info.number > 0 ? Name + QStringLiteral(": ") : QString()) + Device +
               QStringLiteral(" is the machine's console and is never offered");
    }
    // Reached by a state that has no case above. The length is passed along with the characters,
    // so the text need not end in a zero byte.
    return Name + QStringLiteral(": ") + QString::fromLatin1(PortStateText(Info.state).data(),
                                                              static_cast<qsizetype>(PortStateText(Info.state).size()));
}

} // namespace

TfrmComSelect::TfrmComSelect(QWidget* Parent)
    : QDialog(Parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("frmComSelect"));
    setWindowTitle(QStringLiteral("Select COM Port"));
    setFixedSize(178, 107);
    move(373, 257);

    cbComPort.setObjectName(QStringLiteral("cbComPort"));
    cbComPort.setGeometry(80, 8, 89, 21);
    cbBaudRate.setObjectName(QStringLiteral("cbBaudRate"));
    cbBaudRate.setGeometry(80, 40, 89, 21);
    for (const char* Text : BaudItems)
        cbBaudRate.addItem(QString::fromLatin1(Text));

    lbComPort.setObjectName(QStringLiteral("lbComPort"));
    lbComPort.setText(QStringLiteral("COM Port"));
    lbComPort.setGeometry(8, 8, 57, 21);
    lbComPort.setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lbBaudRate.setObjectName(QStringLiteral("lbBaudRate"));
    lbBaudRate.setText(QStringLiteral("Baudrate"));
    lbBaudRate.setGeometry(8, 40, 57, 21);
    lbBaudRate.setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    btOK.setObjectName(QStringLiteral("btOK"));
    btOK.setText(QStringLiteral("OK"));
    btOK.setGeometry(8, 72, 75, 25);
    btCancel.setObjectName(QStringLiteral("btCancel"));
    btCancel.setText(QStringLiteral("Cancel"));
    btCancel.setGeometry(96, 72, 75, 25);
    // A push button in a QDialog is auto-default unless told otherwise, and Enter would then press
    // one from any field. With both settings off, keyPressEvent alone decides what Enter does.
    for (QPushButton* Button : {&btOK, &btCancel}) {
        Button->setAutoDefault(false);
        Button->setDefault(false);
    }
    connect(&btOK, &QPushButton::clicked, this, [this] { done(mrOK); });
    connect(&btCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });

    setTabOrder(&cbComPort, &cbBaudRate);
    setTabOrder(&cbBaudRate, &btOK);
    setTabOrder(&btOK, &btCancel);

    // Comes after the baud items are added, because FormCreate selects one of them by index.
    FormCreate();
}

void TfrmComSelect::FormCreate()
{
    cbComPort.clear();
    std::vector<PortProbe> Probes;
    // One call yields both the comma-separated numbers to offer and the probes behind them; the
    // probes serve the tooltips and the reasons below.
    ByteString L = ComListPorts(Probes);
    ByteString H;
    while (!L.empty()) {
        // H takes one piece and L keeps the remainder, so the loop ends when L is used up.
        SplitFirst(L, ',', L, H);
        if (H.empty())
            continue;
        int Number = 0;
        const auto [End, Error] = std::from_chars(H.data(), H.data() + H.size(), Number);
        // The whole piece must be a number: "3x" stops at the x and is skipped, as is a value too
        // large for int.
        if (Error != std::errc() || End != H.data() + H.size())
            continue; // not a port number: nothing to offer
        cbComPort.addItem(QStringLiteral("COM") + QString::fromLatin1(H.data(), static_cast<qsizetype>(H.size())),
                          Number);
        cbComPort.setItemData(cbComPort.count() - 1, PortToolTip(Probes, Number), Qt::ToolTipRole);
    }
    // Qt may select the first item added to an empty box by itself; this undoes that, so the
    // choice is left to SetSelection or the user.
    cbComPort.setCurrentIndex(-1);
    const bool Empty = cbComPort.count() == 0;
    cbComPort.setPlaceholderText(Empty ? QString::fromLatin1(NoPortPlaceholder) : QString());
    QStringList Tip;
    if (Empty) {
        QStringList Reasons;
        for (const PortProbe& Info : Probes) {
            if (const QString Reason = UnusableReason(Info); !Reason.isEmpty())
                Reasons << Reason;
        }
        if (Reasons.isEmpty())
            Tip << QString::fromLatin1(NoPortText);
        else
            Tip << QString::fromLatin1(NoFreePortText) << Reasons;
    }
    // Added even when some ports are offered, since others may be missing from the list for want
    // of permission.
    if (AnyPermissionDenied(Probes))
        Tip << QString::fromLatin1(DialoutHint);
    cbComPort.setToolTip(Tip.join(QLatin1Char('\n')));
    cbBaudRate.setCurrentIndex(DefaultBaudItem);
}

void TfrmComSelect::SetSelection(int Port, int Baud)
{
    // Compares the whole text, so looking for COM1 does not find COM10.
    const int PortItem =
        cbComPort.findText(QStringLiteral("COM%1").arg(Port), Qt::MatchFixedString | Qt::MatchCaseSensitive);
    // With COM3 and COM5 listed, a wish for port 7 selects COM3.
    cbComPort.setCurrentIndex(PortItem >= 0 ? PortItem : (cbComPort.count() > 0 ? 0 : -1));
    // With -1 the box keeps the 38400 set by FormCreate and stays open to the user.
    if (Baud != -1) {
        const int BaudItem =
            cbBaudRate.findText(QString::number(Baud), Qt::MatchFixedString | Qt::MatchCaseSensitive);
        if (BaudItem >= 0) {
            cbBaudRate.setCurrentIndex(BaudItem);
            cbBaudRate.setEnabled(false);
        }
    }
}

void TfrmComSelect::GetSelection(int& Port, int& Baud) const
{
    // Set first, so that a box without a selection leaves its default in place. The port is read
    // from the item's data, the rate from its text, because the baud items carry no data.
    Port = DefaultPort;
    Baud = DefaultBaud;
    if (cbComPort.currentIndex() >= 0)
        Port = cbComPort.currentData().toInt();
    if (cbBaudRate.currentIndex() >= 0)
        Baud = cbBaudRate.currentText().toInt();
}

// QDialog's own version would end with 0, which is neither mrOK nor mrCancel.
void TfrmComSelect::reject()
{
    done(mrCancel);
}

void TfrmComSelect::keyPressEvent(QKeyEvent* Event)
{
    // Escape and Enter are accepted here and not passed on, because QDialog would close the form
    // on Escape and look for a default button on Enter.
    switch (Event->key()) {
    case Qt::Key_Escape:
        Event->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // With the focus on a combo box the cast gives null, and Enter does nothing.
        if (auto* Button = qobject_cast<QPushButton*>(focusWidget()); Button && Button->isEnabled())
            Button->click();
        Event->accept();
        return;
    default:
        QDialog::keyPressEvent(Event);
    }
}

// The form gets no Qt parent, so the unique_ptr is its sole owner and no parent deletes it a
// second time.
TComSelectDialog::TComSelectDialog(QObject* Owner)
    : QObject(Owner), FForm(std::make_unique<TfrmComSelect>())
{
}

TComSelectDialog::~TComSelectDialog() = default;

// The selection is read back before the result is tested, so Cancel can change the arguments too.
// If only COM1 is listed, Port 7 with Baud -1 comes back as 1 and 38400 with a result of false. A
// rate that is not in the list, such as 31250, also comes back as 38400 unless the user picks
// another.
bool TComSelectDialog::Execute(int& Port, int& Baud)
{
    FForm->SetSelection(Port, Baud);
    const int Result = FForm->exec();
    FForm->GetSelection(Port, Baud);
    return Result == TfrmComSelect::mrOK;
}

bool SelectComPort(int& Port, int& Baud)
{
    TComSelectDialog Dialog(nullptr);
    return Dialog.Execute(Port, Baud);
}

} // namespace zuv
