#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickWindow>

namespace zephrin {

// The application's single window `main`: created by the views, kept by the host. Closing it
// only hides it; the tray brings it back.
class MainWindow : public QObject {
    Q_OBJECT

public:
    explicit MainWindow(QObject* parent = nullptr) : QObject(parent) {}

    void attach(QQuickWindow* window);
    QQuickWindow* window() const { return m_window; }

    // Un-minimise, show and focus, in that order; a failing step does not stop the next.
    void showMainWindow();
    void hide();
    bool isMaximized() const;
    void toggleMaximize();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QQuickWindow> m_window;
};

} // namespace zephrin
