/*
 * Ties the prompt and surface globals to the lifetime of one application object and passes handled
 * events on to observers. The constructor registers members of the object, and the destructor
 * withdraws those still installed. In between, notify lets Qt deliver an event first and then
 * walks the observers.
 */
#include "platform/qt/application.h"

#include <QPointer>
#include <algorithm>
#include <clocale>

namespace vexo::qt {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    // QCoreApplication takes the whole locale from the environment; numbers stay "C".
    std::setlocale(LC_NUMERIC, "C");
    SetUserPrompt(&prompt_);
    SetDefaultSurfaceFactory(&surfaces_);
}

Application::~Application() {
    // Withdrawn only if still ours, so a prompt or factory installed later stays in place.
    if (&UserPrompt() == &prompt_) SetUserPrompt(nullptr);
    if (DefaultSurfaceFactory() == &surfaces_) SetDefaultSurfaceFactory(nullptr);
}

Application* Application::Instance() { return qobject_cast<Application*>(QCoreApplication::instance()); }

void Application::AddNotifyObserver(INotifyObserver* observer) {
    if (observer && !HasNotifyObserver(observer)) observers_.push_back(observer);
}

void Application::RemoveNotifyObserver(INotifyObserver* observer) {
    observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

bool Application::HasNotifyObserver(const INotifyObserver* observer) const {
    return std::find(observers_.begin(), observers_.end(), observer) != observers_.end();
}

bool Application::notify(QObject* receiver, QEvent* event) {
    if (observers_.empty() || event->type() == QEvent::DeferredDelete || event->type() == QEvent::Destroy)
        return QApplication::notify(receiver, event);
    // The handler may delete the receiver; this pointer then turns null and the observers are
    // skipped.
    const QPointer<QObject> alive(receiver);
    const bool result = QApplication::notify(receiver, event);
    if (!alive) return result;
    // The loop runs over a copy because a callback may change observers_; the membership test
    // skips an observer removed meanwhile.
    const std::vector<INotifyObserver*> observers = observers_;
    for (INotifyObserver* observer : observers)
        if (alive && HasNotifyObserver(observer)) observer->EventHandled(receiver, event);
    return result;
}

std::unique_ptr<Application> CreateApplication(int& argc, char** argv) {
    return std::make_unique<Application>(argc, argv);
}

}  // namespace vexo::qt
