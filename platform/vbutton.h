// vbutton.h - a push button that Enter and Space both click while it has the focus.
#pragma once

#include <QPushButton>

namespace velmora {

class VButton : public QPushButton
{
    Q_OBJECT

public:
    explicit VButton(QWidget *parent = nullptr) : QPushButton(parent) {}

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

} // namespace velmora
