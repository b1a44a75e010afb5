// The program's dialog host: the registered view runs modally over its model.
#include <gtest/gtest.h>

#include <QDialog>
#include <QTimer>

#include "platform/user_prompt.h"
#include "zem/app/qt/qt_dialog_host.h"

namespace zem::qt {
namespace {

// Registers a small view under this model's id, runs the host over the model and checks both the
// returned code and the model afterwards. The factory's downcast holds because only a NumberModel
// is run under kTemplateId, and value turning from 0 to 42 shows that the view worked on the
// caller's own object.
struct NumberModel final : CDialogModel {
    static constexpr int kTemplateId = 9901;
    NumberModel() : CDialogModel(kTemplateId) {}
    int value = 0;
};

TEST(QtDialogHost, RunsTheRegisteredViewAndMapsItsEnd) {
    struct Case {
        int end;  // what the view ends with: 1 accept, 0 reject, other done(code)
        int expected;
    };
    const Case cases[] = {{1, vexo::IDOK}, {0, vexo::IDCANCEL}, {vexo::IDNO, vexo::IDNO}};
    for (const Case& c : cases) {
        // Every round registers the same id again, so the newest registration has to win.
        RegisterDialogView(NumberModel::kTemplateId, [end = c.end](CDialogModel& model, QWidget* parent) {
            auto view = std::make_unique<QDialog>(parent);
            QDialog* raw = view.get();
            // Fires once the modal loop inside DoModal handles events.
            QTimer::singleShot(0, raw, [raw, &model, end] {
                static_cast<NumberModel&>(model).value = 42;
                if (end == 1)
                    raw->accept();
                else if (end == 0)
                    raw->reject();
                else
                    raw->done(end);
            });
            return view;
        });
        NumberModel model;
        CQtDialogHost host;
        EXPECT_EQ(host.DoModal(model), c.expected) << c.end;
        EXPECT_EQ(model.value, 42);
    }
}

TEST(QtDialogHost, TemplateWithoutViewAnswersCancel) {
    struct Other final : CDialogModel {
        Other() : CDialogModel(9902) {}
    } model;
    CQtDialogHost host;
    EXPECT_FALSE(HasDialogView(9902));
    EXPECT_EQ(host.DoModal(model), vexo::IDCANCEL);
}

}  // namespace
}  // namespace zem::qt
