// A user's hand for the zem program run as a process: preloaded into it
// (LD_PRELOAD) by a test, it answers what a user at the screen would, as the
// files in the folder $ZEM_HAND_DIR ask. Qt only; dialogs are known by the
// "ctrlId" property their views carry.
//   modal        written by the hand: the id of the modal dialog shown, 0 none
//   close        the main window's close box is clicked (the file goes)
//   save         "ok\n<name>\n<operator>\n" or "cancel\n": the answer to the
//                next save dialog (the file goes when it is used)
// The projects dialog of the start-up is answered "Open".
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QMainWindow>
#include <QSaveFile>
#include <QTimer>
#include <QWidget>
#include <cstdlib>

namespace {

constexpr int kProjectsDialog = 119;
constexpr int kSaveDialog = 122;
constexpr int kOk = 1;
constexpr int kCancel = 2;
constexpr int kSaveName = 1254;
constexpr int kSaveOperator = 1823;

int Id(const QObject* object) { return object ? object->property("ctrlId").toInt() : 0; }

template <class T>
T* Find(QWidget* root, int id) {
    for (T* child : root->findChildren<T*>())
        if (Id(child) == id) return child;
    return nullptr;
}

void Press(QWidget* dialog, int id) {
    if (auto* button = Find<QAbstractButton>(dialog, id); button && button->isEnabled()) button->click();
}

class Hand : public QObject {
public:
    explicit Hand(QString folder) : folder_(std::move(folder)) {
        connect(&timer_, &QTimer::timeout, this, [this] { Look(); });
        timer_.start(20);
    }

private:
    QString File(const char* name) const { return folder_ + "/" + name; }

    QByteArray Take(const char* name) const {
        QFile file(File(name));
        if (!file.open(QIODevice::ReadOnly)) return {};
        QByteArray bytes = file.readAll();
        file.close();
        file.remove();
        return bytes.isEmpty() ? QByteArray(" ") : bytes;
    }

    void Look() {
        if (looking_) return;
        looking_ = true;
        auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        const int id = modal && modal->isVisible() ? Id(modal) : 0;
        if (id != shown_) {
            shown_ = id;
            QSaveFile file(File("modal"));
            if (file.open(QIODevice::WriteOnly)) {
                file.write(QByteArray::number(id));
                file.commit();
            }
        }
        if (id == kProjectsDialog) {
            Press(modal, kOk);
        } else if (id == kSaveDialog && QFile::exists(File("save"))) {
            const QList<QByteArray> lines = Take("save").split('\n');
            if (lines.value(0).trimmed() == "ok") {
                if (auto* name = Find<QLineEdit>(modal, kSaveName)) name->setText(QString::fromUtf8(lines.value(1)));
                if (auto* op = Find<QComboBox>(modal, kSaveOperator)) op->setEditText(QString::fromUtf8(lines.value(2)));
                Press(modal, kOk);
            } else {
                Press(modal, kCancel);
            }
        } else if (!modal && QFile::exists(File("close"))) {
            Take("close");
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* main = qobject_cast<QMainWindow*>(w); main && main->isVisible())
                    QMetaObject::invokeMethod(main, "close", Qt::QueuedConnection);
        }
        looking_ = false;
    }

    QString folder_;
    QTimer timer_;
    int shown_ = -1;
    bool looking_ = false;
};

void StartHand() {
    const char* folder = std::getenv("ZEM_HAND_DIR");
    if (!folder || !*folder) return;
    const QString path = QString::fromLocal8Bit(folder);
    // The application is still being built: the hand starts with its first event loop.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [path] {
            if (qobject_cast<QApplication*>(QCoreApplication::instance())) new Hand(path);
        },
        Qt::QueuedConnection);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(StartHand)
