// spinedit.h - an integer field with up and down buttons and a range.
#pragma once

#include <QAbstractSpinBox>

namespace velmora {

/// The value is the integer in the text, or the minimum when the text is no integer. A
/// typed value reaches the change event as typed and is pulled into the range only when
/// the field loses the focus. Every change of the text raises changed(). A field that is
/// not typed changes only by its buttons and the Up and Down keys. Each step is 1,
/// whatever the modifiers; Page Up, Page Down and the wheel do nothing.
class SpinEdit : public QAbstractSpinBox
{
    Q_OBJECT
    Q_PROPERTY(int minValue READ minValue WRITE setMinValue)
    Q_PROPERTY(int maxValue READ maxValue WRITE setMaxValue)
    Q_PROPERTY(int value READ value WRITE setValue)
    Q_PROPERTY(int maxLength READ maxLength WRITE setMaxLength)
    Q_PROPERTY(bool typed READ typed WRITE setTyped)
    Q_PROPERTY(bool autoSelect READ autoSelect WRITE setAutoSelect)

public:
    explicit SpinEdit(QWidget *parent = nullptr);

    int value() const;
    /// Shows value brought into the range (no range when minimum = maximum); raises
    /// changed() when the text changes. The text may be longer than maxLength().
    void setValue(int value);
    int minValue() const { return min_; }
    int maxValue() const { return max_; }
    void setMinValue(int v) { min_ = v; }
    void setMaxValue(int v) { max_ = v; }
    /// The most characters that can be typed; 0 for no limit.
    int maxLength() const { return maxlength_; }
    void setMaxLength(int n) { maxlength_ = n > 0 ? n : 0; }
    bool typed() const { return typed_; }
    void setTyped(bool typed);
    /// Whether the whole text is selected when the field is entered (not by a mouse press).
    bool autoSelect() const { return autoselect_; }
    void setAutoSelect(bool on) { autoselect_ = on; }
    /// The text shown.
    QString text() const;

    /// One step of 1 up (steps > 0) or down (steps < 0).
    void stepBy(int steps) override;
    QValidator::State validate(QString &input, int &pos) const override;

signals:
    /// Every change of the text.
    void changed();

protected:
    StepEnabled stepEnabled() const override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    long long clamp(long long v) const;
    int min_ = 0;
    int max_ = 100;
    int maxlength_ = 0;
    bool typed_ = true;
    bool autoselect_ = true;
    bool settingvalue_ = false;
};

} // namespace velmora
