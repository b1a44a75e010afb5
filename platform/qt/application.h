// The application object of the Qt programs.
#pragma once

#include <QApplication>
#include <memory>
#include <vector>

#include "platform/qt/qpainter_canvas.h"
#include "platform/qt/ui_dispatcher.h"
#include "platform/qt/user_prompt.h"

namespace vexo::qt {

// Sees each event after it was handled, while its receiver still exists.
class INotifyObserver {
public:
    virtual ~INotifyObserver() = default;
    virtual void EventHandled(QObject* receiver, QEvent* event) = 0;
};

// Creates the QApplication, puts LC_NUMERIC back to "C" (numbers are
// formatted and parsed in the "C" locale) and installs the Qt message box as
// the program-wide prompt and QImage surfaces as the default surface factory
// for its lifetime.
class Application final : public QApplication {
    Q_OBJECT
public:
    // argc must outlive the application (QApplication keeps a reference).
    Application(int& argc, char** argv);
    ~Application() override;

    // The running application object, null when there is none of this class.
    static Application* Instance();

    IUiDispatcher& Dispatcher() { return dispatcher_; }
    IUserPrompt& Prompt() { return prompt_; }
    IFileChooser& FileChooser() { return fileChooser_; }

    // An observer is added once; it may remove itself (or others) while it is called.
    void AddNotifyObserver(INotifyObserver* observer);
    void RemoveNotifyObserver(INotifyObserver* observer);
    bool HasNotifyObserver(const INotifyObserver* observer) const;

    bool notify(QObject* receiver, QEvent* event) override;

private:
    std::vector<INotifyObserver*> observers_;
    QtUiDispatcher dispatcher_;
    QtUserPrompt prompt_;
    QtFileChooser fileChooser_;
    QImageSurfaceFactory surfaces_;
};

std::unique_ptr<Application> CreateApplication(int& argc, char** argv);

}  // namespace vexo::qt
