// guards.h - how handlers are entered: no exception ever crosses into Qt's event loop.
#pragma once

#include "errors.h"

#include <QString>
#include <exception>
#include <functional>
#include <utility>

namespace velmora {

/// Shows a message to the reader (a message box in the program, a recorder in tests).
using MessageSink = std::function<void(const QString &)>;

/// The message of the guarded handlers.
inline const QString kGuardMessage = QStringLiteral("ОШИБОЧКА !!! (ERROR)");

/// The error's own text as the reader sees it.
QString errortext(const std::exception &e);

/// For an error of a system call (a save or an open that failed), one line on standard
/// error with its text and the system's reason ("velmora: Cannot create file /x/a.sav:
/// Read-only file system"); nothing for other errors.
void reportreason(const std::exception &e);

/// Runs a handler; any error is shown with its own text, as the default error box does.
/// Returns false when the handler ended with an error.
template <class F> bool entry(const MessageSink &sink, F &&handler)
{
    try {
        std::forward<F>(handler)();
        return true;
    } catch (const std::exception &e) {
        reportreason(e);
        sink(errortext(e));
    } catch (...) {
        sink(QStringLiteral("Unknown error"));
    }
    return false;
}

/// Runs a guarded handler; any error shows "ОШИБОЧКА !!! (ERROR)" and ends the handler,
/// but a book that cannot be read says why. Returns false when the handler ended with an error.
template <class F> bool guarded(const MessageSink &sink, F &&handler)
{
    try {
        std::forward<F>(handler)();
        return true;
    } catch (const UnreadableBook &e) {
        sink(errortext(e));
    } catch (const std::exception &e) {
        reportreason(e);
        sink(kGuardMessage);
    } catch (...) {
        sink(kGuardMessage);
    }
    return false;
}

} // namespace velmora
