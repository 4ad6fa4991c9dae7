#pragma once
// Qt's own texts (the buttons of message boxes, the file dialog, the edit menus of text
// fields) and Qt's locale (dates, numbers) in the active language: the catalogue of Qt's
// translations for it is installed in the application and the locale made Qt's default,
// both changed with the language. English is Qt's own.

#include <QLocale>
#include <QObject>
#include <QString>

#include <memory>

class QTranslator;
class TLangMod;

class QtTranslations : public QObject {
    Q_OBJECT
public:
    // Follows lang until it is destroyed, which takes its catalogue out again and gives
    // back the default locale it found.
    explicit QtTranslations(const TLangMod &lang, QObject *parent = nullptr);
    ~QtTranslations() override;

private:
    void apply();

    const TLangMod &m_lang;
    QString m_folder;
    QLocale m_localeBefore;
    std::unique_ptr<QTranslator> m_installed;
};
