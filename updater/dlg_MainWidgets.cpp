// The pages and controls of the update wizard's window, and the texts that name the
// application; the flow that drives them is in dlg_Main.cpp.
#include "updater/dlg_Main.h"

#include <QCheckBox>
#include <QFont>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Every text label on the pages is built here. Plain-text format means the texts set later with
// setText, including the application name, are shown as written and never read as rich text. Word
// wrap lets the long sentences from ApplyTexts break inside the page width.
QLabel *wrappedLabel(QWidget *parent, const char *name)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// The range of 0 to 100 means callers set a percentage. Each bar starts empty.
QProgressBar *progressBar(QWidget *parent, const char *name)
{
    auto *bar = new QProgressBar(parent);
    bar->setObjectName(QString::fromLatin1(name));
    bar->setRange(0, 100);
    bar->setValue(0);
    return bar;
}

// Builds a flat list: setRootIsDecorated(false) drops the expand indicators, the column count
// follows the header list, and only one row can be selected at a time.
QTreeWidget *reportView(QWidget *parent, const char *name, const QStringList &columns)
{
    auto *view = new QTreeWidget(parent);
    view->setObjectName(QString::fromLatin1(name));
    view->setRootIsDecorated(false);
    view->setColumnCount(static_cast<int>(columns.size()));
    view->setHeaderLabels(columns);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->header()->setStretchLastSection(true);
    return view;
}

} // namespace

// Creates one wizard page with a bold heading and a body text stacked at the top, and appends it
// to m_pages. The two labels are handed back through the out parameters, so the caller's members
// point at them. Because the layout is always a QVBoxLayout, callers can later cast page->layout()
// back to it. m_pages must already exist, and call order decides the stack index.
QWidget *TfrmMain::addPage(const char *name, QLabel **heading, QLabel **text)
{
    auto *page = new QWidget(m_pages);
    page->setObjectName(QString::fromLatin1(name));
    auto *layout = new QVBoxLayout(page);
    *heading = wrappedLabel(page, "lbl_heading");
    QFont bold = (*heading)->font();
    bold.setBold(true);
    // The heading is 1.2 times the label's default point size; for example, 10 pt becomes 12 pt.
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    (*heading)->setFont(bold);
    *text = wrappedLabel(page, "lbl_text");
    layout->addWidget(*heading);
    layout->addWidget(*text);
    m_pages->addWidget(page);
    return page;
}

