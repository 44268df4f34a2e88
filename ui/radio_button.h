#pragma once
// A response button: an auto-exclusive radio button whose group (the radio buttons sharing its
// parent) has the checked button as its only tab stop, as long as one is checked.

#include <QRadioButton>

namespace zuv {

class TRadioButton : public QRadioButton {
    Q_OBJECT
public:
    explicit TRadioButton(QWidget* Parent = nullptr);

    // Gives the checked button of the group the tab stop and takes it from the others; with
    // none checked every button of the group is a tab stop.
    void FixTabStops();

protected:
    // The base class moves the tab stop to the focused button; this puts it back.
    void focusInEvent(QFocusEvent* Event) override;
};

} // namespace zuv
