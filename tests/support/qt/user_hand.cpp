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

// False when the dialog has no enabled button of that id.
bool Press(QWidget* dialog, int id) {
    auto* button = Find<QAbstractButton>(dialog, id);
    if (!button || !button->isEnabled()) return false;
    button->click();
    return true;
}

class Hand : public QObject {
public:
    explicit Hand(QString folder) : folder_(std::move(folder)) {
        connect(&timer_, &QTimer::timeout, this, [this] { Look(); });
        timer_.start(20);
    }

private:
    QString File(const char* name) const { return folder_ + "/" + name; }

    // The hand's own record of what it saw and did (hand.log).
    void Note(const QByteArray& line) const {
        QFile file(File("hand.log"));
        if (file.open(QIODevice::Append)) file.write(line + "\n");
    }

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
            Note("modal " + QByteArray::number(id));
            QSaveFile file(File("modal"));
            if (file.open(QIODevice::WriteOnly)) {
                file.write(QByteArray::number(id));
                file.commit();
            }
        }
        // A dialog is answered once it has been up for a few looks: a click
        // before its modal loop runs would be lost.
        if (modal != candidate_) {
            candidate_ = modal;
            looks_ = 0;
        }
        if (modal && ++looks_ < 3) {
            looking_ = false;
            return;
        }
        if (id == kProjectsDialog) {
            Press(modal, kOk);
        } else if (id == kSaveDialog && QFile::exists(File("save"))) {
            const QList<QByteArray> lines = Take("save").split('\n');
            Note("save dialog: " + lines.value(0));
            if (lines.value(0).trimmed() == "ok") {
                if (auto* name = Find<QLineEdit>(modal, kSaveName))
                    name->setText(QString::fromUtf8(lines.value(1)));
                if (auto* op = Find<QComboBox>(modal, kSaveOperator))
                    op->setEditText(QString::fromUtf8(lines.value(2)));
                if (!Press(modal, kOk)) Note("no Ok");
            } else if (!Press(modal, kCancel)) {
                Note("no Cancel");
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
    QDialog* candidate_ = nullptr;
    int looks_ = 0;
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
