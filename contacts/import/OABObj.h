#pragma once
// The Opera browser's address book "contacts.adr": contacts and folders, read and written
// back. Values are UTF-8 in the file and Latin-1 here. Folders nest as deep as a file
// says, so reading, writing and freeing walk them with a stack of their own, never by
// recursion. No Qt.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TOABContact {
public:
    virtual ~TOABContact() = default;

    // Stores the value of a known property name; false for any other name.
    virtual bool SetProperty(std::string_view name, const std::string &value);
    virtual void WriteProperties(std::vector<std::string> &lines) const;
    // Reads the property lines after index; leaves index on the empty line that ended
    // them, or at the end.
    virtual void ReadFrom(const std::vector<std::string> &lines, size_t &index);
    virtual void WriteTo(std::vector<std::string> &lines) const;

    std::string NAME;
    std::string URL;
    std::string DESCRIPTION;
    std::string MAIL;
    std::string PHONE;
    std::string FAX;
    std::string POSTALADDRESS;

protected:
    void readProperties(const std::vector<std::string> &lines, size_t &index);
};

class TOABFolder;
using TOABContactList = std::vector<std::unique_ptr<TOABContact>>;
using TOABFolderList = std::vector<std::unique_ptr<TOABFolder>>;

class TOABFolder : public TOABContact {
public:
    ~TOABFolder() override;

    bool SetProperty(std::string_view name, const std::string &value) override;
    void WriteProperties(std::vector<std::string> &lines) const override;
    // Its properties, then its contacts and subfolders up to its "-" or the end.
    void ReadFrom(const std::vector<std::string> &lines, size_t &index) override;
    void WriteTo(std::vector<std::string> &lines) const override;

    TOABContactList Contacts;
    TOABFolderList Folders;
    bool Trash = false;
};

class TOAB {
public:
    static constexpr size_t kMaxFileBytes = 10u << 20;

    void Clear();
    // Throws std::runtime_error when the file is not a regular readable file within the cap.
    void LoadFromFile(const std::string &path);
    void LoadFromText(std::string_view text);
    std::string SaveToText() const;

    TOABContactList Contacts;
    TOABFolderList Folders;
};
