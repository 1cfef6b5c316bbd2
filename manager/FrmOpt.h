#pragma once

#include "platform/Colour.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <array>

class ActiveLabel;
class FlatCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSlider;
class QTabBar;
class SettingsStore;
class UserPrompt;

// "Options": the performance settings on sliders, the data folder with the folders derived
// from it, seven option check boxes and the progress-bar style. "&Update and Close" writes
// what the user changed (only that) into the settings store; the program takes it up at its
// next start, as the dialog's footer says.
class FrmOpt final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FrmOpt)

public:
    // Creating the dialog runs its start-up: it reads the settings. settings and prompt are
    // not owned; progressFill is the main window's panel 0 ProgressFill, the preview of
    // style 0. The dialog is centred on owner.
    FrmOpt(SettingsStore &settings, UserPrompt &prompt, ColourValue progressFill,
           QWidget *owner = nullptr);
    ~FrmOpt() override;

    // What the main window does before it shows the dialog: its data folder into the base
    // folder box, and "&Update and Close" disabled.
    void setDataFolder(const QString &dataFolder);

    // "&Configure": creates the dialog over owner, gives it the data folder and shows it
    // modally. QDialog::Accepted when "&Update and Close" wrote the settings.
    static int Configure(QWidget *owner, SettingsStore &settings, UserPrompt &prompt,
                         const QString &dataFolder, ColourValue progressFill);

    // "&Update and Close": creates the two folders, writes every marked value and closes.
    // When a folder cannot be created or the store cannot be written, that is reported and
    // the dialog stays open with nothing else written.
    void UpdateAndClose();
    // "....": picks the base folder with the directory selector.
    void Browse();

    static constexpr int SliderCount = 4;
    static constexpr int BoxCount = 7;

    QTabBar *TabStrip1() const { return m_tabStrip; }
    QFrame *Frame1(int index) const { return m_frames.at(std::size_t(index)); }
    ActiveLabel *ActiveLabel1() const { return m_footer; }
    ActiveLabel *aLbl1(int index) const { return m_sliderLabels.at(std::size_t(index)); }
    QSlider *Slider1(int index) const { return m_sliders.at(std::size_t(index)); }
    QLineEdit *Text1() const { return m_text1; }
    QLineEdit *Text2(int index) const { return m_text2.at(std::size_t(index)); }
    QPushButton *BrowseButton() const { return m_browse; }
    FlatCheckBox *Check1(int index) const { return m_boxes.at(std::size_t(index)); }
    QLabel *HeadersHeading() const { return m_headersHeading; }
    QListWidget *HeadersList() const { return m_headersList; }
    QGroupBox *ProgressFrame() const { return m_progressFrame; }
    QSlider *Sl_PROG() const { return m_progSlider; }
    QLabel *Img_Prog() const { return m_preview; }
    QPushButton *CmdSAVE() const { return m_save; }
    QPushButton *CmdCancel() const { return m_cancel; }

    // The change marks: only marked values are written.
    bool sliderMarked(int index) const { return m_sliderMarks.at(std::size_t(index)); }
    bool boxMarked(int index) const { return m_boxMarks.at(std::size_t(index)); }
    bool styleMarked() const { return m_styleMark; }
    bool baseFolderChanged() const { return m_baseChanged; }

private:
    void buildPerformance(QFrame *frame);
    void buildPaths(QFrame *frame);
    void buildMiscellaneous(QFrame *frame);
    void startUp();
    void showTab(int index);
    void updateSliderLabel(int index);
    void styleChanged(int style);
    void baseFolderEdited();
    void markChange();
    void clearMarks();

    SettingsStore &m_settings;
    UserPrompt &m_prompt;
    ColourValue m_progressFill;

    QTabBar *m_tabStrip = nullptr;
    std::array<QFrame *, 3> m_frames{};
    ActiveLabel *m_footer = nullptr;
    std::array<ActiveLabel *, SliderCount> m_sliderLabels{};
    std::array<QSlider *, SliderCount> m_sliders{};
    QLineEdit *m_text1 = nullptr;
    std::array<QLineEdit *, 3> m_text2{};
    QPushButton *m_browse = nullptr;
    std::array<FlatCheckBox *, BoxCount> m_boxes{};
    QLabel *m_headersHeading = nullptr;
    QListWidget *m_headersList = nullptr;
    QGroupBox *m_progressFrame = nullptr;
    QSlider *m_progSlider = nullptr;
    QLabel *m_preview = nullptr;
    QPushButton *m_save = nullptr;
    QPushButton *m_cancel = nullptr;

    std::array<bool, SliderCount> m_sliderMarks{};
    std::array<bool, BoxCount> m_boxMarks{};
    bool m_styleMark = false;
    bool m_baseChanged = false;
};