// Builds the whole widget tree once; ApplyTexts fills the texts afterwards. m_pages is created
// before the first addPage call, and the pages are stacked in call order: Tab1 at index 0, then
// Tab2, Tab3, Tab4, TabDownload, TabUpdate and TabDone at index 6.
void TfrmMain::createWidgets()
{
    setObjectName(QStringLiteral("frmMain"));
    resize(640, 400);
    // The banner runs down the left side, as wizards have it; pages and the button on the right.
    auto *outer = new QHBoxLayout(this);
    m_banner = new QLabel(this);
    m_banner->setObjectName(QStringLiteral("img_banner"));
    m_banner->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The banner stays hidden here; nothing in this file shows it.
    m_banner->hide();
    // Stretch 0 with top alignment keeps the banner at its own size. The right column is added
    // with stretch 1, so all extra width goes to the pages.
    outer->addWidget(m_banner, 0, Qt::AlignTop);
    auto *layout = new QVBoxLayout;
    outer->addLayout(layout, 1);

    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("PageControl"));
    // Stretch 1 gives the page stack all the height above the bottom button row.
    layout->addWidget(m_pages, 1);

    m_tab1 = addPage("Tab1", &m_welcomeHeading, &m_welcomeText);
    m_serverView = reportView(m_tab1, "ServerView", {QStringLiteral("Server"), QStringLiteral("URL")});
    m_checkUpdates = new QPushButton(QStringLiteral("Check for updates"), m_tab1);
    m_checkUpdates->setObjectName(QStringLiteral("btn_checkUpdates"));
    // The button starts disabled. Selection changes in the server view are routed to
    // ServerViewChange by the connections at the end.
    m_checkUpdates->setEnabled(false);
    // These go below the heading and text that addPage already placed in the page's vertical
    // layout.
    m_tab1->layout()->addWidget(m_serverView);
    m_tab1->layout()->addWidget(m_checkUpdates);

    m_tab2 = addPage("Tab2", &m_lookingHeading, &m_lookingText);
    m_fetchStatus = wrappedLabel(m_tab2, "lbl_fetchStatus");
    m_indexBar = progressBar(m_tab2, "pb_index");
    m_tab2->layout()->addWidget(m_fetchStatus);
    m_tab2->layout()->addWidget(m_indexBar);
    // The cast is needed because addStretch belongs to QBoxLayout, not QLayout; addPage guarantees
    // the layout is a QVBoxLayout. The stretch holds the status label and bar at the top.
    static_cast<QVBoxLayout *>(m_tab2->layout())->addStretch(1);

    m_tab3 = addPage("Tab3", &m_foundHeading, &m_foundText);
    auto *files = new QGroupBox(QStringLiteral("Updated Files"), m_tab3);
    files->setObjectName(QStringLiteral("grp_files"));
    auto *filesLayout = new QVBoxLayout(files);
    m_fileView =
        reportView(files, "FileView", {QStringLiteral("Filename"), QStringLiteral("Size"), QStringLiteral("Date")});
    // Name and size take the width they need; the date, never filled, gets what is left.
    m_fileView->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_fileView->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    filesLayout->addWidget(m_fileView);
    m_install = new QPushButton(QStringLiteral("Install Updates"), m_tab3);
    m_install->setObjectName(QStringLiteral("btn_install"));
    m_changeLogButton = new QPushButton(QStringLiteral("View Change Log"), m_tab3);
    m_changeLogButton->setObjectName(QStringLiteral("btn_changeLog"));
    // The change-log button starts disabled, while Install is enabled from the start.
    m_changeLogButton->setEnabled(false);
    // The change-log button sits on the left and Install on the right, with a stretch between
    // them.
    auto *foundButtons = new QHBoxLayout;
    foundButtons->addWidget(m_changeLogButton);
    foundButtons->addStretch(1);
    foundButtons->addWidget(m_install);
    m_tab3->layout()->addWidget(files);
    static_cast<QVBoxLayout *>(m_tab3->layout())->addLayout(foundButtons);

    m_tab4 = addPage("Tab4", &m_noneHeading, &m_noneText);
    // This page shows only its heading and text; the stretch keeps them at the top.
    static_cast<QVBoxLayout *>(m_tab4->layout())->addStretch(1);

    m_tabDownload = addPage("TabDownload", &m_downloadHeading, &m_downloadText);
    m_downloadStatus = wrappedLabel(m_tabDownload, "lbl_downloadStatus");
    m_bytesLabel = wrappedLabel(m_tabDownload, "lbl_bytes");
    m_fileBar = progressBar(m_tabDownload, "pb_file");
    m_overallLabel = wrappedLabel(m_tabDownload, "lbl_overall");
    m_overallBar = progressBar(m_tabDownload, "pb_overall");
    // Adds the five controls top to bottom in list order. Each element is cast to QWidget * so the
    // braced list has a single element type.
    for (QWidget *widget : {static_cast<QWidget *>(m_downloadStatus), static_cast<QWidget *>(m_bytesLabel),
                            static_cast<QWidget *>(m_fileBar), static_cast<QWidget *>(m_overallLabel),
                            static_cast<QWidget *>(m_overallBar)})
        m_tabDownload->layout()->addWidget(widget);
    static_cast<QVBoxLayout *>(m_tabDownload->layout())->addStretch(1);

    m_tabUpdate = addPage("TabUpdate", &m_installHeading, &m_installText);
    m_fileCopyLabel = wrappedLabel(m_tabUpdate, "lbl_fileCopy");
    m_tabUpdate->layout()->addWidget(m_fileCopyLabel);
    static_cast<QVBoxLayout *>(m_tabUpdate->layout())->addStretch(1);

    m_tabDone = addPage("TabDone", &m_doneHeading, &m_doneText);
    m_logList = new QListWidget(m_tabDone);
    m_logList->setObjectName(QStringLiteral("LogList"));
    m_launch = new QCheckBox(QStringLiteral("Launch Zelvo"), m_tabDone);
    m_launch->setObjectName(QStringLiteral("cb_launch"));
    // The launch box is ticked by default.
    m_launch->setChecked(true);
    m_tabDone->layout()->addWidget(m_logList);
    m_tabDone->layout()->addWidget(m_launch);

    // The Exit button lives outside the page stack, so it stays visible on every page.
    m_finish = new QPushButton(QStringLiteral("Exit"), this);
    m_finish->setObjectName(QStringLiteral("btn_finish"));
    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(m_finish);
    layout->addLayout(bottom);

    // The lambdas ignore the signals' arguments. A double-click on a server row runs the same
    // handler as the Check button.
    connect(m_serverView, &QTreeWidget::itemSelectionChanged, this, [this] { ServerViewChange(); });
    connect(m_serverView, &QTreeWidget::itemDoubleClicked, this, [this] { btn_checkUpdatesClick(); });
    connect(m_checkUpdates, &QPushButton::clicked, this, [this] { btn_checkUpdatesClick(); });
    connect(m_install, &QPushButton::clicked, this, [this] { btn_installClick(); });
    connect(m_changeLogButton, &QPushButton::clicked, this, [this] { btn_changeLogClick(); });
    connect(m_finish, &QPushButton::clicked, this, [this] { btn_finishClick(); });
}

