#pragma once
// A label for a value that changes many times a second. A caption of digits, sign and decimal
// separator is drawn a character at a time from characters laid out once, each placed by the
// advance (kerning included) of the pair it starts, measured once; so a new value costs no text
// layout and the picture is QLabel's own. Other captions, and any frame, margin, alignment other than
// top left, word wrap, style sheet or disabled state, are left to QLabel.

#include <QHash>
#include <QLabel>
#include <QStaticText>

namespace zuv {

class TLiveLabel : public QLabel {
    Q_OBJECT
public:
    explicit TLiveLabel(QWidget* Parent = nullptr);

protected:
    void paintEvent(QPaintEvent* Event) override;
    void changeEvent(QEvent* Event) override;

private:
    bool PlainCase() const;
    // True when every character of Text is one that is drawn from FLaidOut.
    static bool NumberCaption(const QString& Text);

    // From the start of From to the start of To when To follows From (kerning included).
    qreal Step(QChar From, QChar To);

    QHash<QChar, QStaticText> FLaidOut; // the characters, laid out in font()
    QHash<quint32, qreal> FSteps;       // Step, by the pair's two UTF-16 units
};

} // namespace zuv
