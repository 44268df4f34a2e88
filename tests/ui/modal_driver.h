#pragma once
// Drives a modal dialog from inside its own event loop, as a person at the keyboard would:
// the steps run once the dialog is on screen, with real key and mouse events sent to the
// widget that has the focus.

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include <functional>
#include <vector>

namespace zuv::test {

// Steps: "key:<Name>" (Tab, Down, Up, Escape, Return, Enter, Space) to the focused widget,
// "click:<objectName>" a left click on that button, "close" the window's close request.
// After each step the dialog's visibility is recorded in VisibleAfter. If the dialog is still
// open after the last step it is ended with GuardResult, so that a wrong expectation fails
// instead of hanging.
struct ModalDriver {
    explicit ModalDriver(QStringList S, std::function<void(QDialog&)> Shown = {})
        : Steps(std::move(S)), OnShown(std::move(Shown))
    {
    }

    QStringList Steps;
    std::vector<bool> VisibleAfter;
    bool Ran = false;
    bool Exposed = false; // the dialog was on screen and active before the steps
    static constexpr int GuardResult = 99;
    std::function<void(QDialog&)> OnShown; // runs before the steps

    void Arm()
    {
        QTimer::singleShot(0, [this] { Run(); });
    }

private:
    static Qt::Key KeyOf(const QString& Name)
    {
        if (Name == QLatin1String("Tab")) return Qt::Key_Tab;
        if (Name == QLatin1String("Down")) return Qt::Key_Down;
        if (Name == QLatin1String("Up")) return Qt::Key_Up;
        if (Name == QLatin1String("Escape")) return Qt::Key_Escape;
        if (Name == QLatin1String("Return")) return Qt::Key_Return;
        if (Name == QLatin1String("Enter")) return Qt::Key_Enter;
        if (Name == QLatin1String("Space")) return Qt::Key_Space;
        return Qt::Key_unknown;
    }

    void Run()
    {
        auto* Dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!Dialog) {
            QTimer::singleShot(0, [this] { Run(); });
            return;
        }
        Ran = true;
        Exposed = QTest::qWaitForWindowExposed(Dialog);
        QApplication::setActiveWindow(Dialog);
        Exposed = QTest::qWaitForWindowActive(Dialog) && Exposed;
        if (OnShown)
            OnShown(*Dialog);
        for (const QString& Step : Steps) {
            if (!Dialog->isVisible())
                break;
            if (Step.startsWith(QLatin1String("key:"))) {
                QWidget* Target = QApplication::focusWidget();
                QTest::keyClick(Target ? Target : Dialog, KeyOf(Step.mid(4)));
            } else if (Step.startsWith(QLatin1String("click:"))) {
                if (auto* Button = Dialog->findChild<QPushButton*>(Step.mid(6)))
                    QTest::mouseClick(Button, Qt::LeftButton);
            } else if (Step == QLatin1String("close")) {
                Dialog->close();
            }
            QApplication::processEvents();
            VisibleAfter.push_back(Dialog->isVisible());
        }
        if (Dialog->isVisible())
            Dialog->done(GuardResult);
    }
};

} // namespace zuv::test
