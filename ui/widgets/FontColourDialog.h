#pragma once
// TFontColourDialog: a font dialog that also chooses the colour of the text: the fonts
// for Western text, four styles, only the sizes it is given, sixteen basic colours (and
// the colour it started with, when that is none of them) and a sample. Windows ask for
// it through the prompt service (PromptService::chooseFont), so tests can answer it.

#include <QColor>
#include <QDialog>
#include <QString>

#include <vector>

class QAbstractButton;
class QButtonGroup;
class QFontComboBox;
class QLabel;
class QListWidget;

// A font and the colour of its text.
struct FontChoice {
    QString family;
    int pointSize = 10;
    bool bold = false;
    bool italic = false;
    QColor colour = Qt::black;
};

// The words of the font dialog, in the language the caller speaks.
struct FontDialogTexts {
    QString title;
    QString font;
    QString style;
    QString size;
    QString colour;
    QString sample;
    // The four styles.
    QString regular;
    QString italic;
    QString bold;
    QString boldItalic;
};

class TFontColourDialog : public QDialog {
    Q_OBJECT
public:
    // sizes: the point sizes offered, in order; the initial size is taken as the nearest.
    TFontColourDialog(QWidget *parent, const FontDialogTexts &texts, const FontChoice &initial,
                      const std::vector<int> &sizes);

    FontChoice Choice() const;

    // Its parts, for tests that click them.
    QFontComboBox &FamilyBox() { return *m_family; }
    QListWidget &StyleList() { return *m_style; }
    QListWidget &SizeList() { return *m_size; }
    // The colour buttons, in order: the sixteen, then the starting colour when it is none
    // of them.
    std::vector<QAbstractButton *> ColourButtons() const;
    QLabel &Sample() { return *m_sample; }

private:
    void addColour(const QColor &colour);
    void showSample();

    QFontComboBox *m_family = nullptr;
    QListWidget *m_style = nullptr;
    QListWidget *m_size = nullptr;
    QButtonGroup *m_colours = nullptr;
    QLabel *m_sample = nullptr;
    std::vector<QRgb> m_colourValues; // by button id
    std::vector<int> m_sizes;
};
