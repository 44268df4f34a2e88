#pragma once
// The start-up port dialog: offers the COM ports that can be opened at the moment it is built,
// and a baud rate where the caller leaves that open. SelectComPort runs it once.

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QObject>
#include <QPushButton>

#include <memory>

namespace zuv {

class TfrmComSelect : public QDialog {
    Q_OBJECT
public:
    // Modal results of the two buttons; the close box gives mrCancel too.
    static constexpr int mrOK = 1;
    static constexpr int mrCancel = 2;

    // Builds the form at its designed place and size and runs FormCreate (the port probe).
    explicit TfrmComSelect(QWidget* Parent = nullptr);

    // Fills the port list from ComListPorts (item text "COMn", n as the item's integer), leaves
    // it without a selected item, and selects "38400" in the baud list.
    void FormCreate();
    // Selects the item "COM<Port>", else the first listed port (none when the list is empty).
    // Unless Baud is -1: selects the baud item reading Baud and locks the box; a rate not in
    // the list leaves the box as it is.
    void SetSelection(int Port, int Baud);
    // Port := the selected port's integer, 1 when none; Baud := the selected rate, 38400 when
    // none.
    void GetSelection(int& Port, int& Baud) const;

    // Components, in the form's declaration order.
    QComboBox cbComPort{this};
    QComboBox cbBaudRate{this};
    QLabel lbComPort{this};
    QLabel lbBaudRate{this};
    QPushButton btOK{this};
    QPushButton btCancel{this};

public slots:
    // The close box (and any other rejection) ends the dialog as Cancel does.
    void reject() override;

protected:
    // No default and no cancel button: Esc does nothing, Enter presses only a focused button.
    void keyPressEvent(QKeyEvent* Event) override;
};

// Owns one form (and so one port probe) for its lifetime.
class TComSelectDialog : public QObject {
public:
    explicit TComSelectDialog(QObject* Owner = nullptr);
    ~TComSelectDialog() override;

    // Presets the form with Port and Baud, shows it modally, and reads the selection back into
    // Port and Baud however it was closed. True only when it was closed with OK.
    bool Execute(int& Port, int& Baud);

    TfrmComSelect& Form() { return *FForm; }

private:
    std::unique_ptr<TfrmComSelect> FForm;
};

// Builds a dialog (probing the ports afresh), runs Execute once and destroys the dialog.
// True only when the user pressed OK; Port and Baud hold the dialog's selection either way.
bool SelectComPort(int& Port, int& Baud);

} // namespace zuv
