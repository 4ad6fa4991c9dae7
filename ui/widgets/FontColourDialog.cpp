// The font dialog with a colour choice; see FontColourDialog.h.
#include "ui/widgets/FontColourDialog.h"

#include "ui/widgets/Named.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QFontComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>

namespace {

// The sixteen basic colours, as font dialogs have long offered them.
constexpr QRgb kBasicColours[] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0x808080,
                                  0xC0C0C0, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

// This draws a 16x16 square of the colour with a grey one-pixel border, so that white and light
// colours still show an edge.
QIcon colourSwatch(const QColor &colour)
{
    QPixmap swatch(16, 16);
    swatch.fill(colour);
    QPainter painter(&swatch);
    painter.setPen(QColor(0x60, 0x60, 0x60));
    painter.drawRect(0, 0, 15, 15);
    return QIcon(swatch);
}

} // namespace

// The sizes are copied into m_sizes, because Choice maps the size list's row back through them. An
// empty list leaves no size selected.
TFontColourDialog::TFontColourDialog(QWidget *parent, const FontDialogTexts &texts, const FontChoice &initial,
                                     const std::vector<int> &sizes)
    : QDialog(parent), m_sizes(sizes)
{
    setObjectName(QStringLiteral("TFontColourDialog"));
    setWindowTitle(texts.title);
    auto *layout = new QVBoxLayout(this);

    auto *lists = new QGridLayout;
    lists->addWidget(new QLabel(texts.font, this), 0, 0);
    lists->addWidget(new QLabel(texts.style, this), 0, 1);
    lists->addWidget(new QLabel(texts.size, this), 0, 2);
    // Fonts for Western text: the text of a chat line is Latin-1.
    m_family = named(new QFontComboBox(this), "cbx_family");
    // Only fonts that declare the Latin writing system are listed.
    m_family->setWritingSystem(QFontDatabase::Latin);
    m_family->setCurrentFont(QFont(initial.family));
    lists->addWidget(m_family, 1, 0, Qt::AlignTop);
    m_style = named(new QListWidget(this), "lst_style");
    m_style->addItems({texts.regular, texts.italic, texts.bold, texts.boldItalic});
    // The row number encodes the style: bold adds 2 and italic adds 1. This gives regular 0,
    // italic 1, bold 2 and bold italic 3, in the order of addItems; Choice decodes it the same
    // way.
    m_style->setCurrentRow((initial.bold ? 2 : 0) + (initial.italic ? 1 : 0));
    lists->addWidget(m_style, 1, 1);
    m_size = named(new QListWidget(this), "lst_size");
    // The nearest size is found by strict comparison, so on a tie the earlier size stays. With
    // sizes {8, 10, 12} and initial 11, size 10 is one away and wins; 12 is also one away but not
    // nearer, so it does not replace it.
    int nearest = 0;
    for (size_t i = 0; i < m_sizes.size(); ++i) {
        m_size->addItem(QString::number(m_sizes[i]));
        if (std::abs(m_sizes[i] - initial.pointSize)
            < std::abs(m_sizes[static_cast<size_t>(nearest)] - initial.pointSize))
            nearest = static_cast<int>(i);
    }
    // With no sizes, no row is selected and Choice reports a point size of 0.
    m_size->setCurrentRow(m_sizes.empty() ? -1 : nearest);
    lists->addWidget(m_size, 1, 2);
    for (QListWidget *list : {m_style, m_size})
        list->setMaximumHeight(list->sizeHintForRow(0) * 7 + 2 * list->frameWidth());
    lists->setColumnStretch(0, 3);
    lists->setColumnStretch(1, 2);
    lists->setColumnStretch(2, 1);
    layout->addLayout(lists);

    auto *colourRow = new QHBoxLayout;
    colourRow->addWidget(new QLabel(texts.colour, this));
    m_colours = new QButtonGroup(this);
    m_colours->setExclusive(true);
    auto *swatches = new QHBoxLayout;
    swatches->setSpacing(1);
    colourRow->addLayout(swatches);
    colourRow->addStretch(1);
    for (const QRgb rgb : kBasicColours)
        addColour(QColor(rgb));
    // An invalid starting colour is treated as black, which is one of the sixteen.
    const QColor start = initial.colour.isValid() ? initial.colour : QColor(Qt::black);
    // A colour that is none of the sixteen gets the button after them.
    const int startId =
        static_cast<int>(std::find(m_colourValues.begin(), m_colourValues.end(), start.rgb()) - m_colourValues.begin());
    if (startId == static_cast<int>(m_colourValues.size()))
        addColour(start);
    // The buttons are put in the row only after the group is complete, so an extra colour sits
    // after the sixteen.
    for (QAbstractButton *button : m_colours->buttons())
        swatches->addWidget(button);
    // setChecked does not emit idClicked, so the sample first shows this colour through the
    // showSample call at the end.
    m_colours->button(startId)->setChecked(true);
    layout->addLayout(colourRow);

    auto *sampleBox = new QGroupBox(texts.sample, this);
    auto *sampleLayout = new QVBoxLayout(sampleBox);
    m_sample = named(new QLabel(QStringLiteral("AaBbYyZz"), sampleBox), "lbl_sample");
    m_sample->setAlignment(Qt::AlignCenter);
    m_sample->setMinimumHeight(48);
    sampleLayout->addWidget(m_sample);
    layout->addWidget(sampleBox);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // Each of the four controls redraws the sample through Choice. For colours, only a click on a
    // button triggers it.
    connect(m_family, &QFontComboBox::currentFontChanged, this, &TFontColourDialog::showSample);
    connect(m_style, &QListWidget::currentRowChanged, this, &TFontColourDialog::showSample);
    connect(m_size, &QListWidget::currentRowChanged, this, &TFontColourDialog::showSample);
    connect(m_colours, &QButtonGroup::idClicked, this, &TFontColourDialog::showSample);
    showSample();
}

