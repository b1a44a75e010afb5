// The splash window: a frameless tool window showing the picture and its
// status strip (CSplashModel), centred on the screen under the cursor and
// shown without taking the focus. It lives on the UI thread; a line set with
// repaint is drawn at once (QWidget::repaint), so progress shows while that
// thread is busy. Also the progress window of a database conversion.
#pragma once

#include <QWidget>

#include "zem/app/splash_model.h"

namespace zem::qt {

class CSplashWindow final : public QWidget, public ISplashScreen {
public:
    explicit CSplashWindow(QWidget* owner = nullptr);
    ~CSplashWindow() override;

    bool LoadPicture(int bitmapId) override;
    void Show(bool show) override;
    void SetLeftLine(const std::string& text, bool repaint, int line) override;
    void SetRightLine(const std::string& text, bool repaint, int line) override;
    void Close() override;

    const CSplashModel& Model() const { return model_; }
    int PaintCount() const { return paints_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void RepaintNow();

    CSplashModel model_;
    int paints_ = 0;
};

// Installs the splash (bitmap 240) as the progress window of database conversions.
void InstallConversionProgressSplash();

}  // namespace zem::qt
