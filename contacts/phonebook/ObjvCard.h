#pragma once
// The card of a ".vcf" file handed to the client: its name, e-mail, notes and telephone
// numbers with their kind labels, for the number chooser and the entry editor. Reading
// and decoding is VCardParser's; this model keeps the first card of a file.
//
// Needs: the language module for the labels, which must outlive it. Main thread only.
#include <QString>
#include <string>
#include <string_view>
#include <vector>

class TLangMod;
struct VCard;

struct NumberRec {
    std::string_view LabelKey; // empty when none of the kinds applies
    QString Label;
    std::string Number;
};

class TObjvCard {
public:
    // Files larger than this are not address books a person hands over.
    static constexpr size_t kMaxFileBytes = 10u << 20;

    explicit TObjvCard(const TLangMod &lang);

    // Reads the file's first card; false (numbers cleared) when it is not a regular
    // readable file within the cap, error then says why.
    bool LoadFromFile(const std::string &fileName, std::string *error = nullptr);
    // The same for a text already read; false when it holds no card.
    bool LoadFromText(std::string_view text);
    void ClearNumbers();

    // The label key of a TEL property's types: the last matching row of the kind table.
    static std::string_view LabelKeyForTypes(const std::vector<std::string> &types);

    const std::string &Name() const { return m_name; }
    const std::string &FirstName() const { return m_firstName; }
    const std::string &LastName() const { return m_lastName; }
    const std::string &NickName() const { return m_nickName; }
    const std::string &Email() const { return m_email; }
    const std::string &Notes() const { return m_notes; }
    const std::vector<NumberRec> &Numbers() const { return m_numbers; }

private:
    void takeCard(const VCard &card);

    const TLangMod &m_lang;
    std::string m_name;
    std::string m_firstName;
    std::string m_lastName;
    std::string m_nickName;
    std::string m_email;
    std::string m_notes;
    std::vector<NumberRec> m_numbers;
};