// The name is read from m_info on each call, so ApplyTexts reflects whatever m_info holds at that
// moment.
QString TfrmMain::appName() const { return IndexText(m_info.appName); }

// Uses the label pointers set by createWidgets, so it must run after it. Every %1 in a text is
// replaced with the name; the welcome text uses %1 twice and both become the name, so a name X
// gives "X Update Wizard" in each place.
void TfrmMain::ApplyTexts()
{
    const QString name = appName();
    setWindowTitle(QStringLiteral("%1 Update Wizard").arg(name));
    m_welcomeHeading->setText(QStringLiteral("Welcome to the %1 Update Wizard").arg(name));
    m_welcomeText->setText(QStringLiteral("The %1 Update Wizard allows you to upgrade your %1 program by just a few "
                                          "mouse clicks. To start scanning for updates, choose the Update Server "
                                          "closest to you and press the  \"Check for updates\" button.")
                               .arg(name));
    m_lookingHeading->setText(QStringLiteral("Looking for updates"));
    m_lookingText->setText(
        QStringLiteral("The %1 Update Wizard is looking for updates. This may take a few minutes.").arg(name));
    m_foundHeading->setText(QStringLiteral("New updates available"));
    m_foundText->setText(QStringLiteral("The %1 Update Wizard found one or more updated files. To download and "
                                        "install the updates, press the \"Install Updates\" button. The list of "
                                        "files that are going to be modified is shown in the \"Updated Files\" "
                                        "box. ")
                             .arg(name));
    m_noneHeading->setText(QStringLiteral("No updates were found"));
    m_noneText->setText(QStringLiteral("The %1 Update Wizard could not find any updates").arg(name));
    m_downloadHeading->setText(QStringLiteral("Downloading Updates"));
    m_downloadText->setText(QStringLiteral("The %1 Update Wizard is downloading new files. This may take a while "
                                           "depending on the speed of your network connection.")
                                .arg(name));
    m_installHeading->setText(QStringLiteral("Installing Updates"));
    m_installText->setText(
        QStringLiteral("The %1 Update Wizard is now installing updates files, Please wait.").arg(name));
    // Clears the status labels that are filled while the wizard runs, so applying the texts again
    // starts them empty.
    m_downloadStatus->clear();
    m_overallLabel->setText(QStringLiteral("Overall progress"));
    m_fileCopyLabel->clear();
}
