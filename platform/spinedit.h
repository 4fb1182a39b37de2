// spinedit.h - an integer field with up and down buttons and a range.
#pragma once

#include <QAbstractSpinBox>

namespace velmora {

/// The value is the integer in the text, or the minimum when the text is no integer. A
/// typed value reaches the change event as typed and is pulled into the range only when
/// the field loses the focus. Every change of the text raises changed(). A field that is
/// not typed changes only by its buttons and the Up and Down keys.
class SpinEdit : public QAbstractSpinBox {
    Q_OBJECT
    Q_PROPERTY(int minValue READ minValue WRITE setMinValue)
    Q_PROPERTY(int maxValue READ maxValue WRITE setMaxValue)
    Q_PROPERTY(int value READ value WRITE setValue)
    Q_PROPERTY(int maxLength READ maxLength WRITE setMaxLength)
    Q_PROPERTY(bool typed READ typed WRITE setTyped)

public:
    explicit SpinEdit(QWidget *parent = nullptr);

    int value() const;
    /// Shows value brought into the range; raises changed() when the text changes.
    void setValue(int value);
    int minValue() const { return min_; }
    int maxValue() const { return max_; }
    void setMinValue(int v) { min_ = v; }
    void setMaxValue(int v) { max_ = v; }
    int maxLength() const;
    void setMaxLength(int n);
    bool typed() const { return typed_; }
    void setTyped(bool typed);
    /// The text shown.
    QString text() const;

    void stepBy(int steps) override;
    QValidator::State validate(QString &input, int &pos) const override;

signals:
    /// Every change of the text.
    void changed();

protected:
    StepEnabled stepEnabled() const override;
    void focusOutEvent(QFocusEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    int clamp(int v) const;
    int min_ = 0;
    int max_ = 100;
    bool typed_ = true;
};

} // namespace velmora
