// spinedit.cpp - the spin edit.
#include "spinedit.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QWheelEvent>

#include <algorithm>
#include <climits>
#include <optional>

namespace velmora {

namespace {

/// The integer in text: optional leading blanks, a sign, decimal digits or "$" and hex
/// digits, within 32 bits; nullopt for anything else.
std::optional<int> parseinteger(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i] == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+')))
        negative = text[i++] == QLatin1Char('-');
    int base = 10;
    if (i < text.size() && text[i] == QLatin1Char('$')) {
        base = 16;
        ++i;
    }
    if (i >= text.size())
        return std::nullopt;
    long long v = 0;
    for (; i < text.size(); ++i) {
        const int d = QChar(text[i]).isDigit() && text[i].unicode() < 128 ? text[i].unicode() - '0'
                      : (base == 16 && text[i].toLower() >= QLatin1Char('a') &&
                         text[i].toLower() <= QLatin1Char('f'))
                          ? text[i].toLower().unicode() - 'a' + 10
                          : -1;
        if (d < 0)
            return std::nullopt;
        v = v * base + d;
        if (v > 0x80000000LL)
            return std::nullopt;
    }
    if (negative)
        v = -v;
    if (v > 0x7FFFFFFFLL)
        return std::nullopt;
    return static_cast<int>(v);
}

} // namespace

SpinEdit::SpinEdit(QWidget *parent) : QAbstractSpinBox(parent)
{
    lineEdit()->setText(QStringLiteral("0"));
    connect(lineEdit(), &QLineEdit::textChanged, this, &SpinEdit::changed);
}

int SpinEdit::value() const
{
    return parseinteger(lineEdit()->text()).value_or(min_);
}

long long SpinEdit::clamp(long long v) const
{
    if (max_ != min_) { // equal bounds mean no range
        if (v < min_)
            return min_;
        if (v > max_)
            return max_;
    }
    return std::clamp<long long>(v, INT_MIN, INT_MAX);
}

void SpinEdit::setValue(int v)
{
    // The limit on length holds for typing only: a value set by code is shown whole.
    settingvalue_ = true;
    lineEdit()->setText(QString::number(clamp(v)));
    settingvalue_ = false;
}

QString SpinEdit::text() const
{
    return lineEdit()->text();
}

void SpinEdit::setTyped(bool typed)
{
    typed_ = typed;
    lineEdit()->setReadOnly(!typed);
}

void SpinEdit::stepBy(int steps)
{
    if (steps == 0)
        return;
    setValue(static_cast<int>(clamp(static_cast<long long>(value()) + (steps > 0 ? 1 : -1))));
}

QValidator::State SpinEdit::validate(QString &input, int &) const
{
    if (settingvalue_ || maxlength_ == 0 || input.size() <= maxlength_)
        return QValidator::Acceptable;
    return QValidator::Invalid;
}

QAbstractSpinBox::StepEnabled SpinEdit::stepEnabled() const
{
    return StepUpEnabled | StepDownEnabled;
}

void SpinEdit::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
        stepBy(event->key() == Qt::Key_Up ? 1 : -1);
        event->accept();
        return;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        event->accept();
        return;
    default:
        break;
    }
    // A field that is not typed swallows the characters it refuses.
    if (!typed_ && !event->text().isEmpty() && event->text().at(0).isPrint()) {
        event->accept();
        return;
    }
    QAbstractSpinBox::keyPressEvent(event);
}

void SpinEdit::wheelEvent(QWheelEvent *event)
{
    event->accept();
}

void SpinEdit::focusOutEvent(QFocusEvent *event)
{
    QAbstractSpinBox::focusOutEvent(event);
    // Only a value outside the range is rewritten; a text that is no integer stays.
    if (clamp(value()) != value())
        setValue(value());
}

void SpinEdit::focusInEvent(QFocusEvent *event)
{
    QAbstractSpinBox::focusInEvent(event);
    if (autoselect_ && event->reason() != Qt::MouseFocusReason)
        lineEdit()->selectAll();
    else if (!autoselect_)
        lineEdit()->deselect();
}

} // namespace velmora
