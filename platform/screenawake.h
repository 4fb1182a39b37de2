// screenawake.h - keeps the screen from blanking and the display from sleeping.
#pragma once

#include <QObject>
#include <QPointer>

#include <memory>

class QThread;
class QWidget;

namespace velmora {

class BusAwake;

/// While held, asks everything that would blank the screen to wait: on the session bus the
/// first of the desktop portal's Inhibit, GNOME's session manager and
/// org.freedesktop.ScreenSaver that answers, the Wayland compositor's idle inhibitor for
/// the window's surface, and the X server's screen saver (suspended for this client).
/// Whatever is not there is left out without an error. The bus is spoken to from a thread
/// of its own, without waiting for an answer: a bus that is gone or never answers holds up
/// nothing on the GUI thread.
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
    /// The bus's thread and the object on it that holds the inhibition there; made at the
    /// first hold when a session bus is there.
    QThread *busthread_ = nullptr;
    BusAwake *bus_ = nullptr;
    struct Wayland;
    std::unique_ptr<Wayland> wayland_;
};

} // namespace velmora
