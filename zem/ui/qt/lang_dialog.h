// Base of the program's dialogs: on first showing it puts its caption and
// controls into the current language by its dialog id and control ids.
#pragma once

#include <QColor>
#include <QDialog>
#include <QFont>

namespace zem::qt {

// The templates' font: "MS Shell Dlg" 8 pt, else the nearest installed face
// (Tahoma, then the Arial-metric Liberation Sans).
QFont DialogFont();

// Pixels of a rectangle given in dialog units of the font: a horizontal unit
// is a quarter of the font's average character width, a vertical one an
// eighth of its height, as the templates' platform measures them.
QRect DialogUnits(const QFont& font, int x, int y, int width, int height);
// The same in units of DialogFont().
QRect DialogUnits(int x, int y, int width, int height);

class CLangDialog : public QDialog {
public:
    // The dialog id is also the text id of the caption and the dialog's own
    // control id.
    explicit CLangDialog(int dialogId, QWidget* parent = nullptr);

    int GetDialogId() const { return dialogId_; }
    // The control with the id below the dialog; null when none.
    QWidget* GetDlgItem(int id) const;
    // Gives the dialog a background colour; static texts are drawn on it with
    // a transparent background, other controls keep their own colours.
    void SetBackgroundColor(const QColor& color);
    bool HasBackground() const { return hasBackground_; }

    // The first showing runs OnInitDialog before the window appears.
    void setVisible(bool visible) override;

protected:
    // Data exchange, then the translation, then the focus to the dialog itself.
    // Texts that derived dialogs set afterwards win over the translation.
    virtual bool OnInitDialog();
    // Moves data between the controls and the members (save: controls to members).
    virtual void DoDataExchange(bool save);
    bool UpdateData(bool save = true);

private:
    int dialogId_;
    bool initialised_ = false;
    bool hasBackground_ = false;
};

}  // namespace zem::qt