// The button's id is its index in m_colourValues, pushed just after, so ids run 0, 1, 2 in the
// order added. Its object name is the upper-case hex without the '#', for example colour_FF0000.
void TFontColourDialog::addColour(const QColor &colour)
{
    auto *button = new QToolButton(this);
    const QString name = colour.name(QColor::HexRgb).toUpper();
    button->setObjectName(QStringLiteral("colour_") + name.mid(1));
    button->setToolTip(name);
    button->setIcon(colourSwatch(colour));
    button->setCheckable(true);
    button->setAutoRaise(true);
    m_colours->addButton(button, static_cast<int>(m_colourValues.size()));
    m_colourValues.push_back(colour.rgb());
}

std::vector<QAbstractButton *> TFontColourDialog::ColourButtons() const
{
    std::vector<QAbstractButton *> buttons;
    for (int id = 0; id < static_cast<int>(m_colourValues.size()); ++id)
        buttons.push_back(m_colours->button(id));
    return buttons;
}

FontChoice TFontColourDialog::Choice() const
{
    FontChoice choice;
    choice.family = m_family->currentFont().family();
    const int size = m_size->currentRow();
    // A row outside the size list, such as -1 when nothing is selected, gives a point size of 0.
    choice.pointSize = size >= 0 && size < static_cast<int>(m_sizes.size()) ? m_sizes[static_cast<size_t>(size)] : 0;
    // No selected style (-1) counts as regular.
    const int style = std::max(m_style->currentRow(), 0);
    choice.bold = style >= 2;
    choice.italic = style % 2 == 1;
    const int colour = m_colours->checkedId();
    // With no button checked, the colour falls back to black.
    choice.colour = colour >= 0 ? QColor(m_colourValues[static_cast<size_t>(colour)]) : QColor(Qt::black);
    return choice;
}

void TFontColourDialog::showSample()
{
    const FontChoice choice = Choice();
    QFont font(choice.family);
    // A point size of 0 leaves the font's default size.
    if (choice.pointSize > 0)
        font.setPointSize(choice.pointSize);
    font.setBold(choice.bold);
    font.setItalic(choice.italic);
    m_sample->setFont(font);
    QPalette colours = m_sample->palette();
    // QLabel draws its text in the palette's WindowText colour.
    colours.setColor(QPalette::WindowText, choice.colour);
    m_sample->setPalette(colours);
}
