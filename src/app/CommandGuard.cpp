#include "app/CommandGuard.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QScopedValueRollback>

namespace
{

// A wait paints the window this often at most; the eye sees no difference, the download does.
constexpr qint64 kPaintIntervalMs = 30;

bool isUserInput(const QEvent& event)
{
    switch (event.type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
        return true;
    case QEvent::Close: // the title bar's close box; a close from code is not spontaneous
        return event.spontaneous();
    default:
        return false;
    }
}

} // namespace

CommandGuard::Scope::Scope(CommandGuard& guard) : m_guard(guard)
{
    if (m_guard.m_depth++ == 0)
        m_guard.begin();
}

CommandGuard::Scope::~Scope()
{
    if (--m_guard.m_depth == 0)
        m_guard.end();
}

void CommandGuard::begin()
{
    m_waiting = false;
    m_cancelRequested = false;
    m_focus = QApplication::focusWidget();
    qApp->installEventFilter(this);
}

void CommandGuard::end()
{
    // What the user pressed while the command held the window is still queued: drop it now.
    paint();
    qApp->removeEventFilter(this);
    if (m_waiting) {
        for (const QPointer<QWidget>& control : std::as_const(m_disabled))
            if (control)
                control->setEnabled(true);
        m_disabled.clear();
        QApplication::restoreOverrideCursor();
        // Disabling the focused button moved the focus on; the user expects it where it was.
        if (m_focus && m_focus->isEnabled() && m_focus->isVisible())
            m_focus->setFocus(Qt::OtherFocusReason);
        m_waiting = false;
    }
    if (m_onEnd)
        m_onEnd();
}

void CommandGuard::waitStarts()
{
    if (!running())
        return;
    if (!m_waiting) {
        m_waiting = true;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        for (QWidget* control : std::as_const(m_controls)) {
            if (control->isEnabled()) {
                control->setEnabled(false);
                m_disabled << control;
            }
        }
    }
    paint();
}

void CommandGuard::keepPainting()
{
    if (!running() || m_painting)
        return;
    if (!m_waiting || !m_sincePaint.isValid() || m_sincePaint.elapsed() >= kPaintIntervalMs) {
        waitStarts();
        return;
    }
    // The accessibility bus's questions arrive as queued calls to its adaptors, one a round
    // trip: served only with the paints, a screen reader that asks a few hundred waited for the
    // end of the command. Between paints they are served at every call, which costs nothing
    // when none waits. Other queued calls wait for the paint: they gather a turn's updates.
    const QScopedValueRollback painting(m_painting, true);
    for (const QPointer<QObject>& adaptor : std::as_const(m_busAdaptors))
        if (adaptor)
            QCoreApplication::sendPostedEvents(adaptor, QEvent::MetaCall);
}

void CommandGuard::paint()
{
    const QScopedValueRollback painting(m_painting, true);
    QCoreApplication::processEvents();
    m_sincePaint.start();
}

bool CommandGuard::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MetaCall && watched->inherits("QDBusVirtualObject") &&
        !m_busAdaptors.contains(watched))
        m_busAdaptors << watched;
    if (m_painting && isUserInput(*event)) {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
            m_cancelRequested = true;
        return true;
    }
    return QObject::eventFilter(watched, event);
}
