#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

// Keeps a command to itself. Input that arrives while it runs is dropped when it ends, never
// run afterwards as if it were new; while it waits on the scanner, the window goes on painting
// with the command controls disabled, the busy cursor up and every input dropped at once, but
// for Escape, which asks the wait to be cancelled.
class CommandGuard : public QObject
{
  public:
    CommandGuard() = default;

    // The controls that are disabled while a command waits.
    void setControls(QList<QWidget*> controls) { m_controls = std::move(controls); }
    // Runs as each command ends (to clear what it showed while it waited).
    void setOnEnd(std::function<void()> onEnd) { m_onEnd = std::move(onEnd); }

    // One command's span. A scope within another's joins it.
    class Scope
    {
      public:
        explicit Scope(CommandGuard& guard);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

      private:
        CommandGuard& m_guard;
    };

    bool running() const { return m_depth > 0; }
    // True while a wait lets the window paint: nothing may call the scanner library then.
    bool painting() const { return m_painting; }
    // Escape was pressed while this command waited.
    bool cancelRequested() const { return m_cancelRequested; }

    // The command is about to wait: the window shows its state now.
    void waitStarts();
    // Called often during a wait: paints the window, at most every few tens of milliseconds.
    void keepPainting();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void begin();
    void end();
    void paint();

    QList<QWidget*> m_controls;
    QList<QPointer<QWidget>> m_disabled;
    QList<QPointer<QObject>> m_busAdaptors; // where the accessibility bus's calls are delivered
    QPointer<QWidget> m_focus;
    std::function<void()> m_onEnd;
    QElapsedTimer m_sincePaint;
    int m_depth = 0;
    bool m_waiting = false;
    bool m_painting = false;
    bool m_cancelRequested = false;
};
