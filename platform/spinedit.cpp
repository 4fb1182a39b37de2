// spinedit.cpp - the spin edit.
#include "spinedit.h"

#include <QFocusEvent>
#include <QLineEdit>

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
        const int d = QChar(text[i]).isDigit() && text[i].unicode() < 128
                          ? text[i].unicode() - '0'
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

int SpinEdit::value() const { return parseinteger(lineEdit()->text()).value_or(min_); }

int SpinEdit::clamp(int v) const
{
    if (max_ == min_)
        return v;
    return v < min_ ? min_ : (v > max_ ? max_ : v);
}

void SpinEdit::setValue(int v) { lineEdit()->setText(QString::number(clamp(v))); }

QString SpinEdit::text() const { return lineEdit()->text(); }

int SpinEdit::maxLength() const { return lineEdit()->maxLength(); }

void SpinEdit::setMaxLength(int n) { lineEdit()->setMaxLength(n > 0 ? n : 32767); }

void SpinEdit::setTyped(bool typed)
{
    typed_ = typed;
    lineEdit()->setReadOnly(!typed);
}

void SpinEdit::stepBy(int steps) { setValue(value() + steps); }

QValidator::State SpinEdit::validate(QString &, int &) const { return QValidator::Acceptable; }

QAbstractSpinBox::StepEnabled SpinEdit::stepEnabled() const
{
    return StepUpEnabled | StepDownEnabled;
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
    if (!typed_)
        lineEdit()->deselect();
}

} // namespace velmora
