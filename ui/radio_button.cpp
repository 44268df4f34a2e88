/*
 * Derives the group's focus policies afresh from the checked states at each toggle and focus gain,
 * keeping no state of its own, so repeated calls agree.
 */
#include "ui/radio_button.h"

namespace zuv {

TRadioButton::TRadioButton(QWidget* Parent) : QRadioButton(Parent)
{
    setAutoExclusive(true);
    connect(this, &QAbstractButton::toggled, this, [this] { FixTabStops(); });
}

void TRadioButton::FixTabStops()
{
    QWidget* Parent = parentWidget();
    if (!Parent)
        return;
    const QList<QRadioButton*> Group = Parent->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly);
    const QRadioButton* Checked = nullptr;
    for (const QRadioButton* Button : Group)
        if (Button->isChecked())
            Checked = Button;
    // ClickFocus leaves an unchecked button reachable by mouse while Tab skips it.
    for (QRadioButton* Button : Group)
        Button->setFocusPolicy(!Checked || Button == Checked ? Qt::StrongFocus : Qt::ClickFocus);
}

void TRadioButton::focusInEvent(QFocusEvent* Event)
{
    QRadioButton::focusInEvent(Event);
    FixTabStops();
}

} // namespace zuv
