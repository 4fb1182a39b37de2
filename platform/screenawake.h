// screenawake.h - keeps the screen from blanking and the display from sleeping.
#pragma once

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <memory>

class QWidget;

namespace velmora {

/// While held, asks everything that would blank the screen to wait: the session's
/// org.freedesktop.ScreenSaver (Inhibit/UnInhibit on the session bus), the Wayland
/// compositor's idle inhibitor for the window's surface, and the X server's screen saver
/// (suspended for this client). Whatever is not there is left out without an error.
class ScreenAwake final : public QObject
{
    Q_OBJECT

public:
    explicit ScreenAwake(QWidget *window);
    ~ScreenAwake() override;
    ScreenAwake(const ScreenAwake &) = delete;
    ScreenAwake &operator=(const ScreenAwake &) = delete;

    /// Holds (true) or releases (false); a repeated call changes nothing.
    void hold(bool on);
    bool held() const { return held_; }

private:
    void holdbus(bool on);
    void holdwayland(bool on);
    void holdx11(bool on);

    QPointer<QWidget> window_;
    bool held_ = false;
    /// The bus's cookie of the inhibition, 0 when none is held or asked for.
    std::uint32_t cookie_ = 0;
    /// An Inhibit is on its way; its answer is released at once when held_ is gone.
    bool asking_ = false;
    struct Wayland;
    std::unique_ptr<Wayland> wayland_;
};

} // namespace velmora
