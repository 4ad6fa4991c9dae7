// Message boxes and file dialogs over Qt; see PromptService.h.
#include "ui/widgets/PromptService.h"

#include "ui/widgets/ModalLoop.h"

#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QMessageBox>

#include <utility>

namespace {

// Maps the service's own box kinds onto Qt's icons; a value outside the four kinds gets no icon.
QMessageBox::Icon iconOf(PromptService::Kind kind)
{
    switch (kind) {
    case PromptService::Kind::Information: return QMessageBox::Information;
    case PromptService::Kind::Warning: return QMessageBox::Warning;
    case PromptService::Kind::Error: return QMessageBox::Critical;
    case PromptService::Kind::Question: return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

// Builds the box for both the non-blocking and the blocking path. YesNo gives Yes and No buttons
// with Yes as default, so Enter answers Yes; anything else gives a single Ok.
QMessageBox *makeBox(QWidget *parent, PromptService::Kind kind, const QString &title, const QString &text,
                     PromptService::Buttons buttons)
{
    auto *box = new QMessageBox(
        iconOf(kind), title, text,
        buttons == PromptService::Buttons::YesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok, parent);
    // Plain text, so a title or server text such as "<b>x</b>" is shown with its brackets instead
    // of being read as markup.
    box->setTextFormat(Qt::PlainText);
    box->setDefaultButton(buttons == PromptService::Buttons::YesNo ? QMessageBox::Yes : QMessageBox::Ok);
    return box;
}

// Turns the standard button Qt reports into an answer; anything but Ok, Yes or No, including a
// close with no button, counts as Cancel.
PromptService::Answer answerOf(int button)
{
    switch (button) {
    case QMessageBox::Ok: return PromptService::Answer::Ok;
    case QMessageBox::Yes: return PromptService::Answer::Yes;
    case QMessageBox::No: return PromptService::Answer::No;
    default: return PromptService::Answer::Cancel;
    }
}

// Qt's file list writes sizes and dates in the desktop's locale, whatever language the
// program speaks; through this proxy they follow the default locale, which the language
// sets, as the dialog's texts follow the language's catalogue.
class LanguageFileList : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    // Only the display text of the size and date columns is rewritten; every other role and column
    // goes through unchanged.
    QVariant data(const QModelIndex &index, int role) const override
    {
        auto *files = qobject_cast<QFileSystemModel *>(sourceModel());
        if (!files || role != Qt::DisplayRole || (index.column() != kSizeColumn && index.column() != kDateColumn))
            return QIdentityProxyModel::data(index, role);
        // The proxy's index must be mapped to the file model's own index before the model is asked
        // about the file.
        const QModelIndex file = mapToSource(index);
        if (index.column() == kDateColumn)
            return QLocale().toString(files->lastModified(file), QLocale::ShortFormat);
        // Folders show no size.
        return files->isDir(file) ? QString() : QLocale().formattedDataSize(files->size(file));
    }

private:
    // The columns of QFileSystemModel.
    static constexpr int kSizeColumn = 1;
    static constexpr int kDateColumn = 3;
};

// Runs dialog (Qt's own, or the desktop's where the platform offers one) and gives the
// chosen file; empty when cancelled or when the window that asked was taken away.
QString chooseFile(const ModalPtr<QFileDialog> &dialog)
{
    // The proxy is parented to the dialog, so it is deleted with it.
    dialog->setProxyModel(new LanguageFileList(dialog.get()));
    // value(0) gives an empty string when nothing is selected, so an accepted dialog without a
    // file still returns empty.
    return RunModal(*dialog) == QDialog::Accepted ? dialog->selectedFiles().value(0) : QString();
}

} // namespace

void PromptService::show(QWidget *parent, Kind kind, const QString &title, const QString &text, Buttons buttons,
                         Done done)
{
    // The guard is added only when there is both a callback and a parent; with no parent, done
    // runs unguarded once the box closes.
    if (done && parent) {
        // The window is held as a QPointer, which becomes null when it is destroyed. A dialog that
        // was hidden in the meantime also drops the answer, while a plain window that is merely
        // hidden still gets it.
        done = [window = QPointer<QWidget>(parent), done = std::move(done)](Answer answer) {
            if (!window || (qobject_cast<QDialog *>(window.data()) && !window->isVisible()))
                return;
            done(answer);
        };
    }
    present(parent, kind, title, text, buttons, std::move(done));
}

void QtPromptService::present(QWidget *parent, Kind kind, const QString &title, const QString &text, Buttons buttons,
                              Done done)
{
    QMessageBox *box = makeBox(parent, kind, title, text, buttons);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Window-modal at most: the work that raised the box goes on while it is open.
    box->setWindowModality(Qt::NonModal);
    // The box itself is the connection's context, so the connection ends with the box. With no
    // clicked button (the box closed by Escape or the title bar), the answer is Cancel.
    QObject::connect(box, &QMessageBox::finished, box, [box, done = std::move(done)](int) {
        if (done) {
            QAbstractButton *clicked = box->clickedButton();
            done(answerOf(clicked ? box->standardButton(clicked) : QMessageBox::Cancel));
        }
    });
    // Boxes already deleted on close leave null pointers behind; dropping them here keeps the list
    // from growing with every box.
    std::erase_if(m_open, [](const QPointer<QWidget> &open) { return open.isNull(); });
    m_open.emplace_back(box);
    // Returns at once; the answer arrives through finished.
    box->open();
}

void QtPromptService::closeAll()
{
    // The list is emptied before closing, so boxes opened while it runs are not touched.
    for (const QPointer<QWidget> &open : std::exchange(m_open, {})) {
        if (!open)
            continue;
        // Disconnecting first removes the finished handler, so done never runs; close then deletes
        // the box because of WA_DeleteOnClose.
        open->disconnect();
        open->close();
    }
}

PromptService::Answer QtPromptService::ask(QWidget *parent, Kind kind, const QString &title, const QString &text,
                                           Buttons buttons)
{
    // ModalPtr holds the box, so it is freed when ask returns.
    const ModalPtr<QMessageBox> box(makeBox(parent, kind, title, text, buttons));
    const std::optional<int> button = RunModal(*box);
    // An empty result means the wait ended without an answer, as when the parent was taken away;
    // that becomes Cancel.
    return button ? answerOf(*button) : Answer::Cancel;
}

QString QtPromptService::openFileName(QWidget *parent, const QString &title, const QString &folder,
                                      const QString &filter)
{
    // ExistingFile lets the user pick only a file that is already there.
    const ModalPtr<QFileDialog> dialog(new QFileDialog(parent, title, folder, filter));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    return chooseFile(dialog);
}

QString QtPromptService::saveFileName(QWidget *parent, const QString &title, const QString &folder,
                                      const QString &suggestedName, const QString &defaultSuffix)
{
    // The dialog itself asks before an existing file is overwritten.
    const ModalPtr<QFileDialog> dialog(new QFileDialog(parent, title, folder));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setDefaultSuffix(defaultSuffix);
    // Preselects the suggested name inside folder: folder "C:/Data" and name "list.vcf" give
    // "C:/Data/list.vcf".
    dialog->selectFile(QDir(folder).filePath(suggestedName));
    return chooseFile(dialog);
}

QString BoxText(const QString &text)
{
    QString result = text;
    // Every "#13" is replaced: "Saved.#13Restart now?" becomes two lines.
    result.replace(QStringLiteral("#13"), QStringLiteral("\n"));
    return result;
}

std::optional<FontChoice> QtPromptService::chooseFont(QWidget *parent, const FontDialogTexts &texts,
                                                      const FontChoice &initial, const std::vector<int> &sizes)
{
    const ModalPtr<TFontColourDialog> dialog(new TFontColourDialog(parent, texts, initial, sizes));
    // An empty result from RunModal never equals Accepted, so a wait ended by the parent's removal
    // also gives no font.
    if (RunModal(*dialog) != QDialog::Accepted)
        return std::nullopt;
    return dialog->Choice();
}
